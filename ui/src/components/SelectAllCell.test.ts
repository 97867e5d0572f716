import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import SelectAllCell from './SelectAllCell.vue'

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
