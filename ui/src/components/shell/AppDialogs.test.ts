import { afterEach, beforeAll, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import AppDialogs from './AppDialogs.vue'
import { ask, dialogQueue, installWindowDialogs, notify } from '@/stores/dialogs'

let wrapper: VueWrapper | null = null

function show() {
  wrapper = mount(AppDialogs, { attachTo: document.body })
  return wrapper
}

function pressEscape() {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
}

beforeAll(() => installWindowDialogs(window))

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  dialogQueue.splice(0)
})

describe('window dialogs', () => {
  it('show two alerts in a row one after the other', async () => {
    const w = show()
    expect(window.alert('First')).toBeUndefined()
    window.alert('Second')
    await nextTick()
    expect(w.findAll('[role="dialog"]')).toHaveLength(1)
    expect(w.get('[data-testid="app-dialog-message"]').text()).toBe('First')
    expect(w.find('[data-testid="app-dialog-cancel"]').exists()).toBe(false)
    expect(w.get('[role="dialog"]').attributes('aria-label')).toBe('Message')

    await w.get('[data-testid="app-dialog-ok"]').trigger('click')
    expect(w.get('[data-testid="app-dialog-message"]').text()).toBe('Second')
    await w.get('[data-testid="app-dialog-ok"]').trigger('click')
    expect(w.find('[role="dialog"]').exists()).toBe(false)
  })

  it.each([
    ['OK', 'app-dialog-ok', true],
    ['Cancel', 'app-dialog-cancel', false],
  ])('confirm answered with %s settles %s', async (_label, testId, expected) => {
    const w = show()
    const answer = window.confirm('Delete it?') as unknown as Promise<boolean>
    await nextTick()
    const dialog = w.get('[role="dialog"]')
    expect(dialog.attributes('aria-label')).toBe('Confirm')
    expect(dialog.attributes('aria-modal')).toBe('true')
    // Cancel comes before OK.
    expect(w.findAll('button').map((b) => b.text())).toEqual(['Cancel', 'OK'])
    await w.get(`[data-testid="${testId}"]`).trigger('click')
    await expect(answer).resolves.toBe(expected)
    expect(dialogQueue).toHaveLength(0)
  })

  it('answers an awaited confirm with false when Escape is pressed', async () => {
    show()
    const answer = window.confirm('Leave without saving?') as unknown as Promise<boolean>
    await nextTick()
    pressEscape()
    await expect(answer).resolves.toBe(false)
  })

  it('settles a message true whatever closes it, and then shows the next dialog', async () => {
    const w = show()
    notify('Saved.')
    const question = ask('Send it now?')
    await nextTick()
    pressEscape()
    await nextTick()
    expect(w.get('[data-testid="app-dialog-message"]').text()).toBe('Send it now?')
    await w.get('[data-testid="app-dialog-ok"]').trigger('click')
    await expect(question).resolves.toBe(true)
  })

  it('puts the focus on OK and keeps line breaks of the message', async () => {
    const w = show()
    window.alert('Line one\nLine two')
    await nextTick()
    await nextTick()
    expect(document.activeElement).toBe(w.get('[data-testid="app-dialog-ok"]').element)
    expect(w.get('[data-testid="app-dialog-message"]').element.textContent).toBe('Line one\nLine two')
  })

  it.each([
    [undefined, ''],
    [null, 'null'],
    [42, '42'],
    [Object.create(null), '[object Object]'],
  ])('turns the message %s into the text %j', (message, text) => {
    notify(message)
    expect(dialogQueue[0].message).toBe(text)
  })

  it('numbers dialogs upwards over the page lifetime', () => {
    notify('a')
    notify('b')
    expect(dialogQueue[1].id).toBe(dialogQueue[0].id + 1)
  })
})
