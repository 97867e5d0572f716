import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { useRowSelection } from './useRowSelection'

const list = (...ids: number[]) => ids.map((id) => ({ id }))

describe('the ticked rows of a list', () => {
  it('keeps the keys in the order ticked, and ticking all adds the others after them', () => {
    const rows = ref(list(1, 2, 3, 4))
    const s = useRowSelection(() => rows.value, (r) => r.id)
    s.toggle(rows.value[2])
    s.toggle(rows.value[0])
    expect([...s.selected.value]).toEqual([3, 1])
    expect([s.all.value, s.some.value]).toEqual([false, true])
    s.toggleAll()
    expect([...s.selected.value]).toEqual([3, 1, 2, 4])
    expect([s.all.value, s.some.value]).toEqual([true, false])
    s.toggleAll()
    expect([...s.selected.value]).toEqual([])
    expect([s.all.value, s.some.value]).toEqual([false, false])
  })

  it('chooses only among the rows shown, and ticking all forgets the rows no longer shown', () => {
    const rows = ref(list(1, 2, 3))
    const s = useRowSelection(() => rows.value, (r) => r.id)
    s.choose([3, 1])
    rows.value = list(1, 2)
    expect(s.chosen.value.map((r) => r.id)).toEqual([1])
    expect(s.isSelected({ id: 3 })).toBe(true)
    s.toggleAll()
    expect([...s.selected.value]).toEqual([1, 2])
    s.toggle({ id: 2 })
    expect(s.chosen.value.map((r) => r.id)).toEqual([1])
  })

  it('ticks nothing and is not all ticked over an empty list', () => {
    const s = useRowSelection(() => [] as { id: number }[], (r) => r.id)
    s.toggleAll()
    expect([s.selected.value.size, s.all.value, s.some.value]).toEqual([0, false, false])
  })
})
