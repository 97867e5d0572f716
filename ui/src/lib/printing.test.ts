import { beforeEach, describe, expect, it, vi } from 'vitest'

import { invoke as invokeCommand } from '@/testing/invokeMock'
import { printPdfCommand, printProgramPdf } from './printing'

const PRINT_PATH = '/run/user/1000/velquorn-1000/velquorn-print/Checks-0a1b2c3d.pdf'

describe('printing a program PDF', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    invokeCommand.mockImplementation(async (name: string) => {
      if (name === 'temp_print_path') return PRINT_PATH
      if (name === 'print_pdf_file') return 'viewer'
      return null
    })
  })

  it('names the file, has the document written there, then hands that same file to the viewer', async () => {
    // The routing passes the document's own arguments on untouched, whatever they are.
    expect(await printPdfCommand('Checks.pdf', 'save_check_pdf', { checkId: 7 } as never)).toBe('viewer')
    expect(invokeCommand.mock.calls).toEqual([
      ['temp_print_path', { name: 'Checks.pdf' }],
      ['save_check_pdf', { checkId: 7, filePath: PRINT_PATH }],
      ['print_pdf_file', { path: PRINT_PATH }],
    ])
  })

  it('prints nothing when the document could not be written', async () => {
    const write = vi.fn().mockRejectedValue('Not found: Check 7')
    await expect(printProgramPdf('Checks.pdf', write)).rejects.toBe('Not found: Check 7')
    expect(write).toHaveBeenCalledWith(PRINT_PATH)
    expect(invokeCommand.mock.calls.map((c) => c[0])).toEqual(['temp_print_path'])
  })

  it('passes on a refusal of the print folder', async () => {
    invokeCommand.mockRejectedValueOnce('Permission denied (os error 13)')
    const write = vi.fn()
    await expect(printProgramPdf('Checks.pdf', write)).rejects.toBe('Permission denied (os error 13)')
    expect(write).not.toHaveBeenCalled()
  })
})
