import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises } from '@vue/test-utils'

import { invoke } from '@/testing/invokeMock'
import { callCore } from '@/testing/transportMock'
import { useShellStore } from './shell'
import { useAuthStore } from './auth'

function core(replies: Record<string, unknown>) {
  const answer = async (name: string) => {
    if (!(name in replies)) throw `Command ${name} not found`
    return replies[name]
  }
  invoke.mockImplementation(answer)
  callCore.mockImplementation(answer)
}

const sentNames = () => [...invoke.mock.calls, ...callCore.mock.calls].map(([n]) => n)

let warn: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
  setActivePinia(createPinia())
  invoke.mockReset()
  callCore.mockReset()
})

afterEach(() => vi.restoreAllMocks())

describe('start-up', () => {
  it.each([
    ['My Company', true],
    ['my company', false],
    ['My Company ', false],
    ['My Company Ltd', false],
    ['Acme', false],
  ])('a company named %j shows the first-run set-up: %s', async (name, welcome) => {
    core({
      get_auth_status: { is_enabled: false, is_authenticated: false, hint: null },
      get_company_settings: { company_name: name },
    })
    const shell = useShellStore()
    await shell.start()
    expect(shell.ready).toBe(true)
    expect(shell.welcome).toBe(welcome)
    // Asked of this machine's core directly, never through the hosted routing.
    expect(callCore).toHaveBeenCalledWith('get_company_settings')
  })

  it('starts the update and health checks once the page is open', async () => {
    core({
      get_auth_status: { is_enabled: false, is_authenticated: true, hint: null },
      get_company_settings: { company_name: 'Acme' },
      check_for_update: { update_available: false },
      quick_database_health: { ok: true },
    })
    const shell = useShellStore()
    await shell.start()
    await shell.start()
    await flushPromises()
    expect(sentNames().sort()).toEqual(
      ['check_for_update', 'get_auth_status', 'get_company_settings', 'quick_database_health'].sort(),
    )
  })

  it('goes on without the set-up when the settings cannot be read, and logs it', async () => {
    core({ get_auth_status: { is_enabled: false, is_authenticated: true, hint: null } })
    const shell = useShellStore()
    await shell.start()
    await flushPromises()
    expect(shell.ready).toBe(true)
    expect(shell.welcome).toBe(false)
    expect(warn).toHaveBeenCalledWith(
      'Failed to check company settings:',
      'Command get_company_settings not found',
    )
  })

  it('shows the frame when the lock status cannot be read', async () => {
    core({})
    const shell = useShellStore()
    await shell.start()
    expect(shell.ready).toBe(true)
    expect(useAuthStore().isLocked).toBe(false)
  })

  it('asks nothing but the lock status when the page starts locked', async () => {
    core({ get_auth_status: { is_enabled: true, is_authenticated: false, hint: null } })
    const shell = useShellStore()
    await shell.start()
    await flushPromises()
    expect(shell.ready).toBe(true)
    expect(sentNames()).toEqual(['get_auth_status'])
  })

  it('after unlocking, learns whether the company is an accountant copy without offering the set-up', async () => {
    core({
      get_auth_status: { is_enabled: true, is_authenticated: false, hint: null },
      get_company_settings: { company_name: 'My Company', accountant_copy_of: 'Acme, exported 2025-01-02' },
    })
    const shell = useShellStore()
    await shell.start()
    useAuthStore().status = { is_enabled: true, is_authenticated: true, hint: null }
    await flushPromises()
    expect(shell.accountantCopyOf).toBe('Acme, exported 2025-01-02')
    expect(shell.welcome).toBe(false)
    expect(sentNames()).not.toContain('check_for_update')
    expect(sentNames()).not.toContain('quick_database_health')
  })

  it.each([
    [undefined, null],
    [null, null],
    ['', null],
    ['Acme Corp, exported 2025-06-30T10:00:00Z', 'Acme Corp, exported 2025-06-30T10:00:00Z'],
  ])('reads the accountant copy marker %j as %j', async (marker, expected) => {
    core({
      get_auth_status: { is_enabled: false, is_authenticated: true, hint: null },
      get_company_settings: { company_name: 'Acme', accountant_copy_of: marker },
    })
    const shell = useShellStore()
    await shell.start()
    expect(shell.accountantCopyOf).toBe(expected)
  })
})
