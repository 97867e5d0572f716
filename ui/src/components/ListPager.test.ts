import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ListPager from './ListPager.vue'

describe('ListPager', () => {
  it.each([
    [1, 3000, '1–100 of 3,000 lines', 'Page 1 of 30'],
    [30, 3000, '2,901–3,000 of 3,000 lines', 'Page 30 of 30'],
    [2, 150, '101–150 of 150 lines', 'Page 2 of 2'],
  ])('page %i of %i lines reads %s', (page, total, counted, pageText) => {
    const w = mount(ListPager, { props: { page, perPage: 100, total } })
    expect(w.find('[data-testid="list-pager-count"]').text()).toBe(counted)
    expect(w.find('[data-testid="list-pager-page"]').text()).toBe(pageText)
    expect(w.find('[data-testid="list-pager-prev"]').attributes('disabled')).toBe(page === 1 ? '' : undefined)
    expect(w.find('[data-testid="list-pager-next"]').attributes('disabled')).toBe(page * 100 >= total ? '' : undefined)
  })

  it('shows only the count while everything fits on one page', () => {
    const w = mount(ListPager, { props: { page: 1, perPage: 100, total: 0, noun: 'transactions' } })
    expect(w.find('[data-testid="list-pager-count"]').text()).toBe('0–0 of 0 transactions')
    expect(w.find('[data-testid="list-pager-next"]').exists()).toBe(false)
  })

  it('asks for the page before and after', async () => {
    const w = mount(ListPager, { props: { page: 2, perPage: 100, total: 350 } })
    await w.find('[data-testid="list-pager-next"]').trigger('click')
    await w.find('[data-testid="list-pager-prev"]').trigger('click')
    expect(w.emitted('update:page')).toEqual([[3], [1]])
  })
})
