import { settingsCommands } from '@/stores/settings'

export type ReportBasis = 'accrual' | 'cash'

/** The two bases as every choice of one offers them, accrual first. */
export const REPORT_BASES: readonly { value: ReportBasis; label: string }[] = [
  { value: 'accrual', label: 'Accrual' },
  { value: 'cash', label: 'Cash' },
]

/** The company's default basis: cash only when its settings say exactly "cash". */
export async function getDefaultBasis(): Promise<ReportBasis> {
  try {
    const settings = await settingsCommands.companySettings()
    return (settings as { default_reporting_basis?: unknown } | null)?.default_reporting_basis === 'cash'
      ? 'cash'
      : 'accrual'
  } catch {
    // A report still opens without the setting; accrual is the basis the books are kept on.
    return 'accrual'
  }
}

export function useDefaultBasis() {
  return { getDefaultBasis }
}
