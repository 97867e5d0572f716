import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAuthStore } from './auth'

import { invoke } from '@/testing/invokeMock'

const unlocked = { is_enabled: true, is_authenticated: true, hint: 'pet' }
const locked = { is_enabled: true, is_authenticated: false, hint: 'pet' }

beforeEach(() => {
  setActivePinia(createPinia())
  invoke.mockReset()
})

describe('auth store', () => {
  it('counts as unlocked before the first answer', () => {
    const auth = useAuthStore()
    expect(auth.isLocked).toBe(false)
    expect(auth.isAuthenticated).toBe(true)
    expect(auth.isEnabled).toBe(false)
    expect(auth.hint).toBeNull()
  })

  it.each([
    [{ is_enabled: false, is_authenticated: false, hint: null }, false, true],
    [{ is_enabled: true, is_authenticated: false, hint: null }, true, false],
    [{ is_enabled: true, is_authenticated: true, hint: null }, false, true],
  ])('status %j is locked=%s, authenticated=%s', async (status, isLocked, isAuthenticated) => {
    invoke.mockResolvedValue(status)
    const auth = useAuthStore()
    await auth.fetchStatus()
    expect(invoke).toHaveBeenCalledWith('get_auth_status')
    expect(auth.isLocked).toBe(isLocked)
    expect(auth.isAuthenticated).toBe(isAuthenticated)
  })

  it('keeps the last status and the error text when the status cannot be read', async () => {
    const auth = useAuthStore()
    invoke.mockResolvedValueOnce(locked)
    await auth.fetchStatus()
    invoke.mockRejectedValueOnce('Command get_auth_status not found')
    await auth.fetchStatus()
    expect(auth.isLocked).toBe(true)
    expect(auth.hint).toBe('pet')
    expect(auth.error).toBe('Command get_auth_status not found')
    expect(auth.loading).toBe(false)
  })

  it('unlocks with the right password and refreshes the status', async () => {
    const auth = useAuthStore()
    invoke.mockResolvedValueOnce(locked)
    await auth.fetchStatus()
    invoke.mockResolvedValueOnce(true).mockResolvedValueOnce(unlocked)
    await expect(auth.unlock('s3cret')).resolves.toBe(true)
    expect(invoke).toHaveBeenCalledWith('unlock_app', { password: 's3cret' })
    expect(auth.isLocked).toBe(false)
    expect(auth.error).toBeNull()
  })

  it('stays locked on a wrong password, then unlocks on the right one', async () => {
    const auth = useAuthStore()
    invoke.mockResolvedValueOnce(locked)
    await auth.fetchStatus()
    invoke.mockResolvedValueOnce(false)
    await expect(auth.unlock('wrong')).resolves.toBe(false)
    expect(auth.error).toBe('Incorrect password')
    expect(auth.isLocked).toBe(true)

    invoke.mockResolvedValueOnce(true).mockResolvedValueOnce(unlocked)
    await expect(auth.unlock('right')).resolves.toBe(true)
    expect(auth.isLocked).toBe(false)
  })

  it('reports a failing unlock call with its own text', async () => {
    const auth = useAuthStore()
    invoke.mockRejectedValueOnce('Database error: disk I/O error')
    await expect(auth.unlock('x')).resolves.toBe(false)
    expect(auth.error).toBe('Database error: disk I/O error')
  })

  it.each([
    ['', null],
    [undefined, null],
    ['my dog', 'my dog'],
  ])('enable with hint %j sends %j', async (hint, sent) => {
    invoke.mockResolvedValueOnce(null).mockResolvedValueOnce(unlocked)
    await useAuthStore().enable('pw', hint)
    expect(invoke).toHaveBeenNthCalledWith(1, 'enable_app_password', { password: 'pw', hint: sent })
    expect(invoke).toHaveBeenNthCalledWith(2, 'get_auth_status')
  })

  it('sends the password change with its keys and an empty hint as null', async () => {
    invoke.mockResolvedValueOnce(null).mockResolvedValueOnce(unlocked)
    await useAuthStore().changePassword('old', 'new', '')
    expect(invoke).toHaveBeenNthCalledWith(1, 'change_app_password', {
      oldPassword: 'old',
      newPassword: 'new',
      hint: null,
    })
  })

  it.each([
    ['enable', (a: ReturnType<typeof useAuthStore>) => a.enable('pw', 'h')],
    ['disable', (a: ReturnType<typeof useAuthStore>) => a.disable('pw')],
    ['changePassword', (a: ReturnType<typeof useAuthStore>) => a.changePassword('a', 'b', null)],
  ])('%s passes a failure on and keeps its text', async (_name, act) => {
    const auth = useAuthStore()
    invoke.mockRejectedValueOnce('Validation error: Password is too short')
    await expect(act(auth)).rejects.toBe('Validation error: Password is too short')
    expect(auth.error).toBe('Validation error: Password is too short')
    expect(invoke).toHaveBeenCalledTimes(1)
  })

  it('locks at once and learns the new status', async () => {
    const auth = useAuthStore()
    invoke.mockResolvedValueOnce(unlocked)
    await auth.fetchStatus()
    invoke.mockResolvedValueOnce(null).mockResolvedValueOnce(locked)
    await auth.lock()
    expect(invoke).toHaveBeenCalledWith('lock_app', undefined)
    expect(auth.isLocked).toBe(true)
  })

  it('keeps a failing lock to its error text', async () => {
    const auth = useAuthStore()
    invoke.mockRejectedValueOnce('Command lock_app not found')
    await expect(auth.lock()).resolves.toBeUndefined()
    expect(auth.error).toBe('Command lock_app not found')
  })
})
