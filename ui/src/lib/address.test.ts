import { describe, expect, it } from 'vitest'
import { blankAddress } from './address'

describe('blankAddress', () => {
  it.each([
    ['', 'US', { address_line1: '', address_line2: '', city: '', state: '', postal_code: '', country: 'US' }],
    [
      'shipping_',
      '',
      { shipping_address_line1: '', shipping_address_line2: '', shipping_city: '', shipping_state: '', shipping_postal_code: '', shipping_country: '' },
    ],
  ])('under %j in %j', (prefix, country, address) => {
    expect(blankAddress(prefix, country)).toEqual(address)
  })

  it('starts in the US and gives a fresh object each time', () => {
    const first = blankAddress('billing_')
    expect(first.billing_country).toBe('US')
    first.billing_city = 'Springfield'
    expect(blankAddress('billing_').billing_city).toBe('')
  })
})
