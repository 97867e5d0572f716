import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

import { invoke as invokeCommand } from '@/testing/invokeMock'

import { useServiceStore } from './services'

const consulting = { id: 1, code: 'CONS', name: 'Consulting', default_price: 100, is_taxable: true, is_active: true }

describe('service store', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    invokeCommand.mockReset()
  })

  it('looks a code up as sent and answers null for none', async () => {
    invokeCommand.mockImplementation(async (name: string, args: { code: string }) => {
      if (name === 'get_service_by_code') return args.code === 'CONS' ? consulting : null
      throw `Command ${name} not found`
    })
    const store = useServiceStore()
    expect(await store.fetchServiceByCode('CONS')).toEqual(consulting)
    expect(await store.fetchServiceByCode('cons')).toBeNull()
    expect(invokeCommand.mock.calls).toEqual([
      ['get_service_by_code', { code: 'CONS' }],
      ['get_service_by_code', { code: 'cons' }],
    ])
    expect(store.loading).toBe(false)
  })

  it('sends each change under the key service or id, then holds every service again', async () => {
    invokeCommand.mockImplementation(async (name: string) => {
      if (name === 'get_services') return [consulting]
      if (name === 'delete_service') return null
      return consulting
    })
    const store = useServiceStore()
    await store.createService({ name: 'Consulting', default_price: 100, is_taxable: true, is_active: true })
    await store.updateService(consulting)
    await store.deleteService(1)
    expect(invokeCommand.mock.calls.map((c) => c[0])).toEqual([
      'create_service',
      'get_services',
      'update_service',
      'get_services',
      'delete_service',
      'get_services',
    ])
    expect(invokeCommand.mock.calls[0][1]).toEqual({ service: { name: 'Consulting', default_price: 100, is_taxable: true, is_active: true } })
    expect(invokeCommand.mock.calls[1][1]).toEqual({ filter: {} })
    expect(invokeCommand.mock.calls[4][1]).toEqual({ id: 1 })
    expect(store.services).toEqual([consulting])
  })

  it('keeps a failed list in error without throwing, and rejects a failed read', async () => {
    invokeCommand.mockRejectedValue('Not found: Service 9 not found')
    const store = useServiceStore()
    await store.fetchServices({ is_active: true })
    expect(store.error).toBe('Not found: Service 9 not found')
    await expect(store.fetchService(9)).rejects.toBe('Not found: Service 9 not found')
    await expect(store.fetchServiceByCode('X')).rejects.toBe('Not found: Service 9 not found')
    expect(store.currentService).toBeNull()
  })
})
