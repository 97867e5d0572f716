import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import PurchaseLines from './PurchaseLines.vue'

const line = (quantity: number, unit_price: number) => ({ description: '', quantity, unit_price, line_total: quantity * unit_price })

function mountLines(lines: ReturnType<typeof line>[], removeMark: 'word' | 'cross') {
  return mount(PurchaseLines, {
    props: {
      lines,
      columns: [{ key: 'description', label: 'Description' }],
      look: {
        priceHeading: 'Unit Price',
        minQuantity: 0.01,
        figureLabels: (n: number) => ({ quantity: `Quantity, line ${n}`, price: `Unit price, line ${n}` }),
        testids: { line: 'line', quantity: 'qty', price: 'price', total: 'total' },
        removeMark,
      },
    },
    slots: { cells: '<td class="own">{{ params.number }}</td>' },
  })
}

describe('PurchaseLines', () => {
  it('draws the owner’s cells before the figures, and tells the owner a typed figure with its line', async () => {
    const lines = [line(1, 5), line(3, 2.5)]
    const w = mountLines(lines, 'word')
    expect(w.findAll('th').map((th) => th.text())).toEqual(['Description', 'Qty', 'Unit Price', 'Total', 'Remove'])
    expect(w.findAll('td.own').map((td) => td.text())).toEqual(['1', '2'])
    expect(w.findAll('[data-testid="total"]').map((td) => td.text())).toEqual(['$5.00', '$7.50'])
    const qty = w.findAll('[data-testid="qty"]')[1]
    expect(qty.attributes('aria-label')).toBe('Quantity, line 2')
    await qty.setValue('4')
    expect(lines[1].quantity).toBe(4)
    expect(w.emitted('figures')).toEqual([[lines[1]]])
  })

  it.each([
    // mark, lines -> what each line's remove button is
    ['word', 1, ['Remove (off)']],
    ['word', 2, ['Remove', 'Remove']],
    ['cross', 1, ['none']],
    ['cross', 2, ['× Remove line 1', '× Remove line 2']],
  ] as const)('a %s remove mark on %i line(s)', async (mark, count, shown) => {
    const w = mountLines(Array.from({ length: count }, () => line(1, 1)), mark)
    const buttons = w.findAll('[data-testid="line"]').map((tr) => tr.find('button'))
    expect(
      buttons.map((b) =>
        !b.exists()
          ? 'none'
          : [b.text(), b.attributes('aria-label') ?? '', b.element.hasAttribute('disabled') ? '(off)' : ''].filter(Boolean).join(' '),
      ),
    ).toEqual(shown)
    if (count > 1) {
      await buttons[1].trigger('click')
      expect(w.emitted('remove')).toEqual([[1]])
    }
  })
})
