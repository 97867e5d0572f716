/**
 * Files the core writes, handed to a person who uses the page in a browser (`velquorn --serve`).
 * There the core has no save dialog to open and no PDF viewer to start, so a file travels through
 * the browser instead:
 *
 *   1. `offer_download` gives a path in the core's private folder of this run and a one-time
 *      address for the file;
 *   2. the browser starts fetching that address: the core holds the answer until the file exists;
 *   3. the command that writes the file writes it to the path. The core lets that command finish
 *      (and keep what goes with the file: checks marked printed, numbers taken, a filing recorded)
 *      only once the fetch has carried the bytes away; when they cannot be sent, the command
 *      fails and keeps nothing.
 *
 * The other way, a file the person opens is chosen in the browser's own file chooser and sent up to
 * the core (`chooseFiles`, `sendUp`), which stores it in the same private folder and answers its
 * path there; the page hands that path to the command as the window's dialog would have.
 *
 * A download is fetched by the page itself and handed to the browser's downloads under its name.
 * A PDF to look at or print opens in a new tab that fetches the address itself, where the
 * browser's own viewer shows and prints it; when the browser allows no new tab, the PDF arrives
 * as a download instead.
 */
import { invokeCommand, type Owned } from './invoke'
import { hasDesktopBridge } from './transport'
import type { DownloadOffer as DownloadOfferRecord } from '@/generated/commands'

export type DownloadOffer = Owned<DownloadOfferRecord>

/** True when files reach the person through the browser: the page is not in the program's own window. */
export function filesGoToBrowser(): boolean {
  return !hasDesktopBridge()
}

// Once the writing command has answered, its file has gone out to the page already; this only
// bounds a wait that should never happen.
const ARRIVAL_MS = 30_000

function offerDownload(name: string): Promise<DownloadOffer> {
  return invokeCommand('offer_download', { name })
}

/** Hands bytes the page holds to the browser's downloads under `name`. */
function saveBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = name
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  // The browser has taken the file once the click is handled; the address may go a little later.
  setTimeout(() => URL.revokeObjectURL(url), 60_000)
}

/**
 * Runs `write` on the offer's path while the page fetches the offer's address. Answers the bytes
 * and what `write` answered; when `write` fails, the fetch is called off (the core then lets the
 * offer go) and the failure is passed on.
 */
async function fetchWhileWriting<T>(offer: DownloadOffer, write: (path: string) => Promise<T>): Promise<{ blob: Blob; result: T }> {
  const stop = new AbortController()
  const arrival = fetch(offer.url, { credentials: 'same-origin', signal: stop.signal }).then(async (res) => {
    if (!res.ok) throw await res.text().catch(() => `HTTP ${res.status}`)
    return res.blob()
  })
  // Handled below; this keeps a fetch called off after a failed write from being reported.
  arrival.catch(() => {})
  let result: T
  try {
    result = await write(offer.path)
  } catch (e) {
    stop.abort()
    throw e
  }
  const timer = setTimeout(() => stop.abort(), ARRIVAL_MS)
  try {
    return { blob: await arrival, result }
  } catch (e) {
    throw `The file was made but did not arrive in the browser: ${e instanceof Error ? e.message : String(e)}`
  } finally {
    clearTimeout(timer)
  }
}

/**
 * Writes a file through `write` (a command that takes the path to write to) and hands it to the
 * browser's downloads as `name`. Answers what `write` answered; when either step fails nothing is
 * downloaded and the failure is passed on.
 */
export async function downloadFile<T>(name: string, write: (path: string) => Promise<T>): Promise<T> {
  const offer = await offerDownload(name)
  const { blob, result } = await fetchWhileWriting(offer, write)
  saveBlob(blob, name)
  return result
}

export type Shown = 'tab' | 'download'

/**
 * Writes a PDF through `write` and opens it in a new tab, where the browser's viewer shows and
 * prints it. A browser that refuses the new tab gets the PDF as a download named `name` instead.
 * Answers how it was shown and what `write` answered; a failure closes the tab and is passed on.
 */
export async function showPdfFile<T>(name: string, write: (path: string) => Promise<T>): Promise<{ shown: Shown; result: T }> {
  const offer = await offerDownload(name)
  const tab = window.open(offer.url, '_blank')
  if (!tab) {
    const { blob, result } = await fetchWhileWriting(offer, write)
    saveBlob(blob, name)
    return { shown: 'download', result }
  }
  // The PDF's tab has no business with this page.
  try {
    tab.opener = null
  } catch {
    // a browser that keeps the link read-only
  }
  try {
    return { shown: 'tab', result: await write(offer.path) }
  } catch (e) {
    tab.close()
    throw e
  }
}

/** Where a chosen file is sent up to (beside the downloads' addresses). */
export const UPLOAD_PATH = '/upload'

/**
 * The largest file the core takes from the browser (its own limit, which refuses a larger one
 * before reading it). Checked here as well, so that a file that is too large is not sent at all.
 */
export const UPLOAD_LIMIT_BYTES = 2 * 1024 * 1024 * 1024

const MB = 1024 * 1024

/** The core's own sentence for a file above the limit. */
export function uploadTooLargeText(size: number): string {
  return `That file is ${Math.ceil(size / MB)} MB; a file opened in the browser may be at most ${UPLOAD_LIMIT_BYTES / MB} MB. Nothing was sent.`
}

/** The chooser's accept list for the dialog filters' extensions; empty (anything) when one is "*". */
export function acceptList(filters: { extensions: string[] }[]): string {
  const extensions = filters.flatMap((f) => f.extensions)
  if (extensions.length === 0 || extensions.some((e) => e === '*' || e === '')) return ''
  return [...new Set(extensions.map((e) => '.' + e.replace(/^\./, '').toLowerCase()))].join(',')
}

/**
 * Opens the browser's own file chooser: the chosen files, or null when the person cancels. It has
 * to run in the handler of the person's click (browsers open a chooser only then).
 */
export function chooseFiles(accept: string, multiple: boolean): Promise<File[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input')
    input.type = 'file'
    input.multiple = multiple
    if (accept) input.accept = accept
    input.style.display = 'none'
    input.setAttribute('aria-hidden', 'true')
    input.tabIndex = -1
    const finish = (files: File[] | null) => {
      input.remove()
      resolve(files && files.length > 0 ? files : null)
    }
    input.addEventListener('change', () => finish(input.files ? Array.from(input.files) : null), { once: true })
    input.addEventListener('cancel', () => finish(null), { once: true })
    document.body.appendChild(input)
    input.click()
  })
}

/**
 * Sends a chosen file up to the core: answers the path it was stored under. A file above the limit
 * is refused here without sending it; a refusal of the core is passed on as its text.
 */
export async function sendUp(file: File): Promise<string> {
  if (file.size > UPLOAD_LIMIT_BYTES) throw uploadTooLargeText(file.size)
  let res: Response
  try {
    res = await fetch(`${UPLOAD_PATH}?name=${encodeURIComponent(file.name)}`, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/octet-stream' },
      body: file,
    })
  } catch (e) {
    throw `The file could not be sent to Velquorn: ${e instanceof Error ? e.message : String(e)}`
  }
  const text = await res.text().catch(() => '')
  if (!res.ok) {
    let reason: unknown = null
    try {
      reason = JSON.parse(text)
    } catch {
      // a refusal of the server itself, in plain text
    }
    throw typeof reason === 'string' ? reason : `The file could not be sent to Velquorn (HTTP ${res.status}).`
  }
  return (JSON.parse(text) as { path: string }).path
}
