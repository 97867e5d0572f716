import { describe, expect, it } from 'vitest'
import { printFileName } from './printChecksModel'

const check = (reference: string | null) => ({ journal_entry_id: 1, date: '2026-01-02', payee: 'P', reference, amount: 5 })

describe('the register print dialog', () => {
  it('names the file after the one numbered check, else "Checks.pdf"', () => {
    expect(printFileName([check(' 1042 ')])).toBe('Check-1042.pdf')
    expect(printFileName([check('')])).toBe('Checks.pdf')
    expect(printFileName([check('1'), check('2')])).toBe('Checks.pdf')
  })
})
