import { describe, expect, it } from 'vitest'
import { answerOrder, withLinesWrittenSince, type AskedCall, type CallKind, type ReconciliationLine } from './reconcileModel'

/**
 * A story of calls: `ask` sends one, `arrive` takes its answer and offers its figures, saying
 * whether they are shown; `fresh` says whether a fresh read is due; `forget` drops what is shown.
 */
type Step =
  | ['ask', string, CallKind]
  | ['arrive', string, boolean]
  | ['fresh', boolean]
  | ['forget']

function play(steps: Step[]) {
  const order = answerOrder()
  const asked = new Map<string, AskedCall>()
  const seen: unknown[] = []
  for (const step of steps) {
    if (step[0] === 'ask') asked.set(step[1], order.ask(step[2]))
    else if (step[0] === 'arrive') seen.push([step[1], order.show(order.arrive(asked.get(step[1])!))])
    else if (step[0] === 'fresh') seen.push(['fresh', order.crossedWritesDone()])
    else order.forget()
  }
  return seen
}

const expected = (steps: Step[]) =>
  steps.flatMap((s) => (s[0] === 'arrive' ? [[s[1], s[2]]] : s[0] === 'fresh' ? [['fresh', s[1]]] : []))

describe('the order of a screen’s answers', () => {
  it.each<[string, Step[]]>([
    ['a window asked after a tick answered is newer', [['ask', 't', 'write'], ['arrive', 't', true], ['ask', 'w', 'read'], ['arrive', 'w', true]]],
    [
      'a window in flight with a tick that answers after it gives way to the tick',
      [['ask', 'w', 'read'], ['ask', 't', 'write'], ['arrive', 't', true], ['arrive', 'w', false], ['fresh', false]],
    ],
    ['the same window answering before the tick is shown, then the tick', [['ask', 'w', 'read'], ['ask', 't', 'write'], ['arrive', 'w', true], ['arrive', 't', true]]],
    ['a window asked while a tick is in flight never overrides it', [['ask', 't', 'write'], ['ask', 'w', 'read'], ['arrive', 't', true], ['arrive', 'w', false]]],
    ['of two windows in flight the later sent stands', [['ask', 'a', 'read'], ['ask', 'b', 'read'], ['arrive', 'b', true], ['arrive', 'a', false]]],
    ['of two windows answering in order both are shown', [['ask', 'a', 'read'], ['ask', 'b', 'read'], ['arrive', 'a', true], ['arrive', 'b', true]]],
    [
      'two ticks in flight together call for a fresh read once both are in, once',
      [
        ['ask', 'a', 'write'], ['ask', 'b', 'write'], ['arrive', 'b', true], ['fresh', false], ['arrive', 'a', false], ['fresh', true], ['fresh', false],
        ['ask', 'w', 'read'], ['arrive', 'w', true],
      ],
    ],
    ['ticks one after the other call for none', [['ask', 'a', 'write'], ['arrive', 'a', true], ['ask', 'b', 'write'], ['arrive', 'b', true], ['fresh', false]]],
    ['after forgetting, an answer asked before is shown', [['ask', 'w', 'read'], ['ask', 't', 'write'], ['arrive', 't', true], ['forget'], ['arrive', 'w', true]]],
  ])('%s', (_name, steps) => {
    expect(play(steps)).toEqual(expected(steps))
  })

  it('puts the lines ticked since a window was asked in its place, and keeps the rest', () => {
    const line = (id: number, cleared: boolean): ReconciliationLine => ({
      journal_entry_line_id: id, journal_entry_id: id, entry_date: '2025-03-03', entry_number: `BR-${id}`,
      description: null, amount: -1, source_type: 'bank_register', source_id: 3, cleared,
    })
    const written = new Map([
      [1, { at: 2, line: line(1, true) }], // answered before the window was asked: the window has it
      [2, { at: 5, line: line(2, true) }], // answered after
      [9, { at: 6, line: line(9, true) }], // not in the window
    ])
    const window = [line(1, false), line(2, false), line(3, false)]
    expect(withLinesWrittenSince(window, written, 4)).toEqual([line(1, false), line(2, true), line(3, false)])
  })
})
