import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

import { invoke as invokeCommand } from '@/testing/invokeMock'

import { useProductStore } from './products'

describe('product store', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    invokeCommand.mockReset()
  })

  it('adjusts stock with the four arguments, then holds the whole list again', async () => {
    invokeCommand.mockImplementation(async (name: string) => {
      if (name === 'adjust_stock') return { quantity_after: 7 }
      if (name === 'get_products') return [{ id: 1, name: 'Widget' }]
      throw `Command ${name} not found`
    })
    const store = useProductStore()
    const answer = await store.adjustStock({ productId: 1, quantityChange: -3, adjustmentType: 'adjustment_remove', notes: null })
    expect(answer).toEqual({ quantity_after: 7 })
    expect(invokeCommand.mock.calls).toEqual([
      ['adjust_stock', { productId: 1, quantityChange: -3, adjustmentType: 'adjustment_remove', notes: null }],
      ['get_products', { filter: {} }],
    ])
    expect(store.products).toEqual([{ id: 1, name: 'Widget' }])
    expect(store.loading).toBe(false)
  })

  it('keeps a refused adjustment in error and does not refetch', async () => {
    invokeCommand.mockRejectedValue('Not found: Product 9 not found')
    const store = useProductStore()
    await expect(
      store.adjustStock({ productId: 9, quantityChange: 1, adjustmentType: 'adjustment_add', notes: 'count' }),
    ).rejects.toBe('Not found: Product 9 not found')
    expect(store.error).toBe('Not found: Product 9 not found')
    expect(invokeCommand).toHaveBeenCalledTimes(1)
    expect(store.loading).toBe(false)
  })
})
