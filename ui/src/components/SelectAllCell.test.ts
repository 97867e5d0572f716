import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import SelectAllCell from './SelectAllCell.vue'
import SelectRowCell from './SelectRowCell.vue'

describe('the select-all heading cell', () => {
  it.each([
    ['none ticked', { all: false }, [false, false]],
    ['some ticked', { all: false, some: true }, [false, true]],
    ['all ticked', { all: true }, [true, false]],
  ])('shows %s, and asks for all or none on a click', async (_, props, [checked, indeterminate]) => {
    const w = mount(SelectAllCell, { props, attachTo: document.createElement('tr') })
    const box = w.get('input').element as HTMLInputElement
    expect([box.checked, box.indeterminate, box.getAttribute('aria-label')]).toEqual([checked, indeterminate, 'Select all'])
    await w.get('input').trigger('change')
    expect(w.emitted('toggle')).toHaveLength(1)
  })
})

describe('a row’s tick box cell', () => {
  it('names its row, asks to toggle on a change, and keeps its click from the row', async () => {
    const rowClicks: Event[] = []
    const tr = document.createElement('tr')
    tr.addEventListener('click', (e) => rowClicks.push(e))
    const w = mount(SelectRowCell, { props: { checked: true, label: 'Select Acme Corp', testid: 'pick' }, attachTo: tr })
    const box = w.get('[data-testid="pick"]')
    expect([(box.element as HTMLInputElement).checked, box.attributes('aria-label')]).toEqual([true, 'Select Acme Corp'])
    await box.trigger('click')
    await box.trigger('change')
    expect(rowClicks).toHaveLength(0)
    expect(w.emitted('toggle')).toHaveLength(1)
  })
})
