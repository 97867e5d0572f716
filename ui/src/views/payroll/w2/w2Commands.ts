/** The W-2 screen's way to the core. */
import { invokeCommand } from '@/lib/invoke'
import type { Efw2Form, Efw2Result, Filing, W2Report } from './w2Model'
import { efw2Options } from './w2Model'

export const w2Commands = {
  report: (taxYear: number) => invokeCommand('get_w2_report', { taxYear }),
  saveCopies: (year: number, filePath: string) => invokeCommand('save_w2_pdf', { year, filePath }),
  saveEfw2: (year: number, form: Efw2Form, filePath: string) =>
    invokeCommand('save_efw2_file', { year, options: efw2Options(form), filePath }),
  filings: () => invokeCommand('get_filings', { formType: null }),
  markSubmitted: (filingId: number) => invokeCommand('mark_filing_submitted', { filingId }),
}
