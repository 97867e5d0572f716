import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { listPlace, loadFailure } from '@/components/loadFailure'
import FormActions from './FormActions.vue'
import RecordFormFrame from './RecordFormFrame.vue'

const router = () =>
  createRouter({ history: createMemoryHistory(), routes: [{ path: '/:any(.*)', component: { render: () => null } }] })

describe('RecordFormFrame', () => {
  function frame(props: Record<string, unknown>) {
    return mount(RecordFormFrame, {
      props: { failure: null, testid: 'thing-form', heading: 'New Thing', ...props },
      attrs: { class: 'thing-page' },
      slots: { default: '<form data-testid="thing-fields" />', actions: '<button data-testid="thing-extra">Extra</button>' },
      global: { plugins: [router()] },
    })
  }

  it('shows only why and the way back when the record cannot be read', () => {
    const w = frame({ failure: loadFailure('No such thing', listPlace('/things', 'Things'), 'Edit Thing', 'thing-load-error') })
    expect(w.get('[data-testid="thing-load-error"]').text()).toBe('No such thing')
    expect(w.find('[data-testid="thing-form"]').exists()).toBe(false)
    expect(w.find('[data-testid="thing-fields"]').exists()).toBe(false)
  })

  it('draws the heading, its actions and the form in the screen, with the class given', () => {
    const w = frame({ subtitle: 'A thing of your own', backTo: '/things', backTitle: 'Back to Things' })
    const page = w.get('section[data-testid="thing-form"]')
    expect(page.classes()).toEqual(['page', 'record-page', 'thing-page'])
    expect(page.get('h1').text()).toBe('New Thing')
    expect(page.get('.subtitle').text()).toBe('A thing of your own')
    expect(page.get('.back-button').attributes('title')).toBe('Back to Things')
    expect(page.find('.page-actions [data-testid="thing-extra"]').exists()).toBe(true)
    expect(page.find('[data-testid="thing-fields"]').exists()).toBe(true)
  })

  it.each([
    [true, true],
    [false, false],
  ])('shows a save refused as stale only while editing (editing: %s)', async (editing, shown) => {
    const w = frame({ editing, stale: 'Someone else saved this thing first.' })
    expect(w.find('[data-testid="edit-stale-notice"]').exists()).toBe(shown)
    if (shown) {
      await w.get('[data-testid="edit-stale-notice"] button').trigger('click')
      expect(w.emitted('reload')).toHaveLength(1)
    }
  })
})

describe('FormActions', () => {
  function bar(props: { saving: boolean; holdCancel?: boolean }) {
    return mount(FormActions, {
      props: { testid: 'thing-save', cancelTestid: 'thing-cancel', ...props },
      slots: { default: 'Create Thing', before: '<button type="button" data-testid="thing-delete">Delete</button>' },
    })
  }

  it.each([
    ['at rest', { saving: false }, 'Create Thing', false, false],
    ['while saving', { saving: true }, 'Saving...', true, false],
    ['while saving, cancel held', { saving: true, holdCancel: true }, 'Saving...', true, true],
  ])('%s', (_, props, text, saveDisabled, cancelDisabled) => {
    const w = bar(props)
    const save = w.get('[data-testid="thing-save"]')
    expect(save.attributes('type')).toBe('submit')
    expect(save.text()).toBe(text)
    expect(save.attributes('disabled') !== undefined).toBe(saveDisabled)
    expect(w.get('[data-testid="thing-cancel"]').attributes('disabled') !== undefined).toBe(cancelDisabled)
  })

  it('puts the form\'s own buttons first and says when Cancel is chosen', async () => {
    const w = bar({ saving: false })
    expect(w.findAll('button').map((b) => b.text())).toEqual(['Delete', 'Cancel', 'Create Thing'])
    expect(w.find('.record-form-actions').exists()).toBe(true)
    await w.get('[data-testid="thing-cancel"]').trigger('click')
    expect(w.emitted('cancel')).toHaveLength(1)
  })
})
