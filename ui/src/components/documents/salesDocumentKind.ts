/** What tells one kind of document form from another: its place among the screens, and its words and fields. */
import type { InvoiceLineForm as InvoiceLineItem } from '@/types/invoices'
import type { SalesDocument } from '@/composables/useDocumentCore'
import type { VersionArgument } from '@/lib/invoke'
import { listPlace, type ListPlace } from '@/components/loadFailure'

/** What the form edits of any such document. */
export interface SalesFormDocument extends SalesDocument {
  id?: number | null
  customer_id: number
  notes: string | null
  terms: string | null
}

/**
 * Where a document form stands: its list (a saved document's own page is under its path), and
 * what it shows when its document cannot be read.
 */
export interface DocumentPlace extends ListPlace {
  /** The heading of an edit route whose document cannot be read, and its message's test id. */
  editHeading: string
  loadErrorTestid: string
  /** The form's test id. */
  testid: string
}

/** The words of a document's screens that follow from its name, singular and plural, and its list. */
export function documentWords(noun: string, plural: string, listPath: string) {
  return {
    ...listPlace(listPath, plural),
    editHeading: `Edit ${noun}`,
    newHeading: `New ${noun}`,
    createLabel: `Create ${noun}`,
  }
}

/** How a kind of document is read and written in the books. */
export interface DocumentCommands<D> {
  get: (id: number) => Promise<D>
  create: (doc: D) => Promise<D>
  update: (doc: D, extra: VersionArgument) => Promise<D>
}

/** A field of the document that holds text (a date is text too), or nothing yet. */
export type TextField<D> = { [K in keyof D]-?: D[K] extends string | null | undefined ? K : never }[keyof D] & string

/** A one-line box of the form bound to a text field; its id and test id are the form's prefix and `id`. */
export interface DocumentLineField<D> {
  id: string
  field: TextField<D>
  label: string
  type?: 'date'
  placeholder?: string
}

/** A sales document that is not yet an invoice (an estimate, a sales order). */
export interface SalesDocumentKind<D> extends DocumentPlace {
  /** The table the hold is taken on. */
  lease: string
  /** The heading of a document being edited, and of a new one. */
  heading: (doc: D) => string
  newHeading: string
  createLabel: string
  /** The form's error has the form's test id with "-error". */
  /** What the ids of the shared fields start with ("ef": "ef-customer", "ef-save"). */
  prefix: string
  customerPrompt: string
  /** The document's number field and its label. */
  numberField: keyof D & string
  numberLabel: string
  /** The kind's own one-line fields (its dates, a reference), shown after the number in this order. */
  lineFields: readonly DocumentLineField<D>[]
  blank: () => D
  commands: DocumentCommands<D>
  /** Why the document cannot be sent, if it cannot. */
  refuse: (doc: D) => string | null
  /** The document as sent, its figures as the books store them. */
  toSend: (doc: D) => D
  /** What a line the editor hands back keeps of the document's own line. */
  keep?: (line: InvoiceLineItem) => object
  /**
   * A date that is the document's own date plus `days` (an estimate's "Valid until") and follows
   * it while it is entered, until the user sets it by hand.
   */
  follows?: { date: TextField<D>; field: TextField<D>; days: number }
}
