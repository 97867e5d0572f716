import type { ReceiptListRow, ReceiptStatus } from './types'

/** The most a dropped file may hold: 10 MB. */
export const MAX_DROP_BYTES = 10 * 1024 * 1024

/** "812 B", "1.5 KB", "3.2 MB": a receipt's size on its card. */
export function receiptSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

/** An attachment's size, up to gigabytes. */
export function attachmentSize(bytes: number): string {
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(1)} GB`
  if (bytes >= 1024 ** 2) return `${(bytes / 1024 ** 2).toFixed(1)} MB`
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${bytes} B`
}

/** The word on a card without a thumbnail. */
export function kindWord(mime: string | null): string {
  if (mime?.includes('pdf')) return 'PDF'
  if (mime?.includes('image')) return 'Image'
  return 'File'
}

export function statusWord(status: ReceiptStatus): string {
  return status.charAt(0).toUpperCase() + status.slice(1)
}

/** The counters above the list, from the rows on screen. */
export function receiptCounters(rows: readonly ReceiptListRow[]): {
  pending: number
  reviewed: number
  processed: number
  total: number
} {
  let total = 0
  for (const r of rows) total += r.amount ?? 0
  return {
    pending: rows.filter((r) => r.status === 'pending').length,
    reviewed: rows.filter((r) => r.status === 'reviewed').length,
    processed: rows.filter((r) => r.status === 'processed').length,
    total: Math.round(total * 100) / 100,
  }
}

/** Why a dropped file is refused, or null when it may go into the queue. */
export function dropRefusal(file: { name: string; size: number; type: string }): string | null {
  if (file.size > MAX_DROP_BYTES) return `File ${file.name} is too large (max 10MB)`
  if (!file.type.startsWith('image/') && file.type !== 'application/pdf')
    return `File ${file.name} is not a supported format`
  return null
}

/** The last segment of a picked path, after the last "/" or "\". */
export function pathName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return path.slice(cut + 1)
}

export const OCR_MISSING_MESSAGE = [
  'OCR is not available. Please install Tesseract OCR on your system.',
  '',
  'Linux: sudo apt install tesseract-ocr',
  'macOS: brew install tesseract',
  'Windows: see the Tesseract project for a Windows installer.',
].join('\n')

/** The bill form's query for a receipt made into a bill. */
export function billQuery(
  id: number,
  vendorName: string,
  amount: number | null,
  date: string,
  category = '',
): Record<string, string> {
  const query: Record<string, string> = { receipt_id: String(id), vendor_name: vendorName, date }
  if (amount !== null) query.amount = String(amount)
  if (category.trim()) query.category = category.trim()
  return query
}

/**
 * The one record a name read off a receipt stands for: the one of that name, ignoring case and
 * spaces around it, else the only one whose name holds it or is held in it (a scan reads
 * "HOME DEPOT #4411" for the vendor Home Depot). Null when there is none, or several and
 * choosing would be a guess.
 */
export function namedMatch<T>(items: readonly T[], wanted: string, nameOf: (item: T) => string): T | null {
  const name = wanted.trim().toLowerCase()
  if (!name) return null
  const names = items.map((item) => nameOf(item).trim().toLowerCase())
  const exact = names.indexOf(name)
  if (exact >= 0) return items[exact]
  const near = items.filter((_, i) => names[i] !== '' && (names[i].includes(name) || name.includes(names[i])))
  return near.length === 1 ? near[0] : null
}
