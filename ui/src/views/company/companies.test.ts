import { describe, expect, it } from 'vitest'
import {
  canDelete,
  createdText,
  deleteMessage,
  renameTarget,
  switchMessage,
  waitForRestart,
  type CompanySummary,
} from './companies'

const company = (over: Partial<CompanySummary> = {}): CompanySummary => ({
  id: '1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b',
  name: 'Acme',
  created_at: '2025-01-31T09:08:07',
  is_active: false,
  is_accountant_copy: false,
  ...over,
})

describe('the Companies page texts', () => {
  it('shows the creation date only', () => {
    expect(createdText('2025-01-31T09:08:07')).toBe('Created Jan 31, 2025')
  })

  it('names the company in its confirmations', () => {
    expect(switchMessage('Acme')).toBe(
      'Velquorn will restart and open Acme. Any unsaved edits in the current company should be saved first.',
    )
    expect(deleteMessage('Acme')).toBe(
      "Permanently delete 'Acme' and all of its data (invoices, customers, attachments, backups). This cannot be undone.",
    )
  })

  it.each([
    [company(), 2, true],
    [company({ is_active: true }), 2, false],
    [company(), 1, false],
  ])('offers Delete for %j among %i companies: %s', (c, listed, offered) => {
    expect(canDelete(c, listed)).toBe(offered)
  })

  it.each([
    ['Acme', '  Acme Ltd ', 'Acme Ltd'],
    ['Acme', '  Acme  ', null],
    ['Acme', '   ', null],
    ['Acme', '', null],
    [' Acme ', 'Acme', null],
  ])('renaming %j with %j commits %j', (current, typed, committed) => {
    expect(renameTarget(current, typed)).toBe(committed)
  })
})

describe('waitForRestart', () => {
  // A clock that moves only when the page waits.
  function clock() {
    let t = 0
    return { now: () => t, sleep: async (ms: number) => void (t += ms) }
  }

  it('does not take an answer of the old process for the new one', async () => {
    const answers: (() => unknown)[] = [
      () => ({ company_name: 'Old' }),
      () => ({ company_name: 'Old' }),
      () => ({ company_name: 'New' }),
    ]
    const c = clock()
    let calls = 0
    const back = await waitForRestart({
      probe: async () => answers[calls++](),
      before: JSON.stringify({ company_name: 'Old' }),
      ...c,
    })
    expect(back).toBe(true)
    expect(calls).toBe(3)
  })

  it('takes any answer once the program was unreachable in between', async () => {
    const c = clock()
    let calls = 0
    const back = await waitForRestart({
      probe: async () => {
        calls += 1
        if (calls < 3) throw "Couldn't reach the program: Failed to fetch"
        return { company_name: 'Same' }
      },
      before: JSON.stringify({ company_name: 'Same' }),
      ...c,
    })
    expect(back).toBe(true)
    expect(calls).toBe(3)
  })

  it('gives up after its time', async () => {
    const c = clock()
    const back = await waitForRestart({
      probe: async () => {
        throw "Couldn't reach the program: Failed to fetch"
      },
      before: '',
      timeoutMs: 2000,
      intervalMs: 500,
      ...c,
    })
    expect(back).toBe(false)
    expect(c.now()).toBe(2000)
  })
})
