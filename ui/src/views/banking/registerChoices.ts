import { ref } from 'vue'
import { registerCommands } from '@/stores/register'
import type { BankAccount } from './bankingModel'
import type { BankRegisterEntry, ChartAccount, VendorAddress } from './registerModel'

export interface RegisterVendor extends VendorAddress {
  id: number
  company_name: string
  is_active?: boolean | null
}

export interface RegisterCustomer {
  id: number
  company_name?: string | null
  first_name?: string | null
  last_name?: string | null
  display_name?: string | null
  name?: string | null
}

export interface Named {
  id: number
  name: string
}

/** A list the screen can do without: a subsystem not in this build answers none. */
export async function quietly<T>(call: Promise<T | null>, fallback: T): Promise<T> {
  try {
    return (await call) ?? fallback
  } catch {
    return fallback
  }
}

export function customerName(c: RegisterCustomer): string {
  const company = (c.company_name ?? '').trim()
  if (company) return company
  const person = `${c.first_name ?? ''} ${c.last_name ?? ''}`.trim()
  return person || c.display_name || c.name || ''
}

/** What the register's entry forms offer: accounts, parties, classes, locations, other banks, payees. */
export function useRegisterChoices() {
  const accounts = ref<ChartAccount[]>([])
  const vendors = ref<RegisterVendor[]>([])
  const customers = ref<RegisterCustomer[]>([])
  const classes = ref<Named[]>([])
  const locations = ref<Named[]>([])
  const bankAccounts = ref<BankAccount[]>([])
  const payees = ref<string[]>([])

  async function loadPayees(): Promise<void> {
    payees.value = await quietly(registerCommands.getRegisterPayees(), [])
  }

  let payeesAsked: Promise<void> | null = null
  /**
   * The payees, asked the first time a form wants them (the payee field taken up) and not again
   * until `payeesChanged`: a screen opens without them, so its own lists never wait behind a list
   * drawn from the register entries of the whole books.
   */
  function wantPayees(): Promise<void> {
    payeesAsked ??= loadPayees()
    return payeesAsked
  }

  /** After a write that may bring a new payee: the next form that wants the payees asks again. */
  function payeesChanged(): void {
    payeesAsked = null
  }

  /** Every list but the payees, which a form asks for when it wants them (`wantPayees`). */
  async function load(): Promise<void> {
    const active = { filter: { is_active: true } }
    ;[accounts.value, vendors.value, customers.value, classes.value, locations.value, bankAccounts.value] = await Promise.all([
      quietly(registerCommands.getAccounts(), []),
      quietly(registerCommands.getVendors(active), []),
      quietly(registerCommands.getCustomers(active), []),
      quietly(registerCommands.getClasses(active), []),
      quietly(registerCommands.getLocations(active), []),
      quietly(registerCommands.getBankAccounts(), []),
    ])
  }

  /** The register payees with the active vendors' names, each once. */
  function payeeSuggestions(): string[] {
    const seen = new Set<string>()
    const out: string[] = []
    for (const name of [...payees.value, ...vendors.value.filter((v) => v.is_active !== false).map((v) => v.company_name)]) {
      const key = (name ?? '').trim().toLowerCase()
      if (key && !seen.has(key)) {
        seen.add(key)
        out.push(name)
      }
    }
    return out
  }

  function vendorNamed(payee: string): RegisterVendor | null {
    const key = payee.trim().toLowerCase()
    return key ? (vendors.value.find((v) => v.company_name.trim().toLowerCase() === key) ?? null) : null
  }

  return { accounts, vendors, customers, classes, locations, bankAccounts, payees, load, loadPayees, wantPayees, payeesChanged, payeeSuggestions, vendorNamed }
}

/** The party field's value: "v:" and a vendor id, "c:" and a customer id, or empty. */
export function partyValue(vendorId: number | null | undefined, customerId: number | null | undefined): string {
  if (vendorId) return `v:${vendorId}`
  if (customerId) return `c:${customerId}`
  return ''
}

export function partyIds(party: string): { vendor_id: number | null; customer_id: number | null } {
  const id = Number(party.slice(2))
  if (party.startsWith('v:') && id > 0) return { vendor_id: id, customer_id: null }
  if (party.startsWith('c:') && id > 0) return { vendor_id: null, customer_id: id }
  return { vendor_id: null, customer_id: null }
}

/**
 * The last register entry written to this payee (by name, or by the vendor chosen), when it was
 * the same kind (a deposit for a deposit, a payment for a payment); null when there is none.
 */
export async function lastEntryForPayee(payee: string, party: string, deposit: boolean): Promise<BankRegisterEntry | null> {
  const name = payee.trim()
  const { vendor_id } = partyIds(party)
  if (!name && !vendor_id) return null
  const last = await quietly(registerCommands.getLastRegisterEntryForPayee({ payee: name || null, vendorId: vendor_id }), null)
  if (!last || (last.entry.entry_type === 'deposit') !== deposit) return null
  return last.entry
}
