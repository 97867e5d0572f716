import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, ref } from 'vue'
import ChoiceButtons from './ChoiceButtons.vue'

// Which button says it is pressed, and which one a click chooses, is all a screen reader user
// has to go on; a slip here would look fine to everyone else.
describe('ChoiceButtons', () => {
  it('presses the chosen button only, chooses on a click, and dresses each by the screen’s classes', async () => {
    const chosen = ref('')
    const w = mount(
      defineComponent({
        components: { ChoiceButtons },
        setup: () => ({ chosen, choices: [{ value: '', label: 'All' }, { value: 'asset', label: 'Assets' }] }),
        template: `<ChoiceButtons v-model="chosen" :choices="choices" aria-labelledby="what" group-class="row" button-class="btn"
          on-class="on" off-class="off" :testid="(v) => 'f-' + (v || 'all')" />`,
      }),
    )
    const group = w.get('[role="group"]')
    expect(group.attributes('aria-labelledby')).toBe('what')
    expect(group.classes()).toContain('row')
    const state = () => w.findAll('button').map((b) => [b.attributes('data-testid'), b.attributes('aria-pressed'), b.classes().join(' ')])
    expect(state()).toEqual([
      ['f-all', 'true', 'btn on'],
      ['f-asset', 'false', 'btn off'],
    ])
    await w.get('[data-testid="f-asset"]').trigger('click')
    expect(chosen.value).toBe('asset')
    expect(state()).toEqual([
      ['f-all', 'false', 'btn off'],
      ['f-asset', 'true', 'btn on'],
    ])
  })
})
