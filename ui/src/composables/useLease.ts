import { getCurrentScope, onScopeDispose, ref, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue'
import { errorText } from '@/lib/invoke'
import { useRemoteStore } from '@/stores/remote'

/** How often a held record is renewed with the host; the host lets a hold lapse well after this. */
export const LEASE_RENEW_INTERVAL_MS = 20_000

export type RecordId = number | string

export interface EditHold {
  /** The host's refusal ("Dana is editing this invoice"), or null. */
  heldBy: Ref<string | null>
  /** The hold lapsed while this machine could not renew it. */
  lost: Ref<boolean>
  /** Asks the host for the record; true when the form may edit. */
  acquire: () => Promise<boolean>
  /** Gives the record back to the host. */
  release: () => Promise<void>
  /** The record was written: the host has already let go of it. */
  saved: () => void
}

/**
 * The edit hold of one record form in a hosted company, so two people never edit the same record
 * at once. In a local company, or for a record not saved yet, there is nothing to hold and every
 * operation is a no-op that lets the form edit.
 */
export function useLease(table: string, recordId: MaybeRefOrGetter<RecordId | null | undefined>): EditHold {
  const remote = useRemoteStore()
  const heldBy = ref<string | null>(null)
  const lost = ref(false)

  let heldId: RecordId | null = null
  let renewTimer: ReturnType<typeof setInterval> | undefined
  // Bumped by every acquire and release, so a late answer to an older request is not taken in.
  let generation = 0

  function stopRenewal(): void {
    if (renewTimer !== undefined) clearInterval(renewTimer)
    renewTimer = undefined
  }

  async function renew(): Promise<void> {
    if (heldId === null) return
    if (!remote.connected) {
      // The connection ended, and with it every hold of this machine on the host.
      heldId = null
      stopRenewal()
      return
    }
    const id = heldId
    try {
      await remote.call('renew_lease', { table, id })
    } catch {
      if (heldId !== id) return
      lost.value = true
      stopRenewal()
    }
  }

  function currentId(): RecordId | null {
    const id = toValue(recordId)
    return id === undefined || id === null || id === '' ? null : id
  }

  async function acquire(): Promise<boolean> {
    heldBy.value = null
    lost.value = false
    const id = currentId()
    if (!remote.connected || id === null) return true
    const mine = ++generation
    try {
      await remote.call('acquire_lease', { table, id })
    } catch (e) {
      if (mine === generation) heldBy.value = errorText(e)
      return false
    }
    if (mine !== generation) {
      // Released or moved on while the host was answering: give this one straight back.
      void remote.call('release_lease', { table, id }).catch(() => {})
      return false
    }
    heldId = id
    stopRenewal()
    renewTimer = setInterval(() => void renew(), LEASE_RENEW_INTERVAL_MS)
    return true
  }

  async function release(): Promise<void> {
    generation += 1
    stopRenewal()
    if (heldId === null) return
    const id = heldId
    heldId = null
    if (!remote.connected) return
    try {
      await remote.call('release_lease', { table, id })
    } catch {
      // The host lets an unrenewed hold lapse on its own.
    }
  }

  function saved(): void {
    generation += 1
    stopRenewal()
    heldId = null
  }

  // The id is often known only after the record has loaded; a change of id moves the hold.
  watch(
    currentId,
    async (id, previous) => {
      if (id === previous) return
      await release()
      if (id !== null) await acquire()
    },
    { immediate: true },
  )

  if (getCurrentScope()) onScopeDispose(() => void release())

  return { heldBy, lost, acquire, release, saved }
}
