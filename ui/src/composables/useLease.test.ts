import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { effectScope, ref, type EffectScope } from 'vue'

import { callCore } from '@/testing/transportMock'
import { setHostedMode } from '@/lib/invoke'
import { useRemoteStore } from '@/stores/remote'
import EditHoldNotice from '@/components/shell/EditHoldNotice.vue'
import BusyBadge from '@/components/shell/BusyBadge.vue'
import { LEASE_RENEW_INTERVAL_MS, useLease, type RecordId } from './useLease'

type Reply = { ok: unknown } | { err: { code: string; message: string } }

let host: Record<string, (args: { table: string; id: RecordId }) => Reply>
let pinia: Pinia
let scope: EffectScope | null = null

/** Lease requests sent to the host, as "request table:id". */
const leaseCalls = () =>
  callCore.mock.calls
    .filter(([name, a]) => name === 'remote_invoke' && String(a.command).endsWith('_lease'))
    .map(([, a]) => `${a.command} ${a.args.table}:${a.args.id}`)

beforeEach(() => {
  vi.useFakeTimers()
  pinia = createPinia()
  setActivePinia(pinia)
  setHostedMode(false)
  callCore.mockReset()
  host = {
    acquire_lease: () => ({ ok: null }),
    renew_lease: () => ({ ok: null }),
    release_lease: () => ({ ok: null }),
  }
  callCore.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    if (name === 'client_sign_in') return { display_name: 'Dana' }
    if (name === 'remote_invoke') {
      const handler = host[args.command as string]
      if (handler) return handler(args.args as { table: string; id: RecordId })
      if (args.command === 'catch_up') return { ok: { seen: 0, notices: [] } }
      return { ok: {} }
    }
    throw `Command ${name} not found`
  })
})

afterEach(() => {
  scope?.stop()
  scope = null
  useRemoteStore().disconnectLocally()
  vi.useRealTimers()
})

async function connect(): Promise<void> {
  await useRemoteStore().signIn('dana', 'pw')
}

/** A form's hold, living until `scope.stop()` (the form going away). */
async function form(table: string, id: RecordId | null) {
  const recordId = ref<RecordId | null>(id)
  scope = effectScope()
  const hold = scope.run(() => useLease(table, recordId))!
  await flushPromises()
  return { hold, recordId }
}

describe('useLease', () => {
  it('holds nothing in a local company', async () => {
    const { hold, recordId } = await form('invoices', 5)
    await expect(hold.acquire()).resolves.toBe(true)
    recordId.value = 6
    await flushPromises()
    await vi.advanceTimersByTimeAsync(5 * LEASE_RENEW_INTERVAL_MS)
    scope!.stop()
    await flushPromises()
    expect(callCore).not.toHaveBeenCalled()
  })

  it('never asks for a new record, and lets the form edit', async () => {
    await connect()
    const { hold } = await form('invoices', null)
    await expect(hold.acquire()).resolves.toBe(true)
    await vi.advanceTimersByTimeAsync(3 * LEASE_RENEW_INTERVAL_MS)
    expect(leaseCalls()).toEqual([])
  })

  it('holds the record, renews every 20 seconds and gives it back when the form goes away', async () => {
    await connect()
    await form('invoices', 5)
    expect(leaseCalls()).toEqual(['acquire_lease invoices:5'])
    await vi.advanceTimersByTimeAsync(LEASE_RENEW_INTERVAL_MS - 1)
    expect(leaseCalls()).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1 + LEASE_RENEW_INTERVAL_MS)
    expect(leaseCalls()).toEqual(['acquire_lease invoices:5', 'renew_lease invoices:5', 'renew_lease invoices:5'])
    scope!.stop()
    await flushPromises()
    await vi.advanceTimersByTimeAsync(3 * LEASE_RENEW_INTERVAL_MS)
    expect(leaseCalls().slice(3)).toEqual(['release_lease invoices:5'])
  })

  it('moves the hold when the id changes, releasing first', async () => {
    await connect()
    const { recordId } = await form('customers', 5)
    recordId.value = 6
    await flushPromises()
    expect(leaseCalls()).toEqual([
      'acquire_lease customers:5',
      'release_lease customers:5',
      'acquire_lease customers:6',
    ])
    recordId.value = null
    await flushPromises()
    expect(leaseCalls().slice(3)).toEqual(['release_lease customers:6'])
  })

  it('sends no release after a save', async () => {
    await connect()
    const { hold } = await form('bills', 9)
    hold.saved()
    await vi.advanceTimersByTimeAsync(3 * LEASE_RENEW_INTERVAL_MS)
    scope!.stop()
    await flushPromises()
    expect(leaseCalls()).toEqual(['acquire_lease bills:9'])
  })

  it('reports a refusal and tries again on request', async () => {
    await connect()
    host.acquire_lease = () => ({ err: { code: 'record_busy', message: 'Sam is editing this invoice.' } })
    const { hold } = await form('invoices', 12)
    expect(hold.heldBy.value).toBe('Sam is editing this invoice.')

    const notice = mount(EditHoldNotice, { props: { hold } })
    expect(notice.text()).toContain(
      'Sam is editing this invoice. Your changes would be refused at save — wait until they finish.',
    )
    // No renewal of a hold never granted.
    await vi.advanceTimersByTimeAsync(2 * LEASE_RENEW_INTERVAL_MS)
    expect(leaseCalls()).toEqual(['acquire_lease invoices:12'])

    host.acquire_lease = () => ({ ok: null })
    await notice.get('button').trigger('click')
    await flushPromises()
    expect(hold.heldBy.value).toBeNull()
    expect(notice.text()).toBe('')
    await vi.advanceTimersByTimeAsync(LEASE_RENEW_INTERVAL_MS)
    expect(leaseCalls()).toEqual(['acquire_lease invoices:12', 'acquire_lease invoices:12', 'renew_lease invoices:12'])
  })

  it('marks the hold lost after a failed renewal and stops renewing', async () => {
    await connect()
    const { hold } = await form('vendors', 3)
    const notice = mount(EditHoldNotice, { props: { hold } })
    host.renew_lease = () => ({ err: { code: 'lease_expired', message: 'expired' } })
    await vi.advanceTimersByTimeAsync(LEASE_RENEW_INTERVAL_MS)
    expect(hold.lost.value).toBe(true)
    expect(notice.text()).toBe(
      'Your edit hold expired while this machine was away — someone else may have this record now. Re-open it before saving.',
    )
    await vi.advanceTimersByTimeAsync(3 * LEASE_RENEW_INTERVAL_MS)
    expect(leaseCalls().filter((c) => c.startsWith('renew'))).toHaveLength(1)
  })

  it('ignores a failed release', async () => {
    await connect()
    host.release_lease = () => ({ err: { code: 'gone', message: 'gone' } })
    const { hold } = await form('products', 2)
    await expect(hold.release()).resolves.toBeUndefined()
    expect(leaseCalls()).toEqual(['acquire_lease products:2', 'release_lease products:2'])
  })
})

describe('BusyBadge', () => {
  it('names whoever edits the record while connected', async () => {
    const remote = useRemoteStore()
    const badge = mount(BusyBadge, { props: { table: 'invoices', id: 12 }, global: { plugins: [pinia] } })
    remote.busy = { 'invoices:12': 'Sam' }
    await flushPromises()
    expect(badge.text()).toBe('')

    await connect()
    remote.busy = { 'invoices:12': 'Sam' }
    await flushPromises()
    expect(badge.text()).toBe('Sam is editing this record right now.')

    await badge.setProps({ id: 13 })
    expect(badge.text()).toBe('')
    await badge.setProps({ id: null })
    expect(badge.text()).toBe('')
  })
})
