import { describe, expect, it } from 'vitest'
import { mount, RouterLinkStub } from '@vue/test-utils'
import ActiveBadge from './ActiveBadge.vue'
import ListMore from './ListMore.vue'
import ListSearch from './ListSearch.vue'
import { filterChoices } from './filterChoices'
import PageHeader from '../PageHeader.vue'

describe('ListMore', () => {
  it.each([
    ['ruled', 'list-more list-more--ruled'],
    ['centred', 'list-more'],
    ['plain', ''],
  ] as const)('draws the %s look with the classes "%s"', (look, classes) => {
    const w = mount(ListMore, { props: { testid: 'x-more', look }, slots: { default: 'Show more things' } })
    expect(w.classes().join(' ')).toBe(classes)
    expect(w.get('[data-testid="x-more"]').text()).toBe('Show more things')
  })

  it('is ruled off from the rows unless told otherwise', () => {
    const w = mount(ListMore, { props: { testid: 'x-more' } })
    expect(w.classes()).toEqual(['list-more', 'list-more--ruled'])
  })

  it('asks for more on a click, and not while it is held back', async () => {
    const w = mount(ListMore, { props: { testid: 'x-more' } })
    await w.get('button').trigger('click')
    expect(w.emitted('more')).toHaveLength(1)

    await w.setProps({ disabled: true })
    expect(w.get('button').attributes('disabled')).toBeDefined()
    await w.get('button').trigger('click')
    expect(w.emitted('more')).toHaveLength(1)
  })
})

describe('ActiveBadge', () => {
  it.each([
    [true, 'Active', true],
    [false, 'Inactive', false],
    [null, 'Inactive', false],
    [undefined, 'Inactive', false],
  ])('for %s says %s', (active, text, green) => {
    const w = mount(ActiveBadge, { props: { active } })
    expect(w.text()).toBe(text)
    expect(w.classes()).toContain('badge')
    expect(w.classes().includes('badge-success')).toBe(green)
  })
})

describe('PageHeader', () => {
  const stubs = { RouterLink: RouterLinkStub, BackButton: true }

  it('puts an add button last, after the actions of the slot, and tells the screen when it is pressed', async () => {
    const w = mount(PageHeader, {
      props: { title: 'Things', addText: 'Add Thing', addTestid: 'thing-add' },
      slots: { actions: '<button type="button" class="btn" data-testid="other">Other</button>' },
      global: { stubs },
    })
    const buttons = w.findAll('.page-actions > button')
    expect(buttons.map((b) => b.attributes('data-testid'))).toEqual(['other', 'thing-add'])
    const add = w.get('[data-testid="thing-add"]')
    expect(add.text()).toBe('Add Thing')
    expect(add.classes()).toEqual(['btn', 'btn-primary'])
    await add.trigger('click')
    expect(w.emitted('add')).toHaveLength(1)
  })

  it('shows the actions box for an add button alone, and none without any action', () => {
    const alone = mount(PageHeader, { props: { title: 'Things', addText: 'Add Thing' }, global: { stubs } })
    expect(alone.find('.page-actions').exists()).toBe(true)
    const none = mount(PageHeader, { props: { title: 'Things' }, global: { stubs } })
    expect(none.find('.page-actions').exists()).toBe(false)
  })

  it('keeps the link to a new record as the main action when a screen gives one', () => {
    const w = mount(PageHeader, {
      props: { title: 'Things', newTo: '/things/new', newText: 'New Thing', addText: 'Add Thing' },
      global: { stubs },
    })
    expect(w.findComponent(RouterLinkStub).props('to')).toBe('/things/new')
    expect(w.find('.page-actions > button').exists()).toBe(false)
  })
})

describe('ListSearch', () => {
  it('is a search box labelled for screen readers, its width and keys the screen\'s', async () => {
    const typed: string[] = []
    const w = mount(ListSearch, {
      props: { id: 'thing-search', modelValue: '', placeholder: 'Search things...', 'onUpdate:modelValue': (v: string) => typed.push(v) },
      attrs: { class: 'thing-search', onKeydown: () => typed.push('key') },
    })
    expect(w.classes()).toEqual(['field', 'thing-search'])
    const label = w.get('label')
    expect(label.text()).toBe('Search')
    expect(label.classes()).toContain('sr-only')
    expect(label.attributes('for')).toBe('thing-search')
    const box = w.get('[data-testid="thing-search"]')
    expect(box.attributes()).toMatchObject({ id: 'thing-search', type: 'search', placeholder: 'Search things...' })
    await box.setValue('ink')
    await box.trigger('keydown', { key: 'Enter' })
    expect(typed).toEqual(['ink', 'key'])
  })
})

describe('filterChoices', () => {
  it('offers the whole list first, under the empty value, then each value as the rows name it', () => {
    const shout = (v: string) => v.toUpperCase()
    expect(filterChoices('All Things', ['red', 'blue'], shout)).toEqual([
      { value: '', label: 'All Things' },
      { value: 'red', label: 'RED' },
      { value: 'blue', label: 'BLUE' },
    ])
    expect(filterChoices('All', [], shout)).toEqual([{ value: '', label: 'All' }])
  })
})
