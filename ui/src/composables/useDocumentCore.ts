/**
 * The core every document form (invoice, estimate, sales order, bill, purchase order, credit
 * memo) stands on: the document being edited, read on the edit route and taken up as the form
 * edits it, checked before it is sent, sent once at a time with the version it was read at, and
 * the hold on it while it is open. The lines' arithmetic comes beside it: `useSalesLines` for the lines of a sales
 * document (each taxed at its rate after its share of the document's discount), and the purchase
 * arithmetic of documentLines.ts for those of a bill or a purchase order.
 */
import { computed, ref, type ComputedRef, type Ref, type WritableComputedRef } from 'vue'
import { errorText } from '@/lib/errors'
import { errorRevealer } from '@/lib/revealError'
import { settingsCommands } from '@/stores/settings'
import {
  invoiceFigures,
  markTypedTaxes,
  taxLines,
  toLineRates,
  withFigures,
  type InvoiceFigures,
  type LineRate,
} from '@/views/invoices/invoiceModel'
import type { InvoiceForm as Invoice, InvoiceLineForm as InvoiceLineItem } from '@/types/invoices'
import { useDocumentForm, type DocumentForm } from './useDocumentForm'
import { useLease, type EditHold } from './useLease'

export interface DocumentCoreOptions<D> {
  /** The table whose rows the hold is taken on. */
  lease: string
  /** The document a new form starts with. */
  blank: () => D
  /** Reads the stored document of the edit route. */
  read: (id: number) => Promise<D>
  /** The stored document as the form takes it up (a copy, marks the editor keeps). */
  opened?: (stored: D) => D
  /** Why the document cannot be sent as it is (one reason or several), or nothing when it can. */
  refuse?: (doc: D) => string | string[] | null
  /** The document as it is sent: its figures worked out, the form's own marks left off. */
  toSend?: (doc: D) => D
}

export interface DocumentCore<D> extends DocumentForm {
  doc: Ref<D>
  hold: EditHold
  /** What the form shows against the whole document: a refusal, or why a read or save failed. */
  error: Ref<string | null>
  /** Every reason the last check found (`error` is the first). */
  refusals: Ref<string[]>
  /**
   * Reads the document of the edit route into the form; true when it did or there is none to read
   * (the new route). A failure is kept in `error` (and `loadError` on the first read) and gives false.
   */
  open(): Promise<boolean>
  /** Back to the document a new form starts with, and no error. */
  reset(): void
  /**
   * Starts afresh for the record the address now names: `reset`, then `open`. For a view the
   * address moved to another record, or to or from the new form.
   */
  restart(): Promise<boolean>
  /** The check before sending, kept in `refusals` and `error`; true when the document may be sent. */
  check(): boolean
  /**
   * Checks the document, then runs `send` with it as it is sent, once at a time; a failure is kept
   * in `error` (a stale refusal also in `stale`). Gives what `send` gave, or undefined when it was
   * refused, did not run or failed.
   */
  submit<R>(send: (doc: D, isEdit: boolean) => Promise<R>): Promise<R | undefined>
}

export function useDocumentCore<D>(options: DocumentCoreOptions<D>): DocumentCore<D> {
  const form = useDocumentForm({ guardLeave: true })
  const hold = useLease(options.lease, () => form.recordId.value)
  const doc = ref(options.blank()) as Ref<D>
  const error = ref<string | null>(null)
  const refusals = ref<string[]>([])

  async function open(): Promise<boolean> {
    try {
      const stored = await form.load(options.read)
      if (stored !== undefined) doc.value = options.opened ? options.opened(stored) : stored
      return true
    } catch (e) {
      error.value = errorText(e)
      return false
    }
  }

  function reset(): void {
    doc.value = options.blank()
    error.value = null
    refusals.value = []
  }

  function restart(): Promise<boolean> {
    reset()
    return open()
  }

  function check(): boolean {
    const found = options.refuse?.(doc.value) ?? null
    refusals.value = found === null ? [] : Array.isArray(found) ? found : [found]
    error.value = refusals.value[0] ?? null
    return refusals.value.length === 0
  }

  // A refusal shown again unchanged is brought into view again: the person may have scrolled away.
  const revealRefusal = errorRevealer()

  async function submit<R>(send: (sent: D, isEdit: boolean) => Promise<R>): Promise<R | undefined> {
    if (form.saving.value) return undefined
    if (!check()) {
      revealRefusal()
      return undefined
    }
    try {
      return await form.save(() => send(options.toSend ? options.toSend(doc.value) : doc.value, form.isEdit.value))
    } catch (e) {
      error.value = errorText(e)
      revealRefusal()
      return undefined
    }
  }

  return { ...form, doc, hold, error, refusals, open, reset, restart, check, submit }
}

// ---- The lines of a sales document ------------------------------------------------------------

/** What a sales document carries for its lines' arithmetic. */
export interface SalesDocument {
  line_items: object[]
  discount_percent: number
  freight_amount?: number
  amount_paid?: number
  late_fee_amount?: number
}

export interface SalesLines {
  /** The rates the lines are taxed at (a percentage each), as the company lists them. */
  rates: Ref<LineRate[]>
  /** The document's lines as the line editor edits them. */
  lines: WritableComputedRef<InvoiceLineItem[]>
  /** The document's figures as the books will store them. */
  figures: ComputedRef<InvoiceFigures>
  /** Reads the company's rates; without them every line keeps the tax it has until it changes. */
  loadRates(): Promise<void>
  /** A stored document as the editor takes it up: a tax that is not its rate's counts as typed. */
  opened<S extends SalesDocument>(stored: S): S
  /** A new document discount: every line's share of it moves, and so its tax. */
  setDiscount(percent: number): void
  /** One line replaced, the others' shares of the discount (and taxes) following. */
  setLine(index: number, line: InvoiceLineItem): void
  /** The document as the books store it: its figures and its lines' totals, the editor's marks off. */
  priced<S extends SalesDocument>(doc: S): S
}

export interface SalesLinesOptions {
  /** The rate (a percentage) freight is taxed at, or null where it is not; none by default. */
  freightRate?: () => number | null
  /** What a line the editor hands back keeps of the document's own line (a sales order's invoiced quantity). */
  keep?: (line: InvoiceLineItem) => object
}

const asInvoice = (doc: SalesDocument): Invoice =>
  ({ freight_amount: 0, amount_paid: 0, late_fee_amount: 0, ...doc }) as unknown as Invoice

export function useSalesLines<D extends SalesDocument>(doc: Ref<D>, options: SalesLinesOptions = {}): SalesLines {
  const rates = ref<LineRate[]>([])
  const freightRate = () => options.freightRate?.() ?? null

  const lines = computed<InvoiceLineItem[]>({
    get: () => doc.value.line_items as InvoiceLineItem[],
    set: (value) => {
      doc.value.line_items = options.keep ? value.map(options.keep) : value
    },
  })
  const figures = computed(() => invoiceFigures(asInvoice(doc.value), freightRate()))

  async function loadRates(): Promise<void> {
    try {
      rates.value = toLineRates(await settingsCommands.taxRates())
    } catch {
      // Without the rates the lines keep the taxes they carry.
    }
  }

  function opened<S extends SalesDocument>(stored: S): S {
    const marked = markTypedTaxes(stored.line_items as InvoiceLineItem[], stored.discount_percent, rates.value)
    return { ...stored, line_items: marked }
  }

  function setDiscount(percent: number): void {
    doc.value.discount_percent = percent
    lines.value = taxLines(lines.value, percent, rates.value)
  }

  function setLine(index: number, line: InvoiceLineItem): void {
    const next = lines.value.map((l, i) => (i === index ? line : l))
    lines.value = doc.value.discount_percent === 0 ? next : taxLines(next, doc.value.discount_percent, rates.value)
  }

  function priced<S extends SalesDocument>(d: S): S {
    const sent = withFigures(asInvoice(d), freightRate())
    const { subtotal, tax_amount, discount_amount, total } = sent
    const out = { ...d, line_items: sent.line_items, subtotal, tax_amount, discount_amount, total }
    return ('balance_due' in d ? { ...out, balance_due: sent.balance_due } : out) as S
  }

  return { rates, lines, figures, loadRates, opened, setDiscount, setLine, priced }
}
