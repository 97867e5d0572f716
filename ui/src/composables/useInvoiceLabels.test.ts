import { beforeEach, describe, expect, it, vi } from 'vitest'
import { STANDARD_LABELS, loadInvoiceLabels, withDefaults } from './useInvoiceLabels'

import { invoke as invokeCommand } from '@/testing/invokeMock'

describe('withDefaults', () => {
  it('gives a copy of the standard wording for nothing', () => {
    const labels = withDefaults()
    expect(labels).toEqual(STANDARD_LABELS)
    labels.title = 'CHANGED'
    expect(STANDARD_LABELS.title).toBe('INVOICE')
    expect(Object.isFrozen(STANDARD_LABELS)).toBe(true)
  })

  it('trims every text and lets only intro and footer stay empty', () => {
    expect(
      withDefaults({
        title: '  DUES ',
        total: '   ',
        notes: 42,
        terms: null,
        intro: '  ',
        footer: ' Thank you ',
        colour: 'red',
      }),
    ).toEqual({ ...STANDARD_LABELS, title: 'DUES', intro: '', footer: 'Thank you' })
  })

  it.each([[null], ['INVOICE'], [7]])('ignores a value %j that is no record', (value) => {
    expect(withDefaults(value)).toEqual(STANDARD_LABELS)
  })
})

describe('loadInvoiceLabels', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
  })

  it('puts the answer through the same rule', async () => {
    invokeCommand.mockResolvedValue({ ...STANDARD_LABELS, bill_to: ' Member ' })
    expect((await loadInvoiceLabels()).bill_to).toBe('Member')
    expect(invokeCommand).toHaveBeenCalledWith('get_invoice_labels')
  })

  it('answers the standard wording when the call fails', async () => {
    invokeCommand.mockRejectedValue('Database error: disk I/O error')
    expect(await loadInvoiceLabels()).toEqual(STANDARD_LABELS)
  })
})
