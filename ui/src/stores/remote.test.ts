import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent } from 'vue'

// The host and this machine's core are played by one double behind the transport; the real
// routing of invokeCommand runs on top of it.
import { callCore } from '@/testing/transportMock'
import { invokeCommand, isHostedMode, setHostedMode, takeRevokedMessage } from '@/lib/invoke'
import { useQbwcAutoRun, useScheduledBackupCheck } from '@/composables/useBackgroundWork'
import { CATCH_UP_INTERVAL_MS, useRemoteStore } from './remote'

type Reply = { ok: unknown } | { err: { code: string; message: string } }
type HostHandler = (args: Record<string, unknown>) => Reply | Promise<Reply>

let host: Record<string, HostHandler>
let local: Record<string, (args: Record<string, unknown>) => unknown>

const ok = (value: unknown): Reply => ({ ok: value })
const err = (code: string, message: string): Reply => ({ err: { code, message } })

function installDoubles(): void {
  callCore.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    if (name === 'remote_invoke') {
      const handler = host[args.command as string]
      if (!handler) return err('unknown_request', `no ${String(args.command)}`)
      return handler(args.args as Record<string, unknown>)
    }
    const handler = local[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
}

/** The host requests sent, in order, as [request, args]. */
const hostCalls = () =>
  callCore.mock.calls
    .filter(([name]) => name === 'remote_invoke')
    .map(([, a]) => [a.command, a.args] as [string, Record<string, unknown>])
const requests = (name: string) => hostCalls().filter(([n]) => n === name)
const localCalls = () => callCore.mock.calls.map(([name]) => name as string).filter((n) => n !== 'remote_invoke')

/** Answers each catch-up with the next reply of the list (then nothing new). */
function catchUps(...replies: Reply[]): void {
  host.catch_up = ({ seen }) => replies.shift() ?? ok({ seen, start_over: false, notices: [] })
}

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  setHostedMode(false)
  takeRevokedMessage()
  callCore.mockReset()
  host = { describe: () => ok({ maintenance_holder: null }) }
  local = {
    client_profile: () => ({ address: 'books.local:7443', last_login: 'dana' }),
    client_sign_in: ({ login }) => ({ display_name: `${String(login).toUpperCase()} (Books)` }),
    client_disconnect: () => null,
    client_forget: () => null,
  }
  installDoubles()
})

afterEach(() => {
  useRemoteStore().disconnectLocally()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function signedIn() {
  const remote = useRemoteStore()
  await remote.loadProfile()
  await remote.signIn('dana', 'secret')
  return remote
}

async function tick(times = 1): Promise<void> {
  for (let i = 0; i < times; i++) await vi.advanceTimersByTimeAsync(CATCH_UP_INTERVAL_MS)
}

describe('a local company', () => {
  it('never polls and never routes to a host', async () => {
    const remote = useRemoteStore()
    await remote.loadProfile()
    expect(remote.profile).toEqual({ address: 'books.local:7443', last_login: 'dana' })
    await vi.advanceTimersByTimeAsync(10 * 60_000)
    expect(hostCalls()).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
    expect(remote.connected).toBe(false)
    expect(isHostedMode()).toBe(false)
  })
})

describe('signIn', () => {
  it('connects, switches commands to the host, reads the maintenance state and polls', async () => {
    host.describe = () => ok({ maintenance_holder: 'Sam' })
    const remote = useRemoteStore()
    const reply = await remote.signIn('dana', 'secret')
    expect(reply).toEqual({ display_name: 'DANA (Books)' })
    expect(callCore).toHaveBeenCalledWith('client_sign_in', { login: 'dana', password: 'secret' })
    expect(remote.connected).toBe(true)
    expect(remote.displayName).toBe('DANA (Books)')
    expect(remote.maintenanceHolder).toBe('Sam')
    expect(remote.seen).toBe(0)
    expect(isHostedMode()).toBe(true)
    expect(hostCalls()).toEqual([['describe', {}]])

    // A page command now travels to the host, under the host's name for it.
    host.list_customers = () => ok([{ id: 1 }])
    await expect(invokeCommand('get_customers')).resolves.toEqual([{ id: 1 }])

    catchUps(ok({ seen: 4, notices: [] }), ok({ seen: 9, notices: [] }))
    await tick()
    expect(requests('catch_up')).toEqual([['catch_up', { seen: 0 }]])
    expect(remote.seen).toBe(4)
    await tick(2)
    expect(requests('catch_up').map(([, a]) => a.seen)).toEqual([0, 4, 9])
  })

  it('changes nothing when the sign-in fails', async () => {
    local.client_sign_in = () => {
      throw 'Wrong sign-in name or password'
    }
    const remote = useRemoteStore()
    remote.lostConnection = true
    remote.lostReason = 'gone'
    await expect(remote.signIn('dana', 'nope')).rejects.toBe('Wrong sign-in name or password')
    expect(remote.connected).toBe(false)
    expect(remote.lostConnection).toBe(true)
    expect(remote.lostReason).toBe('gone')
    expect(isHostedMode()).toBe(false)
    await vi.advanceTimersByTimeAsync(60_000)
    expect(hostCalls()).toEqual([])
  })

  it('stays connected without a maintenance holder when describe fails', async () => {
    host.describe = () => err('internal', 'boom')
    const remote = await signedIn()
    expect(remote.connected).toBe(true)
    expect(remote.maintenanceHolder).toBeNull()
    await tick()
    expect(requests('catch_up')).toHaveLength(1)
  })

  it('clears a lost-connection banner', async () => {
    const remote = useRemoteStore()
    remote.lostConnection = true
    remote.lostReason = 'The host went away.'
    await remote.signIn('dana', 'secret')
    expect(remote.lostConnection).toBe(false)
    expect(remote.lostReason).toBeNull()
  })
})

describe('change notices', () => {
  it('applies each kind in order and ignores what it does not know', async () => {
    const remote = await signedIn()
    const changed: [string, unknown][] = []
    const stop = remote.onRowChanged((table, id) => changed.push([table, id]))
    catchUps(
      ok({
        seen: 3,
        notices: [
          { kind: 'row_changed', table: 'invoices', id: 7 },
          { kind: 'record_busy', table: 'invoices', id: 12, holder: 'Sam' },
          { kind: 'record_busy', table: 'customers', id: 3, holder: 'Lee' },
          { kind: 'record_freed', table: 'invoices', id: 12 },
          { kind: 'maintenance_on' },
          { kind: 'row_changed', table: 'bills' },
          { kind: 'record_busy', table: 'bills', id: 1 },
          { kind: 'something_new', table: 'bills', id: 1 },
          null,
        ],
      }),
      ok({ seen: 5, notices: [{ kind: 'maintenance_off' }, { kind: 'row_changed', table: 'bills', id: 2 }] }),
    )
    await tick()
    expect(remote.busy).toEqual({ 'customers:3': 'Lee' })
    expect(remote.busyHolder('invoices', 12)).toBeNull()
    expect(remote.busyHolder('customers', 3)).toBe('Lee')
    expect(remote.maintenanceHolder).toBe('an administrator')
    expect(changed).toEqual([['invoices', 7]])

    stop()
    await tick()
    expect(remote.maintenanceHolder).toBeNull()
    expect(changed).toEqual([['invoices', 7]])
    expect(remote.seen).toBe(5)
  })

  it('names the maintenance holder when the notice does', async () => {
    const remote = await signedIn()
    catchUps(ok({ seen: 1, notices: [{ kind: 'maintenance_on', holder: 'Robin' }] }))
    await tick()
    expect(remote.maintenanceHolder).toBe('Robin')
  })

  it('starts over: empties the busy map, asks views to reload and skips the notices', async () => {
    const remote = await signedIn()
    const reloads = vi.fn()
    const changed = vi.fn()
    remote.onReload(reloads)
    remote.onRowChanged(changed)
    catchUps(
      ok({ seen: 2, notices: [{ kind: 'record_busy', table: 'vendors', id: 4, holder: 'Sam' }] }),
      ok({
        seen: 40,
        start_over: true,
        notices: [
          { kind: 'record_busy', table: 'bills', id: 1, holder: 'Lee' },
          { kind: 'row_changed', table: 'bills', id: 1 },
          { kind: 'maintenance_on', holder: 'Lee' },
        ],
      }),
    )
    await tick()
    expect(remote.busy).toEqual({ 'vendors:4': 'Sam' })
    await tick()
    expect(remote.busy).toEqual({})
    expect(reloads).toHaveBeenCalledTimes(1)
    expect(changed).not.toHaveBeenCalled()
    expect(remote.maintenanceHolder).toBeNull()
    expect(remote.seen).toBe(40)
  })

  it('sends no second catch-up while one is unanswered', async () => {
    const remote = await signedIn()
    let answer: (r: Reply) => void = () => {}
    host.catch_up = () => new Promise<Reply>((resolve) => (answer = resolve))
    await tick(3)
    expect(requests('catch_up')).toHaveLength(1)
    answer(ok({ seen: 8, notices: [] }))
    await flushPromises()
    expect(remote.seen).toBe(8)
    catchUps()
    await tick()
    expect(requests('catch_up').map(([, a]) => a.seen)).toEqual([0, 8])
  })

  it('drops the answer of a catch-up sent before a disconnect', async () => {
    const remote = await signedIn()
    let answer: (r: Reply) => void = () => {}
    host.catch_up = () => new Promise<Reply>((resolve) => (answer = resolve))
    await tick()
    await remote.disconnect()
    answer(ok({ seen: 3, notices: [{ kind: 'record_busy', table: 'bills', id: 1, holder: 'Lee' }] }))
    await flushPromises()
    expect(remote.busy).toEqual({})
    expect(remote.seen).toBe(0)
    expect(remote.lostConnection).toBe(false)
  })
})

describe('losing the connection', () => {
  it('ends the session on the first failed catch-up and stops polling', async () => {
    const remote = await signedIn()
    catchUps(
      ok({ seen: 1, notices: [{ kind: 'record_busy', table: 'bills', id: 1, holder: 'Lee' }] }),
      err('unreachable', 'The host did not answer.'),
    )
    await tick(2)
    expect(remote.lostConnection).toBe(true)
    expect(remote.lostReason).toBeNull()
    expect(remote.connected).toBe(false)
    expect(remote.displayName).toBe('')
    expect(remote.busy).toEqual({})
    expect(isHostedMode()).toBe(false)
    // The local core is not told.
    expect(localCalls()).not.toContain('client_disconnect')
    await tick(5)
    expect(requests('catch_up')).toHaveLength(2)
    expect(vi.getTimerCount()).toBe(0)
  })

  it('shows a revocation once, whichever request got it', async () => {
    const remote = await signedIn()
    host.list_invoices = () => err('device_revoked', 'This machine was removed by the host.')
    await expect(invokeCommand('get_invoices', { filter: {} })).rejects.toMatchObject({
      code: 'device_revoked',
      message: 'This machine was removed by the host.',
    })
    catchUps(err('device_revoked', 'This machine was removed by the host.'))
    await tick()
    expect(remote.lostConnection).toBe(true)
    expect(remote.lostReason).toBe('This machine was removed by the host.')

    // Signed in again, a plain failure shows the generic text.
    await remote.signIn('dana', 'secret')
    catchUps(err('unreachable', 'gone'))
    await tick()
    expect(remote.lostConnection).toBe(true)
    expect(remote.lostReason).toBeNull()
  })

  it.each([
    ['device_revoked', 'This machine was removed by the host.'],
    ['account_disabled', 'An administrator deactivated your sign-in.'],
  ])('takes a %s answer to the poll as the reason the connection ended', async (code, message) => {
    const remote = await signedIn()
    catchUps(err(code, message))
    await tick()
    expect(remote.lostConnection).toBe(true)
    expect(remote.lostReason).toBe(message)
    expect(isHostedMode()).toBe(false)
  })

  it('forgets a revocation remembered before signing in again', async () => {
    const remote = await signedIn()
    await expect(remote.call('acquire_lease', { table: 'bills', id: 1 })).rejects.toThrow('no acquire_lease')
    host.acquire_lease = () => err('device_revoked', 'Removed.')
    await expect(remote.call('acquire_lease', { table: 'bills', id: 1 })).rejects.toThrow('Removed.')
    await remote.signIn('dana', 'secret')
    catchUps(err('unreachable', 'gone'))
    await tick()
    expect(remote.lostReason).toBeNull()
  })
})

describe('call', () => {
  it('sends the arguments as given and answers the reply', async () => {
    const remote = await signedIn()
    host.acquire_lease = () => ok({ granted: true })
    const asked = { table: 'sales_orders', id: 4, someKey: 1 }
    await expect(remote.call('acquire_lease', asked)).resolves.toEqual({
      granted: true,
    })
    expect(requests('acquire_lease')).toEqual([['acquire_lease', { table: 'sales_orders', id: 4, someKey: 1 }]])
  })
})

describe('pair, disconnect and forget', () => {
  it('pairs, disconnects and forgets', async () => {
    local.client_pair = ({ address }) => ({ address, last_login: null })
    const remote = useRemoteStore()
    await expect(remote.pair('10.0.0.5:7443', '123456', 'Front desk')).resolves.toEqual({
      address: '10.0.0.5:7443',
      last_login: null,
    })
    expect(callCore).toHaveBeenCalledWith('client_pair', {
      address: '10.0.0.5:7443',
      code: '123456',
      deviceName: 'Front desk',
    })
    await remote.signIn('dana', 'secret')
    await remote.disconnect()
    expect(remote.connected).toBe(false)
    expect(isHostedMode()).toBe(false)
    expect(remote.profile).not.toBeNull()

    await remote.signIn('dana', 'secret')
    await remote.forget()
    expect(remote.profile).toBeNull()
    expect(remote.connected).toBe(false)
    await tick(3)
    expect(requests('catch_up')).toEqual([])
  })
})

describe("the frame's background work", () => {
  const Frame = defineComponent({
    setup() {
      useQbwcAutoRun()
      useScheduledBackupCheck()
      return () => null
    },
  })

  it('sends nothing while the page works in a hosted company, and resumes locally', async () => {
    local.run_due_qbwc_connections = () => null
    local.run_scheduled_backup_if_due = () => null
    const remote = await signedIn()
    catchUps()
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(2 * 3_600_000)
    const sent = [...localCalls(), ...hostCalls().map(([n]) => n)]
    expect(sent).not.toContain('run_due_qbwc_connections')
    expect(sent).not.toContain('run_scheduled_backup_if_due')

    await remote.disconnect()
    await vi.advanceTimersByTimeAsync(1_800_000)
    expect(localCalls()).toContain('run_due_qbwc_connections')
    expect(localCalls()).toContain('run_scheduled_backup_if_due')
    frame.unmount()
  })
})
