/**
 * The order-import page's own reasoning, kept apart from the screen: splitting the chosen file,
 * guessing which columns feed which fields and which one ties rows together, the warning about a
 * grouping column that may not be unique, the grouping sent to the core, and applying a saved one.
 */
import type { GroupedPreviewReply } from '@/types/imports'
export type { GroupedPreviewReply } from '@/types/imports'
export type { GroupedImportResult, GroupedImportMapping, ImportProfile } from '@/generated/commands'
import type { OrderKind } from '@/types/imports'
import type { FieldMapping, GroupedDocument, GroupedImportMapping, GroupedImportResult, GroupedLine, ImportProfile, LineAttribute } from '@/generated/commands'
export type { OrderKind } from '@/types/imports'
export type { FieldMapping, GroupedDocument, GroupedLine, LineAttribute } from '@/generated/commands'

export interface OrderField {
  key: string
  label: string
  required?: boolean
  customerOnly?: boolean
  purchaseOnly?: boolean
  party?: boolean
  hint?: string
}

export const documentFields: OrderField[] = [
  { key: 'document_number', label: 'Document number', hint: 'Blank to number automatically' },
  { key: 'document_date', label: 'Date', required: true },
  { key: 'due_date', label: 'Due date' },
  { key: 'expected_date', label: 'Expected / need-in-hand date' },
  { key: 'ship_via', label: 'Ship via' },
  { key: 'customer_name', label: 'Customer', required: true, customerOnly: true },
  { key: 'vendor_name', label: 'Vendor', required: true, purchaseOnly: true },
  { key: 'customer_po_number', label: "Customer's PO number", customerOnly: true },
  { key: 'notes', label: 'Notes' },
  { key: 'terms', label: 'Terms' },
  {
    key: 'party_number',
    label: 'Customer/vendor number',
    party: true,
    hint: 'The code your other system uses — matched before the name, and enough on its own',
  },
  { key: 'payment_terms', label: 'Payment terms (days)', party: true },
  { key: 'tax_exempt', label: 'Tax exempt (yes/no)', party: true, customerOnly: true },
  {
    key: 'tax_rate',
    label: 'Tax rate',
    party: true,
    customerOnly: true,
    hint: "Used only for customers the import creates. A Tax Rate's name, or a percentage exactly one Tax Rate charges",
  },
  { key: 'contact_name', label: 'Contact name', party: true },
  { key: 'email', label: 'Email', party: true },
  { key: 'phone', label: 'Phone', party: true },
  { key: 'billing_address_line1', label: 'Bill-to address', party: true },
  { key: 'billing_address_line2', label: 'Bill-to address 2', party: true },
  { key: 'billing_city', label: 'Bill-to city', party: true },
  { key: 'billing_state', label: 'Bill-to state', party: true },
  { key: 'billing_postal_code', label: 'Bill-to ZIP', party: true },
  { key: 'shipping_address_line1', label: 'Ship-to address', party: true },
  { key: 'shipping_address_line2', label: 'Ship-to address 2', party: true },
  { key: 'shipping_city', label: 'Ship-to city', party: true },
  { key: 'shipping_state', label: 'Ship-to state', party: true },
  { key: 'shipping_postal_code', label: 'Ship-to ZIP', party: true },
  { key: 'shipping_company', label: 'Ship-to company', party: true },
  { key: 'shipping_contact', label: 'Ship-to contact / attn', party: true },
  { key: 'shipping_phone', label: 'Ship-to phone', party: true },
]

export const lineFields: OrderField[] = [
  { key: 'description', label: 'Description', required: true },
  { key: 'quantity', label: 'Quantity', required: true },
  { key: 'unit_price', label: 'Unit price', required: true },
  { key: 'discount_percent', label: 'Discount %' },
  { key: 'product_sku', label: 'Item / SKU' },
  { key: 'vendor_item_number', label: "Vendor's item number", purchaseOnly: true },
]

export const kindChoices: { kind: OrderKind; label: string }[] = [
  { kind: 'sales_order', label: 'Sales Orders' },
  { kind: 'invoice', label: 'Invoices' },
  { kind: 'purchase_order', label: 'Purchase Orders' },
]

export function visibleFields(fields: OrderField[], kind: OrderKind): OrderField[] {
  const purchase = kind === 'purchase_order'
  return fields.filter((f) => (purchase ? !f.customerOnly : !f.purchaseOnly))
}

const aliases: Record<string, string[]> = {
  document_number: ['number', 'docnumber', 'orderno', 'invoiceno', 'reference'],
  document_date: ['date', 'orderdate', 'invoicedate', 'docdate'],
  due_date: ['duedate', 'due'],
  customer_name: ['customer', 'client', 'account', 'billto', 'company'],
  vendor_name: ['vendor', 'supplier', 'payee', 'manufacturer'],
  contact_name: ['contact', 'attn', 'attention', 'contactname'],
  email: ['email', 'emailaddress'],
  phone: ['phone', 'telephone', 'tel'],
  billing_address_line1: ['billaddr', 'billingaddress', 'address', 'addr1', 'baddr'],
  billing_address_line2: ['billaddr2', 'addr2', 'baddr2'],
  billing_city: ['billcity', 'city', 'bcity'],
  billing_state: ['billstate', 'state', 'bstate'],
  billing_postal_code: ['billzip', 'zip', 'postalcode', 'bzip'],
  shipping_address_line1: ['shipaddr', 'shippingaddress', 'saddr', 'shipto'],
  shipping_address_line2: ['shipaddr2', 'saddr2'],
  shipping_city: ['shipcity', 'scity'],
  shipping_state: ['shipstate', 'sstate'],
  shipping_postal_code: ['shipzip', 'szip'],
  vendor_item_number: ['vendorsku', 'vendoritem', 'supplieritem', 'mfgnum'],
  customer_po_number: ['ponum', 'po', 'customerpo', 'yourref'],
  expected_date: ['expecteddate', 'needinhanddate', 'needinhand', 'shipdate', 'requireddate', 'wanteddate', 'duedatein'],
  ship_via: ['shipvia', 'shipmethod', 'shippingmethod', 'carrier', 'freightvia'],
  notes: ['notes', 'memo', 'comment'],
  terms: ['terms', 'payterms'],
  description: ['description', 'item', 'productname', 'desc'],
  quantity: ['qty', 'quantity', 'ordered'],
  unit_price: ['price', 'unitprice', 'rate', 'cost'],
  discount_percent: ['discount', 'disc'],
  product_sku: ['sku', 'itemnum', 'itemnumber', 'partnumber'],
}

const orderNumberNames = new Set([
  'ordernumber', 'orderno', 'ordernum', 'orderid', 'order', 'salesorder', 'salesordernumber', 'sonumber', 'sono',
  'sonum', 'so', 'docid', 'docnumber', 'docno', 'documentnumber', 'documentid', 'document', 'invoicenumber',
  'invoiceno', 'invoicenum', 'invoiceid', 'invoice', 'inv', 'po', 'ponumber', 'pono', 'ponum', 'purchaseorder',
  'purchaseordernumber', 'transactionid', 'transactionnumber', 'reference', 'refno', 'ref',
])

/** A header's key for the guesses: lower case without white space, "_" or "-". */
export function headerKey(header: string): string {
  return header.toLowerCase().replace(/[\s_-]/g, '')
}

export function isOrderNumberColumn(header: string): boolean {
  const key = header.toLowerCase().replace(/[\s_\-#.]/g, '')
  if (orderNumberNames.has(key)) return true
  return /(order|invoice|document|doc|so|po)/.test(key) && /(number|num|no|id)$/.test(key)
}

/** The cells of one line: a double quote toggles quoting, a doubled one inside quotes is one. */
export function splitCsvLine(line: string): string[] {
  const cells: string[] = []
  let cell = ''
  let quoted = false
  for (let i = 0; i < line.length; i++) {
    const c = line[i]
    if (c === '"') {
      if (quoted && line[i + 1] === '"') {
        cell += '"'
        i++
      } else {
        quoted = !quoted
      }
    } else if (c === ',' && !quoted) {
      cells.push(cell)
      cell = ''
    } else {
      cell += c
    }
  }
  cells.push(cell)
  return cells
}

export const PREVIEW_ROWS = 39

/** The header cells and up to 39 rows; a file with no non-blank line is refused. */
export function readOrderFile(text: string): { headers: string[]; rows: string[][] } {
  const lines = text
    .split('\n')
    .map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l))
    .filter((l) => l.trim() !== '')
  if (!lines.length) throw new Error('The file is empty.')
  return { headers: splitCsvLine(lines[0]), rows: lines.slice(1, 1 + PREVIEW_ROWS).map(splitCsvLine) }
}

export type ColumnChoices = Record<string, string[]>

/** Each field's first header whose key is an alias, else the first whose key holds one. */
export function guessMappings(headers: string[]): ColumnChoices {
  const keys = headers.map(headerKey)
  const out: ColumnChoices = {}
  for (const [field, names] of Object.entries(aliases)) {
    let at = keys.findIndex((k) => names.includes(k))
    if (at < 0) at = keys.findIndex((k) => names.some((n) => k.includes(n)))
    if (at >= 0) out[field] = [headers[at]]
  }
  const order = headers.find(isOrderNumberColumn)
  if (order !== undefined) out.document_number = [order]
  return out
}

/** The "Likely" grouping columns, best first. */
export function rankGroupingColumns(headers: string[], rows: string[][]): string[] {
  const ranked = headers.map((h, at) => {
    const distinct = new Set(rows.map((r) => (r[at] ?? '').trim()).filter((v) => v !== '')).size
    const candidate = rows.length < 2 || (distinct > 0 && distinct < rows.length)
    const tier = isOrderNumberColumn(h) ? 0 : distinct > 1 ? 1 : 2
    return { h, at, distinct, candidate, tier }
  })
  return ranked
    .filter((r) => r.candidate)
    .sort((a, b) => a.tier - b.tier || (a.tier === 1 ? b.distinct - a.distinct : 0) || a.at - b.at)
    .map((r) => r.h)
}

/** The grouping column for a newly read file: the one kept when the file has it, else a guess. */
export function guessGrouping(current: string, headers: string[], rows: string[][], choices: ColumnChoices): string {
  if (current && headers.includes(current)) return current
  const fromNumber = (choices.document_number ?? []).find((c) => headers.includes(c))
  if (fromNumber) return fromNumber
  return rankGroupingColumns(headers, rows)[0] ?? ''
}

export function groupingWarning(grouping: string, numberColumns: string[]): string {
  if (!grouping) return ''
  if (numberColumns.length && !numberColumns.includes(grouping))
    return (
      `Rows are grouped by "${grouping}", but the order number comes from "${numberColumns.join(' + ')}". Each ` +
      `order is remembered by its value in the grouping column, so if "${grouping}" can be the same for two ` +
      'orders (a yes/no flag, a status, a date, a customer), the second will be left alone as "already ' +
      `imported". Group by the order-number column unless each order really has its own value in "${grouping}".`
    )
  if (!numberColumns.length && !isOrderNumberColumn(grouping))
    return (
      `Rows are grouped by "${grouping}". Each order is remembered by its value in this column, so it must be ` +
      'different for every order — usually the order number. If two orders can share a value here, the second ' +
      'will be left alone as "already imported".'
    )
  return ''
}

export interface OrderPageState {
  grouping: string
  kind: OrderKind
  kindColumn: string
  kindValues: string
  createParties: boolean
  createItems: boolean
  choices: ColumnChoices
  attributeColumns: string[]
  separator: string
}

/** The page before a file or a saved grouping says otherwise. */
export function newOrderState(): OrderPageState {
  return {
    grouping: '',
    kind: 'sales_order',
    kindColumn: '',
    kindValues: '',
    createParties: true,
    createItems: false,
    choices: {},
    attributeColumns: [],
    separator: ' ',
  }
}

export function missingLabels(state: OrderPageState): string[] {
  const out: string[] = []
  if (!state.grouping) out.push('Grouping column')
  for (const f of [...visibleFields(documentFields, state.kind), ...visibleFields(lineFields, state.kind)])
    if (f.required && !(state.choices[f.key]?.length)) out.push(f.label)
  return out
}

export function buildGrouping(state: OrderPageState): GroupedImportMapping {
  const mappings = (fields: OrderField[]): FieldMapping[] =>
    visibleFields(fields, state.kind)
      .filter((f) => state.choices[f.key]?.length)
      .map((f) => ({ field: f.key, columns: [...state.choices[f.key]], separator: state.separator, as_attributes: false }))
  const line = mappings(lineFields)
  if (state.attributeColumns.length)
    line.push({ field: 'attributes', columns: [...state.attributeColumns], separator: '; ', as_attributes: true })
  return {
    group_by: state.grouping,
    kind: state.kind,
    kind_column: state.kindColumn || null,
    kind_values: state.kindValues
      .split(',')
      .map((v) => v.trim())
      .filter((v) => v),
    header_fields: mappings(documentFields),
    line_fields: line,
    create_missing_customers: state.createParties,
    create_missing_products: state.createItems,
  }
}

/** The page's state from a saved grouping; fields it leaves out end with no columns. */
export function stateFromGrouping(grouping: GroupedImportMapping): OrderPageState {
  const state: OrderPageState = {
    ...newOrderState(),
    grouping: grouping.group_by,
    kind: grouping.kind,
    kindColumn: grouping.kind_column ?? '',
    kindValues: (grouping.kind_values ?? []).join(', '),
    createParties: grouping.create_missing_customers ?? false,
    createItems: grouping.create_missing_products ?? false,
  }
  for (const m of [...(grouping.header_fields ?? []), ...(grouping.line_fields ?? [])]) {
    if (m.as_attributes) {
      state.attributeColumns = [...m.columns]
      continue
    }
    state.choices[m.field] = [...m.columns]
    if (m.columns.length > 1 && m.separator) state.separator = m.separator
  }
  return state
}

export function fileNameStem(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? name.slice(0, dot) : name
}
