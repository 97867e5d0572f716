import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, nextTick, ref } from 'vue'
import DateField from './DateField.vue'

// The field hands its attributes to the date box; one lost (required, disabled, a test id) would
// leave a box that looks the same and quietly behaves otherwise.
describe('DateField', () => {
  function mountField(template: string) {
    const day = ref<string | null>('2026-03-07')
    const changes: string[] = []
    const wrapper = mount(
      defineComponent({ components: { DateField }, setup: () => ({ day, changes }), template }),
      { attachTo: document.body },
    )
    return { wrapper, day, changes }
  }

  it('labels the box, passes its attributes on, and carries the date both ways', async () => {
    const { wrapper, day, changes } = mountField(
      '<DateField id="due" label="Due Date" v-model="day" required disabled data-testid="due-box" @update:model-value="changes.push($event)" />',
    )
    const box = wrapper.get('input#due')
    expect(wrapper.get('label[for="due"]').text()).toBe('Due Date')
    expect(box.attributes('data-testid')).toBe('due-box')
    expect(box.attributes('required')).toBeDefined()
    expect(box.attributes('disabled')).toBeDefined()
    expect((box.element as HTMLInputElement).value).toBe('03/07/2026')
    day.value = '2026-12-31'
    await nextTick()
    expect((box.element as HTMLInputElement).value).toBe('12/31/2026')
    wrapper.unmount()
  })

  it('sends a typed date to the model and to a listener of its own', async () => {
    const { wrapper, day, changes } = mountField('<DateField id="d" label="D" v-model="day" @update:model-value="changes.push($event)" />')
    const box = wrapper.get('input#d')
    await box.setValue('04/01/2026')
    await box.trigger('blur')
    expect(day.value).toBe('2026-04-01')
    expect(changes).toEqual(['2026-04-01'])
    wrapper.unmount()
  })
})
