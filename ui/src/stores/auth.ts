import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { errorText, invokeCommand, type Owned } from '@/lib/invoke'
import type { AuthStatus as AuthStatusRecord } from '@/generated/commands'

export type AuthStatus = Owned<AuthStatusRecord>

export const INCORRECT_PASSWORD = 'Incorrect password'

function readStatus(answer: unknown, previous: AuthStatus): AuthStatus {
  if (!answer || typeof answer !== 'object') return previous
  const a = answer as Record<string, unknown>
  return {
    is_enabled: a.is_enabled === true,
    is_authenticated: a.is_authenticated === true,
    hint: typeof a.hint === 'string' ? a.hint : null,
  }
}

function hintOrNull(hint: string | null | undefined): string | null {
  return hint ? hint : null
}

/** The application password and the lock: the lock screen and the password settings use it. */
export const useAuthStore = defineStore('auth', () => {
  // Until the core answers, the page counts as unlocked.
  const status = ref<AuthStatus>({ is_enabled: false, is_authenticated: true, hint: null })
  const loading = ref(false)
  const error = ref<string | null>(null)

  const isEnabled = computed(() => status.value.is_enabled)
  const isAuthenticated = computed(() => !status.value.is_enabled || status.value.is_authenticated)
  const isLocked = computed(() => status.value.is_enabled && !status.value.is_authenticated)
  const hint = computed(() => status.value.hint)

  async function fetchStatus(): Promise<void> {
    loading.value = true
    error.value = null
    try {
      status.value = readStatus(await invokeCommand('get_auth_status'), status.value)
    } catch (e) {
      error.value = errorText(e)
    } finally {
      loading.value = false
    }
  }

  async function unlock(password: string): Promise<boolean> {
    error.value = null
    let accepted: unknown
    try {
      accepted = await invokeCommand('unlock_app', { password })
    } catch (e) {
      error.value = errorText(e)
      return false
    }
    if (accepted === true) {
      await fetchStatus()
      return true
    }
    error.value = INCORRECT_PASSWORD
    return false
  }

  async function run(work: () => Promise<unknown>): Promise<void> {
    error.value = null
    try {
      await work()
    } catch (e) {
      error.value = errorText(e)
      throw e
    }
    await fetchStatus()
  }

  function enable(password: string, hintText?: string | null): Promise<void> {
    return run(() => invokeCommand('enable_app_password', { password, hint: hintOrNull(hintText) }))
  }

  function disable(password: string): Promise<void> {
    return run(() => invokeCommand('disable_app_password', { password }))
  }

  function changePassword(oldPassword: string, newPassword: string, hintText?: string | null) {
    return run(() => invokeCommand('change_app_password', { oldPassword, newPassword, hint: hintOrNull(hintText) }))
  }

  async function lock(): Promise<void> {
    try {
      await run(() => invokeCommand('lock_app', undefined))
    } catch {
      // The text is in `error`; the lock action has no caller that needs the failure.
    }
  }

  return {
    status,
    loading,
    error,
    isEnabled,
    isAuthenticated,
    isLocked,
    hint,
    fetchStatus,
    unlock,
    enable,
    disable,
    changePassword,
    lock,
  }
})
