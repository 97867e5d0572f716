/** The 1099 reporting threshold in dollars for a tax year: raised from 600 to 2000 from 2026 on. */
export function threshold1099(taxYear: number): number {
  return taxYear >= 2026 ? 2000 : 600
}

export function useTaxRules() {
  return { threshold1099 }
}
