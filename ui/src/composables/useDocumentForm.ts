/**
 * What every record form shares: the new route (/new) and the edit route (/:id/edit) are one
 * form, told apart by the id in the path. An edit route whose id names no record stays an edit
 * (it must never save a new record in its place); reading it fails instead. Saving is one at a
 * time: a second click while the first save runs does nothing.
 */
import { computed, ref, watch, type ComputedRef, type Ref } from 'vue'
import { useRoute } from 'vue-router'
import { HostedCommandError, errorText } from '@/lib/errors'
import type { VersionArgument } from '@/lib/invoke'
import { staleRefusal } from '@/generated/commands'
import { queryNumber, queryText } from '@/lib/routeQuery'
import { useLeaveGuard, type LeaveGuard } from './useLeaveGuard'

/** The record an id in a path names (a whole number other than 0), or null for none. */
export function recordIdParam(raw: string | string[] | undefined): number | null {
  const n = queryNumber(raw)
  return n !== null && Number.isSafeInteger(n) && n !== 0 ? n : null
}

/**
 * Runs `reopen` each time the address moves to another record, or from a record to the new form
 * and back, while the view stays on the screen. The router keeps a view's instance between the
 * routes it serves (/new and /:id/edit, /:id and another /:id), so a view that read its record once
 * when it was mounted would go on showing that record, or the empty new form, on the new address.
 * `params` names the path parameters that say which record the view shows.
 *
 * `query` names the query values a view fills its form from (a new record made from another, or
 * from what a link hands over): a link to the same screen with other values opens it again too.
 * Other query values (a tab, say) never do.
 *
 * It runs after the view has been drawn for the new address, so a view the move takes off the
 * screen is gone by then and never reads for a route that is not its own. A view that moves itself
 * to the record it has just saved sees the move too: it can tell by the record it already holds.
 */
export function onRecordChange(
  reopen: () => unknown,
  params: readonly string[] = ['id'],
  query: readonly string[] = [],
): void {
  const route = useRoute()
  watch(
    () => JSON.stringify([params.map((name) => queryText(route.params[name])), query.map((name) => queryText(route.query[name]))]),
    () => void reopen(),
    { flush: 'post' },
  )
}

/**
 * Numbers the openings of a screen so that only the latest one's answers are used: `const mine =
 * turns.next()` before a read, and `if (!mine()) return` after it, so an answer for an address
 * already left fills nothing.
 */
export function openingTurns(): { next(): () => boolean } {
  let last = 0
  return {
    next() {
      const mine = ++last
      return () => mine === last
    },
  }
}

/**
 * Makes a form's reactive record `fresh` again in place. Fields a read record brought with it that
 * `fresh` lacks (its id among them) go, so a new record never goes out under an old one's id.
 */
export function refill<T extends object>(target: T, fresh: T): void {
  for (const key of Object.keys(target)) if (!(key in fresh)) delete (target as Record<string, unknown>)[key]
  Object.assign(target, fresh)
}

/** The message a form shows, in its own words, when the id of its path names no record. */
export class NoSuchRecord extends Error {
  constructor() {
    super('Not found: the address names no record.')
    this.name = 'NoSuchRecord'
  }
}

export interface DocumentForm {
  /** The record being edited; null on the new route or when the path names none. */
  recordId: ComputedRef<number | null>
  /** The edit route, whatever its id. */
  isEdit: ComputedRef<boolean>
  /** While the record is read. It starts true on the edit route, so no empty form flashes. */
  loading: Ref<boolean>
  /**
   * Why the record of the edit route could not be read (a missing one among them), until it has
   * been read once. The form shows it in its own place, with the way back and no Save: a save
   * there would make a new record or write over nothing. A later read that fails (a reload) leaves
   * the form as it is.
   */
  loadError: Ref<string | null>
  saving: Ref<boolean>
  /**
   * Reads the record on the edit route (undefined on the new one). Rejects with NoSuchRecord when
   * the path names no record, and with whatever the read rejects with. The first read for another
   * record than the last forgets what the form knew of that one (its version, its failed read); a
   * read overtaken by a later one gives undefined, whatever its answer, and leaves `loading` to it.
   */
  load<T>(read: (id: number) => Promise<T>): Promise<T | undefined>
  /**
   * Runs a save unless one is running (undefined when it did not run). On an edit route whose
   * path names no record it rejects with NoSuchRecord instead, so nothing is saved in its name.
   */
  save<T>(work: () => Promise<T>): Promise<T | undefined>
  /** The `row_version` of the record as last read, or null when the read carried none. */
  rowVersion: Ref<number | null>
  /**
   * What an update sends besides the record: the version this form read, so that the save is
   * refused when someone else saved the record since (on a host, or in this company file by
   * another window).
   */
  versionArgs(): VersionArgument
  /** The refusal of a save because the record changed since it was read; null otherwise. */
  stale: Ref<string | null>
  /** For a save that catches its own errors inside `save`: keeps a stale refusal in `stale`. */
  noteStale(e: unknown): void
  /** On a form that asks before it is left with unsaved changes; a save that succeeds releases it. */
  leaveGuard: LeaveGuard | null
}

export interface DocumentFormOptions {
  /** The screen is a form whose typing must not be dropped by leaving it (useLeaveGuard). */
  guardLeave?: boolean
}

/**
 * The arguments an update adds for a record read at `version`: the core, or the host in a hosted
 * company, then refuses the save when someone else saved the record since.
 */
export function expectedVersionArgs(version: number | null): VersionArgument {
  return version !== null ? { expectedRowVersion: version } : {}
}

/**
 * The message of a refusal of a save because the record changed since it was read: the host's,
 * which says so by its code, or this machine's core's, which answers the same words as its text.
 */
export function staleMessage(e: unknown): string | null {
  if (e instanceof HostedCommandError) return e.code === 'stale' ? e.message : null
  return e === staleRefusal ? e : null
}

/** The version a record carries, when it carries one. */
export function rowVersionOf(record: unknown): number | null {
  if (record === null || typeof record !== 'object') return null
  const version = (record as { row_version?: unknown }).row_version
  return typeof version === 'number' && Number.isSafeInteger(version) ? version : null
}

export function useDocumentForm(options: DocumentFormOptions = {}): DocumentForm {
  const route = useRoute()
  const isEdit = computed(() => route.params.id !== undefined)
  const recordId = computed(() => recordIdParam(route.params.id))
  const loading = ref(isEdit.value)
  const loadError = ref<string | null>(null)
  let readOnce = false
  // The record (its path parameter) the form's version and read failure belong to.
  let readFor: string | null = null
  let latestRead = 0
  const saving = ref(false)
  const rowVersion = ref<number | null>(null)
  const stale = ref<string | null>(null)
  const leaveGuard = options.guardLeave ? useLeaveGuard({ saving: () => saving.value }) : null

  async function load<T>(read: (id: number) => Promise<T>): Promise<T | undefined> {
    const mine = ++latestRead
    const record = queryText(route.params.id)
    if (record !== readFor) {
      readFor = record
      readOnce = false
      loadError.value = null
      rowVersion.value = null
      stale.value = null
    }
    if (!isEdit.value) {
      loading.value = false
      return undefined
    }
    loading.value = true
    try {
      const id = recordId.value
      if (id === null) throw new NoSuchRecord()
      const stored = await read(id)
      if (mine !== latestRead) return undefined
      rowVersion.value = rowVersionOf(stored)
      stale.value = null
      readOnce = true
      loadError.value = null
      return stored
    } catch (e) {
      if (mine !== latestRead) return undefined
      if (!readOnce) loadError.value = errorText(e)
      throw e
    } finally {
      if (mine === latestRead) loading.value = false
    }
  }

  async function save<T>(work: () => Promise<T>): Promise<T | undefined> {
    if (saving.value) return undefined
    if (isEdit.value && recordId.value === null) throw new NoSuchRecord()
    saving.value = true
    try {
      const done = await work()
      leaveGuard?.release()
      return done
    } catch (e) {
      noteStale(e)
      throw e
    } finally {
      saving.value = false
    }
  }

  function noteStale(e: unknown): void {
    const message = staleMessage(e)
    if (message !== null) stale.value = message
  }

  const versionArgs = () => expectedVersionArgs(rowVersion.value)

  return { recordId, isEdit, loading, loadError, saving, load, save, rowVersion, versionArgs, stale, noteStale, leaveGuard }
}
