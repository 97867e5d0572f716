import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, stand, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import MultiUserView from './MultiUserView.vue'
import {
  accessSummary,
  chooseArea,
  connectToText,
  eventLabel,
  NOT_HOSTING,
  type AccessLogEntry,
  type CompanyUser,
  type HostingStatus,
  type PairedDevice,
} from './multiUserModel'

setUpViewTests()

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const FINGERPRINT = 'ab12 '.repeat(15) + 'ab12'
const hosting: HostingStatus = {
  hosting: true,
  port: 46600,
  address: '192.168.1.20',
  fingerprint: FINGERPRINT,
  tailscale_address: null,
  maintenance_holder: null,
}

const laptop: PairedDevice = { id: 3, device_name: 'Front desk laptop', revoked: false, created_at: '2026-12-01 09:00:00', last_seen_at: null }
const oldPc: PairedDevice = { id: 4, device_name: 'Old PC', revoked: true, created_at: null, last_seen_at: '2026-11-02 10:00:00' }

const ida: CompanyUser = {
  id: 7,
  login: 'ida',
  display_name: 'Ida Roth',
  is_admin: false,
  is_active: true,
  grants: [
    { area: 'books', can_read: true, can_write: false },
    { area: 'sales', can_read: true, can_write: true },
  ],
}
const bob: CompanyUser = { id: 8, login: 'bob', display_name: 'Bob Lane', is_admin: true, is_active: false, grants: [] }

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    hosting_status: () => NOT_HOSTING,
    start_hosting: () => hosting,
    stop_hosting: () => NOT_HOSTING,
    begin_pairing: () => '042 317 900',
    cancel_pairing: () => null,
    list_paired_devices: () => [laptop, oldPc],
    rename_device: () => null,
    revoke_device: () => null,
    list_access_log: () => [],
    list_company_users: () => [ida, bob],
    create_company_user: () => 9,
    set_company_user_grants: () => null,
    change_company_user_password: () => null,
    set_company_user_active: () => null,
    reopen_hosted_books: () => null,
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> =>
  openScreen('/settings/multi-user', 'multi-user', MultiUserView, [
    { path: '/settings/connect', component: stand('connect') },
    { path: '/settings', component: stand('settings') },
  ])

const button = (w: VueWrapper, text: string) => {
  const found = w.findAll('button').find((b) => b.text() === text)
  if (!found) throw new Error(`no button "${text}"`)
  return found
}
const hasButton = (w: VueWrapper, text: string) => w.findAll('button').some((b) => b.text() === text)

async function click(w: VueWrapper, text: string): Promise<void> {
  await button(w, text).trigger('click')
  await flushPromises()
}

async function answerPrompt(w: VueWrapper, text: string | null): Promise<void> {
  const prompt = w.get('[data-testid="text-prompt"]')
  if (text === null) await prompt.findAll('button').find((b) => b.text() === 'Cancel')!.trigger('click')
  else {
    await prompt.get('input').setValue(text)
    await prompt.get('form').trigger('submit')
  }
  await flushPromises()
}

describe('MultiUserView opening', () => {
  it('asks for the status, the machines, the last 50 log lines and the users, and shows not hosting', async () => {
    const calls = core()
    const w = await open()
    expect(calls.map((c) => c.name).sort()).toEqual([
      'hosting_status', 'list_access_log', 'list_company_users', 'list_paired_devices',
    ])
    expect(callsOf(calls, 'list_access_log')).toEqual([{ limit: 50 }])
    expect(w.get('h1').text()).toBe('Multi-User')
    expect(w.text()).toContain('Host this company on your network so other machines can work in it with you')
    expect(w.get('[data-testid="connect-instead"]').attributes('href')).toBe('/settings/connect')
    expect(w.get('[data-testid="hosting-badge"]').text()).toBe('Not hosting')
    expect(hasButton(w, 'Start Hosting')).toBe(true)
    expect(button(w, 'Show Pairing Code').attributes('disabled')).toBeDefined()
    expect(w.text()).toContain('Start hosting first — a machine pairs with a running host.')
    expect(w.get('[data-testid="activity-empty"]').text()).toBe('Nothing yet — no machine has connected to this host.')
  })

  it('leaves a part as it was when its load fails, and says so on the console only', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    core({
      hosting_status: () => { throw 'Command hosting_status not found' },
      list_paired_devices: () => { throw 'Database error: locked' },
      list_company_users: () => { throw 'Database error: locked' },
    })
    const w = await open()
    expect(w.get('[data-testid="hosting-badge"]').text()).toBe('Not hosting')
    expect(w.get('[data-testid="devices-empty"]').text()).toBe('No machines have been paired yet.')
    expect(w.get('[data-testid="users-empty"]').text()).toBe(
      'No users yet. Add one for each person who will sign in from another machine.',
    )
    expect(logged.mock.calls.map((c) => c[0]).sort()).toEqual([
      'Failed to load hosting status:', 'Failed to load paired devices:', 'Failed to load users:',
    ])
    expect(dialogQueue).toHaveLength(0)
  })
})

describe('the Hosting card', () => {
  it('starts hosting on the default port and shows where to connect and the fingerprint', async () => {
    const calls = core()
    const w = await open()
    await click(w, 'Start Hosting')
    expect(callsOf(calls, 'start_hosting')).toEqual([{ port: null }])
    expect(w.get('[data-testid="hosting-badge"]').text()).toBe('Hosting')
    expect(w.get('[data-testid="connect-address"]').text()).toBe('192.168.1.20:46600')
    expect(w.get('[data-testid="fingerprint"]').text()).toContain(FINGERPRINT)
    expect(w.text()).toContain('Run Tailscale on both machines and this card will show the address to give them.')
    expect(button(w, 'Show Pairing Code').attributes('disabled')).toBeUndefined()
  })

  it.each([
    [{ address: null, tailscale_address: null }, 'this machine:46600', null],
    [{ address: '10.0.0.5', tailscale_address: '100.101.102.103' }, '10.0.0.5:46600', '100.101.102.103:46600'],
  ])('reads the address box for %o', async (fields, connectTo, overTailscale) => {
    core({ hosting_status: () => ({ ...hosting, ...fields }) })
    const w = await open()
    expect(w.get('[data-testid="connect-address"]').text()).toBe(connectTo)
    const tailscale = w.find('[data-testid="tailscale-address"]')
    expect(tailscale.exists() ? tailscale.text() : null).toBe(overTailscale)
    if (overTailscale) expect(w.text()).toContain('From outside the office, over Tailscale')
  })

  it('shows a failed start in the card', async () => {
    core({ start_hosting: () => { throw 'could not bind 0.0.0.0:46600: Address already in use' } })
    const w = await open()
    await click(w, 'Start Hosting')
    expect(w.get('[data-testid="hosting-error"]').text()).toBe('could not bind 0.0.0.0:46600: Address already in use')
    expect(w.get('[data-testid="hosting-badge"]').text()).toBe('Not hosting')
  })

  it('stops only after a yes, and hides a shown pairing code at once', async () => {
    const calls = core({ hosting_status: () => hosting })
    const w = await open()
    await click(w, 'Show Pairing Code')
    expect(w.get('[data-testid="pairing-code"]').text()).toBe('042 317 900')

    await click(w, 'Stop Hosting')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Stop hosting? Machines working in this company will lose their connection.',
    ])
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'stop_hosting')).toEqual([])

    await click(w, 'Stop Hosting')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'stop_hosting')).toEqual([{}])
    expect(w.get('[data-testid="hosting-badge"]').text()).toBe('Not hosting')
    expect(w.find('[data-testid="pairing-code"]').exists()).toBe(false)
  })

  it('says who closed the books and reopens them', async () => {
    let holder: string | null = 'Ann Park'
    const calls = core({
      hosting_status: () => ({ ...hosting, maintenance_holder: holder }),
      reopen_hosted_books: () => {
        holder = null
        return null
      },
    })
    const w = await open()
    expect(w.get('[data-testid="hosting-maintenance"]').text()).toContain(
      'The books are closed for maintenance by Ann Park.',
    )
    await click(w, 'Reopen the Books')
    expect(callsOf(calls, 'reopen_hosted_books')).toEqual([{}])
    expect(w.find('[data-testid="hosting-maintenance"]').exists()).toBe(false)
  })
})

describe('the Add a Machine card', () => {
  it('shows the code for ten minutes, then hides it and reloads the machines', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const calls = core({ hosting_status: () => hosting })
    const w = await open()
    await click(w, 'Show Pairing Code')
    expect(hasButton(w, 'Show Pairing Code')).toBe(false)
    expect(w.get('[data-testid="pairing-code-panel"]').text()).toContain('Type this code on the machine being added:')
    const loadsBefore = callsOf(calls, 'list_paired_devices').length

    await vi.advanceTimersByTimeAsync(599_999)
    expect(w.find('[data-testid="pairing-code"]').exists()).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    await flushPromises()
    expect(w.find('[data-testid="pairing-code"]').exists()).toBe(false)
    expect(callsOf(calls, 'list_paired_devices')).toHaveLength(loadsBefore + 1)
  })

  it('cancels even when the host no longer knows the code, and reloads the machines', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const calls = core({ hosting_status: () => hosting, cancel_pairing: () => { throw 'gone' } })
    const w = await open()
    await click(w, 'Show Pairing Code')
    await click(w, 'Cancel Pairing')
    expect(callsOf(calls, 'cancel_pairing')).toEqual([{}])
    expect(w.find('[data-testid="pairing-code"]').exists()).toBe(false)
    expect(callsOf(calls, 'list_paired_devices')).toHaveLength(2)
  })

  it('alerts a refused pairing window', async () => {
    core({ hosting_status: () => hosting, begin_pairing: () => { throw 'Start hosting before pairing a device.' } })
    const w = await open()
    await click(w, 'Show Pairing Code')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Could not open a pairing window: Start hosting before pairing a device.',
    ])
    expect(w.find('[data-testid="pairing-code"]').exists()).toBe(false)
  })
})

describe('the Paired Machines card', () => {
  it('lists machines with their state and offers Revoke only while paired', async () => {
    core()
    const w = await open()
    const rows = w
      .findAll('[data-testid="device-row"]')
      .map((r) => r.findAll('td').map((td) => td.text().replace(/\s+/g, ' ')))
    expect(rows).toEqual([
      ['Front desk laptop', '2026-12-01 09:00:00', 'Never', 'Paired', 'Rename Revoke'],
      ['Old PC', '—', '2026-11-02 10:00:00', 'Revoked', 'Rename'],
    ])
    expect(w.findAll('[data-testid="device-row"]')[1].classes()).toContain('dimmed')
  })

  it.each([
    ['a cancelled prompt', null, []],
    ['an empty answer', '', []],
    ['the same name with spaces around it', '  Front desk laptop ', []],
    ['a new name, sent as typed', ' Till 2 ', [{ id: 3, name: ' Till 2 ' }]],
  ])('renames after %s', async (_case, answer, sent) => {
    const calls = core()
    const w = await open()
    await button(w, 'Rename').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="text-prompt"]').text()).toContain('Name this machine:')
    expect((w.get('[data-testid="text-prompt-input"]').element as HTMLInputElement).value).toBe('Front desk laptop')
    await answerPrompt(w, answer)
    expect(callsOf(calls, 'rename_device')).toEqual(sent)
    expect(callsOf(calls, 'list_paired_devices')).toHaveLength(sent.length ? 2 : 1)
  })

  it('revokes after a yes and alerts a refusal', async () => {
    const calls = core({ revoke_device: () => { throw 'That device is not in the list.' } })
    const w = await open()
    await click(w, 'Revoke')
    expect(dialogQueue[0].message).toBe(
      'Revoke "Front desk laptop"? It will be locked out the next time it connects. To let it back in later, pair it again.',
    )
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'revoke_device')).toEqual([{ id: 3 }])
    expect(dialogQueue.map((d) => d.message)).toEqual(['That device is not in the list.'])
  })
})

describe('the Recent Activity card', () => {
  it('labels each event, names who and from where, and marks refusals', async () => {
    const line = (id: number, event: string, more: Partial<AccessLogEntry> = {}): AccessLogEntry => ({
      id, at: `2026-12-0${id} 08:00:00`, event, login: null, display_name: null, device_name: null, address: null, detail: null, ...more,
    })
    core({
      list_access_log: () => [
        line(1, 'signed_in', { login: 'ida', display_name: 'Ida Roth', device_name: 'Till 2', address: '192.168.1.31' }),
        line(2, 'sign_in_refused', { login: 'ida', detail: 'wrong password' }),
        line(3, 'lease_expired'),
        line(4, 'handshake_refused'),
      ],
    })
    const w = await open()
    const rows = w.findAll('[data-testid="activity-row"]')
    expect(rows.map((r) => r.findAll('td').map((td) => td.text()))).toEqual([
      ['2026-12-01 08:00:00', 'Signed in', 'Ida Roth Till 2', '192.168.1.31'],
      ['2026-12-02 08:00:00', 'Sign-in refused wrong password', 'ida', '—'],
      ['2026-12-03 08:00:00', 'lease_expired', '—', '—'],
      ['2026-12-04 08:00:00', 'handshake_refused', '—', '—'],
    ])
    expect(rows.map((r) => r.classes().includes('refused'))).toEqual([false, true, false, true])
  })
})

describe('the Users & Permissions card', () => {
  it('summarises access and status', async () => {
    core()
    const w = await open()
    const rows = w.findAll('[data-testid="user-row"]').map((r) => r.findAll('td').slice(0, 4).map((td) => td.text()))
    expect(rows).toEqual([
      ['Ida Roth', 'ida', 'Books (look only), Sales', 'Active'],
      ['Bob Lane', 'bob', 'Administrator', 'Deactivated'],
    ])
  })

  it('adds a user with the areas chosen, and sends no grants for an administrator', async () => {
    const calls = core()
    const w = await open()
    await click(w, 'Add User')
    const dialog = () => w.get('[data-testid="company-user-dialog"]')
    expect(dialog().text()).toContain('Add User')
    expect(dialog().text()).toContain('Shown on edits, refusals and stamps — "Ida Roth is editing this customer."')
    await w.get('[data-testid="company-user-display-name"]').setValue('Cy Moss')
    await w.get('[data-testid="company-user-login"]').setValue('cy')
    await w.get('[data-testid="company-user-password"]').setValue('long enough')
    await w.get('[data-testid="area-sales-write"]').setValue(true)
    await w.get('[data-testid="area-payroll-read"]').setValue(true)
    await w.get('[data-testid="area-sales-read"]').setValue(true)
    await dialog().get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_company_user')).toEqual([
      {
        login: 'cy',
        displayName: 'Cy Moss',
        password: 'long enough',
        isAdmin: false,
        grants: [
          { area: 'payroll', can_read: true, can_write: false },
          { area: 'sales', can_read: true, can_write: false },
        ],
      },
    ])
    expect(w.find('[data-testid="company-user-dialog"]').exists()).toBe(false)
    expect(callsOf(calls, 'list_company_users')).toHaveLength(2)

    await click(w, 'Add User')
    await w.get('[data-testid="area-books-write"]').setValue(true)
    await w.get('[data-testid="company-user-admin"]').setValue(true)
    expect(w.find('[data-testid="company-user-areas"]').exists()).toBe(false)
    await dialog().get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_company_user')[1]).toMatchObject({ isAdmin: true, grants: [] })
  })

  it('edits an existing user with the name fields locked, and keeps the dialog open on a refusal', async () => {
    const calls = core({ set_company_user_grants: () => { throw 'Validation error: unknown area' } })
    const w = await open()
    await button(w, 'Edit').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="company-user-dialog"]').text()).toContain('Edit User')
    expect(w.find('[data-testid="company-user-password"]').exists()).toBe(false)
    expect(w.get('[data-testid="company-user-login"]').attributes('disabled')).toBeDefined()
    expect((w.get('[data-testid="area-books-read"]').element as HTMLInputElement).checked).toBe(true)
    expect((w.get('[data-testid="area-sales-write"]').element as HTMLInputElement).checked).toBe(true)
    await w.get('[data-testid="area-books-none"]').setValue(true)
    await w.get('[data-testid="company-user-dialog"] form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'set_company_user_grants')).toEqual([
      { userId: 7, isAdmin: false, grants: [{ area: 'sales', can_read: true, can_write: true }] },
    ])
    expect(w.get('[data-testid="company-user-error"]').text()).toBe('Validation error: unknown area')
    // The user's own record is untouched by what the dialog chose.
    expect(ida.grants).toHaveLength(2)
  })

  it('changes a password, and asks before deactivating but not before reactivating', async () => {
    const calls = core()
    const w = await open()
    await button(w, 'Password').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="text-prompt"]').text()).toContain('New password for Ida Roth (at least 8 characters):')
    expect(w.get('[data-testid="text-prompt-input"]').attributes('type')).toBe('password')
    await answerPrompt(w, 'new secret 1')
    expect(callsOf(calls, 'change_company_user_password')).toEqual([{ userId: 7, newPassword: 'new secret 1' }])
    expect(dialogQueue.map((d) => d.message)).toEqual(['Password changed.'])
    settleCurrentDialog(true)

    await click(w, 'Deactivate')
    expect(dialogQueue[0].message).toBe('Deactivate Ida Roth? They can no longer sign in; their history stays.')
    settleCurrentDialog(true)
    await flushPromises()
    await click(w, 'Reactivate')
    expect(dialogQueue).toHaveLength(0)
    expect(callsOf(calls, 'set_company_user_active')).toEqual([
      { userId: 7, isActive: false },
      { userId: 8, isActive: true },
    ])
  })
})

describe('the screen model', () => {
  it.each([
    [{ is_admin: true, grants: [{ area: 'sales', can_read: true, can_write: true }] }, 'Administrator'],
    [{ is_admin: false, grants: [] }, 'No access'],
    [{ is_admin: false, grants: [{ area: 'sales', can_read: false, can_write: false }] }, 'No access'],
    [{ is_admin: false, grants: [{ area: 'inventory', can_read: true, can_write: false }] }, 'inventory (look only)'],
  ])('summarises %o as %s', (user, text) => {
    expect(accessSummary(user)).toBe(text)
  })

  it('replaces an area grant by appending the new one', () => {
    const grants = [
      { area: 'sales', can_read: true, can_write: true },
      { area: 'books', can_read: true, can_write: false },
    ]
    expect(chooseArea(grants, 'sales', 'read')).toEqual([
      { area: 'books', can_read: true, can_write: false },
      { area: 'sales', can_read: true, can_write: false },
    ])
    expect(chooseArea(grants, 'books', 'none')).toEqual([{ area: 'sales', can_read: true, can_write: true }])
  })

  it('reads the port only when there is one, and an unknown event as itself', () => {
    expect(connectToText({ ...NOT_HOSTING, hosting: true, port: null, address: '10.1.1.1' })).toBe('10.1.1.1')
    expect(eventLabel('paired')).toBe('Machine paired')
    expect(eventLabel('constructor')).toBe('constructor')
  })
})
