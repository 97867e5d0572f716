import { beforeEach, describe, expect, it } from 'vitest'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { invoke } from '@/testing/invokeMock'
import { billCheckFileName, payeeAddressOf, printBillCheck } from './billCheck'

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

  describe('printed', () => {
    beforeEach(() => window.localStorage.setItem('checks:output', 'save'))

    it.each([
      ['EUR', 'EUR'],
      ['', null],
      [undefined, null],
    ])('states the amount of a bill in %j in that currency (%j: the company\'s)', async (currency, sent) => {
      const calls = answerFrom(invoke, {
        get_vendor: () => ({ company_name: 'Harbor Supply', city: 'Portland' }),
        save_file_parented: () => '/home/me/Check-12.pdf',
        save_check_pdf: () => null,
      })
      await printBillCheck(
        { bill_number: 'B-7', vendor_id: 3, vendor_name: 'Harbor Supply', currency_code: currency },
        { amount: 1000, payment_date: '2026-03-02', reference_number: '12' },
      )
      expect(callsOf(calls, 'save_check_pdf')).toEqual([
        {
          payee: 'Harbor Supply',
          payeeAddress: 'Portland',
          amount: 1000,
          date: '2026-03-02',
          memo: 'Bill B-7',
          checkNumber: '12',
          currency: sent,
          filePath: '/home/me/Check-12.pdf',
        },
      ])
    })
  })
})
