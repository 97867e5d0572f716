import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import PasswordSettingsView from './PasswordSettingsView.vue'
import { useAuthStore } from '@/stores/auth'

import { invoke } from '@/testing/invokeMock'
import { fill, submit } from '@/testing/byTestid'

interface Row {
  hash: string | null
  hint: string | null
  authenticated: boolean
}

type Handler = (args: Record<string, unknown>) => unknown

/** A core holding the password row and the session flag, answering as the auth commands do. */
function fakeCore(start: Partial<Row> = {}, overrides: Record<string, Handler> = {}) {
  const row: Row = { hash: null, hint: null, authenticated: false, ...start }
  const checkOld = (password: unknown) => {
    if (row.hash === null) throw 'Not found: No password set'
    if (password !== row.hash) throw 'Validation error: Incorrect password'
  }
  const handlers: Record<string, Handler> = {
    get_auth_status: () => ({
      is_enabled: row.hash !== null,
      is_authenticated: row.hash === null || row.authenticated,
      hint: row.hint,
    }),
    enable_app_password: ({ password, hint }) => {
      Object.assign(row, { hash: password, hint, authenticated: true })
      return null
    },
    change_app_password: ({ oldPassword, newPassword, hint }) => {
      checkOld(oldPassword)
      Object.assign(row, { hash: newPassword, hint, authenticated: true })
      return null
    },
    disable_app_password: ({ password }) => {
      checkOld(password)
      Object.assign(row, { hash: null, hint: null, authenticated: true })
      return null
    },
    lock_app: () => {
      row.authenticated = false
      return null
    },
    ...overrides,
  }
  invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    const handler = handlers[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
  return row
}

function sent(command: string): unknown[] {
  return invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args)
}

const testid = (id: string) => `[data-testid="${id}"]`

async function openView(): Promise<VueWrapper> {
  const pinia = createPinia()
  setActivePinia(pinia)
  const wrapper = mount(PasswordSettingsView, {
    global: { plugins: [pinia], stubs: { BackButton: true } },
  })
  await flushPromises()
  return wrapper
}

const value = (w: VueWrapper, id: string) => (w.get(testid(id)).element as HTMLInputElement).value

beforeEach(() => {
  invoke.mockReset()
})

describe('PasswordSettingsView while protection is off', () => {
  it('reads the status on opening and explains the protection', async () => {
    fakeCore()
    const w = await openView()
    expect(sent('get_auth_status')).toHaveLength(1)
    expect(w.get(testid('password-status-text')).text()).toBe(
      'Disabled - Anyone with access to this computer can open the app.',
    )
    expect(w.get(testid('password-how')).text()).toContain(
      "Important: there is no recovery - if you forget the password you'll need to reset the database",
    )
    expect(w.get(testid('password-open-enable')).text()).toBe('Enable Password')
    expect(w.find(testid('password-open-change')).exists()).toBe(false)
    expect(w.find(testid('password-lock-card')).exists()).toBe(false)
    expect(w.find('form').exists()).toBe(false)
  })

  it.each([
    ['a three-character password', 'abc', 'xyz', 'Password must be at least 4 characters'],
    ['a confirmation that differs', 'abcd', 'abce', 'Passwords do not match'],
  ])('refuses %s on the page and sends nothing', async (_case, password, confirmation, message) => {
    fakeCore()
    const w = await openView()
    await w.get(testid('password-open-enable')).trigger('click')
    await fill(w, { 'password-new': password, 'password-confirm': confirmation })
    await submit(w)
    expect(w.get(testid('password-error')).text()).toBe(message)
    expect(sent('enable_app_password')).toEqual([])
  })

  it.each([
    ['an empty hint as null', '', null],
    ['a hint unchanged', 'first pet', 'first pet'],
  ])('enables with %s, closes the form and shows the on state', async (_case, hint, sentHint) => {
    fakeCore()
    const w = await openView()
    await w.get(testid('password-open-enable')).trigger('click')
    expect(w.get(testid('password-enable-card')).text()).toContain('Set Up Password')
    await fill(w, { 'password-new': 'abcd', 'password-confirm': 'abcd', 'password-hint': hint })
    await submit(w)

    expect(sent('enable_app_password')).toEqual([{ password: 'abcd', hint: sentHint }])
    expect(w.find('form').exists()).toBe(false)
    expect(w.get(testid('password-status-text')).text()).toBe(
      'Enabled - Password required each time the app is opened.',
    )
    expect(w.find(testid('password-how')).exists()).toBe(false)
    expect(w.find(testid('password-lock-card')).exists()).toBe(true)
    // The page's lock screen now knows the hint too.
    expect(useAuthStore().hint).toBe(sentHint)
  })

  it('reads "Saving..." while the call runs', async () => {
    let answer: (v: unknown) => void = () => {}
    fakeCore({}, { enable_app_password: () => new Promise((resolve) => (answer = resolve)) })
    const w = await openView()
    await w.get(testid('password-open-enable')).trigger('click')
    await fill(w, { 'password-new': 'abcd', 'password-confirm': 'abcd' })
    await w.get('form').trigger('submit')
    const button = w.get(testid('password-submit'))
    expect(button.text()).toBe('Saving...')
    expect(button.attributes('disabled')).toBeDefined()
    expect(w.get(testid('password-cancel')).attributes('disabled')).toBeDefined()
    answer(null)
    await flushPromises()
    expect(w.find('form').exists()).toBe(false)
  })
})

describe('PasswordSettingsView while protection is on', () => {
  it('puts the stored hint into the hint field on opening', async () => {
    fakeCore({ hash: 'secret', hint: 'first pet', authenticated: true })
    const w = await openView()
    await w.get(testid('password-open-change')).trigger('click')
    expect(value(w, 'password-hint')).toBe('first pet')
  })

  it('shows a wrong current password with its kind, and changes with the right one', async () => {
    const row = fakeCore({ hash: 'secret', hint: 'first pet', authenticated: true })
    const w = await openView()
    await w.get(testid('password-open-change')).trigger('click')
    const card = w.get(testid('password-change-card'))
    expect(card.text()).toContain('Current Password *')
    expect(card.text()).toContain('Confirm New Password *')

    await fill(w, { 'password-current': 'guess', 'password-new': 'newer', 'password-confirm': 'newer' })
    await submit(w)
    expect(w.get(testid('password-error')).text()).toBe('Validation error: Incorrect password')
    expect(row.hash).toBe('secret')

    await fill(w, { 'password-current': 'secret', 'password-hint': '' })
    await submit(w)
    expect(sent('change_app_password').at(-1)).toEqual({ oldPassword: 'secret', newPassword: 'newer', hint: null })
    expect(row).toEqual({ hash: 'newer', hint: null, authenticated: true })
    expect(w.find('form').exists()).toBe(false)
  })

  it('empties the passwords and the message when the mode changes, but keeps the hint', async () => {
    fakeCore({ hash: 'secret', hint: 'first pet', authenticated: true })
    const w = await openView()
    await w.get(testid('password-open-change')).trigger('click')
    await fill(w, { 'password-current': 'guess', 'password-new': 'ab', 'password-confirm': 'ab', 'password-hint': 'a new hint' })
    await submit(w)
    expect(w.find(testid('password-error')).exists()).toBe(true)

    await w.get(testid('password-open-disable')).trigger('click')
    expect(value(w, 'password-current')).toBe('')
    expect(w.find(testid('password-error')).exists()).toBe(false)
    await w.get(testid('password-open-change')).trigger('click')
    expect(value(w, 'password-new')).toBe('')
    expect(value(w, 'password-confirm')).toBe('')
    expect(value(w, 'password-hint')).toBe('a new hint')

    // Cancel closes the form and puts the stored hint back.
    await w.get(testid('password-cancel')).trigger('click')
    expect(w.find('form').exists()).toBe(false)
    await w.get(testid('password-open-change')).trigger('click')
    expect(value(w, 'password-hint')).toBe('first pet')
  })

  it('disables with the current password as typed, with no check on the page', async () => {
    const row = fakeCore({ hash: 'abc', hint: 'first pet', authenticated: true })
    const w = await openView()
    await w.get(testid('password-open-disable')).trigger('click')
    const card = w.get(testid('password-disable-card'))
    expect(card.text()).toContain('Disable Password Protection')
    expect(w.get(testid('password-submit')).text()).toBe('Disable Password')
    expect(w.find(testid('password-new')).exists()).toBe(false)

    await fill(w, { 'password-current': 'abc' })
    await submit(w)
    expect(sent('disable_app_password')).toEqual([{ password: 'abc' }])
    expect(row).toEqual({ hash: null, hint: null, authenticated: true })
    expect(w.get(testid('password-status-text')).text()).toContain('Disabled')
    expect(w.find(testid('password-how')).exists()).toBe(true)
  })

  it('locks the session with "Lock Now"', async () => {
    fakeCore({ hash: 'secret', authenticated: true })
    const w = await openView()
    const auth = useAuthStore()
    expect(auth.isLocked).toBe(false)
    await w.get(testid('password-lock-now')).trigger('click')
    await flushPromises()
    expect(sent('lock_app')).toHaveLength(1)
    expect(auth.isLocked).toBe(true)
  })

  it('hides the lock card while a form is open', async () => {
    fakeCore({ hash: 'secret', authenticated: true })
    const w = await openView()
    await w.get(testid('password-open-change')).trigger('click')
    expect(w.find(testid('password-lock-card')).exists()).toBe(false)
  })
})
