import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { reactive } from 'vue'
import AddressFields from './AddressFields.vue'

describe('AddressFields', () => {
  it('shows and edits the fields under the prefix, leaving the rest of the record alone', async () => {
    const record = reactive<Record<string, unknown>>({
      billing_address_line1: '1 Main St', billing_city: 'Salem', billing_state: 'OR', billing_postal_code: '97301',
      shipping_city: 'Bend',
    })
    const w = mount(AddressFields, { props: { record, prefix: 'billing_', stem: 'bill', stateTestid: 'bill-state' } })
    const box = (id: string) => w.get(`#${id}`).element as HTMLInputElement
    expect([box('bill-1').value, box('bill-2').value, box('bill-city').value, box('bill-state').value, box('bill-postal').value])
      .toEqual(['1 Main St', '', 'Salem', 'OR', '97301'])
    expect(w.get('[data-testid="bill-state"]').element.tagName).toBe('SELECT')

    await w.get('#bill-city').setValue('Eugene')
    await w.get('#bill-state').setValue('')
    await w.get('#bill-country').setValue('USA')
    expect(record).toMatchObject({ billing_city: 'Eugene', billing_state: '', billing_country: 'USA', shipping_city: 'Bend' })
  })

  it('names the street lines with the word given and edits a record without a prefix', async () => {
    const record = reactive<Record<string, unknown>>({ address_line1: null, state: null })
    const w = mount(AddressFields, { props: { record, stem: 'vf', lineWord: 'line' } })
    expect(w.findAll('input').map((i) => i.attributes('id'))).toEqual(['vf-line1', 'vf-line2', 'vf-city', 'vf-postal', 'vf-country'])
    expect(w.get('#vf-state').attributes('data-testid')).toBeUndefined()
    await w.get('#vf-line2').setValue('Suite 4')
    expect(record.address_line2).toBe('Suite 4')
  })
})
