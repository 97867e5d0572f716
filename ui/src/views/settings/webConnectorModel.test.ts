import { describe, expect, it } from 'vitest'
import { decodeQwcBytes, intervalChoices, outcomeLink, type QbwcOutcome } from './webConnectorModel'

describe('webConnectorModel', () => {
  it('reads UTF-8 files as UTF-8 and anything else as Windows-1252', () => {
    expect(decodeQwcBytes(new TextEncoder().encode('Café €'))).toBe('Café €')
    // 0xE9 alone is no UTF-8; in Windows-1252 it is "é".
    expect(decodeQwcBytes(Uint8Array.from([0x43, 0x61, 0x66, 0xe9, 0x21]))).toBe('Café!')
  })

  it('adds a connection\'s own interval to the choices only when it is not one of them', () => {
    expect(intervalChoices(null).map((c) => c.value)).toEqual([null, 5, 15, 30, 60])
    expect(intervalChoices(15)).toHaveLength(5)
    expect(intervalChoices(0).at(-1)).toEqual({ value: 0, label: 'Every 0 minutes' })
  })

  it('links the records the page can open', () => {
    const o = (kind: string | null, id: number | null): QbwcOutcome =>
      ({ request: 'XRq', status_code: 0, message: 'Status OK', label: 'x', kind, id })
    expect(
      [o('sales_order', 3), o('purchase_order', 4), o('bill', 5), o('vendor', 6), o('payment', 7), o('invoice', null)].map(outcomeLink),
    ).toEqual(['/sales-orders/3', '/purchase-orders/4', '/bills/5', '/vendors/6', null, null])
  })
})
