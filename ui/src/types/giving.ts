import type { GivingDonor } from '@/generated/commands'

export interface EmailAnswer {
  success: boolean
  message: string
  log_id: number | null
}

export type { GivingDonor }

/** The wording of the giving documents, in the core's order. */
export interface GivingLabels {
  statement_title: string
  receipt_title: string
  donor: string
  intro: string
  acknowledgment: string
  closing: string
}

export interface Period {
  from: string
  to: string
}
