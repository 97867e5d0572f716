import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import EstimateDetailView from './EstimateDetailView.vue'
import type { Estimate } from './types'
import { q } from '@/testing/byTestid'


let router: Router

function estimate(fields: Partial<Estimate> = {}): Estimate {
  return {
    id: 4,
    estimate_number: 'EST-1004',
    customer_id: 2,
    estimate_date: '2026-03-01',
    expiry_date: '2026-03-31',
    status: 'sent',
    subtotal: 120,
    tax_amount: 0,
    discount_amount: 0,
    discount_percent: 0,
    total: 120,
    notes: null,
    terms: null,
    footer: null,
    line_items: [
      { id: 1, line_order: 1, description: 'Survey', quantity: 3, unit_price: 40, discount_percent: 0, attributes: [], tax_amount: 0, line_total: 120 },
    ],
    ...fields,
  }
}

function core(e: Estimate, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_estimate: () => e,
    get_customer: () => ({ id: 2, company_name: 'Harbor Supply', email: 'ap@harbor.test' }),
    convert_to_invoice: () => ({ id: 31 }),
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/estimates/4', [
    { path: '/estimates/:id', name: 'estimate-detail', component: EstimateDetailView },
    { path: '/invoices/:id', name: 'invoice-detail', component: stand('invoice') },
  ])
  router = view.router
  return view.wrapper
}


setUpViewTests()

describe('the estimate page', () => {
  it('converts after asking and opens the new draft invoice', async () => {
    const calls = core(estimate())
    const w = await open()
    await w.get('[data-testid="estimate-convert"]').trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toMatch(/^Convert this estimate to an invoice\?/)
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'convert_to_invoice')).toEqual([{ estimateId: 4 }])
    expect(router.currentRoute.value.fullPath).toBe('/invoices/31')
  })

  it('offers no conversion once converted, and shows a refused conversion with its lead-in', async () => {
    core(estimate({ status: 'converted', converted_to_invoice_id: 31 }))
    let w = await open()
    expect(q(w, 'estimate-convert')).toHaveLength(0)
    expect(q(w, 'estimate-invoice-link')).toHaveLength(1)
    w.unmount()

    core(estimate(), {
      convert_to_invoice: () => {
        throw new Error('Validation error: This estimate has already been converted to an invoice.')
      },
    })
    w = await open()
    await w.get('[data-testid="estimate-convert"]').trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(w.get('[data-testid="estimate-detail-error"]').text()).toBe(
      'Failed to convert estimate: Validation error: This estimate has already been converted to an invoice.',
    )
  })

  it('e-mails the estimate to the customer through the document sender', async () => {
    const calls = core(estimate(), { send_entity_email: () => ({ success: true, message: 'Sent', log_id: 1 }) })
    const w = await open()
    await w.get('[data-testid="estimate-email"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'send_entity_email')).toEqual([
      {
        request: {
          entity_type: 'estimate',
          entity_id: 4,
          recipient_email: 'ap@harbor.test',
          recipient_name: 'Harbor Supply',
          subject: null,
          body_html: null,
          body_text: null,
          attach_pdf: true,
        },
      },
    ])
  })
})
