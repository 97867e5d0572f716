import type { QbwcOutcome, QwcFile } from '@/generated/commands'

export interface QbwcConnection {
  id: number
  app_name: string
  app_url: string
  app_id: string | null
  app_description: string | null
  username: string
  owner_id: string | null
  file_id: string | null
  has_password: boolean
  run_every_minutes: number | null
  is_active: boolean
  last_run_at: string | null
  last_status: string | null
  last_message: string | null
  created_at: string | null
}

export interface QbwcRunResult {
  status: string
  message: string
  outcomes: QbwcOutcome[]
}

export type { QwcFile }

export type { QbwcOutcome }
