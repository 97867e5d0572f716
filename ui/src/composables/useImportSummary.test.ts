import { describe, expect, it } from 'vitest'
import {
  decode_import_text,
  document_status_text,
  grouped_preview_lines,
  grouped_result_lines,
  ready_document_count,
} from './useImportSummary'

const doc = (problems: string[] = [], already_imported = false) => ({ problems, already_imported })

describe('decode_import_text', () => {
  it.each([
    ['UTF-8 stays UTF-8', new TextEncoder().encode('Café Müller'), 'Café Müller'],
    // "Café Müller" as Windows-1252 bytes: é is 0xE9, ü is 0xFC, neither valid UTF-8 alone.
    ['Windows-1252 keeps its accents', new Uint8Array([0x43, 0x61, 0x66, 0xe9, 0x20, 0x4d, 0xfc, 0x6c, 0x6c, 0x65, 0x72]), 'Café Müller'],
    ['the 1252 quote marks', new Uint8Array([0x93, 0x68, 0x69, 0x94]), '“hi”'],
  ])('%s', (_name, bytes, text) => {
    const decoded = decode_import_text(bytes)
    expect(decoded).toBe(text)
    expect(decoded).not.toContain('\uFFFD')
  })
})

describe('document statuses', () => {
  it.each([
    [doc(['No customer', 'No lines']), { text: 'No customer; No lines', tone: 'problem' }],
    [doc(['No customer'], true), { text: 'No customer', tone: 'problem' }],
    [doc([], true), { text: 'Already imported on an earlier run — left alone', tone: 'already' }],
    [doc(), { text: 'Ready', tone: 'ready' }],
  ])('%o', (d, status) => expect(document_status_text(d)).toEqual(status))

  it('counts only the documents that would be written', () => {
    const preview = { documents: [doc(), doc(['x']), doc([], true), doc()], total_rows: 9, skipped: 0 }
    expect(ready_document_count(preview)).toBe(2)
  })
})

describe('grouped preview and result lines', () => {
  it('names each way rows were left out', () => {
    const lines = grouped_preview_lines(
      { documents: [doc(), doc([], true)], total_rows: 7, skipped: 2, unkeyed_rows: 1 },
      'Order #',
    )
    expect(lines).toEqual([
      '2 document(s) from 7 rows.',
      '2 row(s) skipped by the filter.',
      '1 row(s) have nothing in the grouping column ("Order #") and were left out.',
      '1 of them was already imported on an earlier run and will be left alone. An order is recognised by its ' +
        'value in the grouping column ("Order #"), shown under Key — if this is a new order, that column is not ' +
        'unique to each order: group by the order number and preview again.',
      'Nothing has been saved yet.',
    ])
  })

  it('says when nothing was found', () => {
    const lines = grouped_preview_lines({ documents: [], total_rows: 0, skipped: 0 }, 'Key')
    expect(lines[0]).toBe('0 document(s) from 0 rows.')
    expect(lines[1]).toMatch(/^No documents were found\./)
    expect(lines).toHaveLength(3)
  })

  it.each([
    [{ imported: 0, failed: 0, skipped: 2, skipped_keys: ['A1', 'A2'] }, [
      '2 already imported on an earlier run and left alone (A1, A2).',
      'Nothing new was imported: every document in this file had been brought in before, judged by its value in ' +
        'the grouping column. If this is a different order that happens to share that value, group by a column ' +
        'that is unique to each order and preview again.',
    ]],
    [{ imported: 0, failed: 0 }, ['Nothing was imported: the file yielded no documents.']],
    [{ imported: 3, failed: 1, skipped: 1, skipped_keys: [] }, ['1 already imported on an earlier run and left alone.']],
  ])('%o', (result, lines) => expect(grouped_result_lines(result)).toEqual(lines))
})
