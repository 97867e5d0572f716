import { HostedCommandError } from './errors'

/** Largest base64 text of one uploaded file (about 5 MB of file data). */
export const UPLOAD_LIMIT = 7_000_000

export const TOO_LARGE_MESSAGE =
  'That file is too big to send to the host (5 MB or more). Add it at the host machine, or use a smaller copy.'
export const BAD_ANSWER_MESSAGE = "The host didn't send the document back."

// String.fromCharCode takes its arguments on the stack; slices keep large files well below the
// engine's argument limit.
const SLICE = 32_768

/** Standard base64 of the given bytes. */
export function bytesToBase64(bytes: ArrayLike<number>): string {
  const all = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes)
  let binary = ''
  for (let start = 0; start < all.length; start += SLICE) {
    binary += String.fromCharCode(...all.subarray(start, start + SLICE))
  }
  return btoa(binary)
}

/** The most bytes one file sent to the core may hold: the core's own limit. */
export const MAX_FILE_BYTES = 16 * 1024 * 1024

export const FILE_TOO_LARGE_MESSAGE = 'The file is larger than 16 MB, the most Velquorn keeps'

/**
 * A file's bytes as the core takes them: base64 text. A file over the core's limit is refused by
 * its size, before a byte of it is read.
 */
export async function fileBase64(file: Blob): Promise<string> {
  if (file.size > MAX_FILE_BYTES) throw new Error(FILE_TOO_LARGE_MESSAGE)
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()))
}

/**
 * Bytes from base64 text: the form in which every command and every host operation answers bytes
 * (downloads, receipt images, drawn documents). A missing value counts as empty; text that is not
 * base64 is refused as an answer the page cannot use.
 */
export function base64ToBytes(text: string | null | undefined): Uint8Array<ArrayBuffer> {
  if (!text) return new Uint8Array(0)
  let binary: string
  try {
    binary = atob(text)
  } catch {
    throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)
  }
  const out = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i)
  return out
}

/** A downloaded file's base64 text as a Blob of the given media type, ready to show or save. */
export function base64Blob(text: string | null | undefined, type: string): Blob {
  return new Blob([base64ToBytes(text)], { type })
}

function isByteArray(value: unknown): value is ArrayLike<number> {
  if (value instanceof Uint8Array) return true
  return (
    Array.isArray(value) &&
    value.every((b) => typeof b === 'number' && Number.isInteger(b) && b >= 0 && b <= 255)
  )
}

/**
 * Base64 of bytes the page is about to send or store: text is taken as base64 already; an array
 * of byte values or a Uint8Array is encoded; anything else is refused.
 */
export function toBase64(value: unknown): string {
  if (typeof value === 'string') return value
  if (value instanceof ArrayBuffer) return bytesToBase64(new Uint8Array(value))
  if (isByteArray(value)) return bytesToBase64(value)
  throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)
}

/** Refuses an upload whose base64 text is over the limit; nothing is sent then. */
export function checkUploadSize(base64: string): string {
  if (base64.length > UPLOAD_LIMIT) throw new HostedCommandError('too_large', TOO_LARGE_MESSAGE)
  return base64
}
