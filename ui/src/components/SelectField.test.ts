import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, nextTick, ref } from 'vue'
import SelectField from './SelectField.vue'

// The field hands its attributes and listeners to the list box and keeps the options' own values
// (numbers, null) through the model; a slip in either would look right and choose wrong.
describe('SelectField', () => {
  function mountField(template: string) {
    const chosen = ref<number | null>(2)
    const changes: number[] = []
    const wrapper = mount(
      defineComponent({
        components: { SelectField },
        setup: () => ({ chosen, changes, options: [{ id: 1, name: 'One' }, { id: 2, name: 'Two' }] }),
        template,
      }),
      { attachTo: document.body },
    )
    return { wrapper, chosen, changes }
  }

  const FIELD = `<SelectField id="pick" label="Pick" v-model="chosen" required data-testid="pick-box" @change="changes.push(chosen)">
    <option :value="null">None</option>
    <option v-for="o in options" :key="o.id" :value="o.id">{{ o.name }}</option>
  </SelectField>`

  it('labels the box and passes its attributes on', () => {
    const { wrapper } = mountField(FIELD)
    const box = wrapper.get('select#pick')
    expect(wrapper.get('label[for="pick"]').text()).toBe('Pick')
    expect(wrapper.get('label[for="pick"]').classes()).not.toContain('sr-only')
    expect(box.attributes('data-testid')).toBe('pick-box')
    expect(box.attributes('required')).toBeDefined()
    expect((box.element as HTMLSelectElement).selectedOptions[0].text).toBe('Two')
    wrapper.unmount()
  })

  it('carries the options’ own values both ways and tells a change listener', async () => {
    const { wrapper, chosen, changes } = mountField(FIELD)
    const box = wrapper.get('select#pick')
    await box.setValue(1)
    expect(chosen.value).toBe(1)
    ;(box.element as HTMLSelectElement).selectedIndex = 0
    await box.trigger('change')
    expect(chosen.value).toBeNull()
    expect(changes).toEqual([1, null])
    chosen.value = 2
    await nextTick()
    expect((box.element as HTMLSelectElement).selectedOptions[0].text).toBe('Two')
    wrapper.unmount()
  })

  it('keeps its label for screen readers only when asked', () => {
    const { wrapper } = mountField('<SelectField id="p" label="Pick" hide-label v-model="chosen"><option :value="2">Two</option></SelectField>')
    expect(wrapper.get('label[for="p"]').classes()).toContain('sr-only')
    wrapper.unmount()
  })

  it('draws the options it is given before those of its slot, each with its own value', async () => {
    const { wrapper, chosen } = mountField(
      '<SelectField id="p" label="Pick" v-model="chosen" :options="options.map((o) => ({ value: o.id, label: o.name }))"><option :value="null">None</option></SelectField>',
    )
    const box = wrapper.get('select#p')
    expect(box.findAll('option').map((o) => o.text())).toEqual(['One', 'Two', 'None'])
    expect((box.element as HTMLSelectElement).selectedOptions[0].text).toBe('Two')
    await box.setValue(1)
    expect(chosen.value).toBe(1)
    wrapper.unmount()
  })
})
