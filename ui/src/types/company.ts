/** One company of this installation, as `list_companies` answers it. */
import type { CompanySummary } from '@/generated/commands'
