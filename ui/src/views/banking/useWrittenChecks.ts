/**
 * The checks and withdrawals written in one bank register, oldest first, for stepping through
 * them from the check being looked at (or from a new one, back to the last written).
 */
import { computed, ref, type ComputedRef } from 'vue'
import { registerCommands } from '@/stores/register'
import { quietly } from './registerChoices'
import type { RegisterLine, RegisterWindow } from './registerModel'

/** The most lines the core answers in one window of the register. */
const WRITTEN_WINDOW = 1000

export function useWrittenChecks(accountId: ComputedRef<number>, entryId: ComputedRef<number | null>) {
  const written = ref<number[]>([])

  async function loadWritten(): Promise<void> {
    // The account's payments oldest first, a window at a time: no one answer holds the register.
    const lines: RegisterLine[] = []
    for (;;) {
      const w = await quietly(
        registerCommands.getBankRegister({
          bankAccountId: accountId.value,
          window: { offset: lines.length, limit: WRITTEN_WINDOW, sort: 'date', direction: 'asc', show: 'payments' },
        }),
        null,
      )
      if (!w) break
      lines.push(...w.lines)
      if (w.lines.length < WRITTEN_WINDOW || lines.length >= w.matched) break
    }
    const ids: number[] = []
    for (const l of lines) {
      if (l.source_type === 'bank_register' && (l.entry_type === 'check' || l.entry_type === 'withdrawal') && !ids.includes(l.journal_entry_id))
        ids.push(l.journal_entry_id)
    }
    written.value = ids
  }

  // Position among the register's own checks and withdrawals, oldest first.
  const position = computed(() => (entryId.value === null ? -1 : written.value.indexOf(entryId.value)))
  const positionText = computed(() => (position.value < 0 ? 'New' : `${position.value + 1} of ${written.value.length}`))
  const previousId = computed(() => {
    if (position.value < 0) return entryId.value === null ? (written.value[written.value.length - 1] ?? null) : null
    return position.value > 0 ? written.value[position.value - 1]! : null
  })
  const nextId = computed(() => (position.value >= 0 && position.value < written.value.length - 1 ? written.value[position.value + 1]! : null))
  const onLast = computed(() => position.value >= 0 && position.value === written.value.length - 1)

  return { written, loadWritten, position, positionText, previousId, nextId, onLast }
}
