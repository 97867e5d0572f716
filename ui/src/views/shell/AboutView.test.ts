import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

import { invoke } from '@/testing/invokeMock'

import pkg from '../../../package.json'
import { useUpdateCheck } from '@/stores/updateCheck'
import AboutView from './AboutView.vue'

const answer = {
  current_version: pkg.version,
  latest_version: '9.1.0',
  update_available: true,
  download_url: 'https://example.org/velquorn-9.1.0.deb',
  notes: null,
  managed_externally: false,
  is_linux: true,
  via_repo: false,
}

beforeEach(() => invoke.mockReset())
afterEach(() => vi.restoreAllMocks())

async function about() {
  const w = mount(AboutView)
  await flushPromises()
  return w
}

async function checkWith(w: ReturnType<typeof mount>, reply: unknown, fails = false) {
  if (fails) invoke.mockRejectedValueOnce(reply)
  else invoke.mockResolvedValueOnce(reply)
  await w.get('[data-testid="about-check"]').trigger('click')
  await flushPromises()
  return w.find('[data-testid="about-result"]')
}

describe('AboutView', () => {
  it("shows the program's version and no result before a check made here", async () => {
    invoke.mockResolvedValueOnce(answer)
    await useUpdateCheck().check()
    const w = await about()
    expect(w.get('h1').text()).toBe('About Velquorn')
    expect(w.get('img').attributes('alt')).toBe('Velquorn')
    expect(w.get('[data-testid="about-version"]').text()).toBe(`Version ${pkg.version}`)
    expect(w.find('[data-testid="about-result"]').exists()).toBe(false)
    expect(w.text()).toContain('Multi-currency support')
    expect(w.text()).toContain('Help & Support')
  })

  it('reads "Checking…" while a check runs, then reports it', async () => {
    const w = await about()
    let reply: (v: unknown) => void = () => {}
    invoke.mockReturnValueOnce(new Promise((resolve) => (reply = resolve)))
    await w.get('[data-testid="about-check"]').trigger('click')
    const button = w.get('[data-testid="about-check"]')
    expect(button.text()).toBe('Checking…')
    expect(button.attributes('disabled')).toBeDefined()
    expect(w.find('[data-testid="about-result"]').exists()).toBe(false)
    reply({ ...answer, update_available: false })
    await flushPromises()
    expect(button.text()).toBe('Check for updates')
    expect(w.get('[data-testid="about-result"]').text()).toBe("You're on the latest version.")
  })

  it('offers the download of a newer version, with the Linux line', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    const w = await about()
    const result = await checkWith(w, answer)
    expect(result.text()).toContain('Version 9.1.0 is available.')
    expect(result.text()).toContain('Installed from the Osterhane repo? Update with your package manager instead.')
    await result.get('[data-testid="about-download"]').trigger('click')
    expect(open).toHaveBeenCalledWith(answer.download_url, '_blank', 'noopener,noreferrer')
  })

  it('names the package manager for a repository install', async () => {
    const w = await about()
    const result = await checkWith(w, { ...answer, via_repo: true })
    expect(result.text()).toBe(
      'Version 9.1.0 is available. Update it through your package manager (apt / dnf).',
    )
    expect(result.find('[data-testid="about-download"]').exists()).toBe(false)
  })

  it('shows no Linux line elsewhere', async () => {
    const w = await about()
    const result = await checkWith(w, { ...answer, is_linux: false })
    expect(result.text()).not.toContain('Osterhane')
  })

  it('says when an app store delivers the updates', async () => {
    const w = await about()
    const result = await checkWith(w, { ...answer, update_available: false, managed_externally: true })
    expect(result.text()).toBe('Updates are delivered through your app store.')
  })

  it('shows why a check failed', async () => {
    const w = await about()
    await checkWith(w, { ...answer, update_available: false })
    const result = await checkWith(w, 'The update manifest could not be read.', true)
    expect(result.text()).toBe('The update manifest could not be read.')
  })
})
