/**
 * The texts the import screens share around a preview and a result: reading a chosen file's
 * bytes, the status of a previewed document, how many are ready, the sentences under a grouped
 * preview and under a grouped run, and counted nouns ("1 account", "3 vendors").
 */

// Windows-1252's characters for the bytes 0x80 to 0x9F; the other bytes are their own code
// points. Decoded here rather than by the runtime's "windows-1252" label, which some runtimes
// read as ISO-8859-1 and so turn curly quotes and the euro sign into control characters.
const cp1252High =
  '\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F' +
  '\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178'

function decodeWindows1252(bytes: Uint8Array): string {
  const parts: string[] = []
  for (let start = 0; start < bytes.length; start += 8192) {
    let chunk = ''
    const end = Math.min(bytes.length, start + 8192)
    for (let i = start; i < end; i++) {
      const b = bytes[i]
      chunk += b >= 0x80 && b <= 0x9f ? cp1252High[b - 0x80] : String.fromCharCode(b)
    }
    parts.push(chunk)
  }
  return parts.join('')
}

/** Strict UTF-8; a file that is not valid UTF-8 was saved by an older program as Windows-1252. */
export function decode_import_text(bytes: ArrayBuffer | Uint8Array): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(view)
  } catch {
    return decodeWindows1252(view)
  }
}

/** A count and its noun, singular for exactly one. */
export function counted(n: number, singular: string, plural: string): string {
  return `${n} ${n === 1 ? singular : plural}`
}

/** A document of a grouped preview, as far as the summary reads it. */
export interface PreviewedDocument {
  problems: readonly string[]
  already_imported: boolean
}

/** A grouped preview, as far as the summary reads it: its counts and its documents' marks. */
export interface PreviewCounts {
  documents: readonly PreviewedDocument[]
  total_rows: number
  skipped: number
  unkeyed_rows?: number | null
}

export interface GroupedResult {
  imported: number
  skipped?: number | null
  skipped_keys?: readonly string[] | null
  failed: number
}

export type StatusTone = 'problem' | 'already' | 'ready'

export function document_status_text(doc: PreviewedDocument): { text: string; tone: StatusTone } {
  if (doc.problems.length) return { text: doc.problems.join('; '), tone: 'problem' }
  if (doc.already_imported) return { text: 'Already imported on an earlier run — left alone', tone: 'already' }
  return { text: 'Ready', tone: 'ready' }
}

export function ready_document_count(preview: PreviewCounts): number {
  return preview.documents.filter((d) => !d.problems.length && !d.already_imported).length
}

export function grouped_preview_lines(preview: PreviewCounts, groupingColumn: string): string[] {
  const lines = [`${preview.documents.length} document(s) from ${preview.total_rows} rows.`]
  if (preview.skipped) lines.push(`${preview.skipped} row(s) skipped by the filter.`)
  const unkeyed = preview.unkeyed_rows ?? 0
  if (unkeyed)
    lines.push(`${unkeyed} row(s) have nothing in the grouping column ("${groupingColumn}") and were left out.`)
  const old = preview.documents.filter((d) => d.already_imported).length
  if (old)
    lines.push(
      `${old} of them ${old === 1 ? 'was' : 'were'} already imported on an earlier run and will be left alone. ` +
        `An order is recognised by its value in the grouping column ("${groupingColumn}"), shown under Key — if ` +
        `${old === 1 ? 'this is a new order' : 'these are new orders'}, that column is not unique to each order: ` +
        'group by the order number and preview again.',
    )
  if (!preview.documents.length)
    lines.push(
      'No documents were found. Check that the grouping column is the one that identifies each order — usually ' +
        'the order number — and that it has a value on every row.',
    )
  lines.push('Nothing has been saved yet.')
  return lines
}

export function grouped_result_lines(result: GroupedResult): string[] {
  const lines: string[] = []
  const skipped = result.skipped ?? 0
  if (skipped) {
    const keys = result.skipped_keys ?? []
    lines.push(
      `${skipped} already imported on an earlier run and left alone${keys.length ? ` (${keys.join(', ')})` : ''}.`,
    )
  }
  if (!result.imported && !result.failed)
    lines.push(
      skipped
        ? 'Nothing new was imported: every document in this file had been brought in before, judged by its value ' +
            'in the grouping column. If this is a different order that happens to share that value, group by a ' +
            'column that is unique to each order and preview again.'
        : 'Nothing was imported: the file yielded no documents.',
    )
  return lines
}

/** The module as the screens take it. */
export function useImportSummary() {
  return {
    decode_import_text,
    counted,
    document_status_text,
    ready_document_count,
    grouped_preview_lines,
    grouped_result_lines,
  }
}
