import type { AccessLogEntry, PairedDevice, CompanyUser, GrantRecord } from '@/generated/commands'

/** Where other machines reach this one, as `start_hosting`, `stop_hosting` and `hosting_status` answer. */
export interface HostingStatus {
  hosting: boolean
  port: number | null
  address: string | null
  fingerprint: string | null
  tailscale_address: string | null
  /** Who closed the books for maintenance from another machine; absent or null while they are open. */
  maintenance_holder?: string | null
}
