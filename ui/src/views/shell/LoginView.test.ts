import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import LoginView from './LoginView.vue'
import { useAuthStore } from '@/stores/auth'

import { invoke } from '@/testing/invokeMock'

async function lockedView(hint: string | null) {
  const pinia = createPinia()
  setActivePinia(pinia)
  useAuthStore().status = { is_enabled: true, is_authenticated: false, hint }
  const wrapper = mount(LoginView, { global: { plugins: [pinia] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

beforeEach(() => {
  invoke.mockReset()
  document.body.innerHTML = ''
})

describe('LoginView', () => {
  it('shows the product, the prompt and the fixed note, with the focus in the field', async () => {
    const w = await lockedView(null)
    expect(w.text()).toContain('Velquorn')
    expect(w.text()).toContain('Enter your password to continue')
    expect(w.text()).toContain(
      "If you've forgotten your password, you'll need to reset the database. Your password is not recoverable.",
    )
    expect(document.activeElement).toBe(w.get('[data-testid="login-password"]').element)
    w.unmount()
  })

  it('keeps Unlock disabled until a character is typed, and sends nothing on an empty submit', async () => {
    const w = await lockedView(null)
    const unlock = w.get('[data-testid="login-unlock"]')
    expect(unlock.text()).toBe('Unlock')
    expect(unlock.attributes('disabled')).toBeDefined()
    await w.get('form').trigger('submit')
    expect(invoke).not.toHaveBeenCalled()
    await w.get('[data-testid="login-password"]').setValue('a')
    expect(unlock.attributes('disabled')).toBeUndefined()
    w.unmount()
  })

  it('empties the field and says "Incorrect password" after a wrong one, then unlocks with the right one', async () => {
    const w = await lockedView(null)
    const field = w.get('[data-testid="login-password"]')
    invoke.mockResolvedValueOnce(false)
    await field.setValue('wrong')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect((field.element as HTMLInputElement).value).toBe('')
    expect(field.classes()).toContain('is-invalid')
    expect(w.get('[data-testid="login-error"]').text()).toBe('Incorrect password')
    expect(document.activeElement).toBe(field.element)

    invoke
      .mockResolvedValueOnce(true)
      .mockResolvedValueOnce({ is_enabled: true, is_authenticated: true, hint: null })
    await field.setValue('right')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(invoke).toHaveBeenCalledWith('unlock_app', { password: 'right' })
    expect(useAuthStore().isLocked).toBe(false)
    w.unmount()
  })

  it('reads "Unlocking..." while the attempt runs', async () => {
    const w = await lockedView(null)
    let answer: (v: boolean) => void = () => {}
    invoke.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
    await w.get('[data-testid="login-password"]').setValue('pw')
    await w.get('form').trigger('submit')
    const unlock = w.get('[data-testid="login-unlock"]')
    expect(unlock.text()).toBe('Unlocking...')
    expect(unlock.attributes('disabled')).toBeDefined()
    answer(false)
    await flushPromises()
    expect(unlock.text()).toBe('Unlock')
    w.unmount()
  })

  it('shows the password while "Show password" is ticked', async () => {
    const w = await lockedView(null)
    const field = w.get('[data-testid="login-password"]')
    expect(field.attributes('type')).toBe('password')
    await w.get('[data-testid="login-show-password"]').setValue(true)
    expect(field.attributes('type')).toBe('text')
    w.unmount()
  })

  it('offers no hint button without a hint', async () => {
    const w = await lockedView(null)
    expect(w.find('[data-testid="login-hint-toggle"]').exists()).toBe(false)
    w.unmount()
  })

  it('reveals and hides the hint', async () => {
    const w = await lockedView('first pet')
    const toggle = w.get('[data-testid="login-hint-toggle"]')
    expect(toggle.text()).toBe('Show hint')
    expect(w.find('[data-testid="login-hint"]').exists()).toBe(false)
    await toggle.trigger('click')
    expect(toggle.text()).toBe('Hide hint')
    expect(w.get('[data-testid="login-hint"]').text()).toBe('Hint: first pet')
    await toggle.trigger('click')
    expect(w.find('[data-testid="login-hint"]').exists()).toBe(false)
    w.unmount()
  })
})
