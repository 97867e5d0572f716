import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { useGrowingList, useRowsRead, useStoreListRead } from './useListPage'

/** A store as the list screens have it: it fills its own rows and keeps a failure in `error`. */
function store() {
  const rows = ref<string[]>([])
  const error = ref<string | null>(null)
  const pending: { answer: () => void; refuse: (why: string) => void }[] = []
  const fetch = () =>
    new Promise<void>((done) => {
      error.value = null
      pending.push({
        answer: () => {
          rows.value = ['Acme']
          done()
        },
        refuse: (why) => {
          error.value = why
          done()
        },
      })
    })
  return { rows, error, pending, fetch }
}

describe('a list read through a store that keeps its failures', () => {
  it('says why a read failed, and clears it once a read succeeds', async () => {
    const s = store()
    const list = useStoreListRead(s.fetch, () => s.error.value)
    expect(list.loading.value).toBe(true)
    const failing = list.load()
    s.pending[0].refuse('Database error: locked')
    await failing
    expect([list.error.value, list.loading.value]).toEqual(['Database error: locked', false])
    const next = list.load()
    s.pending[1].answer()
    await next
    expect([list.error.value, s.rows.value]).toEqual(['', ['Acme']])
  })

  it('drops the failure of a read a newer one has replaced', async () => {
    const s = store()
    const list = useStoreListRead(s.fetch, () => s.error.value, false)
    const older = list.load()
    const newer = list.load()
    s.pending[1].answer()
    await newer
    s.pending[0].refuse('Database error: busy')
    await older
    expect(list.error.value).toBe('')
  })
})

describe('a list read in growing pages', () => {
  it('asks for a page more each time, and for the first page again after a new filter', () => {
    const asked: number[] = []
    const list = useGrowingList(50, () => asked.push(list.limit.value))
    list.more()
    list.more()
    list.fromFirst()
    list.more()
    expect(asked).toEqual([100, 150, 50, 100])
  })
})

describe("a screen's own rows", () => {
  it('takes the rows of a read, and a failure empties them and says so', async () => {
    const rows = ref<string[]>([])
    const cleared: string[] = []
    let answer: () => Promise<string[]> = async () => ['Acme', 'Globex']
    const list = useRowsRead(() => answer(), rows, { cleared: (why) => cleared.push(why) })
    expect(list.loading.value).toBe(false)
    await list.load()
    expect(rows.value).toEqual(['Acme', 'Globex'])
    answer = async () => {
      throw 'Database error: locked'
    }
    await list.load()
    expect([rows.value, list.error.value, cleared]).toEqual([[], 'Database error: locked', ['Database error: locked']])
  })

  it('starts loading when asked to, so the screen does not show itself empty first', () => {
    const list = useRowsRead(async () => [], ref<string[]>([]), { loadingFirst: true })
    expect(list.loading.value).toBe(true)
  })
})
