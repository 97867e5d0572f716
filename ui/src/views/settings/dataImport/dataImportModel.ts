import type { ColumnMapping, ImportTargetField, ImportTemplate, ParsedImportFile } from '@/stores/dataImport'

/** The programs whose exports the page knows, in display order; the labels are the templates' names. */
export const importSources = [
  { id: 'quickbooks', label: 'QuickBooks' },
  { id: 'freshbooks', label: 'FreshBooks' },
  { id: 'wave', label: 'Wave' },
  { id: 'sage', label: 'Sage' },
  { id: 'zoho', label: 'Zoho Books' },
  { id: 'other', label: 'Other / Generic' },
] as const

export const OTHER_SOURCE = 'other'

/** Column position → target field key; a missing or empty entry skips the column. */
export type ColumnChoices = Record<number, string>

export const emptyParsedFile = (): ParsedImportFile => ({
  headers: [],
  rows: [],
  total_rows: 0,
  suggested_entity: null,
  suggested_source: null,
  suggested_mappings: [],
})

/** Never offered: an opening balance is entered on the chart, not carried in by a file. */
export const HIDDEN_FIELD = 'opening_balance'

/**
 * The mapping step 2 starts from: the file's own suggestion when it was made for the chosen
 * kind; else the chosen program's template for that kind, matched by header; else, when that
 * maps nothing, the suggestion whatever kind it was made for.
 */
export function startingChoices(
  parsed: ParsedImportFile,
  entityType: string,
  sourceId: string,
  templates: ImportTemplate[],
): ColumnChoices {
  const fromSuggestion = (): ColumnChoices => {
    const out: ColumnChoices = {}
    for (const m of parsed.suggested_mappings) out[m.source_index] = m.target_field
    return out
  }
  let choices: ColumnChoices = {}
  if (parsed.suggested_mappings.length > 0 && parsed.suggested_entity === entityType) {
    choices = fromSuggestion()
  } else if (sourceId !== OTHER_SOURCE) {
    const label = importSources.find((s) => s.id === sourceId)?.label
    const template = templates.find((t) => t.vendor_name === label && t.entity_type === entityType)
    if (template) {
      const headers = parsed.headers.map((h) => h.toLowerCase().trim())
      for (const row of template.header_mappings) {
        const at = headers.indexOf(row.source_header.toLowerCase())
        if (at >= 0) choices[at] = row.target_field
      }
    }
  }
  if (Object.keys(choices).length === 0 && parsed.suggested_mappings.length > 0) choices = fromSuggestion()
  for (const [at, field] of Object.entries(choices)) if (field === HIDDEN_FIELD) delete choices[Number(at)]
  return choices
}

/** The first three preview cells of a column that are not empty, or a dash. */
export function sampleOf(parsed: ParsedImportFile, column: number): string {
  const cells = parsed.rows
    .slice(0, 3)
    .map((r) => r[column] ?? '')
    .filter((c) => c !== '')
  return cells.length ? cells.join(' | ') : '—'
}

/** The labels of the required fields no column is mapped to. */
export function missingRequired(fields: readonly ImportTargetField[], choices: ColumnChoices): string[] {
  const chosen = new Set(Object.values(choices).filter((f) => f))
  return fields.filter((f) => f.required && !chosen.has(f.key)).map((f) => f.label)
}

/** The fields some column maps to, in field order, each with the column shown for it (the last). */
export function previewColumns(fields: readonly ImportTargetField[], choices: ColumnChoices) {
  const out: { field: ImportTargetField; column: number }[] = []
  for (const field of fields) {
    let column = -1
    for (const [at, key] of Object.entries(choices)) if (key === field.key) column = Math.max(column, Number(at))
    if (column >= 0) out.push({ field, column })
  }
  return out
}

/** One mapping per chosen column, in column order. */
export function mappingsOf(headers: readonly string[], choices: ColumnChoices): ColumnMapping[] {
  return Object.entries(choices)
    .filter(([, key]) => key)
    .map(([at, key]) => ({ source_index: Number(at), source_header: headers[Number(at)] ?? '', target_field: key }))
    .sort((a, b) => a.source_index - b.source_index)
}

/** The document fields that hold dates; the import reads them as YYYY-MM-DD or M/D/YYYY. */
export const DATE_FIELDS = new Set(['invoice_date', 'bill_date', 'estimate_date', 'due_date', 'expiry_date'])

/**
 * Whether a date cell will be read by the import: empty (the import's default applies), a real
 * day written YYYY-MM-DD, or M/D/YYYY (a two-digit year in the 2000s), a time after it allowed.
 */
export function importDateReads(cell: string): boolean {
  const word = cell.trim().split(/\s+/)[0] ?? ''
  if (word === '') return true
  const iso = /^(\d{4})-(\d{2})-(\d{2})/.exec(word)
  const mdy = iso ? null : /^(\d{1,2})[/-](\d{1,2})[/-](\d{1,4})$/.exec(word)
  if (!iso && !mdy) return false
  const [year, month, day] = iso
    ? [Number(iso[1]), Number(iso[2]), Number(iso[3])]
    : [Number(mdy![3]) < 100 ? Number(mdy![3]) + 2000 : Number(mdy![3]), Number(mdy![1]), Number(mdy![2])]
  const date = new Date(Date.UTC(year, month - 1, day))
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day
}
