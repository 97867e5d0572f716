import { describe, expect, it } from 'vitest'
import { billCheckFileName, payeeAddressOf } from './billCheck'

describe('a bill check', () => {
  it.each([
    [{ address_line1: '9 Dock Rd', address_line2: ' ', city: 'Portland', state: 'ME', postal_code: '04101' }, '9 Dock Rd\nPortland, ME 04101'],
    [{ city: 'Portland', postal_code: '04101' }, 'Portland 04101'],
    [{ state: 'ME' }, 'ME'],
    [{}, ''],
    [null, ''],
  ])('prints the vendor address %j as %j', (vendor, text) => {
    expect(payeeAddressOf(vendor)).toBe(text)
  })

  it('names its file after the reference, or "check" without one', () => {
    expect(billCheckFileName('1042')).toBe('Check-1042.pdf')
    expect(billCheckFileName('  ')).toBe('Check-check.pdf')
  })
})
