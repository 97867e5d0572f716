import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke, isHostedMode } from '@/testing/invokeMock'
import { HostedCommandError } from '@/lib/errors'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import InvoiceDetailView from './InvoiceDetailView.vue'
import { newInvoice } from './invoiceModel'
import type { Invoice, Payment } from './types'
import { fill, one } from '@/testing/byTestid'


let router: Router

function invoice(fields: Partial<Invoice> = {}): Invoice {
  return {
    ...newInvoice('2026-03-01'),
    id: 12,
    invoice_number: 'INV-1012',
    customer_id: 5,
    customer_name: 'Acme Corp',
    due_date: '2026-03-31',
    status: 'sent',
    subtotal: 300,
    discount_percent: 10,
    discount_amount: 30,
    tax_amount: 0,
    total: 270,
    balance_due: 270,
    line_items: [
      {
        id: 1,
        line_order: 1,
        description: 'Widgets',
        quantity: 3,
        unit_price: 100,
        discount_percent: 0,
        attributes: [
          { label: 'Color', value: 'Blue' },
          { label: '', value: 'Engraved' },
          { label: 'Size', value: ' ' },
        ],
        tax_amount: 0,
        line_total: 300,
      },
    ],
    ...fields,
  }
}

function payment(id: number, fields: Partial<Payment> = {}): Payment {
  return {
    id,
    invoice_id: 12,
    payment_date: '2026-03-05',
    amount: 100,
    payment_method: 'check',
    reference_number: null,
    to_undeposited_funds: false,
    returned: false,
    ...fields,
  }
}

/** A core holding one invoice and its payments; recording a payment pays it down as the core does. */
function core(stored: Invoice, payments: Payment[] = [], overrides: Record<string, Handler> = {}): Call[] {
  let current = stored
  return answerFrom(invoke, {
    get_invoice: () => current,
    get_invoice_payments: () => [...payments],
    get_invoices: () => [],
    get_company_settings: () => ({ company_name: 'Harbor Books', currency_code: 'USD', city: 'Austin', state: 'TX' }),
    get_invoice_labels: () => ({ title: 'TAX INVOICE' }),
    get_customer: () => ({
      id: 5,
      company_name: 'Acme Corp',
      first_name: 'Ann',
      last_name: 'Lee',
      tax_exempt: false,
      email: 'ap@acme.example',
    }),
    get_customer_contacts: () => [
      { id: 1, name: 'Dana', is_primary: false },
      { id: 2, name: 'Lee Park', is_primary: true },
    ],
    get_email_settings: () => ({ is_configured: true }),
    get_bank_accounts: () => [
      { id: 3, name: 'Operating', is_active: true },
      { id: 4, name: 'Closed', is_active: false },
    ],
    record_payment: ({ payment: p }) => {
      const paid = p as Payment
      current = { ...current, amount_paid: current.amount_paid + paid.amount, balance_due: current.balance_due - paid.amount, status: 'partial' }
      payments.unshift({ ...paid, id: 99 })
      return { ...paid, id: 99 }
    },
    void_invoice: () => {
      current = { ...current, status: 'void', balance_due: 0, amount_paid: 0, invoice_number: `${current.invoice_number}-VOID` }
      return null
    },
    update_invoice: ({ invoice: inv }) => {
      current = inv as Invoice
      return current
    },
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/invoices/12', [
    { path: '/invoices', component: stand('list') },
    { path: '/invoices/:id', name: 'invoice-detail', component: InvoiceDetailView },
    { path: '/invoices/:id/edit', name: 'invoice-edit', component: stand('edit') },
  ])
  router = view.router
  return view.wrapper
}

const has = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`).exists()

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

describe('the invoice detail screen', () => {
  it('shows the invoice with its lines, details and figures', async () => {
    core(invoice({ late_fee_amount: 12.5, late_fee_applied_at: '2026-03-08 10:00:00', total: 282.5, balance_due: 282.5 }))
    const w = await open()
    expect(one(w, 'invoice-number').text()).toBe('INV-1012')
    expect(one(w, 'invoice-status').text()).toBe('Sent')
    expect(one(w, 'invoice-line').text()).toContain('Color: Blue;  Engraved')
    expect([one(w, 'invoice-discount').get('dt').text(), one(w, 'invoice-discount').get('dd').text()]).toEqual([
      'Discount (10%)',
      '-$30.00',
    ])
    expect(one(w, 'invoice-late-fees').text()).toContain('(last charged Mar 8, 2026)')
    expect(one(w, 'invoice-balance').text()).toBe('$282.50')
    expect(one(w, 'invoice-balance').classes()).toContain('invoice-owing')
  })

  it('shows every figure of an invoice in another currency in that currency, on screen, in print and in the payment dialog', async () => {
    core(invoice({ currency_code: 'EUR', exchange_rate: 1.08, amount_paid: 100, balance_due: 170 }), [payment(1)])
    const w = await open()
    const euros = (text: string) => text.match(/[€$][\d,.]+/g) ?? []
    expect(euros(one(w, 'invoice-line').text())).toEqual(['€100.00', '€300.00'])
    expect(euros(one(w, 'invoice-figures').text())).toEqual(['€300.00', '€30.00', '€270.00', '€100.00', '€170.00'])
    expect(euros(one(w, 'invoice-summary').text())).toEqual(['€270.00', '€100.00', '€170.00'])
    expect(euros(one(w, 'payment-row').text())).toEqual(['€100.00'])
    expect(one(w, 'invoice-print').text()).not.toContain('$')
    await one(w, 'invoice-record-payment').trigger('click')
    expect(one(w, 'payment-dialog').get('.money-input__sign').text()).toBe('€')
    expect(one(w, 'payment-dialog').text()).toContain('Balance due: €170.00')
  })

  it.each<[string, Partial<Invoice>, string[]]>([
    ['a draft with a balance', { status: 'draft' }, ['invoice-edit', 'invoice-mark-sent', 'invoice-record-payment', 'invoice-void']],
    ['a sent invoice', {}, ['invoice-edit', 'invoice-record-payment', 'invoice-write-off', 'invoice-void']],
    ['a paid invoice', { status: 'paid', balance_due: 0, amount_paid: 270 }, ['invoice-edit', 'invoice-void']],
    // a voided invoice is kept as it was voided: nothing on it can be edited
    ['a void invoice', { status: 'void', balance_due: 0 }, []],
  ])('offers on %s only the actions that apply', async (_, fields, shown) => {
    core(invoice(fields), [], { get_invoice_credits: () => [] })
    const w = await open()
    const offered = ['invoice-edit', 'invoice-mark-sent', 'invoice-record-payment', 'invoice-write-off', 'invoice-void'].filter((id) => has(w, id))
    expect(offered).toEqual(shown)
  })

  it('records a payment, remembering where it was deposited', async () => {
    localStorage.setItem('payment:deposit-target', '4')
    const calls = core(invoice())
    const w = await open()
    await one(w, 'invoice-record-payment').trigger('click')
    // The remembered account is closed now, so the first active one is offered.
    expect((one(w, 'pay-target').element as HTMLSelectElement).value).toBe('3')
    expect((one(w, 'pay-amount').element as HTMLInputElement).value).toBe('270')
    await fill(w, { 'pay-target': 'undeposited', 'pay-amount': '100', 'pay-reference': '1042' })
    await one(w, 'pay-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'record_payment')).toEqual([
      {
        payment: {
          invoice_id: 12,
          payment_date: '2026-03-10',
          amount: 100,
          payment_method: 'check',
          reference_number: '1042',
          notes: null,
          to_undeposited_funds: true,
          bank_account_id: null,
          returned: false,
        },
      },
    ])
    expect(has(w, 'payment-dialog')).toBe(false)
    expect(one(w, 'invoice-balance').text()).toBe('$170.00')
    expect(one(w, 'invoice-paid').text()).toBe('$100.00')
    expect(one(w, 'payment-row').text()).toContain('Waiting for deposit')
    expect(localStorage.getItem('payment:deposit-target')).toBe('undeposited')
    localStorage.removeItem('payment:deposit-target')
  })

  it('refuses a payment of nothing in the dialog, and shows the core’s refusal there', async () => {
    const calls = core(invoice(), [], {
      record_payment: () => {
        throw 'Validation error: Payment amount 300.00 exceeds balance due 270.00'
      },
    })
    const w = await open()
    await one(w, 'invoice-record-payment').trigger('click')
    await one(w, 'pay-amount').setValue('0')
    await one(w, 'pay-save').trigger('click')
    await flushPromises()
    expect(one(w, 'payment-error').text()).toBe('Payment amount must be greater than zero')
    expect(callsOf(calls, 'record_payment')).toEqual([])
    await one(w, 'pay-amount').setValue('300')
    await one(w, 'pay-save').trigger('click')
    await flushPromises()
    expect(one(w, 'payment-error').text()).toBe('Validation error: Payment amount 300.00 exceeds balance due 270.00')
  })

  it('lists payments with what each one offers', async () => {
    core(invoice({ amount_paid: 300 }), [
      payment(1, { deposit_id: 8, deposit_number: 'DEP-3', to_undeposited_funds: true }),
      payment(2, { to_undeposited_funds: true }),
      payment(3, { voided_at: '2026-03-09 10:00:00' }),
    ])
    const w = await open()
    const rows = w.findAll('[data-testid="payment-row"]')
    expect(rows.map((r) => r.find('[data-testid="payment-remove"]').exists())).toEqual([false, true, false])
    expect(rows[0].text()).toContain('DEP-3')
    expect(rows[1].text()).toContain('Waiting for deposit')
    expect(rows[2].classes()).toContain('invoice-voided-row')
    expect(rows[2].text()).toContain('Reversed by void')
  })

  it('removes a payment after asking, and reports a refusal', async () => {
    const calls = core(invoice(), [payment(2, { amount: 100 })], {
      delete_payment: () => {
        throw 'Validation error: This payment was taken to the bank in deposit DEP-3. Delete that deposit first, then remove the payment.'
      },
    })
    const w = await open()
    await one(w, 'payment-remove').trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe(
      'Remove the $100.00 payment dated Mar 5, 2026? Its ledger entry is unwound and the invoice owes that amount again, so it can be re-entered — for instance against the right bank account.',
    )
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_payment')).toEqual([{ paymentId: 2 }])
    expect(dialogQueue[0].message).toBe(
      'Could not remove the payment: Validation error: This payment was taken to the bank in deposit DEP-3. Delete that deposit first, then remove the payment.',
    )
  })

  it('voids after the confirmation that names the payments, and shows the void invoice', async () => {
    const calls = core(invoice({ amount_paid: 100, balance_due: 170, status: 'partial' }))
    const w = await open()
    await one(w, 'invoice-void').trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toMatch(/^This invoice has \$100\.00 in payments recorded\. Voiding it cancels the sale/)
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'void_invoice')).toEqual([])

    await one(w, 'invoice-void').trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'void_invoice')).toEqual([{ id: 12 }])
    expect(one(w, 'invoice-status').text()).toBe('Void')
    expect(one(w, 'invoice-number').text()).toBe('INV-1012-VOID')
    expect(has(w, 'invoice-void')).toBe(false)
  })

  it('marks a draft sent by saving it with the new status', async () => {
    const calls = core(invoice({ status: 'draft' }))
    const w = await open()
    await one(w, 'invoice-mark-sent').trigger('click')
    await flushPromises()
    expect((callsOf(calls, 'update_invoice')[0].invoice as Invoice).status).toBe('sent')
    expect(one(w, 'invoice-status').text()).toBe('Sent')
  })

  it('marks a draft sent in a hosted company with the version it read, and shows a stale refusal with Reload', async () => {
    const stale =
      'This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again.'
    let version = 4
    let refuse = true
    isHostedMode.mockReturnValue(true)
    try {
      const calls = core(invoice({ status: 'draft' }), [], {
        get_invoice: () => invoice({ status: 'draft', row_version: version }),
        update_invoice: ({ invoice: inv }) => {
          if (refuse) throw new HostedCommandError('stale', stale)
          return inv
        },
      })
      const w = await open()
      version = 5
      await one(w, 'invoice-mark-sent').trigger('click')
      await flushPromises()
      const notice = one(w, 'edit-stale-notice')
      expect(notice.text()).toContain(stale)
      expect(dialogQueue).toHaveLength(0)

      refuse = false
      await notice.get('button').trigger('click')
      await flushPromises()
      expect(has(w, 'edit-stale-notice')).toBe(false)
      await one(w, 'invoice-mark-sent').trigger('click')
      await flushPromises()
      expect(callsOf(calls, 'update_invoice').map((a) => a.expectedRowVersion)).toEqual([4, 5])
    } finally {
      isHostedMode.mockReturnValue(false)
    }
  })

  it('waives late fees from the dialog', async () => {
    const calls = core(invoice({ late_fee_amount: 12.5, total: 282.5, balance_due: 282.5 }), [], {
      waive_invoice_late_fees: () => ({ invoice_id: 12, invoice_number: 'INV-1012', amount_waived: 12.5, new_balance_due: 270 }),
    })
    const w = await open()
    await one(w, 'invoice-waive').trigger('click')
    expect(one(w, 'waive-dialog').text()).toContain('Takes the $12.50 of late fees off this invoice.')
    await one(w, 'waive-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'waive_invoice_late_fees')).toEqual([{ invoiceId: 12, date: '2026-03-10' }])
    expect(has(w, 'waive-dialog')).toBe(false)
  })

  it('writes off from its dialog, at most what is owed and never nothing, then lists the write-off', async () => {
    let credits: unknown[] = []
    const calls = core(invoice({ balance_due: 120.5, amount_paid: 149.5 }), [], {
      get_invoice_credits: () => credits,
      write_off_invoice: ({ request }) => {
        const r = request as { amount: number; write_off_date: string; memo: string | null }
        credits = [{ credit_id: 7, credit_number: 'WO-1001', amount: r.amount, applied_date: r.write_off_date, is_write_off: true, notes: r.memo }]
        return null
      },
    })
    const w = await open()
    await one(w, 'invoice-write-off').trigger('click')
    const dialog = one(w, 'write-off-dialog')
    expect(dialog.text()).toContain('What you write off moves from Accounts Receivable to Bad Debts')
    expect(one(w, 'wo-owed').text()).toBe('Still owed: $120.50')
    const amount = one(w, 'wo-amount')
    await amount.setValue('500')
    await amount.trigger('blur')
    await flushPromises()
    expect((amount.element as HTMLInputElement).value).toBe('120.5')
    await amount.setValue('0')
    expect(one(w, 'write-off-confirm').attributes('disabled')).toBeDefined()
    await amount.setValue('100')
    await one(w, 'wo-reason').setValue('  Out of business  ')
    await one(w, 'write-off-confirm').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'write_off_invoice')).toEqual([
      { request: { invoice_id: 12, write_off_date: '2026-03-10', amount: 100, memo: 'Out of business' } },
    ])
    expect(has(w, 'write-off-dialog')).toBe(false)
    expect(one(w, 'invoice-credit-row').text()).toContain('Written off')
    expect(callsOf(calls, 'get_invoice_credits').length).toBeGreaterThan(1)
  })

  it('asks with the closed-period sentence before reversing a write-off, which a void invoice does not offer', async () => {
    const writeOff = { credit_id: 7, credit_number: 'WO-1001', amount: 40, applied_date: '2026-03-05', is_write_off: true, notes: null }
    const calls = core(invoice(), [], { get_invoice_credits: () => [writeOff], reverse_write_off: () => null })
    const w = await open()
    await one(w, 'write-off-reverse').trigger('click')
    expect(dialogQueue[0].message).toBe(
      "Reverse the $40.00 write-off? The invoice is owed again, ready for the customer's payment. If the write-off's period is closed, the reversal is dated today.",
    )
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'reverse_write_off')).toEqual([{ creditId: 7 }])
    w.unmount()

    core(invoice({ status: 'void', balance_due: 0 }), [], { get_invoice_credits: () => [writeOff] })
    const voided = await open()
    expect(one(voided, 'write-off-badge').text()).toBe('Written off')
    expect(has(voided, 'write-off-reverse')).toBe(false)
  })

  it('prints with the company wording, the primary contact and a Disc column only when a line has one', async () => {
    core(invoice({ freight_amount: 0, status: 'paid', amount_paid: 270, balance_due: 0 }))
    const w = await open()
    const print = one(w, 'invoice-print')
    expect(print.text()).toContain('TAX INVOICE')
    expect(print.text()).toContain('Attn: Lee Park')
    expect(print.text()).toContain('Austin, TX')
    expect(one(w, 'ip-status').text()).toBe('PAID')
    expect(has(w, 'ip-disc-head')).toBe(false)
    expect(has(w, 'ip-freight')).toBe(false)
  })

  it('says why an invoice cannot be shown', async () => {
    core(invoice(), [], {
      get_invoice: () => {
        throw 'Command get_invoice not found'
      },
    })
    const w = await open()
    expect(one(w, 'invoice-detail-error').text()).toBe('Command get_invoice not found')
    expect(router.currentRoute.value.fullPath).toBe('/invoices/12')
  })
})

describe('the invoice as a document', () => {
  it('e-mails the invoice after checking the address, then offers Done and shows the new status', async () => {
    let status: Invoice['status'] = 'draft'
    const calls = core(invoice({ status: 'draft' }), [], {
      get_invoice: () => invoice({ status }),
      send_entity_email: () => {
        status = 'sent'
        return { success: true, message: 'Email sent successfully to ap@acme.example', log_id: 4 }
      },
    })
    const w = await open()
    await one(w, 'invoice-send-email').trigger('click')
    expect((one(w, 'invoice-email-to').element as HTMLInputElement).value).toBe('ap@acme.example')
    await one(w, 'invoice-email-to').setValue('ap @acme.example')
    await one(w, 'invoice-email-send').trigger('click')
    await flushPromises()
    expect(one(w, 'invoice-email-result').text()).toBe(
      'That address contains a space. Check for a stray character and try again.',
    )
    expect(callsOf(calls, 'send_entity_email')).toEqual([])
    await one(w, 'invoice-email-to').setValue('  ap@acme.example ')
    await one(w, 'invoice-email-attach').setValue(false)
    await one(w, 'invoice-email-send').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'send_entity_email')).toEqual([
      {
        request: {
          entity_type: 'invoice',
          entity_id: 12,
          recipient_email: 'ap@acme.example',
          recipient_name: 'Acme Corp',
          attach_pdf: false,
        },
      },
    ])
    expect(one(w, 'invoice-email-result').text()).toBe('Email sent successfully to ap@acme.example')
    expect(one(w, 'invoice-status').text()).toBe('Sent')
    await one(w, 'invoice-email-done').trigger('click')
    expect(has(w, 'invoice-email-dialog')).toBe(false)
  })

  it.each<[string, string, string]>([
    ['fills the recipient in', '', 'ap@acme.example'],
    ['keeps a typed recipient', 'billing@acme.example', 'billing@acme.example'],
  ])('%s when the customer loads after the dialog opened', async (_, typed, shown) => {
    let customerLoaded = () => {}
    const loading = new Promise<void>((resolve) => (customerLoaded = resolve))
    core(invoice(), [], {
      get_customer: async () => {
        await loading
        return { id: 5, company_name: 'Acme Corp', email: 'ap@acme.example' }
      },
    })
    const w = await open()
    await one(w, 'invoice-send-email').trigger('click')
    expect((one(w, 'invoice-email-to').element as HTMLInputElement).value).toBe('')
    if (typed) await one(w, 'invoice-email-to').setValue(typed)
    customerLoaded()
    await flushPromises()
    expect((one(w, 'invoice-email-to').element as HTMLInputElement).value).toBe(shown)
  })

  it.each<[string, unknown, string]>([
    ['a failed send', { success: false, message: 'Failed to send email: refused', log_id: 5 }, 'Failed to send email: refused'],
    ['a refusal', 'Validation error: Recipient email is not a valid email address', 'Could not send: Validation error: Recipient email is not a valid email address'],
  ])('keeps the dialog open after %s and says why in red', async (_, answer, shown) => {
    core(invoice(), [], {
      send_entity_email: () => {
        if (typeof answer === 'string') throw answer
        return answer
      },
    })
    const w = await open()
    await one(w, 'invoice-send-email').trigger('click')
    await one(w, 'invoice-email-send').trigger('click')
    await flushPromises()
    expect(one(w, 'invoice-email-result').text()).toBe(shown)
    expect(one(w, 'invoice-email-result').classes()).toContain('notice-error')
    expect(has(w, 'invoice-email-send')).toBe(true)
  })

  it('says where to set e-mail up instead of opening the dialog when it is not', async () => {
    core(invoice(), [], { get_email_settings: () => ({ is_configured: false }) })
    const w = await open()
    expect(one(w, 'invoice-send-email').classes()).toContain('btn-faded')
    await one(w, 'invoice-send-email').trigger('click')
    await flushPromises()
    expect(dialogQueue[0]?.message).toBe(
      'Email is not configured. Please configure SMTP settings in Settings > Email first.',
    )
    settleCurrentDialog(true)
    expect(has(w, 'invoice-email-dialog')).toBe(false)
  })

  it('previews and saves the PDF, naming the file after the invoice', async () => {
    const calls = core(invoice({ invoice_number: '' }), [], {
      preview_invoice_pdf: () => null,
      save_file_parented: () => '/home/me/invoice.pdf',
      save_invoice_pdf: () => null,
    })
    const w = await open()
    await one(w, 'invoice-preview-pdf').trigger('click')
    await one(w, 'invoice-download-pdf').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'preview_invoice_pdf')).toEqual([{ invoiceId: 12 }])
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: 'invoice.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ])
    expect(callsOf(calls, 'save_invoice_pdf')).toEqual([{ invoiceId: 12, filePath: '/home/me/invoice.pdf' }])
  })

  it('saves nothing when the save dialog is cancelled, and reports a failed preview', async () => {
    const calls = core(invoice(), [], {
      save_file_parented: () => null,
      preview_invoice_pdf: () => {
        throw 'Could not open a PDF viewer: none installed'
      },
    })
    const w = await open()
    await one(w, 'invoice-download-pdf').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')[0]).toMatchObject({ defaultFilename: 'INV-1012.pdf' })
    expect(callsOf(calls, 'save_invoice_pdf')).toEqual([])
    await one(w, 'invoice-preview-pdf').trigger('click')
    await flushPromises()
    expect(dialogQueue[0]?.message).toBe('Failed to open the preview: Could not open a PDF viewer: none installed')
    settleCurrentDialog(true)
  })
})
