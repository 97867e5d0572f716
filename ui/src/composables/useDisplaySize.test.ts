import { afterEach, describe, expect, it, vi } from 'vitest'
import { DISPLAY_SIZE_KEY, initDisplaySize, useDisplaySize } from './useDisplaySize'

afterEach(() => {
  vi.restoreAllMocks()
  localStorage.clear()
  document.documentElement.style.fontSize = ''
})

describe('display size', () => {
  it.each([
    [null, 'standard', '16px'],
    ['standard', 'standard', '16px'],
    ['large', 'large', '18px'],
    ['larger', 'larger', '20px'],
    ['huge', 'standard', '16px'],
    ['Large', 'standard', '16px'],
  ])('stored %j starts as %s at %s', (stored, size, px) => {
    if (stored !== null) localStorage.setItem(DISPLAY_SIZE_KEY, stored)
    expect(initDisplaySize()).toBe(size)
    expect(useDisplaySize().displaySize.value).toBe(size)
    expect(document.documentElement.style.fontSize).toBe(px)
  })

  it('falls back to standard when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    expect(initDisplaySize()).toBe('standard')
    expect(document.documentElement.style.fontSize).toBe('16px')
  })

  it('applies and stores a new size at once', () => {
    initDisplaySize()
    const { displaySize } = useDisplaySize()
    displaySize.value = 'larger'
    expect(document.documentElement.style.fontSize).toBe('20px')
    expect(localStorage.getItem(DISPLAY_SIZE_KEY)).toBe('larger')
    expect(useDisplaySize().displaySize.value).toBe('larger')
  })

  it('still applies a size that cannot be stored', () => {
    initDisplaySize()
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full')
    })
    const { displaySize } = useDisplaySize()
    displaySize.value = 'large'
    expect(displaySize.value).toBe('large')
    expect(document.documentElement.style.fontSize).toBe('18px')
  })

  it('offers the three sizes in order with their labels and hints', () => {
    expect(useDisplaySize().options.map((o) => [o.value, o.label, o.hint])).toEqual([
      ['standard', 'Standard', 'The default'],
      ['large', 'Large', 'About 12% bigger'],
      ['larger', 'Larger', 'About 25% bigger'],
    ])
  })
})
