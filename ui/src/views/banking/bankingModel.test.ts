import { describe, expect, it } from 'vitest'
import {
  accountRulesText,
  allRulesText,
  isStatementFile,
  keptLedgerChoice,
  ledgerChoices,
  needsOpeningBalance,
  nextSplitAmount,
  proposedRuleText,
  ruleAmounts,
  ruleCondition,
  newRule,
  splitProblem,
  splitState,
  type SplitLine,
} from './bankingModel'

const split = (...amounts: number[]): SplitLine[] =>
  amounts.map((amount, i) => ({ account_id: i + 1, amount, class_id: null, location_id: null, memo: '' }))

describe('the split editor', () => {
  it.each([
    ['100 and 20 against -120', split(100, 20), -120, { kind: 'adds-up' }, null],
    ['within half a cent', split(100, 19.996), -120, { kind: 'adds-up' }, null],
    ['100 and 19.99 against -120', split(100, 19.99), -120, { kind: 'left', amount: 0.01 },
      'The split lines add up to 119.99, not the 120.00 of the line.'],
    ['too much', split(100, 30), 120, { kind: 'too-much', amount: 10 }, 'The split lines add up to 130.00, not the 120.00 of the line.'],
    ['one line', split(120), 120, { kind: 'adds-up' }, 'A split needs at least two lines, each with an account.'],
  ] as [string, SplitLine[], number, unknown, string | null][])('%s', (_, lines, amount, state, problem) => {
    expect(splitState(lines, amount)).toEqual(state)
    expect(splitProblem(lines, amount)).toBe(problem)
  })

  it('refuses a line without an account, and a new line takes what is left to assign', () => {
    const lines = split(70, 0)
    lines[1]!.account_id = 0
    expect(splitProblem(lines, 100)).toBe('A split needs at least two lines, each with an account.')
    expect(nextSplitAmount(split(70, 10), -100)).toBe(20)
    expect(nextSplitAmount(split(70, 40), -100)).toBe(0)
  })
})

describe('the text a rule from a line proposes', () => {
  it.each([
    ['STARBUCKS COFFEE 1234 05/12', 'STARBUCKS COFFEE'],
    ['  AMAZON   MKTPLACE  PMTS  ', 'AMAZON MKTPLACE PMTS'],
    ['7ELEVEN', '7ELEVEN'],
    ['ACH 12345', 'ACH'],
    ['PAYROLL 2024 DEPOSIT', 'PAYROLL 2024 DEPOSIT'],
    ['', ''],
  ])('%j proposes %j', (description, text) => {
    expect(proposedRuleText(description)).toBe(text)
  })
})

describe('ledger choices by bank account type', () => {
  const accounts = [
    { id: 1, account_number: '1000', name: 'Checking', category: 'asset' },
    { id: 2, account_number: '2100', name: 'Visa', category: 'Liability' },
    { id: 3, account_number: '4000', name: 'Sales', category: 'revenue' },
  ]
  it.each([
    ['checking', [1]],
    ['savings', [1]],
    ['credit_card', [2]],
    ['loan', [2]],
    ['other', [1]],
  ])('%s offers %j', (type, ids) => {
    expect(ledgerChoices(accounts, type).map((a) => a.id)).toEqual(ids)
  })
  it('switching a card to checking clears a liability choice and keeps a fitting one', () => {
    expect(keptLedgerChoice(accounts, 'checking', 2)).toBe(0)
    expect(keptLedgerChoice(accounts, 'savings', 1)).toBe(1)
  })
})

describe('small decisions', () => {
  it.each([
    [0.004, false],
    [-0.004, false],
    [0.006, true],
    [-250, true],
    [Number.NaN, false],
  ])('an opening balance of %f is posted: %s', (amount, posted) => {
    expect(needsOpeningBalance(amount)).toBe(posted)
  })

  it.each([
    ['march.OFX', true],
    ['card.qfx', true],
    ['export.CSV', true],
    ['statement.pdf', false],
    ['ofx', false],
  ])('%s is a statement file: %s', (name, ok) => {
    expect(isStatementFile(name)).toBe(ok)
  })

  it('reports rule runs as the screens word them', () => {
    expect(accountRulesText({ categorized: 2, suggested: 0, failed: ['x'] })).toBe("Bank rules: 2 categorized, 1 couldn't be posted")
    expect(accountRulesText({ categorized: 0, suggested: 0, failed: [] })).toBe('No unreviewed lines match a bank rule.')
    expect(allRulesText({ categorized: 1, suggested: 3, failed: ['Closed period', 'b'] })).toBe(
      "1 line categorized; 3 filled in for review; 2 couldn't be posted (Closed period).",
    )
    expect(allRulesText({ categorized: 0, suggested: 0, failed: [] })).toBe('No unreviewed bank lines match a rule.')
  })

  it('reads a rule as its list shows it', () => {
    const money = (n: number) => `$${n.toFixed(2)}`
    const rule = { ...newRule(), match_text: 'COFFEE', match_type: 'starts_with' as const }
    expect(ruleCondition(rule)).toBe('Money out whose description starts with “COFFEE”')
    expect(ruleAmounts({ ...rule, amount_min: 5, amount_max: 20 }, money)).toBe('$5.00–$20.00')
    expect(ruleAmounts({ ...rule, amount_min: 5 }, money)).toBe('at least $5.00')
    expect(ruleAmounts({ ...rule, amount_max: 20 }, money)).toBe('at most $20.00')
  })
})
