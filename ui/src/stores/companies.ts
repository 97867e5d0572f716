import { invokeCommand } from '@/lib/invoke'
import type { CompanySummary } from '@/generated/commands'

/**
 * The company files of this installation: listing, creating, renaming, deleting and switching
 * to another one (which restarts the program into it). Nothing here holds state; the Companies
 * page and the sidebar's company card each keep what they show, and a failure reaches the caller
 * as the core's text.
 */
export const companyCommands = {
  list: () => invokeCommand('list_companies'),
  create: (name: string) => invokeCommand('create_company', { name }),
  rename: (id: string, name: string) => invokeCommand('rename_company', { id, name }),
  remove: (id: string) => invokeCommand('delete_company', { id }),
  /** On success the program restarts with the chosen company open. */
  switchTo: (id: string) => invokeCommand('switch_company', { id }),
}
