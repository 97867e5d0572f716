import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke, remoteCall } from '@/testing/invokeMock'
import { mountView, stand, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { useRemoteStore } from '@/stores/remote'
import ClientConnectView from './ClientConnectView.vue'

setUpViewTests()

const FINGERPRINT = '0f1e '.repeat(15) + '0f1e'
const paired = { address: '192.168.1.20:46600', fingerprint: FINGERPRINT, last_login: 'bob' }

function core(overrides: Record<string, Handler> = {}): Call[] {
  remoteCall.mockImplementation(async (command: string) => (command === 'describe' ? { maintenance_holder: null } : null))
  return answerFrom(invoke, {
    client_profile: () => null,
    client_pair: () => ({ ...paired, last_login: null }),
    client_sign_in: () => ({ display_name: 'Bob Lane' }),
    client_forget: () => null,
    client_disconnect: () => null,
    ...overrides,
  })
}

async function open(): Promise<{ w: VueWrapper; router: Router }> {
  const { wrapper, router } = await mountView('/settings/connect', [
    { path: '/settings/connect', name: 'client-connect', component: ClientConnectView },
    { path: '/settings/multi-user', component: stand('multi-user') },
    { path: '/', component: stand('dashboard') },
  ])
  await flushPromises()
  return { w: wrapper, router }
}

const button = (w: VueWrapper, text: string) => {
  const found = w.findAll('button').find((b) => b.text() === text)
  if (!found) throw new Error(`no button "${text}"`)
  return found
}

describe('ClientConnectView, not paired', () => {
  it('pairs with the address, code and name typed, then asks for the sign-in', async () => {
    const calls = core()
    const { w } = await open()
    expect(w.get('h1').text()).toBe('Connect to a Host')
    expect(w.text()).toContain('Work in a company another machine is hosting on your network')
    const card = w.get('[data-testid="client-pair"]')
    expect(card.text()).toContain(
      'Done once. On the host, open Settings → Multi-User and press Show Pairing Code, then enter what it shows here.',
    )
    expect(card.get('strong').text()).toBe('Show Pairing Code')
    expect(w.get('[data-testid="client-address"]').attributes('placeholder')).toBe('192.168.1.20')
    expect(w.get('[data-testid="client-device-name"]').attributes('placeholder')).toBe('Front desk laptop')
    expect(card.text()).toContain("Shown on the host's Multi-User screen while it is hosting.")
    expect(card.text()).toContain("How the host's device list will refer to this machine.")

    await w.get('[data-testid="client-address"]').setValue('192.168.1.20')
    await w.get('[data-testid="client-code"]').setValue('042 317 900')
    await w.get('[data-testid="client-device-name"]').setValue('Till 2')
    await card.get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'client_pair')).toEqual([{ address: '192.168.1.20', code: '042 317 900', deviceName: 'Till 2' }])
    expect(w.find('[data-testid="client-pair"]').exists()).toBe(false)
    expect(w.get('h1').text()).toBe('Sign back in')
    expect(w.get('[data-testid="client-sign-in"]').text()).toContain('Paired with 192.168.1.20:46600')
    expect((w.get('[data-testid="client-login"]').element as HTMLInputElement).value).toBe('')
  })

  it("shows the back end's refusal unchanged and stays on the pairing card", async () => {
    core({ client_pair: () => { throw 'That pairing code is not right.' } })
    const { w } = await open()
    await w.get('[data-testid="client-pair"] form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-testid="client-pair-error"]').text()).toBe('That pairing code is not right.')
    expect(button(w, 'Pair').attributes('disabled')).toBeUndefined()
  })

  it('treats a profile that cannot be read as not paired', async () => {
    core({ client_profile: () => { throw 'Not paired' } })
    const { w } = await open()
    expect(w.find('[data-testid="client-pair"]').exists()).toBe(true)
  })
})

describe('ClientConnectView, paired', () => {
  it('fills in the last sign-in name, shows the pinned fingerprint and signs in', async () => {
    const calls = core({ client_profile: () => paired })
    const { w, router } = await open()
    expect(w.get('h1').text()).toBe('Sign back in')
    expect(w.text()).toContain('This machine is already paired — only your password is needed')
    expect((w.get('[data-testid="client-login"]').element as HTMLInputElement).value).toBe('bob')
    const fingerprint = w.get('[data-testid="client-fingerprint"]')
    expect(fingerprint.text()).toContain('Host certificate fingerprint')
    expect(fingerprint.text()).toContain(FINGERPRINT)
    expect(fingerprint.text()).toContain(
      'Pinned at pairing — a connection to any other certificate is refused before a byte leaves this machine.',
    )

    await w.get('[data-testid="client-password"]').setValue('hunter22')
    await w.get('[data-testid="client-sign-in"] form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'client_sign_in')).toEqual([{ login: 'bob', password: 'hunter22' }])
    expect(router.currentRoute.value.path).toBe('/')
    expect(useRemoteStore().connected).toBe(true)
    useRemoteStore().disconnectLocally()
  })

  it('shows a refused sign-in in red and keeps the form', async () => {
    core({ client_profile: () => paired, client_sign_in: () => { throw 'That sign-in name or password is not right.' } })
    const { w, router } = await open()
    await w.get('[data-testid="client-password"]').setValue('wrong')
    await w.get('[data-testid="client-sign-in"] form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-testid="client-sign-in-error"]').text()).toBe('That sign-in name or password is not right.')
    expect(router.currentRoute.value.path).toBe('/settings/connect')
    expect(button(w, 'Sign In').attributes('disabled')).toBeUndefined()
  })

  it('forgets the host only after a yes', async () => {
    const calls = core({ client_profile: () => paired })
    const { w } = await open()
    await button(w, 'Forget this host').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Forget this host? You will need a new pairing code to connect again. The host still lists this machine until revoked there.',
    ])
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'client_forget')).toEqual([])
    await button(w, 'Forget this host').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'client_forget')).toEqual([{}])
    expect(w.find('[data-testid="client-pair"]').exists()).toBe(true)
  })

  it('once connected, names the host and the user and disconnects without asking', async () => {
    const calls = core({ client_profile: () => paired })
    const { w } = await open()
    await useRemoteStore().signIn('bob', 'hunter22')
    await flushPromises()
    const card = w.get('[data-testid="client-connected"]')
    expect(card.text()).toContain('Connected to 192.168.1.20:46600 as Bob Lane')
    expect(card.get('a').attributes('href')).toBe('/')
    expect(card.get('a').text()).toBe('Go to Dashboard')
    expect(w.get('h1').text()).toBe('Connect to a Host')
    await button(w, 'Disconnect').trigger('click')
    await flushPromises()
    expect(dialogQueue).toHaveLength(0)
    expect(callsOf(calls, 'client_disconnect')).toEqual([{}])
    expect(w.find('[data-testid="client-sign-in"]').exists()).toBe(true)
  })
})
