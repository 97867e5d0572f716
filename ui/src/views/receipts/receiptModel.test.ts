import { describe, expect, it } from 'vitest'
import { attachmentSize, billQuery, dropRefusal, kindWord, namedMatch, pathName, receiptCounters, receiptSize } from './receiptModel'
import type { ReceiptListRow } from './types'

describe('receipt figures', () => {
  it.each([
    [0, '0 B', '0 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1.0 KB', '1.0 KB'],
    [1536, '1.5 KB', '1.5 KB'],
    [1048575, '1024.0 KB', '1024.0 KB'],
    [1048576, '1.0 MB', '1.0 MB'],
    [1073741824, '1024.0 MB', '1.0 GB'],
  ])('%i bytes read as %s on a card and %s in an attachment list', (bytes, card, attachment) => {
    expect(receiptSize(bytes)).toBe(card)
    expect(attachmentSize(bytes)).toBe(attachment)
  })

  it.each([
    ['application/pdf', 'PDF'],
    ['image/png', 'Image'],
    ['text/plain', 'File'],
    [null, 'File'],
  ])('a %s file without a thumbnail reads %s', (mime, word) => expect(kindWord(mime)).toBe(word))

  it('counts the rows on screen and sums their amounts, an absent amount as 0', () => {
    const row = (status: ReceiptListRow['status'], amount: number | null) =>
      ({ id: 1, original_name: 'a', file_size: 1, mime_type: null, status, vendor_name: null, amount, receipt_date: null, bill_id: null, created_at: '' }) as ReceiptListRow
    expect(receiptCounters([row('pending', 1.1), row('pending', null), row('reviewed', 2.2), row('processed', 0.1), row('discarded', 5)]))
      .toEqual({ pending: 2, reviewed: 1, processed: 1, total: 8.4 })
  })

  it.each([
    [{ name: 'big.png', size: 12 * 1024 * 1024, type: 'image/png' }, 'File big.png is too large (max 10MB)'],
    [{ name: 'edge.png', size: 10 * 1024 * 1024, type: 'image/png' }, null],
    [{ name: 'notes.txt', size: 10, type: 'text/plain' }, 'File notes.txt is not a supported format'],
    [{ name: 'r.pdf', size: 10, type: 'application/pdf' }, null],
    [{ name: 'odd', size: 10, type: '' }, 'File odd is not a supported format'],
  ])('a dropped %o is refused with %s', (file, refusal) => expect(dropRefusal(file)).toBe(refusal))

  it('names a picked path by its last segment and hands the bill form its query', () => {
    expect(pathName('C:\\Receipts\\Lunch.JPG')).toBe('Lunch.JPG')
    expect(pathName('/home/a/scan.pdf')).toBe('scan.pdf')
    expect(billQuery(4, 'Shop', 12.5, '2024-03-05')).toEqual({ receipt_id: '4', vendor_name: 'Shop', amount: '12.5', date: '2024-03-05' })
    expect(billQuery(4, 'Shop', null, '')).toEqual({ receipt_id: '4', vendor_name: 'Shop', date: '' })
    expect(billQuery(4, 'Shop', null, '', ' Fuel ')).toEqual({ receipt_id: '4', vendor_name: 'Shop', date: '', category: 'Fuel' })
  })

  const vendors = ['Home Depot', 'Home Goods', 'Metro Power', 'Power Co', '']
  it.each([
    ['home depot', 'Home Depot'],
    ['  METRO POWER ', 'Metro Power'],
    ['HOME DEPOT #4411', 'Home Depot'],
    ['Depot', 'Home Depot'],
    ['Home', null],
    ['Power', null],
    ['Nobody', null],
    ['', null],
  ])('a receipt naming %j stands for %j', (wanted, found) => {
    expect(namedMatch(vendors, wanted, (v) => v)).toBe(found)
  })
})
