import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { invoke as invokeCommand } from '@/testing/invokeMock'
import { hasDesktopBridge } from '@/testing/transportMock'
import { CHECKS_DOWNLOADED, CHECKS_OPENED_IN_TAB, runCheckOutput, setCheckOutputMode } from '@/composables/useCheckOutput'
import { downloadFile, showPdfFile } from './browserFiles'
import { printView, saveAs } from './fileDialogs'
import { previewPdf } from './printing'

const OFFER = { path: '/run/user/1000/velquorn-1000/run-7-a1/0f/Checks.pdf', url: '/download/0f' }

/** The browser as the page sees it: the fetch the core holds until the file is written. */
function browser() {
  const fetched: { url: string; signal: AbortSignal }[] = []
  let release!: () => void
  const written = new Promise<void>((r) => (release = r))
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      fetched.push({ url, signal: init.signal! })
      // The core answers once the file is in place; a fetch called off before then fails.
      await Promise.race([
        written,
        new Promise((_, reject) => init.signal!.addEventListener('abort', () => reject(new Error('aborted')))),
      ])
      return new Response('%PDF-1.4 checks', { status: 200, headers: { 'Content-Type': 'application/pdf' } })
    }),
  )
  const saved: { href: string; download: string }[] = []
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    saved.push({ href: this.href, download: this.download })
  })
  URL.createObjectURL = vi.fn(() => 'blob:velquorn/1')
  URL.revokeObjectURL = vi.fn()
  invokeCommand.mockImplementation(async (name: string) => {
    if (name === 'offer_download') return OFFER
    return null
  })
  // The writing command: the core lets it return only once its file has gone out. It notes how
  // many fetches the page had started when it began.
  const fetchesAtWrite: number[] = []
  const write = vi.fn(async (path: string) => {
    fetchesAtWrite.push(fetched.length)
    release()
    return { path, printed: 2 }
  })
  return { fetched, saved, write, fetchesAtWrite }
}

describe('files in a browser', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    hasDesktopBridge.mockReturnValue(false)
    window.localStorage.clear()
  })
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it('a download is fetched while the command writes it, then saved under its name', async () => {
    const { fetched, saved, write, fetchesAtWrite } = browser()
    expect(await downloadFile('Checks.pdf', write)).toEqual({ path: OFFER.path, printed: 2 })
    expect(invokeCommand).toHaveBeenCalledWith('offer_download', { name: 'Checks.pdf' })
    expect(fetched.map((f) => f.url)).toEqual([OFFER.url])
    expect(fetchesAtWrite).toEqual([1])
    expect(write).toHaveBeenCalledWith(OFFER.path)
    expect(saved).toEqual([{ href: 'blob:velquorn/1', download: 'Checks.pdf' }])
  })

  it('a failed write calls the fetch off and downloads nothing', async () => {
    const { fetched, saved } = browser()
    const write = vi.fn().mockRejectedValue("Business rule violation: BP-1003 was voided, so it can't be printed.")
    await expect(downloadFile('Checks.pdf', write)).rejects.toMatch('was voided')
    expect(fetched[0]!.signal.aborted).toBe(true)
    expect(saved).toEqual([])
  })

  it('a PDF opens in a new tab that fetches it itself; a failed write closes the tab', async () => {
    const { fetched, write } = browser()
    const tab = { opener: {} as unknown, close: vi.fn() }
    const open = vi.spyOn(window, 'open').mockReturnValue(tab as unknown as Window)
    const release = vi.fn(async (path: string) => path)
    expect(await showPdfFile('Checks.pdf', release)).toEqual({ shown: 'tab', result: OFFER.path })
    expect(open).toHaveBeenCalledWith(OFFER.url, '_blank')
    expect(tab.opener).toBeNull()
    expect(fetched).toEqual([])

    await expect(showPdfFile('Checks.pdf', () => Promise.reject('No checks to print.'))).rejects.toBe('No checks to print.')
    expect(tab.close).toHaveBeenCalledTimes(1)
    expect(write).not.toHaveBeenCalled()
  })

  it('a browser that allows no new tab gets the PDF as a download', async () => {
    const { saved, write } = browser()
    vi.spyOn(window, 'open').mockReturnValue(null)
    expect((await showPdfFile('Checks.pdf', write)).shown).toBe('download')
    expect(saved.map((s) => s.download)).toEqual(['Checks.pdf'])
  })

  it('saves are downloads, previews open tabs, printing the page is the browser’s own', async () => {
    const { saved, write } = browser()
    expect(await saveAs('pl.csv', [{ name: 'CSV', extensions: ['csv'] }], write)).toEqual({
      where: 'pl.csv',
      downloaded: true,
      result: { path: OFFER.path, printed: 2 },
    })
    expect(saved.map((s) => s.download)).toEqual(['pl.csv'])
    expect(invokeCommand).not.toHaveBeenCalledWith('save_file_parented', expect.anything())

    const open = vi.spyOn(window, 'open').mockReturnValue({ opener: null, close: vi.fn() } as unknown as Window)
    const preview = vi.fn()
    const writePdf = vi.fn(async () => null)
    await previewPdf('INV-1.pdf', preview, writePdf)
    expect(preview).not.toHaveBeenCalled()
    expect(writePdf).toHaveBeenCalledWith(OFFER.path)
    expect(open).toHaveBeenCalledWith(OFFER.url, '_blank')

    const print = vi.spyOn(window, 'print').mockImplementation(() => {})
    await printView()
    expect(print).toHaveBeenCalledTimes(1)
    expect(invokeCommand).not.toHaveBeenCalledWith('print_view')
  })

  it.each([
    ['print', { opener: null, close: vi.fn() }, CHECKS_OPENED_IN_TAB],
    ['print', null, CHECKS_DOWNLOADED],
    ['save', null, 'Downloaded Checks-2026-03-07.pdf.'],
  ] as const)('checks in %s mode (tab %o) end with their notice', async (mode, tab, message) => {
    const { write } = browser()
    setCheckOutputMode(mode)
    vi.spyOn(window, 'open').mockReturnValue(tab as unknown as Window)
    expect(await runCheckOutput('Checks-2026-03-07.pdf', write)).toBe(message)
    expect(write).toHaveBeenCalledWith(OFFER.path)
    expect(invokeCommand.mock.calls.map((c) => c[0])).toEqual(['offer_download'])
  })
})

describe('files in the program’s window', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    hasDesktopBridge.mockReturnValue(true)
  })

  it('a save asks where first and writes nothing when the user cancels', async () => {
    const write = vi.fn(async (path: string) => path.length)
    invokeCommand.mockResolvedValueOnce(null)
    expect(await saveAs('pl.csv', [], write)).toBeNull()
    expect(write).not.toHaveBeenCalled()
    invokeCommand.mockResolvedValueOnce('/home/me/pl.csv')
    expect(await saveAs('pl.csv', [], write)).toEqual({ where: '/home/me/pl.csv', downloaded: false, result: 15 })
    expect(invokeCommand.mock.calls.map((c) => c[0])).toEqual(['save_file_parented', 'save_file_parented'])
  })

  it('a preview is the document’s preview command', async () => {
    const preview = vi.fn(async () => null)
    const write = vi.fn()
    await previewPdf('INV-1.pdf', preview, write)
    expect(preview).toHaveBeenCalledTimes(1)
    expect(write).not.toHaveBeenCalled()
  })
})
