import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import ReceiptListView from './ReceiptListView.vue'
import { OCR_MISSING_MESSAGE } from './receiptModel'
import type { Receipt, ReceiptListRow } from './types'
import { TYPING_PAUSE_MS } from '@/composables/useTypedSearch'

setUpViewTests()

function row(id: number, fields: Partial<ReceiptListRow> = {}): ReceiptListRow {
  return {
    id,
    original_name: `r${id}.pdf`,
    file_size: 2048,
    mime_type: 'application/pdf',
    status: 'pending',
    vendor_name: null,
    amount: null,
    receipt_date: null,
    bill_id: null,
    created_at: '2024-06-01 10:00:00',
    ...fields,
  }
}

function whole(r: ReceiptListRow): Receipt {
  return { ...r, file_name: 'x', file_path: '/x', category: 'Meals', notes: null, updated_at: null }
}

function core(rows: ReceiptListRow[], extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return answerFrom(invoke, {
    get_receipts: () => rows,
    check_ocr_available: () => false,
    get_receipt: ({ id }) => whole(rows.find((r) => r.id === id) as ReceiptListRow),
    get_receipt_image: () => 'JVBERg==',
    update_receipt: () => null,
    ...extra,
  })
}

async function open() {
  return mountView('/receipts', [
    { path: '/receipts', component: ReceiptListView },
    { path: '/bills/new', component: stand('new bill') },
    { path: '/bills/:id', component: stand('bill') },
  ])
}

describe('the receipt inbox', () => {
  it('counts what the filter shows and reloads on each filter, the vendor box after a pause', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const calls = core([row(1, { amount: 10.5 }), row(2, { status: 'reviewed', amount: null }), row(3, { status: 'processed', amount: 4 })])
    const { wrapper: w } = await open()
    expect(w.get('[data-testid="rc-pending"]').text()).toBe('1')
    expect(w.get('[data-testid="rc-reviewed"]').text()).toBe('1')
    expect(w.get('[data-testid="rc-total"]').text()).toBe('$14.50')
    await w.get('[data-testid="rc-status"]').setValue('pending')
    await flushPromises()
    expect(callsOf(calls, 'get_receipts').at(-1)).toEqual({ filter: { status: 'pending' } })
    await w.get('[data-testid="rc-vendor"]').setValue('ma')
    await w.get('[data-testid="rc-vendor"]').setValue('mar')
    vi.advanceTimersByTime(TYPING_PAUSE_MS - 1)
    expect(callsOf(calls, 'get_receipts')).toHaveLength(2)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(callsOf(calls, 'get_receipts').at(-1)).toEqual({ filter: { status: 'pending', vendor_name: 'mar' } })
    // A cleared box leaves its key out again.
    await w.get('[data-testid="rc-vendor"]').setValue('')
    vi.advanceTimersByTime(TYPING_PAUSE_MS)
    await flushPromises()
    expect(callsOf(calls, 'get_receipts').at(-1)).toEqual({ filter: { status: 'pending' } })
    vi.useRealTimers()
  })

  it('scans a new PDF on opening, fills only the empty fields and saves it reviewed', async () => {
    const calls = core([row(1)], {
      scan_receipt: () => ({ raw_text: 'x', vendor_name: 'Corner Market', amount: 12.5, date: '2024-03-05', is_available: true }),
    })
    const { wrapper: w } = await open()
    await w.get('[data-testid="rc-card-1"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'scan_receipt')).toEqual([{ id: 1 }])
    expect(w.get('[data-testid="rc-scan-result"]').text()).toContain('Vendor: Corner Market')
    expect((w.get('[data-testid="rc-vendor-name"]').element as HTMLInputElement).value).toBe('Corner Market')
    expect((w.get('[data-testid="rc-date"]').element as HTMLInputElement).value).toBe('2024-03-05')
    await w.get('[data-testid="rc-vendor-name"]').setValue('Typed Vendor')
    await w.get('[data-testid="rc-scan"]').trigger('click')
    await flushPromises()
    expect((w.get('[data-testid="rc-vendor-name"]').element as HTMLInputElement).value).toBe('Typed Vendor')
    await w.get('[data-testid="rc-save"]').trigger('click')
    await flushPromises()
    const sent = callsOf(calls, 'update_receipt')[0].receipt as Receipt
    expect(sent).toMatchObject({ vendor_name: 'Typed Vendor', amount: 12.5, receipt_date: '2024-03-05', category: 'Meals', notes: null, status: 'reviewed' })
    expect(w.find('[data-testid="rc-detail"]').exists()).toBe(false)
  })

  it('tells how to install text recognition for an image and fills nothing', async () => {
    const calls = core([row(1, { mime_type: 'image/png' })], {
      scan_receipt: () => ({ raw_text: '', vendor_name: null, amount: null, date: null, is_available: false }),
    })
    const { wrapper: w } = await open()
    await w.get('[data-testid="rc-card-1"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'scan_receipt')).toHaveLength(1)
    expect(dialogQueue[0]?.message).toBe(OCR_MISSING_MESSAGE)
    expect(w.find('[data-testid="rc-scan"]').exists()).toBe(false)
    expect(w.find('[data-testid="rc-scan-result"]').exists()).toBe(false)
  })

  it('offers Create Bill once vendor and amount are there, and hands them and the category to the bill form', async () => {
    core([row(7, { status: 'reviewed', vendor_name: 'Shop', amount: null })])
    const { wrapper: w, router } = await open()
    await w.get('[data-testid="rc-card-7"]').trigger('click')
    await flushPromises()
    const create = w.get('[data-testid="rc-create-bill"]')
    expect(create.attributes('disabled')).toBeDefined()
    await w.get('[data-testid="rc-amount"]').setValue('19.99')
    await w.get('[data-testid="rc-amount"]').trigger('blur')
    expect(w.get('[data-testid="rc-create-bill"]').attributes('disabled')).toBeUndefined()
    await w.get('[data-testid="rc-create-bill"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/bills/new')
    expect(router.currentRoute.value.query).toEqual({ receipt_id: '7', vendor_name: 'Shop', amount: '19.99', date: '', category: 'Meals' })
  })

  it('keeps Discard and Create Bill off a processed receipt, links its bill, and deletes after asking', async () => {
    const calls = core([row(3, { status: 'processed', bill_id: 12, vendor_name: 'V', amount: 5 })], { delete_receipt: () => null })
    const { wrapper: w } = await open()
    await w.get('[data-testid="rc-card-3"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-testid="rc-discard"]').exists()).toBe(false)
    expect(w.find('[data-testid="rc-create-bill"]').exists()).toBe(false)
    expect(w.get('[data-testid="rc-bill-link"]').text()).toBe('Bill #12')
    await w.get('[data-testid="rc-delete"]').trigger('click')
    expect(dialogQueue[0]?.message).toBe('Are you sure you want to permanently delete this receipt?')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_receipt')).toEqual([{ id: 3 }])
  })
})
