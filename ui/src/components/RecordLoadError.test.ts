import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import RecordLoadError from './RecordLoadError.vue'
import { listPlace, loadFailure } from './loadFailure'

const router = () =>
  createRouter({ history: createMemoryHistory(), routes: [{ path: '/:any(.*)', component: { render: () => null } }] })

/** What a reader sees of the failure screen: the way back, the heading and why, under its test id. */
function shown(props: Record<string, unknown>) {
  const w = mount(RecordLoadError, { props, global: { plugins: [router()] } })
  const message = w.get('[role="alert"]')
  return {
    back: w.get('.back-button').attributes('title'),
    heading: w.get('h1').text(),
    message: message.text(),
    testid: message.attributes('data-testid'),
  }
}

describe('RecordLoadError', () => {
  it('shows a failure built by loadFailure as the single props said it', () => {
    const failure = loadFailure('No such customer', listPlace('/customers', 'Customers'), 'Customer', 'customer-detail-error')
    const single = { to: '/customers', backTitle: 'Back to Customers', heading: 'Customer', message: 'No such customer', testid: 'customer-detail-error' }
    expect(shown({ failure })).toEqual(shown(single))
    expect(shown({ failure })).toEqual({
      back: 'Back to Customers',
      heading: 'Customer',
      message: 'No such customer',
      testid: 'customer-detail-error',
    })
  })

  it.each([null, undefined, ''])('has no failure to show while the read has not failed (%j)', (message) => {
    expect(loadFailure(message, listPlace('/budgets', 'Budgets'), 'Budget', 'budget-load-error')).toBeNull()
  })
})
