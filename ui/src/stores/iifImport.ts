import { invokeCommand } from '@/lib/invoke'
import type { IifImportOptions } from '@/types/imports'

export interface ChartAccount {
  id: number
  account_number: string
  name: string
  is_active?: boolean
}

/** The IIF import screen's way to the core: the chart to match accounts to, the dry run and the run. */
export const iifImportCommands = {
  accounts: () => invokeCommand('get_accounts'),
  preview: (content: string, options: IifImportOptions) =>
    invokeCommand('preview_iif_import', { content, options }),
  run: (content: string, options: IifImportOptions) =>
    invokeCommand('run_iif_import', { content, options }),
}
