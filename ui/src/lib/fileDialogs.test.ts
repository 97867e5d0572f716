import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { invoke as invokeCommand } from '@/testing/invokeMock'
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
