import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import { useDueDate } from './useDueDate'

type Step = ['date' | 'due' | 'terms', string | number | null] | ['apply']

/** A form's date, due date and terms, with the rule watching them; each step is settled before the next. */
async function run(steps: Step[], start = { date: '2026-12-28', due: '2027-01-27', terms: 30 as number | null }) {
  const date = ref(start.date)
  const due = ref<string | null>(start.due)
  const terms = ref<number | null>(start.terms)
  const rule = useDueDate({ date: () => date.value, due: () => due.value, setDue: (d) => (due.value = d), terms: () => terms.value })
  for (const step of steps) {
    if (step[0] === 'apply') rule.apply()
    else if (step[0] === 'date') date.value = step[1] as string
    else if (step[0] === 'due') due.value = step[1] as string
    else terms.value = step[1] as number | null
    await nextTick()
  }
  return { due: due.value, byHand: rule.setByHand() }
}

describe('a due date from the document\'s date and terms', () => {
  // Entered on 12/28, a bill dated 12/01 on ten-day terms is due 12/11, not 01/07.
  it.each<[string, Step[], string, boolean]>([
    ['the date entered after the terms', [['terms', 10], ['date', '2026-12-01']], '2026-12-11', false],
    ['the terms chosen after the date', [['date', '2026-12-01'], ['terms', 10]], '2026-12-11', false],
    ['across a month end and a year end', [['date', '2026-12-25'], ['terms', 10]], '2027-01-04', false],
    ['a leap day', [['date', '2028-02-19'], ['terms', 10]], '2028-02-29', false],
    ['due on the day itself', [['date', '2026-12-01'], ['terms', 0]], '2026-12-01', false],
    ['no terms leave the due date alone', [['terms', null], ['date', '2026-12-01']], '2027-01-27', false],
    ['typed by hand, it stays when the date moves', [['due', '2027-03-31'], ['date', '2026-12-01']], '2027-03-31', true],
    ['typed by hand, it stays when the terms move', [['due', '2027-03-31'], ['terms', 10]], '2027-03-31', true],
    ['choosing terms again figures it afresh', [['due', '2027-03-31'], ['date', '2026-12-01'], ['apply']], '2026-12-31', false],
    ['and it follows the date again after', [['due', '2027-03-31'], ['apply'], ['date', '2026-11-01']], '2026-12-01', false],
  ])('%s', async (_, steps, expected, byHand) => {
    expect(await run(steps)).toEqual({ due: expected, byHand })
  })

  it('leaves what changes before the form is ready to the form, and keeps an opened document\'s date', async () => {
    const ready = ref(false)
    const date = ref('2026-12-28')
    const due = ref('2027-01-27')
    const rule = useDueDate({ date: () => date.value, due: () => due.value, setDue: (d) => (due.value = d), terms: () => 30, active: () => ready.value })
    // The stored document arrives before the form is ready: neither a change of date nor typed.
    date.value = '2026-10-01'
    due.value = '2026-10-15'
    await nextTick()
    expect([due.value, rule.setByHand()]).toEqual(['2026-10-15', false])
    ready.value = true
    rule.keep()
    date.value = '2026-10-02'
    await nextTick()
    expect(due.value).toBe('2026-10-15')
  })
})
