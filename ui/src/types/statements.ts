export interface CustomerStatement {
  customer_id: number
  customer_name: string
  email: string | null
  address_lines: string[]
  start_date: string
  end_date: string
  opening_balance: number
  lines: StatementLine[]
  closing_balance: number
  aging: { current: number; days_1_30: number; days_31_60: number; days_61_90: number; over_90: number }
  unapplied_credits: number
}

export interface StatementCustomer {
  customer_id: number
  customer_name: string
  email: string | null
  opening_balance: number
  closing_balance: number
  activity: number
  past_due_30: number
}

export interface StatementEmailResult {
  customer_id: number
  customer_name: string
  email: string | null
  sent: boolean
  message: string
}

export interface StatementLine {
  date: string
  kind: string
  number: string
  detail: string | null
  charge: number
  credit: number
  balance: number
}
