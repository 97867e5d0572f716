import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'

import { invoke as invokeCommand } from '@/testing/invokeMock'

// The company type is module-wide; each test starts from a fresh module.
async function load() {
  vi.resetModules()
  return (await import('./useTerminology')).useTerminology
}

describe('useTerminology', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
  })

  it('uses the non-profit words for a non-profit company', async () => {
    invokeCommand.mockResolvedValue({ entity_type: 'nonprofit' })
    const { t, isNonprofit, entityType } = (await load())()
    expect(entityType.value).toBeNull()
    await flushPromises()
    expect(isNonprofit.value).toBe(true)
    expect(t('Customers')).toBe('Donors')
    expect(t('Balance Sheet')).toBe('Statement of Financial Position')
    expect(t('Invoices')).toBe('Invoices')
    expect(t('constructor')).toBe('constructor')
  })

  it.each([
    [{ entity_type: 'llc' }, 'llc'],
    [{ entity_type: null }, 'sole_proprietorship'],
    [null, 'sole_proprietorship'],
  ])('leaves labels alone for settings %j (type %s)', async (settings, type) => {
    invokeCommand.mockResolvedValue(settings)
    const { t, entityType } = (await load())()
    await flushPromises()
    expect(entityType.value).toBe(type)
    expect(t('Customers')).toBe('Customers')
  })

  it('treats a failed fetch as a sole proprietorship', async () => {
    invokeCommand.mockRejectedValue('database is locked')
    const { t, entityType } = (await load())()
    await flushPromises()
    expect(entityType.value).toBe('sole_proprietorship')
    expect(t('Net Income')).toBe('Net Income')
  })

  it('fetches once for every user and again on refresh', async () => {
    invokeCommand.mockResolvedValue({ entity_type: 'sole_proprietorship' })
    const useTerminology = await load()
    const a = useTerminology()
    const b = useTerminology()
    await flushPromises()
    expect(invokeCommand).toHaveBeenCalledTimes(1)
    expect(invokeCommand).toHaveBeenCalledWith('get_company_settings')

    invokeCommand.mockResolvedValue({ entity_type: 'nonprofit' })
    const refreshing = a.refresh()
    expect(a.entityType.value).toBeNull()
    await refreshing
    expect(b.t('Sales Receipt')).toBe('Donation')
    expect(invokeCommand).toHaveBeenCalledTimes(2)
  })

  it('lets a refresh win over an older answer that arrives late', async () => {
    let first!: (v: unknown) => void
    invokeCommand.mockReturnValueOnce(new Promise((r) => (first = r)))
    invokeCommand.mockResolvedValueOnce({ entity_type: 'nonprofit' })
    const { refresh, entityType } = (await load())()
    await refresh()
    first({ entity_type: 'corporation' })
    await flushPromises()
    expect(entityType.value).toBe('nonprofit')
  })
})
