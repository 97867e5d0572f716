import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, defineStore, setActivePinia } from 'pinia'

import { invoke as invokeCommand } from '@/testing/invokeMock'
import { invokeCommand as typedInvoke } from '@/lib/invoke'

import { createEntityStore } from './entityStore'

interface Customer {
  id: number
  name: string
}

const useCustomers = defineStore('customers-test', () =>
  (() => {
    const store = createEntityStore<Customer, Customer, { is_active?: boolean; search?: string }, number>({
      commands: {
        list: (filter) => typedInvoke('get_customers', { filter }) as unknown as Promise<Customer[]>,
        get: (id: number) => typedInvoke('get_customer', { id }) as unknown as Promise<Customer>,
        remove: (id: number) => typedInvoke('delete_customer', { id }),
      },
      defaultFilter: { is_active: true },
    })
    return {
      ...store,
      create: (customer: Partial<Customer>, extra?: { openingBalance: number }) =>
        store.change(() => invokeCommand('create_customer', { customer, ...extra })),
      update: (customer: Customer) => store.change(() => invokeCommand('update_customer', { customer })),
    }
  })(),
)

const rows: Customer[] = [{ id: 1, name: 'Acme' }]

function commandNames() {
  return invokeCommand.mock.calls.map((c) => c[0])
}

describe('createEntityStore', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    invokeCommand.mockReset()
  })

  it('lists with a copy of the default filter, or the given one', async () => {
    invokeCommand.mockResolvedValue(rows)
    const store = useCustomers()
    await store.fetchItems()
    expect(store.items).toEqual(rows)
    const sent = invokeCommand.mock.calls[0][1] as { filter: Record<string, unknown> }
    expect(sent).toEqual({ filter: { is_active: true } })
    sent.filter.is_active = false
    await store.fetchItems()
    expect(invokeCommand.mock.calls[1][1]).toEqual({ filter: { is_active: true } })
    await store.fetchItems({ search: 'ac' })
    expect(invokeCommand.mock.calls[2][1]).toEqual({ filter: { search: 'ac' } })
  })

  it('sends an empty filter when the store has no default', async () => {
    invokeCommand.mockResolvedValue([])
    const store = createEntityStore({
      commands: {
        list: (filter) => typedInvoke('get_services', { filter }),
        get: (id: number) => typedInvoke('get_service', { id }),
        remove: (id: number) => typedInvoke('delete_service', { id }),
      },
      defaultFilter: {},
    })
    await store.fetchItems()
    expect(invokeCommand).toHaveBeenCalledWith('get_services', { filter: {} })
  })

  it('keeps a list failure in error without passing it on', async () => {
    invokeCommand.mockRejectedValue('database is locked')
    const store = useCustomers()
    await expect(store.fetchItems()).resolves.toBeUndefined()
    expect(store.error).toBe('database is locked')
    expect(store.loading).toBe(false)
  })

  it('empties the list when the latest read fails, so no earlier rows stand for it', async () => {
    invokeCommand.mockResolvedValueOnce(rows).mockRejectedValueOnce('database is locked')
    const store = useCustomers()
    await store.fetchItems()
    await store.fetchItems({ search: 'ac' })
    expect(store.items).toEqual([])
    expect(store.error).toBe('database is locked')
  })

  it.each([
    ['rows', () => Promise.resolve([{ id: 9, name: 'Stale' }])],
    ['a failure', () => Promise.reject('database is locked')],
  ])('drops %s answering an earlier read after the latest has answered', async (_, late) => {
    let answerEarlier: () => void = () => {}
    invokeCommand
      .mockImplementationOnce(() => new Promise((resolve, reject) => (answerEarlier = () => late().then(resolve, reject))))
      .mockResolvedValueOnce(rows)
    const store = useCustomers()
    const earlier = store.fetchItems({ search: 'a' })
    await store.fetchItems({ search: 'ac' })
    answerEarlier()
    await earlier
    expect(store.items).toEqual(rows)
    expect(store.error).toBeNull()
  })

  it('fetches one record into currentItem, and passes a failure on', async () => {
    const store = useCustomers()
    invokeCommand.mockResolvedValue(rows[0])
    expect(await store.fetchItem(1)).toEqual(rows[0])
    expect(store.currentItem).toEqual(rows[0])
    expect(invokeCommand).toHaveBeenLastCalledWith('get_customer', { id: 1 })

    invokeCommand.mockRejectedValue('Customer not found')
    await expect(store.fetchItem(9)).rejects.toBe('Customer not found')
    expect(store.error).toBe('Customer not found')
  })

  it('creates under the entity key with extra arguments, then refreshes the default list', async () => {
    invokeCommand.mockImplementation(async (name: string) => (name === 'create_customer' ? 12 : rows))
    const store = useCustomers()
    await store.fetchItems({ search: 'x' })
    invokeCommand.mockClear()
    expect(await store.create({ name: 'Beta' }, { openingBalance: 10 })).toBe(12)
    expect(invokeCommand.mock.calls).toEqual([
      ['create_customer', { customer: { name: 'Beta' }, openingBalance: 10 }],
      ['get_customers', { filter: { is_active: true } }],
    ])
  })

  it('clears an old error when an operation starts and shows loading while it runs', async () => {
    const store = useCustomers()
    invokeCommand.mockRejectedValueOnce('old failure')
    await store.fetchItems()
    let release!: (v: unknown) => void
    invokeCommand.mockReturnValueOnce(new Promise((r) => (release = r)))
    const running = store.fetchItems()
    expect(store.error).toBeNull()
    expect(store.loading).toBe(true)
    release(rows)
    await running
    expect(store.loading).toBe(false)
  })

  it('updates and removes, refreshing the list after each', async () => {
    invokeCommand.mockImplementation(async (name: string) => (name === 'get_customers' ? rows : 'done'))
    const store = useCustomers()
    expect(await store.update({ id: 1, name: 'Acme Ltd' })).toBe('done')
    await store.remove(1)
    expect(invokeCommand.mock.calls).toEqual([
      ['update_customer', { customer: { id: 1, name: 'Acme Ltd' } }],
      ['get_customers', { filter: { is_active: true } }],
      ['delete_customer', { id: 1 }],
      ['get_customers', { filter: { is_active: true } }],
    ])
  })

  it('does not refresh after a failed create and passes the failure on', async () => {
    invokeCommand.mockRejectedValue('Name is required')
    const store = useCustomers()
    await expect(store.create({ name: '' })).rejects.toBe('Name is required')
    expect(commandNames()).toEqual(['create_customer'])
    expect(store.error).toBe('Name is required')
  })

  it('removeMany carries on past a failure and refreshes once', async () => {
    invokeCommand.mockImplementation(async (name: string, args: { id?: number }) => {
      if (name === 'delete_customer' && args.id === 2) throw 'Customer has invoices'
      return name === 'get_customers' ? rows : null
    })
    const store = useCustomers()
    expect(await store.removeMany([1, 2, 3])).toEqual({
      deleted: 2,
      failed: [{ id: 2, error: 'Customer has invoices' }],
    })
    expect(commandNames()).toEqual(['delete_customer', 'delete_customer', 'delete_customer', 'get_customers'])
    expect(store.loading).toBe(false)
  })
})
