import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { invoke as invokeCommand } from '@/testing/invokeMock'
import { hasDesktopBridge } from '@/testing/transportMock'
import { acceptList } from './browserFiles'
import { pickFile, pickFiles, printView, saveFile } from './fileDialogs'

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

describe('file dialogs', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    hasDesktopBridge.mockReturnValue(true)
  })
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it.each([
    [() => pickFile(), 'pick_file_parented', { filters: [] }],
    [() => pickFiles([{ name: 'CSV', extensions: ['csv'] }]), 'pick_files_parented', { filters: [{ name: 'CSV', extensions: ['csv'] }] }],
    [() => saveFile('report.pdf', [{ name: 'PDF', extensions: ['pdf'] }]), 'save_file_parented', { defaultFilename: 'report.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }],
    [() => saveFile(), 'save_file_parented', { defaultFilename: null, filters: [] }],
  ])('%#: sends %s %j and answers the chosen path', async (call, command, args) => {
    invokeCommand.mockResolvedValue('/home/me/file')
    expect(await call()).toBe('/home/me/file')
    expect(invokeCommand).toHaveBeenCalledWith(command, args)
  })

  it('answers null at once to a second call while a dialog is open, and opens again afterwards', async () => {
    const first = deferred<string | null>()
    invokeCommand.mockReturnValueOnce(first.promise)
    const a = pickFile()
    expect(await pickFile()).toBeNull()
    expect(await pickFiles()).toBeNull()
    expect(await saveFile('x.csv')).toBeNull()
    await expect(printView()).resolves.toBeUndefined()
    expect(invokeCommand).toHaveBeenCalledTimes(1)

    first.resolve(null)
    expect(await a).toBeNull()
    invokeCommand.mockResolvedValueOnce('/b')
    expect(await pickFile()).toBe('/b')
    expect(invokeCommand).toHaveBeenCalledTimes(2)
  })

  it('passes a rejection on and frees the flag', async () => {
    invokeCommand.mockRejectedValueOnce('filters: invalid argument')
    await expect(pickFile()).rejects.toBe('filters: invalid argument')
    invokeCommand.mockResolvedValueOnce(['/a', '/b'])
    expect(await pickFiles()).toEqual(['/a', '/b'])
  })

  it('reports a print failure itself', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
    invokeCommand.mockRejectedValueOnce('No printer')
    await expect(printView()).resolves.toBeUndefined()
    expect(invokeCommand).toHaveBeenCalledWith('print_view')
    expect(error).toHaveBeenCalledWith('print_view failed:', 'No printer')
    expect(alert).toHaveBeenCalledWith('Printing failed: No printer')
  })
})

describe('opening files in a browser', () => {
  type Sent = { url: string; method?: string; body: unknown }
  let sent: Sent[]
  let chooser: { accept: string; multiple: boolean; attached: boolean }[]

  /** The browser's chooser answers `files` (null: the person cancels); the core stores each file sent up. */
  function browser(files: File[] | null, answer?: (n: number) => Response) {
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      chooser.push({ accept: this.accept, multiple: this.multiple, attached: document.body.contains(this) })
      if (files === null) {
        this.dispatchEvent(new Event('cancel'))
        return
      }
      Object.defineProperty(this, 'files', { value: files })
      this.dispatchEvent(new Event('change'))
    })
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        sent.push({ url, method: init.method, body: init.body })
        const n = sent.length
        return answer ? answer(n) : new Response(JSON.stringify({ path: `/run/user/1000/velquorn-1000/run-7-a1/${n}/${(init.body as File).name}` }))
      }),
    )
  }

  beforeEach(() => {
    invokeCommand.mockReset()
    hasDesktopBridge.mockReturnValue(false)
    sent = []
    chooser = []
  })
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it("opens the browser's chooser, sends the chosen file up and answers where the core stored it", async () => {
    const file = new File(['SQLite format 3'], 'Books 2026.db')
    browser([file])
    expect(await pickFile([{ name: 'Database', extensions: ['db', 'sqlite'] }])).toBe('/run/user/1000/velquorn-1000/run-7-a1/1/Books 2026.db')
    expect(chooser).toEqual([{ accept: '.db,.sqlite', multiple: false, attached: true }])
    expect(sent).toEqual([{ url: '/upload?name=Books%202026.db', method: 'POST', body: file }])
    expect(invokeCommand).not.toHaveBeenCalled()
    // The chooser's input does not stay in the page.
    expect(document.querySelector('input[type=file]')).toBeNull()
  })

  it('sends several chosen files one after another, in order', async () => {
    browser([new File(['a'], 'a.png'), new File(['b'], 'b.pdf')])
    expect(await pickFiles([{ name: 'Receipts', extensions: ['PNG', 'pdf'] }])).toEqual([
      '/run/user/1000/velquorn-1000/run-7-a1/1/a.png',
      '/run/user/1000/velquorn-1000/run-7-a1/2/b.pdf',
    ])
    expect(chooser[0]).toMatchObject({ accept: '.png,.pdf', multiple: true })
  })

  it('answers null when the person cancels, and sends nothing', async () => {
    browser(null)
    expect(await pickFile()).toBeNull()
    expect(await pickFiles()).toBeNull()
    expect(sent).toEqual([])
  })

  it.each([
    ['a file above the limit, never sent', () => [bigFile()], undefined, 'That file is 2049 MB; a file opened in the browser may be at most 2048 MB. Nothing was sent.', 0],
    ['the core refusing with its sentence', () => [new File(['x'], 'x.db')], () => new Response(JSON.stringify('That file name cannot be used.'), { status: 400 }), 'That file name cannot be used.', 1],
    ['the server refusing outright', () => [new File(['x'], 'x.db')], () => new Response('Forbidden', { status: 403 }), 'The file could not be sent to Velquorn (HTTP 403).', 1],
  ])('passes on %s and frees the dialog', async (_what, files, answer, text, fetches) => {
    browser(files(), answer)
    await expect(pickFile()).rejects.toBe(text)
    expect(sent).toHaveLength(fetches)
    vi.restoreAllMocks()
    browser(null)
    expect(await pickFile()).toBeNull()
  })

  it.each([
    [[], ''],
    [[{ name: 'All', extensions: ['*'] }], ''],
    [[{ name: 'CSV', extensions: ['csv'] }, { name: 'Text', extensions: ['.TXT', 'csv'] }], '.csv,.txt'],
  ])('accepts %j as %j', (filters, accept) => {
    expect(acceptList(filters)).toBe(accept)
  })
})

function bigFile(): File {
  const f = new File(['x'], 'huge.db')
  Object.defineProperty(f, 'size', { value: 2 * 1024 * 1024 * 1024 + 1 })
  return f
}
