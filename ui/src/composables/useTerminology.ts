import { computed, readonly, ref } from 'vue'
import { settingsCommands } from '@/stores/settings'

/** Labels that a non-profit company sees in its own words. */
export const nonprofitTerms: Readonly<Record<string, string>> = {
  'Balance Sheet': 'Statement of Financial Position',
  'Profit & Loss': 'Statement of Activities',
  'Profit and Loss': 'Statement of Activities',
  'Income Statement': 'Statement of Activities',
  'Net Income': 'Change in Net Assets',
  'Net Loss': 'Change in Net Assets',
  Equity: 'Net Assets',
  "Owner's Equity": 'Net Assets',
  Customer: 'Donor',
  Customers: 'Donors',
  'Customer Credits': 'Donor Credits',
  'Income by Customer': 'Income by Donor',
  'Sales Receipts': 'Donations',
  'Sales Receipt': 'Donation',
  'Record Sales Receipt': 'Record Donation',
}

const FALLBACK_TYPE = 'sole_proprietorship'

// One company type for the whole page, fetched once and shared by every user of the composable.
const entityType = ref<string | null>(null)
let pending: Promise<void> | null = null
// A refresh that starts while an older fetch is still out must win over that fetch's answer.
let generation = 0

function load(): Promise<void> {
  const mine = ++generation
  pending = settingsCommands
    .companySettings()
    .then(
      (settings) => settings?.entity_type || FALLBACK_TYPE,
      () => FALLBACK_TYPE,
    )
    .then((type) => {
      if (mine === generation) entityType.value = type
    })
  return pending
}

const isNonprofit = computed(() => entityType.value === 'nonprofit')

function t(label: string): string {
  if (!isNonprofit.value) return label
  return Object.hasOwn(nonprofitTerms, label) ? nonprofitTerms[label] : label
}

/** Forgets the company type and asks again (after the company settings were saved). */
function refresh(): Promise<void> {
  entityType.value = null
  return load()
}

export function useTerminology() {
  if (!pending) void load()
  return { t, isNonprofit, entityType: readonly(entityType), refresh }
}
