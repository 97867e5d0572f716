/**
 * The page's own types for the replies the core's command table does not declare yet, by command.
 * `invokeCommand` answers these in place of `JsonValue`; lib/commands.ts checks each against what
 * the table does declare, so an entry goes once its record is declared. The lists many areas read
 * are typed in their area's module and joined here; a store adds those only it reads, beside it.
 */
import type { BillReplies } from './bills'
import type { LedgerReplies } from './ledger'
import type { PayRunReplies } from './payRuns'
import type { SettingsReplies } from './settings'

export interface PageReplies
  extends BillReplies,
    LedgerReplies,
    PayRunReplies,
    SettingsReplies {}
