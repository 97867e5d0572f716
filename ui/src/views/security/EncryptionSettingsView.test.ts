import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import EncryptionSettingsView from './EncryptionSettingsView.vue'
import { dialogQueue } from '@/stores/dialogs'

import { invoke } from '@/testing/invokeMock'
import { fill } from '@/testing/byTestid'

const OFF = { enabled: false, algorithm: 'aes-256-gcm', key_set: false }
const ON = { enabled: true, algorithm: 'aes-256-gcm', key_set: true }

type Handler = (args?: Record<string, unknown>) => unknown

/** A core that keeps the encryption state and answers by command name. */
function fakeCore(start: typeof OFF, overrides: Record<string, Handler> = {}) {
  let status = start
  const handlers: Record<string, Handler> = {
    get_encryption_status: () => status,
    enable_encryption: () => {
      status = ON
      return null
    },
    disable_encryption: () => {
      status = OFF
      return null
    },
    change_encryption_password: () => null,
    verify_encryption_password: () => true,
    ...overrides,
  }
  invoke.mockImplementation(async (name: string, args?: Record<string, unknown>) => {
    const handler = handlers[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
}

function sent(command: string): unknown[] {
  return invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args)
}

const testid = (id: string) => `[data-testid="${id}"]`

async function openView(): Promise<VueWrapper> {
  const wrapper = mount(EncryptionSettingsView)
  await flushPromises()
  return wrapper
}

async function submitCard(w: VueWrapper, card: string): Promise<void> {
  await w.get(`${testid(card)} form`).trigger('submit')
  await flushPromises()
}

beforeEach(() => {
  invoke.mockReset()
  dialogQueue.splice(0)
})

afterEach(() => {
  vi.restoreAllMocks()
})

describe('EncryptionSettingsView while encryption is off', () => {
  it('says it is loading until the status arrives, then shows the off state and the enable form', async () => {
    let answer: (v: unknown) => void = () => {}
    invoke.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
    const w = mount(EncryptionSettingsView)
    expect(w.get(testid('encryption-loading')).text()).toBe('Loading encryption status...')
    answer(OFF)
    await flushPromises()

    expect(w.find(testid('encryption-loading')).exists()).toBe(false)
    const status = w.get(testid('encryption-status'))
    expect(status.text()).toContain('Encryption Disabled')
    expect(status.text()).toContain('Saved credentials are stored in plain text')
    expect(w.get(testid('encryption-badge')).text()).toBe('Inactive')
    expect(w.find(testid('encryption-enable-card')).exists()).toBe(true)
    for (const card of ['encryption-unlock-card', 'encryption-change-card', 'encryption-disable-card']) {
      expect(w.find(testid(card)).exists()).toBe(false)
    }
    expect(w.get(testid('encryption-about')).text()).toContain('About Credential Encryption')
  })

  it('shows the off state and logs the reason when the status cannot be read', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    fakeCore(OFF, {
      get_encryption_status: () => {
        throw "'get encryption status' isn't available while working in a hosted company."
      },
    })
    const w = await openView()
    expect(log).toHaveBeenCalledWith(
      'Failed to load encryption status:',
      "'get encryption status' isn't available while working in a hosted company.",
    )
    expect(w.get(testid('encryption-status')).text()).toContain('Encryption Disabled')
    expect(w.find(testid('encryption-enable-card')).exists()).toBe(true)
  })

  it.each([
    ['different confirmation', 'correct horse', 'correct house', 'Passwords do not match'],
    ['seven characters', 'abcdefg', 'abcdefg', 'Password must be at least 8 characters'],
  ])('refuses a %s on the page and sends nothing', async (_case, password, confirmation, message) => {
    fakeCore(OFF)
    const w = await openView()
    await fill(w, { 'encryption-enable-password': password, 'encryption-enable-confirm': confirmation })
    await submitCard(w, 'encryption-enable-card')
    expect(w.get(testid('encryption-enable-error')).text()).toBe(message)
    expect(sent('enable_encryption')).toEqual([])
  })

  it('enables with the password, reads the status again, clears the fields and offers the other forms', async () => {
    fakeCore(OFF)
    const w = await openView()
    await fill(w, { 'encryption-enable-password': 'correct horse', 'encryption-enable-confirm': 'correct horse' })
    await submitCard(w, 'encryption-enable-card')

    expect(sent('enable_encryption')).toEqual([{ password: 'correct horse' }])
    expect(sent('get_encryption_status')).toHaveLength(2)
    expect(w.get(testid('encryption-status')).text()).toContain('Encryption Enabled')
    expect(w.get(testid('encryption-status')).text()).toContain(
      'Saved credentials (email, bank, and payment keys) are encrypted with AES-256-GCM',
    )
    expect(w.get(testid('encryption-badge')).text()).toBe('Active')
    expect(w.find(testid('encryption-enable-card')).exists()).toBe(false)
    // The core took the password when it enabled; there is nothing to unlock.
    expect(w.find(testid('encryption-unlocked')).exists()).toBe(true)
    expect(w.find(testid('encryption-change-card')).exists()).toBe(true)
    expect(w.find(testid('encryption-disable-card')).exists()).toBe(true)
  })

  it('reads "Enabling..." while the call runs and shows a rejection until the form is sent again', async () => {
    let reject: (e: unknown) => void = () => {}
    fakeCore(OFF, {
      enable_encryption: () =>
        new Promise((_resolve, r) => {
          reject = r
        }),
    })
    const w = await openView()
    await fill(w, { 'encryption-enable-password': 'correct horse', 'encryption-enable-confirm': 'correct horse' })
    await w.get(`${testid('encryption-enable-card')} form`).trigger('submit')
    const button = w.get(testid('encryption-enable-submit'))
    expect(button.text()).toBe('Enabling...')
    expect(button.attributes('disabled')).toBeDefined()
    reject("Business rule violation: This is an accountant's copy of Acme.")
    await flushPromises()
    expect(button.text()).toBe('Enable Encryption')
    expect(w.get(testid('encryption-enable-error')).text()).toBe(
      "Business rule violation: This is an accountant's copy of Acme.",
    )
    // The fields stay for another try; sending again clears the old message.
    expect((w.get(testid('encryption-enable-password')).element as HTMLInputElement).value).toBe('correct horse')
    fakeCore(OFF)
    await submitCard(w, 'encryption-enable-card')
    expect(w.find(testid('encryption-enable-error')).exists()).toBe(false)
  })
})

describe('EncryptionSettingsView while encryption is on', () => {
  it('offers the unlock form, shows a wrong password, and marks the session unlocked by the right one', async () => {
    fakeCore(ON, {
      verify_encryption_password: (args) => {
        if (args?.password !== 'correct horse') throw 'Invalid password'
        return true
      },
    })
    const w = await openView()
    expect(w.find(testid('encryption-enable-card')).exists()).toBe(false)
    expect(w.find(testid('encryption-unlocked')).exists()).toBe(false)

    await fill(w, { 'encryption-unlock-password': 'wrong one' })
    await submitCard(w, 'encryption-unlock-card')
    expect(w.get(testid('encryption-unlock-error')).text()).toBe('Invalid password')
    expect((w.get(testid('encryption-unlock-password')).element as HTMLInputElement).value).toBe('')

    await fill(w, { 'encryption-unlock-password': 'correct horse' })
    await submitCard(w, 'encryption-unlock-card')
    expect(sent('verify_encryption_password')).toEqual([{ password: 'wrong one' }, { password: 'correct horse' }])
    expect(w.get(testid('encryption-unlocked')).text()).toBe('Saved credentials are unlocked for this session.')
  })

  it.each([
    ['different confirmation', 'new password 1', 'new password 2', 'New passwords do not match'],
    ['seven-character new password', 'abcdefg', 'abcdefg', 'New password must be at least 8 characters'],
  ])('refuses a %s for the change on the page', async (_case, password, confirmation, message) => {
    fakeCore(ON)
    const w = await openView()
    await fill(w, {
      'encryption-change-current': 'correct horse',
      'encryption-change-new': password,
      'encryption-change-confirm': confirmation,
    })
    await submitCard(w, 'encryption-change-card')
    expect(w.get(testid('encryption-change-error')).text()).toBe(message)
    expect(sent('change_encryption_password')).toEqual([])
  })

  it('changes the password, clears the fields and says so; a wrong current password is shown', async () => {
    fakeCore(ON, {
      change_encryption_password: (args) => {
        if (args?.currentPassword !== 'correct horse') throw 'Invalid password'
        return null
      },
    })
    const w = await openView()
    const fields = {
      'encryption-change-current': 'wrong horse',
      'encryption-change-new': 'battery staple',
      'encryption-change-confirm': 'battery staple',
    }
    await fill(w, fields)
    await submitCard(w, 'encryption-change-card')
    expect(w.get(testid('encryption-change-error')).text()).toBe('Invalid password')
    expect(dialogQueue).toHaveLength(0)

    await fill(w, { ...fields, 'encryption-change-current': 'correct horse' })
    await submitCard(w, 'encryption-change-card')
    expect(sent('change_encryption_password').at(-1)).toEqual({
      currentPassword: 'correct horse',
      newPassword: 'battery staple',
    })
    expect(w.find(testid('encryption-change-error')).exists()).toBe(false)
    for (const id of Object.keys(fields)) {
      expect((w.get(testid(id)).element as HTMLInputElement).value).toBe('')
    }
    expect(dialogQueue.map((d) => [d.kind, d.message])).toEqual([['notify', 'Password changed successfully!']])
  })

  it('asks before disabling; cancelling sends nothing, confirming disables and shows the off state', async () => {
    fakeCore(ON)
    const w = await openView()
    await fill(w, { 'encryption-disable-password': 'correct horse' })

    await submitCard(w, 'encryption-disable-card')
    const dialog = w.get('[role="alertdialog"]')
    expect(dialog.text()).toContain(
      'Are you sure you want to disable encryption? Your saved credentials will be stored in plain text again.',
    )
    await dialog.findAll('button').find((b) => b.text() === 'Cancel')!.trigger('click')
    expect(w.find('[role="alertdialog"]').exists()).toBe(false)
    expect(sent('disable_encryption')).toEqual([])

    await submitCard(w, 'encryption-disable-card')
    await w.get('[role="alertdialog"]').findAll('button').find((b) => b.text() === 'Disable Encryption')!.trigger('click')
    await flushPromises()
    expect(sent('disable_encryption')).toEqual([{ password: 'correct horse' }])
    expect(w.get(testid('encryption-status')).text()).toContain('Encryption Disabled')
    expect(w.find(testid('encryption-enable-card')).exists()).toBe(true)
  })

  it('keeps the disable form and shows the reason when the core refuses', async () => {
    fakeCore(ON, {
      disable_encryption: () => {
        throw 'Invalid password'
      },
    })
    const w = await openView()
    await fill(w, { 'encryption-disable-password': 'wrong horse' })
    await submitCard(w, 'encryption-disable-card')
    await w.get('[role="alertdialog"]').findAll('button').find((b) => b.text() === 'Disable Encryption')!.trigger('click')
    await flushPromises()
    expect(w.get(testid('encryption-disable-error')).text()).toBe('Invalid password')
    expect(w.get(testid('encryption-status')).text()).toContain('Encryption Enabled')
    expect(sent('get_encryption_status')).toHaveLength(1)
  })
})
