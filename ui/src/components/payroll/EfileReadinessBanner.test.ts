import { describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { setUpViewTests } from '@/testing/mountView'
import EfileReadinessBanner from './EfileReadinessBanner.vue'
import { dismissedKey, reminderShown, type EfileMandateStatus } from './efileReminder'

// A November: inside the filing season.
setUpViewTests({ now: new Date(2026, 10, 5, 9, 0) })

const status = (w2: number, nec: number): EfileMandateStatus => ({
  tax_year: 2025, w2_count: w2, form1099_count: nec, total: w2 + nec, mandated: w2 + nec >= 10, mandate_threshold: 10,
})

describe('when the e-file reminder shows', () => {
  // Months are JavaScript's: 0 is January, 9 October.
  it.each([
    ['mandated, mid-year', status(9, 1), null, 5, true],
    ['mandated but dismissed', status(12, 0), '1', 10, false],
    ['few returns in October', status(2, 0), null, 9, true],
    ['few returns in January', status(0, 1), null, 0, true],
    ['few returns in February', status(2, 0), null, 1, false],
    ['few returns in September', status(2, 0), null, 8, false],
    ['no returns in December', status(0, 0), null, 11, false],
    ['a flag other than "1" does not hide it', status(3, 0), '0', 11, true],
  ])('%s', (_label, s, flag, month, shown) => {
    expect(reminderShown(s, flag, month)).toBe(shown)
  })
})

describe('the e-file reminder', () => {
  const mountFor = async (taxYear: number) => {
    const w = mount(EfileReadinessBanner, { props: { taxYear } })
    await flushPromises()
    return w
  }

  it('reads the counts, says whether e-filing is required, and hides for the year once dismissed', async () => {
    localStorage.clear()
    const calls = answerFrom(invoke, {
      get_efile_mandate_status: ({ taxYear }) => (taxYear === 2025 ? status(9, 1) : status(2, 0)),
    })
    const w = await mountFor(2025)
    expect(callsOf(calls, 'get_efile_mandate_status')).toEqual([{ taxYear: 2025 }])
    expect(w.get('[data-testid="efile-reminder"]').classes()).toContain('notice-warning')
    expect(w.get('[data-testid="efile-reminder-heading"]').text()).toBe('E-filing is required for your 2025 information returns')
    expect(w.get('[data-testid="efile-reminder-text"]').text()).toBe(
      'This company has 9 W-2(s) and 1 1099-NEC(s) = 10 information returns. Federal rules require e-filing at 10 or more (paper Copy A is not an option for you this year).',
    )
    expect(w.text()).toContain('Start registrations early:')

    await w.setProps({ taxYear: 2024 })
    await flushPromises()
    expect(w.get('[data-testid="efile-reminder"]').classes()).toContain('notice-info')
    expect(w.get('[data-testid="efile-reminder-heading"]').text()).toBe('Getting ready to file 2024 W-2s / 1099s?')
    expect(w.get('[data-testid="efile-reminder-text"]').text()).toBe(
      'This company has 2 W-2(s) and 0 1099-NEC(s) = 2 information returns. At 10 or more, federal rules require e-filing.',
    )
    await w.get('[data-testid="efile-reminder-dismiss"]').trigger('click')
    expect(w.find('[data-testid="efile-reminder"]').exists()).toBe(false)
    expect(localStorage.getItem(dismissedKey(2024))).toBe('1')

    // Dismissed years are not even asked about; other years still are.
    const again = await mountFor(2024)
    expect(again.find('[data-testid="efile-reminder"]').exists()).toBe(false)
    expect(callsOf(calls, 'get_efile_mandate_status')).toEqual([{ taxYear: 2025 }, { taxYear: 2024 }])
    expect((await mountFor(2025)).find('[data-testid="efile-reminder"]').exists()).toBe(true)
  })

  it('shows nothing when the counts cannot be read', async () => {
    localStorage.clear()
    answerFrom(invoke, { get_efile_mandate_status: () => { throw 'Database error: no such table: vendors' } })
    const w = await mountFor(2025)
    expect(w.find('[data-testid="efile-reminder"]').exists()).toBe(false)
  })
})
