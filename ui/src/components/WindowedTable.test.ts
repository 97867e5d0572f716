import { describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import WindowedTable from './WindowedTable.vue'
import { useWindowedRows, type WindowAnswer } from '@/composables/useWindowedRows'

interface Asked {
  offset: number
  limit: number
  answer: (rows: number[], matched: number) => void
}

/** A core that answers when the test says so, each answer naming the rows it was asked for. */
function slowCore() {
  const asked: Asked[] = []
  const fetch = (offset: number, limit: number) =>
    new Promise<WindowAnswer<number>>((resolve) => {
      asked.push({ offset, limit, answer: (rows, matched) => resolve({ rows, matched }) })
    })
  return { asked, fetch }
}

const rowsFrom = (offset: number, limit: number, total: number) =>
  Array.from({ length: Math.max(0, Math.min(limit, total - offset)) }, (_, i) => offset + i)

function mountTable(fetch: (offset: number, limit: number) => Promise<WindowAnswer<number>>) {
  let list!: ReturnType<typeof useWindowedRows<number>>
  const Host = defineComponent({
    setup() {
      list = useWindowedRows(fetch, 50)
      void list.reload(true)
      return () =>
        h(
          WindowedTable<number>,
          {
            count: list.matched.value,
            rowAt: list.rowAt,
            columns: 1,
            rowHeight: 20,
            height: 200,
            overscan: 5,
            testid: 't',
            onRange: (first: number, end: number) => void list.show(first, end),
          },
          { row: ({ row }: { row: number }) => h('tr', { 'data-testid': 'row' }, [h('td', String(row))]) },
        )
    },
  })
  const wrapper = mount(Host)
  return { wrapper, list: () => list }
}

const drawn = (w: ReturnType<typeof mount>) => w.findAll('[data-testid="row"]').map((r) => Number(r.text()))

async function scrollTo(w: ReturnType<typeof mount>, top: number) {
  const box = w.find('[data-testid="t-box"]')
  Object.defineProperty(box.element, 'scrollTop', { configurable: true, writable: true, value: top })
  await box.trigger('scroll')
  await flushPromises()
}

describe('the windowed table', () => {
  it('draws only the rows in view over the whole height, and fetches the block it scrolls to', async () => {
    const core = slowCore()
    const { wrapper } = mountTable(core.fetch)
    expect(core.asked.map((a) => [a.offset, a.limit])).toEqual([[0, 50]])
    core.asked[0]!.answer(rowsFrom(0, 50, 10_000), 10_000)
    await flushPromises()
    // 200px of 20px rows and 5 either side: rows 0 to 19 at the top.
    expect(drawn(wrapper)).toEqual(Array.from({ length: 20 }, (_, i) => i))
    const gaps = wrapper.findAll('tr.windowed-gap')
    expect(gaps).toHaveLength(1)
    expect(gaps[0]!.attributes('style')).toContain(`height: ${(10_000 - 20) * 20}px`)

    await scrollTo(wrapper, 20 * 5000)
    expect(core.asked.map((a) => a.offset)).toEqual([0, 4950, 5000])
    // Not fetched yet: rows of the same height stand in for them.
    expect(drawn(wrapper)).toEqual([])
    expect(wrapper.findAll('[data-testid="windowed-pending"]')).toHaveLength(20)
    core.asked[1]!.answer(rowsFrom(4950, 50, 10_000), 10_000)
    core.asked[2]!.answer(rowsFrom(5000, 50, 10_000), 10_000)
    await flushPromises()
    expect(drawn(wrapper)).toEqual(Array.from({ length: 20 }, (_, i) => 4995 + i))
    expect(wrapper.findAll('tr.windowed-gap').map((g) => g.attributes('style'))).toEqual([
      `height: ${4995 * 20}px;`,
      `height: ${(10_000 - 5015) * 20}px;`,
    ])
  })

  it('drops an answer to a request the list has moved on from', async () => {
    const core = slowCore()
    const { wrapper, list } = mountTable(core.fetch)
    const stale = core.asked[0]!
    const again = list().reload(true)
    expect(core.asked).toHaveLength(2)
    core.asked[1]!.answer([7, 8, 9], 3)
    await again
    stale.answer(rowsFrom(0, 50, 10_000), 10_000)
    await flushPromises()
    expect(list().matched.value).toBe(3)
    expect(drawn(wrapper)).toEqual([7, 8, 9])
  })

  it('hands on the figures of the answers it keeps, never of one it dropped', async () => {
    const core = slowCore()
    const taken: number[] = []
    const list = useWindowedRows(core.fetch, 50, (answer) => taken.push(answer.matched))
    void list.reload(true)
    const stale = core.asked[0]!
    const again = list.reload(true)
    core.asked[1]!.answer([7, 8, 9], 3)
    await again
    // The answer to the request before arrives last, as a slow order's does after a quick search.
    stale.answer(rowsFrom(0, 50, 10_000), 10_000)
    await flushPromises()
    expect(taken).toEqual([3])
    // A refused request hands on nothing.
    const refusing = useWindowedRows<number>(() => Promise.reject(new Error('no')), 50, (answer) => taken.push(answer.matched))
    await refusing.reload(true)
    expect(taken).toEqual([3])
  })

  it('keeps the rows of the request before drawn until the new one answers, then swaps them at once', async () => {
    const core = slowCore()
    const { wrapper, list } = mountTable(core.fetch)
    core.asked[0]!.answer(rowsFrom(0, 50, 10_000), 10_000)
    await flushPromises()
    void list().reload(true)
    await flushPromises()
    // The new order is asked for; until it answers, the old rows stand (no pending rows).
    expect(core.asked).toHaveLength(2)
    expect(drawn(wrapper)).toEqual(Array.from({ length: 20 }, (_, i) => i))
    expect(wrapper.findAll('[data-testid="windowed-pending"]')).toHaveLength(0)
    core.asked[1]!.answer([30, 20, 10], 3)
    await flushPromises()
    expect(drawn(wrapper)).toEqual([30, 20, 10])
    expect(list().rowAt(3)).toBeUndefined()

    // A refusal of the next request leaves none of the old rows standing for its answer.
    let refusals = 0
    const refusing = mountTable((offset) =>
      offset === 0 && refusals++ > 0 ? Promise.reject(new Error('Validation error: no')) : Promise.resolve({ rows: [1, 2], matched: 2 }),
    )
    await flushPromises()
    expect(drawn(refusing.wrapper)).toEqual([1, 2])
    await refusing.list().reload(true)
    await flushPromises()
    expect(refusing.list().error.value).toContain('no')
    expect(drawn(refusing.wrapper)).toEqual([])
  })

  it('says so when there is nothing, and shows a refusal of the core', async () => {
    const { wrapper, list } = mountTable(() => Promise.resolve({ rows: [], matched: 0 }))
    await flushPromises()
    expect(wrapper.text()).toBe('No entries.')
    const refused = mountTable(() => Promise.reject(new Error('Validation error: no')))
    await flushPromises()
    expect(refused.list().error.value).toContain('no')
    expect(list().error.value).toBe('')
  })

  it('redraws a changed row where it stands, in whichever fetched block holds it, without a fetch', async () => {
    const core = slowCore()
    const { wrapper, list } = mountTable(core.fetch)
    core.asked[0]!.answer(rowsFrom(0, 50, 10_000), 10_000)
    await flushPromises()
    await scrollTo(wrapper, 20 * 60)
    for (const a of core.asked.slice(1)) a.answer(rowsFrom(a.offset, a.limit, 10_000), 10_000)
    await flushPromises()
    const fetched = core.asked.length
    expect(list().replace((r) => r === 62, -62)).toBe(true)
    expect(list().replace((r) => r === 3, -3)).toBe(true)
    await flushPromises()
    expect(drawn(wrapper)).toContain(-62)
    expect(drawn(wrapper)).not.toContain(62)
    expect(list().rowAt(3)).toBe(-3)
    expect(list().rowAt(61)).toBe(61)
    // A row no block holds changes nothing.
    expect(list().replace((r) => r === 9_000, 1)).toBe(false)
    expect(core.asked).toHaveLength(fetched)
  })
})
