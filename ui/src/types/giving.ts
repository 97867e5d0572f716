import type { GivingDonor } from '@/generated/commands'

export interface EmailAnswer {
  success: boolean
  message: string
  log_id: number | null
}

export interface Period {
  from: string
  to: string
}
