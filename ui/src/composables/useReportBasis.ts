import { getDefaultBasis, type ReportBasis } from './useDefaultBasis'

export type { ReportBasis }

const storageKey = (screen: string) => `report-basis:${screen}`

function asBasis(value: unknown): ReportBasis | null {
  return value === 'accrual' || value === 'cash' ? value : null
}

function storedBasis(screen: string): ReportBasis | null {
  try {
    return asBasis(window.localStorage.getItem(storageKey(screen)))
  } catch {
    // Storage may be switched off; that only costs the remembered choice.
    return null
  }
}

/** The basis a report screen opens with: the address's, else the one last chosen there, else the company's. */
export async function resolveReportBasis(screen: string, routeBasis: unknown): Promise<ReportBasis> {
  const fromRoute = asBasis(Array.isArray(routeBasis) ? routeBasis[0] : routeBasis)
  if (fromRoute) return fromRoute
  return storedBasis(screen) ?? (await getDefaultBasis())
}

export function rememberReportBasis(screen: string, basis: ReportBasis): void {
  try {
    window.localStorage.setItem(storageKey(screen), basis)
  } catch {
    // See storedBasis.
  }
}

export function useReportBasis() {
  return { resolveReportBasis, rememberReportBasis }
}
