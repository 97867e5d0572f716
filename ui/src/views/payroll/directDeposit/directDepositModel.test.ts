import { describe, expect, it } from 'vitest'
import { isValidRoutingNumber } from '@/lib/routingNumber'
import { fileLine, nextWeekday, prenoteSavedText, sourceAccounts } from './directDepositModel'

describe('the direct deposit screen model', () => {
  it.each([
    ['a Friday', new Date(2026, 2, 13, 15, 0), '2026-03-16'],
    ['a Saturday', new Date(2026, 2, 14, 9, 0), '2026-03-16'],
    ['a Sunday', new Date(2026, 2, 15, 23, 59), '2026-03-16'],
    ['a Monday', new Date(2026, 2, 16, 0, 1), '2026-03-17'],
    ['the last day of a year, a Thursday', new Date(2026, 11, 31), '2027-01-01'],
  ])('on %s the effective date is the next weekday', (_, today, expected) => {
    expect(nextWeekday(today)).toBe(expected)
  })

  it('says account for one entry and accounts for two', () => {
    const file = { id: 1, pay_run_id: null, kind: 'prenote', file_name: null, effective_date: '2026-03-16', entry_count: 1, total_amount: 0, created_at: '2026-03-13 10:00:00' }
    expect(fileLine(file)).toBe('Mar 13, 2026 · 1 account · effective Mar 16, 2026')
    expect(fileLine({ ...file, entry_count: 2 })).toBe('Mar 13, 2026 · 2 accounts · effective Mar 16, 2026')
    expect(prenoteSavedText(1, '/tmp/a.txt')).toBe(
      'Saved a prenote for 1 account to /tmp/a.txt. Most banks want it a few banking days before the first deposit.',
    )
  })

  it('takes a routing number typed with dashes by its digits', () => {
    expect(isValidRoutingNumber('021-000-021')).toBe(true)
    expect(isValidRoutingNumber('021-000-022')).toBe(false)
  })

  it('offers active checking, savings and other accounts as the source', () => {
    const a = (id: number, account_type: string, is_active = true) => ({ id, name: `A${id}`, account_type, is_active })
    expect(sourceAccounts([a(1, 'checking'), a(2, 'credit_card'), a(3, 'savings', false), a(4, 'other'), a(5, 'savings')]).map((x) => x.id)).toEqual([1, 4, 5])
  })
})
