export interface EmailAnswer {
  success: boolean
  message: string
  log_id: number | null
}

export interface GivingDonor {
  customer_id: number
  customer_name: string
  email: string | null
  gift_count: number
  total: number
}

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
