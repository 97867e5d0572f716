import { beforeEach, describe, expect, it, vi } from 'vitest'

import { invoke as invokeCommand } from '@/testing/invokeMock'

import { CHECKS_OPENED_IN_VIEWER, getCheckOutputMode, runCheckOutput, setCheckOutputMode } from './useCheckOutput'

const PRINT_PATH = '/run/user/1000/velquorn-print/Checks-2026-03-07-1a2b.pdf'

describe('where printed checks go', () => {
  beforeEach(() => {
    window.localStorage.clear()
    invokeCommand.mockReset()
  })

  it('prints unless "save" is stored, and keeps the choice under its own key', () => {
    expect(getCheckOutputMode()).toBe('print')
    window.localStorage.setItem('checks:output', 'something else')
    expect(getCheckOutputMode()).toBe('print')
    setCheckOutputMode('save')
    expect(window.localStorage.getItem('checks:output')).toBe('save')
    expect(getCheckOutputMode()).toBe('save')
  })

  it.each([
    ['viewer', CHECKS_OPENED_IN_VIEWER],
    ['dialog', 'Sent to the print dialog.'],
  ])('in print mode writes to the print folder, then hands that file on (%s)', async (reply, message) => {
    invokeCommand.mockImplementation(async (name: string) => {
      if (name === 'temp_print_path') return PRINT_PATH
      if (name === 'print_pdf_file') return reply
      return null
    })
    const write = vi.fn(async (path: string) => invokeCommand('save_vendor_checks_pdf', { ids: [4], filePath: path }))
    expect(await runCheckOutput('Checks-2026-03-07.pdf', write)).toBe(message)
    expect(invokeCommand.mock.calls).toEqual([
      ['temp_print_path', { name: 'Checks-2026-03-07.pdf' }],
      ['save_vendor_checks_pdf', { ids: [4], filePath: PRINT_PATH }],
      ['print_pdf_file', { path: PRINT_PATH }],
    ])
  })

  it('in save mode asks for a PDF file and writes nothing when the user cancels', async () => {
    setCheckOutputMode('save')
    invokeCommand.mockResolvedValueOnce(null)
    const write = vi.fn()
    expect(await runCheckOutput('Check-1001.pdf', write)).toBeNull()
    expect(write).not.toHaveBeenCalled()
    expect(invokeCommand.mock.calls).toEqual([
      ['save_file_parented', { defaultFilename: 'Check-1001.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }],
    ])

    invokeCommand.mockResolvedValueOnce('/home/me/Check-1001.pdf')
    expect(await runCheckOutput('Check-1001.pdf', write)).toBe('Saved to /home/me/Check-1001.pdf.')
    expect(write).toHaveBeenCalledWith('/home/me/Check-1001.pdf')
  })

  it('hands nothing on when the document could not be written', async () => {
    invokeCommand.mockResolvedValueOnce(PRINT_PATH)
    const write = vi.fn().mockRejectedValue('Business rule violation: BP-1003 was voided, so it can\'t be printed.')
    await expect(runCheckOutput('Checks.pdf', write)).rejects.toMatch('was voided')
    expect(invokeCommand.mock.calls.map((c) => c[0])).toEqual(['temp_print_path'])
  })
})
