import { describe, expect, it } from 'vitest'
import {
  calendarYear, emailAllQuestion, givingLabelsFrom, hasAddress, introduction, savedSentence, statementFileName,
  STANDARD_GIVING_LABELS, type GivingDonor,
} from './givingModel'

const p2024 = { from: '2024-01-01', to: '2024-12-31' }
const donor = (id: number, email: string | null): GivingDonor => ({
  customer_id: id,
  customer_name: `D${id}`,
  email,
  gift_count: 1,
  total: 10,
})

describe('giving figures', () => {
  it.each([
    [new Date(2025, 5, 15), 0, { from: '2025-01-01', to: '2025-12-31' }],
    [new Date(2025, 0, 1), 1, { from: '2024-01-01', to: '2024-12-31' }],
    [new Date(2025, 11, 31, 23, 59), 0, { from: '2025-01-01', to: '2025-12-31' }],
  ])('the calendar year of %s, %i back', (today, back, period) => {
    expect(calendarYear(today, back)).toEqual(period)
  })

  it.each([
    ["O'Brien & Sons, Inc.", 'Giving-O-Brien-Sons-Inc--2024-01-01-2024-12-31.pdf'],
    ['Ada', 'Giving-Ada-2024-01-01-2024-12-31.pdf'],
    ['Zoë  Müller', 'Giving-Zo-M-ller-2024-01-01-2024-12-31.pdf'],
    ['', 'Giving--2024-01-01-2024-12-31.pdf'],
  ])('names the saved statement of %j', (name, file) => {
    expect(statementFileName(name, p2024)).toBe(file)
  })

  it.each([
    [[donor(1, 'a@x.org'), donor(2, 'b@x.org'), donor(3, 'c@x.org'), donor(4, null), donor(5, '')],
      'Email 3 statements for 2024-01-01 to 2024-12-31? 2 donors have no email address and will be listed to print.'],
    [[donor(1, 'a@x.org'), donor(2, null)],
      'Email 1 statement for 2024-01-01 to 2024-12-31? 1 donor has no email address and will be listed to print.'],
    [[donor(1, '   ')], 'Email 1 statement for 2024-01-01 to 2024-12-31?'],
  ])('asks before mailing everyone', (donors, question) => {
    expect(emailAllQuestion(donors, p2024)).toBe(question)
  })

  it('counts an address of spaces as an address, as the core will say why it is not one', () => {
    expect([null, '', '   ', 'a@x.org'].map((email) => hasAddress({ email }))).toEqual([false, false, true, true])
  })

  it.each([
    [1, '1 statement saved, one page run per donor.'],
    [3, '3 statements saved, one page run per donor.'],
  ])('says %i saved', (n, sentence) => {
    expect(savedSentence(n)).toBe(sentence)
  })

  it('words the introduction through the terminology, lower-cased', () => {
    const t = (term: string) => (term === 'sales receipts' ? 'Gifts Received' : term)
    expect(introduction(t)).toBe(
      'What each customer gave in a period — gifts received and invoice payments — as a statement to print or email, one at a time or the whole year at once.',
    )
  })

  it('takes the texts the core answered and the standard ones for anything else', () => {
    expect(givingLabelsFrom({ donor: 'Member', intro: '', closing: 4 })).toEqual({
      ...STANDARD_GIVING_LABELS,
      donor: 'Member',
      intro: '',
    })
    expect(givingLabelsFrom(null)).toEqual(STANDARD_GIVING_LABELS)
  })
})
