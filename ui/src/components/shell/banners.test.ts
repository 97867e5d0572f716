import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import type { Router } from 'vue-router'

import { invoke, setHostedMode } from '@/testing/invokeMock'
import { useUpdateCheck } from '@/stores/updateCheck'
import { useShellStore } from '@/stores/shell'
import { useRemoteStore } from '@/stores/remote'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import UpdateBanner from './UpdateBanner.vue'
import AccountantCopyBanner from './AccountantCopyBanner.vue'
import RemoteSessionBanner from './RemoteSessionBanner.vue'
import { nextNavigation, routerWithoutScreens } from '@/testing/navigation'

let pinia: Pinia
let router: Router

beforeEach(async () => {
  invoke.mockReset()
  localStorage.clear()
  pinia = createPinia()
  setActivePinia(pinia)
  router = routerWithoutScreens()
  await router.push('/')
})

afterEach(() => vi.restoreAllMocks())

const plugins = () => ({ global: { plugins: [pinia, router] } })

const update = {
  current_version: '2.2.3',
  latest_version: '2.3.0',
  update_available: true,
  download_url: 'https://example.org/velquorn-2.3.0.deb',
  managed_externally: false,
  is_linux: true,
  via_repo: false,
}

describe('UpdateBanner', () => {
  // The update state lives as long as the page, dismissed version included, so each test
  // announces versions of its own.
  async function banner(answer: object) {
    invoke.mockResolvedValueOnce(answer)
    await useUpdateCheck().check()
    const w = mount(UpdateBanner, plugins())
    await flushPromises()
    return w
  }

  it('announces a newer version with Download, Dismiss and the Linux line', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    const w = await banner(update)
    expect(w.text()).toContain('Update available: Velquorn 2.3.0 is out (you have 2.2.3).')
    expect(w.text()).toContain(
      'Installed from the Osterhane Linux repo? Update with your package manager (apt / dnf) instead.',
    )
    expect(w.findAll('button').map((b) => b.text())).toEqual(['Download', 'Dismiss'])
    await w.findAll('button')[0].trigger('click')
    expect(open).toHaveBeenCalledWith(update.download_url, '_blank', 'noopener,noreferrer')
  })

  it('names the package manager and offers no download for a repository install', async () => {
    const w = await banner({ ...update, via_repo: true })
    expect(w.text()).toContain(
      'Velquorn 2.3.0 is out (you have 2.2.3). Update it through your package manager (apt or dnf).',
    )
    expect(w.text()).not.toContain('Osterhane')
    expect(w.findAll('button').map((b) => b.text())).toEqual(['Dismiss'])
  })

  it('shows no Linux line elsewhere', async () => {
    const w = await banner({ ...update, is_linux: false })
    expect(w.text()).not.toContain('Osterhane')
  })

  it('stays hidden for a dismissed version and shows again for a newer one', async () => {
    const dismissed = { ...update, latest_version: '3.0.0' }
    const w = await banner(dismissed)
    await w.findAll('button')[1].trigger('click')
    expect(w.find('[data-testid="update-banner"]').exists()).toBe(false)
    expect(localStorage.getItem('update-dismissed-version')).toBe('3.0.0')

    invoke.mockResolvedValueOnce(dismissed)
    await useUpdateCheck().check()
    await flushPromises()
    expect(w.find('[data-testid="update-banner"]').exists()).toBe(false)
    invoke.mockResolvedValueOnce({ ...update, latest_version: '3.1.0' })
    await useUpdateCheck().check()
    await flushPromises()
    expect(w.find('[data-testid="update-banner"]').exists()).toBe(true)
  })

  it('shows no banner when the check fails, and keeps the error text', async () => {
    invoke.mockResolvedValueOnce({ ...update, update_available: false })
    await useUpdateCheck().check()
    invoke.mockRejectedValueOnce('Command check_for_update not found')
    await expect(useUpdateCheck().check()).resolves.toBeNull()
    expect(useUpdateCheck().checkError.value).toBe('Command check_for_update not found')
    expect(useUpdateCheck().showBanner.value).toBe(false)
  })
})

describe('AccountantCopyBanner', () => {
  it('says review only with the marker and links to the companies', async () => {
    const w = mount(AccountantCopyBanner, plugins())
    expect(w.find('[data-testid="accountant-copy-banner"]').exists()).toBe(false)
    useShellStore().accountantCopyOf = 'Acme Ltd, exported 2025-05-01 09:00'
    await flushPromises()
    expect(w.get('[data-testid="accountant-copy-banner"]').text()).toContain(
      "Accountant's copy of Acme Ltd, exported 2025-05-01 09:00. Review only — nothing here can be changed, and nothing you do here reaches the business's own books.",
    )
    const link = w.get('a')
    expect(link.text()).toBe('Switch company')
    expect(link.attributes('href')).toBe('/settings/companies')
  })
})

describe('RemoteSessionBanner', () => {
  async function banner() {
    const remote = useRemoteStore()
    const w = mount(RemoteSessionBanner, plugins())
    return { w, remote, dialogQueue, settleCurrentDialog }
  }

  it('shows nothing while not connected', async () => {
    const { w } = await banner()
    expect(w.text()).toBe('')
  })

  it('names the host and the user, and disconnects after a yes', async () => {
    const { w, remote, dialogQueue, settleCurrentDialog } = await banner()
    remote.profile = { address: 'books.local:7443', fingerprint: 'ab12', last_login: 'dana' }
    remote.connected = true
    remote.displayName = 'Dana'
    await flushPromises()
    expect(w.text()).toContain('Working in the company at books.local:7443 as Dana')

    await w.get('button').trigger('click')
    expect(dialogQueue[0].message).toBe(
      'Disconnect from the host? Unsaved edits on this screen are dropped.',
    )
    settleCurrentDialog(false)
    await flushPromises()
    expect(invoke).not.toHaveBeenCalled()
    expect(remote.connected).toBe(true)

    invoke.mockResolvedValueOnce(null)
    await w.get('button').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(invoke).toHaveBeenCalledWith('client_disconnect')
    expect(remote.connected).toBe(false)
    expect(setHostedMode).toHaveBeenLastCalledWith(false)
    expect(w.text()).toBe('')
  })

  it('shows maintenance by the holder while connected', async () => {
    const { w, remote } = await banner()
    remote.connected = true
    remote.maintenanceHolder = 'an administrator'
    await flushPromises()
    expect(w.text()).toContain(
      'The books are closed for maintenance by an administrator — you can look, but changes must wait until it reopens.',
    )
  })

  it.each([
    [null, 'The connection to the host was lost. Nothing typed but unsaved made it over.', 'Reconnect'],
    ['This device was removed by the host.', 'This device was removed by the host.', 'Connection settings'],
  ])('after a lost connection with reason %j says %j and links %j', async (reason, text, link) => {
    const { w, remote } = await banner()
    remote.lostConnection = true
    remote.lostReason = reason
    await flushPromises()
    const lost = w.get('[data-testid="remote-lost-banner"]')
    expect(lost.text()).toContain(text)
    expect(lost.get('a').text()).toBe(link)
    const landed = nextNavigation(router)
    await lost.get('a').trigger('click')
    await landed
    expect(router.currentRoute.value.path).toBe('/settings/connect')
    expect(remote.lostConnection).toBe(false)
    expect(w.find('[data-testid="remote-lost-banner"]').exists()).toBe(false)
  })
})
