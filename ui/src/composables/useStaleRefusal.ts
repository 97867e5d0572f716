/**
 * What an editor outside the record forms shares with them when it saves a record other people
 * may change too (a dialog, a quick change in a list, an action on a record's own screen): it
 * sends the version of the record as it read it, so that a save over someone else's newer one is
 * refused (by the host in a hosted company, by the core in a company of its own), and it keeps
 * that refusal to show the way the forms show it (EditHoldNotice's stale notice, whose Reload
 * reads the record again).
 */
import { ref, type Ref } from 'vue'
import type { VersionArgument } from '@/lib/invoke'
import { expectedVersionArgs, rowVersionOf, staleMessage } from './useDocumentForm'

/** What an update of `record`, as it was read, sends besides the record itself. */
export function versionArgsOf(record: unknown): VersionArgument {
  return expectedVersionArgs(rowVersionOf(record))
}

export interface StaleRefusal {
  /** The refusal of the last save because the record changed since it was read, or null. */
  stale: Ref<string | null>
  /**
   * Whether `e` is that refusal; it is then kept in `stale`, and the caller shows no other
   * message for it. Any other failure leaves `stale` as it was.
   */
  note(e: unknown): boolean
  /** Forgets the refusal: the record has been read again, or saved. */
  clear(): void
}

export function useStaleRefusal(): StaleRefusal {
  const stale = ref<string | null>(null)
  function note(e: unknown): boolean {
    const message = staleMessage(e)
    if (message === null) return false
    stale.value = message
    return true
  }
  return { stale, note, clear: () => (stale.value = null) }
}
