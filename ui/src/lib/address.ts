/** A postal address as records keep it: the fields, under a prefix where a record has two. */

export const ADDRESS_FIELDS = ['address_line1', 'address_line2', 'city', 'state', 'postal_code', 'country'] as const

export type AddressField = (typeof ADDRESS_FIELDS)[number]

/** The address fields of a record, each under `prefix` (`billing_` gives billing_city ...). */
export type Address<P extends string = ''> = { [K in AddressField as `${P}${K}`]: string }

/** An address not yet filled in, in `country` (a new record's is the US). */
export function blankAddress<P extends string = ''>(prefix = '' as P, country = 'US'): Address<P> {
  const address: Record<string, string> = {}
  for (const field of ADDRESS_FIELDS) address[prefix + field] = field === 'country' ? country : ''
  return address as Address<P>
}
