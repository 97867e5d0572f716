import { describe, expect, it } from 'vitest'
import {
  buildGrouping,
  groupingWarning,
  guessGrouping,
  guessMappings,
  isOrderNumberColumn,
  missingLabels,
  newOrderState,
  rankGroupingColumns,
  readOrderFile,
  splitCsvLine,
  stateFromGrouping,
  type OrderPageState,
} from './orderImportModel'

const baseState = (over: Partial<OrderPageState> = {}): OrderPageState => ({ ...newOrderState(), grouping: 'Order #', ...over })

describe('reading the file', () => {
  it.each([
    ['a,b,c', ['a', 'b', 'c']],
    [' a , "b, c" ,', [' a ', ' b, c ', '']],
    ['"say ""hi""",x', ['say "hi"', 'x']],
    ['a"b"c', ['abc']],
    ['"unclosed, still', ['unclosed, still']],
  ])('splits %j', (line, cells) => {
    expect(splitCsvLine(line)).toEqual(cells)
  })

  it('drops blank lines, keeps 39 rows and refuses a file with none', () => {
    const text = ['H1,H2', '', '  ', ...Array.from({ length: 50 }, (_, i) => `${i},x`)].join('\r\n')
    const read = readOrderFile(text)
    expect(read.headers).toEqual(['H1', 'H2'])
    expect(read.rows).toHaveLength(39)
    expect(read.rows[0]).toEqual(['0', 'x'])
    expect(readOrderFile('Order #,Customer\n').rows).toEqual([])
    expect(() => readOrderFile('\r\n \n')).toThrow('The file is empty.')
  })
})

describe('guesses', () => {
  it.each([
    ['Order #', true],
    ['SO No.', true],
    ['invoice_id', true],
    ['PO-Number', true],
    ['Customer', false],
    ['Ordered', false],
    ['Doc Date', false],
  ])('%s looks like an order number: %s', (header, yes) => {
    expect(isOrderNumberColumn(header)).toBe(yes)
  })

  it('takes exact aliases before containing ones, and the order-number column for the number', () => {
    const choices = guessMappings(['Order #', 'Customer', 'Qty', 'Bill City', 'Unit Price', 'Item Description', 'Item'])
    expect(choices.document_number).toEqual(['Order #'])
    expect(choices.customer_name).toEqual(['Customer'])
    expect(choices.quantity).toEqual(['Qty'])
    expect(choices.billing_city).toEqual(['Bill City'])
    expect(choices.unit_price).toEqual(['Unit Price'])
    expect(choices.description).toEqual(['Item'])
    expect(choices.due_date).toBeUndefined()
  })

  it('ranks grouping columns: order numbers, then repeating columns by more values, only repeating ones', () => {
    const headers = ['Line', 'Customer', 'Status', 'Order No']
    const rows = [
      ['1', 'Acme', 'open', '7'],
      ['2', 'Acme', 'open', '7'],
      ['3', 'Beta', 'open', '8'],
    ]
    expect(rankGroupingColumns(headers, rows)).toEqual(['Order No', 'Customer', 'Status'])
    expect(rankGroupingColumns(headers, rows.slice(0, 1))).toEqual(['Order No', 'Line', 'Customer', 'Status'])
    expect(guessGrouping('', headers, rows, {})).toBe('Order No')
    expect(guessGrouping('Status', headers, rows, {})).toBe('Status')
    expect(guessGrouping('Gone', headers, rows, { document_number: ['Customer'] })).toBe('Customer')
  })

  it('warns about a grouping column that may not be unique', () => {
    expect(groupingWarning('Order #', ['Order #'])).toBe('')
    expect(groupingWarning('Order #', [])).toBe('')
    expect(groupingWarning('Status', ['Ref', 'Seq'])).toMatch(
      /^Rows are grouped by "Status", but the order number comes from "Ref \+ Seq"\./,
    )
    expect(groupingWarning('Customer', [])).toMatch(/^Rows are grouped by "Customer"\. Each order is remembered/)
  })
})

describe('the grouping sent to the core', () => {
  it('sends the visible fields with their columns, the attributes and the kind words', () => {
    const state = baseState({
      kindColumn: 'Type',
      kindValues: ' 11, ,13 ',
      choices: {
        customer_name: ['First', 'Last'],
        vendor_name: ['Vendor'],
        document_date: ['Date'],
        quantity: ['Qty'],
        vendor_item_number: ['VSKU'],
        notes: [],
      },
      attributeColumns: ['Color', 'Size'],
      separator: ', ',
    })
    const grouping = buildGrouping(state)
    expect(grouping.kind_values).toEqual(['11', '13'])
    expect(grouping.header_fields).toEqual([
      { field: 'document_date', columns: ['Date'], separator: ', ', as_attributes: false },
      { field: 'customer_name', columns: ['First', 'Last'], separator: ', ', as_attributes: false },
    ])
    expect(grouping.line_fields).toEqual([
      { field: 'quantity', columns: ['Qty'], separator: ', ', as_attributes: false },
      { field: 'attributes', columns: ['Color', 'Size'], separator: '; ', as_attributes: true },
    ])
    const po = buildGrouping({ ...state, kind: 'purchase_order', kindColumn: '' })
    expect(po.kind_column).toBeNull()
    expect(po.header_fields.map((m) => m.field)).toEqual(['document_date', 'vendor_name'])
    expect(po.line_fields.map((m) => m.field)).toEqual(['quantity', 'vendor_item_number', 'attributes'])
    // What a saved grouping gives back is what was on screen.
    const back = stateFromGrouping(grouping)
    expect(back.choices.customer_name).toEqual(['First', 'Last'])
    expect(back.attributeColumns).toEqual(['Color', 'Size'])
    expect(back.separator).toBe(', ')
    expect(back.kindValues).toBe('11, 13')
  })

  it('names what is still needed', () => {
    expect(missingLabels(baseState({ grouping: '' }))).toEqual([
      'Grouping column', 'Date', 'Customer', 'Description', 'Quantity', 'Unit price',
    ])
    expect(missingLabels(baseState({ kind: 'purchase_order', choices: { document_date: ['D'] } }))).toEqual([
      'Vendor', 'Description', 'Quantity', 'Unit price',
    ])
  })
})
