import type { GivingDonor } from '@/generated/commands'
import type { EmailResult as EmailResultRecord } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

export type EmailAnswer = Owned<EmailResultRecord>

export interface Period {
  from: string
  to: string
}
