/**
 * Where the check being looked at stands among the checks and withdrawals written in one bank
 * register, oldest first, with its neighbours, for stepping through them from it (or from a new
 * one, back to the last written). Only the register's windows around the check are asked for: a
 * long register's written checks are never read whole.
 */
import { computed, ref, watch, type ComputedRef } from 'vue'
import { registerCommands } from '@/stores/register'
import { quietly } from './registerChoices'
import type { RegisterLine, RegisterWindow } from './registerModel'

/** How many written checks one step around the check asks for. */
const NEAR = 25

type Around = { direction: 'asc' | 'desc'; from?: string; to?: string }

/**
 * `entryDay` is the date of the check `entryId` names once it is read (null until then): its
 * place is asked for when it is known.
 */
export function useWrittenChecks(
  accountId: ComputedRef<number>,
  entryId: ComputedRef<number | null>,
  entryDay: ComputedRef<string | null>,
) {
  const count = ref(0)
  // Place among the written checks, oldest first; -1 for a new check or one that is not among them.
  const position = ref(-1)
  const previousId = ref<number | null>(null)
  const nextId = ref<number | null>(null)
  let asked = 0

  function windowOf(around: Around, offset: number, limit: number): Promise<RegisterWindow | null> {
    return quietly(
      registerCommands.getBankRegister({
        bankAccountId: accountId.value,
        window: { offset, limit, sort: 'date', show: 'written', ...around },
      }),
      null,
    ) as Promise<RegisterWindow | null>
  }

  /**
   * The written checks from the check's day on, one way, a few at a time until the check and the
   * one past it are read (or the check's day is passed without it): where it stands among them,
   * the next other entry, and how many there are that way.
   */
  async function walk(around: Around, id: number, day: string) {
    const lines: RegisterLine[] = []
    for (;;) {
      const w = await windowOf(around, lines.length, NEAR)
      if (!w) return null
      lines.push(...w.lines)
      const at = lines.findIndex((l) => l.journal_entry_id === id)
      const beyond = at < 0 ? undefined : lines.slice(at + 1).find((l) => l.journal_entry_id !== id)
      const more = w.lines.length === NEAR && lines.length < w.matched
      if (!more || beyond || (at < 0 && lines[lines.length - 1]!.date !== day)) {
        return { at, matched: w.matched, next: beyond?.journal_entry_id ?? null }
      }
    }
  }

  async function loadWritten(): Promise<void> {
    const id = entryId.value
    const day = entryDay.value
    if (id !== null && !day) return
    const ticket = ++asked
    // The newest written check says how many there are, and is the one before a new check.
    const [newest, back, on] = await Promise.all([
      windowOf({ direction: 'desc' }, 0, 1),
      id !== null && day ? walk({ direction: 'desc', to: day }, id, day) : null,
      id !== null && day ? walk({ direction: 'asc', from: day }, id, day) : null,
    ])
    if (ticket !== asked) return
    count.value = newest?.matched ?? 0
    if (back && on && back.at >= 0) {
      // Those on or before its day, newest first, end with it at `at`.
      position.value = back.matched - 1 - back.at
      previousId.value = back.next
      nextId.value = on.next
      return
    }
    position.value = -1
    previousId.value = id === null ? (newest?.lines[0]?.journal_entry_id ?? null) : null
    nextId.value = null
  }

  watch([entryId, entryDay], () => void loadWritten())

  const positionText = computed(() => (position.value < 0 ? 'New' : `${position.value + 1} of ${count.value}`))
  const onLast = computed(() => position.value >= 0 && position.value === count.value - 1)

  return { count, loadWritten, position, positionText, previousId, nextId, onLast }
}
