import { afterEach, describe, expect, it, vi } from 'vitest'
import { TYPING_PAUSE_MS, useTypedSearch } from './useTypedSearch'

afterEach(() => vi.useRealTimers())

/** A read whose answers the test hands back by hand, in any order. */
function answeredByHand() {
  const sent: { term: string; answer: (rows: string[]) => void; refuse: (why: string) => void }[] = []
  let term = ''
  const read = () =>
    new Promise<string[]>((answer, refuse) => {
      sent.push({ term, answer, refuse })
    })
  return { sent, read, type: (next: string) => (term = next) }
}

describe('a search typed into a field', () => {
  it('sends one request once the keys rest, for what was typed last', async () => {
    vi.useFakeTimers()
    const { sent, read, type } = answeredByHand()
    const search = useTypedSearch(read)
    for (const text of ['s', 'sa', 'sal', 'sale', 'sales']) {
      type(text)
      search.typed()
      vi.advanceTimersByTime(TYPING_PAUSE_MS - 50)
    }
    expect(sent).toEqual([])
    vi.advanceTimersByTime(50)
    expect(sent.map((s) => s.term)).toEqual(['sales'])
    // A choice made at once sends at once, and no wait is left over to send again.
    type('sales!')
    search.typed()
    void search.load()
    vi.advanceTimersByTime(TYPING_PAUSE_MS * 2)
    expect(sent.map((s) => s.term)).toEqual(['sales', 'sales!'])
  })

  it("takes only the latest request's answer, however late an older one arrives", async () => {
    vi.useFakeTimers()
    const { sent, read, type } = answeredByHand()
    const shown: string[][] = []
    const search = useTypedSearch(read, (rows) => shown.push(rows), () => shown.push([]))
    type('a')
    const first = search.load()
    type('ab')
    const second = search.load()
    sent[1].answer(['Abbott'])
    await second
    sent[0].answer(['Abbott', 'Acme'])
    await first
    expect(shown).toEqual([['Abbott']])
    expect(search.loading.value).toBe(false)

    // A late refusal of an older request neither clears the rows nor shows its failure...
    type('abc')
    const third = search.load()
    type('abcd')
    const fourth = search.load()
    sent[2].refuse('Database error: busy')
    await third
    expect(search.error.value).toBe('')
    expect(search.loading.value).toBe(true)
    // ...while the latest one's refusal does both.
    sent[3].refuse('Database error: gone')
    await fourth
    expect(shown).toEqual([['Abbott'], []])
    expect(search.error.value).toBe('Database error: gone')
    expect(search.loading.value).toBe(false)
  })
})
