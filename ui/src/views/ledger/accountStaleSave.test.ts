/**
 * The chart's two editors of an account that are no record form, in a hosted company and in a
 * company of its own: the quick change of a row's status in the list and the account dialog. Each
 * sends the version of the account as the list read it; the refusal of a change over a newer
 * version (the host's, or this machine's core's) shows its message with Reload (no other message),
 * and Reload reads the chart again so the next change carries the new version.
 */
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { HostedCommandError } from '@/lib/errors'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke, isHostedMode } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call } from '@/testing/commandCore'
import { staleRefusal } from '@/generated/commands'
import ChartOfAccountsView from './ChartOfAccountsView.vue'
import { accountRow } from './accountFixture'

const STALE =
  'This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again.'

const types = [{ id: 1, name: 'Cash and Bank', category: 'asset', normal_balance: 'debit' }]

/** The chart holding one account at `state.version`; updates refused while `state.refuse`. */
function core(state: { version: number; refuse: boolean }): Call[] {
  return answerFrom(invoke, {
    get_accounts_including_inactive: () => [
      accountRow({ id: 6100, account_number: '6100', name: `Postage ${state.version}`, row_version: state.version }),
    ],
    get_account_types: () => types,
    get_fiscal_year_balances: () => ({ fiscal_year_start: '2024-01-01', as_of_date: '2024-06-15', balances: [] }),
    update_account: ({ account }) => {
      // The host says so by its code; this machine's core rejects with the words themselves.
      if (state.refuse) throw isHostedMode() ? new HostedCommandError('stale', STALE) : staleRefusal
      return account
    },
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/ledger/accounts', [
    { path: '/ledger/accounts', component: ChartOfAccountsView },
    { path: '/reports/general-ledger', component: stand('gl') },
  ])
  await flushPromises()
  return view.wrapper
}

const find = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)

/** A change made through each editor: the status button with its question, or the dialog's Save. */
const editors: { name: string; change: (w: VueWrapper) => Promise<void> }[] = [
  {
    name: 'the status button of a row',
    change: async (w) => {
      await find(w, 'coa-toggle').trigger('click')
      await flushPromises()
      settleCurrentDialog(true)
      await flushPromises()
    },
  },
  {
    name: 'the account dialog',
    change: async (w) => {
      if (!find(w, 'account-dialog').exists()) {
        await find(w, 'coa-edit').trigger('click')
        await flushPromises()
      }
      await find(w, 'account-dialog').find('form').trigger('submit')
      await flushPromises()
    },
  },
]

setUpViewTests()

afterEach(() => isHostedMode.mockReturnValue(false))

const cases = editors.flatMap((editor) => [true, false].map((hosted) => ({ ...editor, hosted })))

describe.each(cases)('$name (hosted: $hosted)', ({ change, hosted }) => {
  beforeEach(() => isHostedMode.mockReturnValue(hosted))

  it('sends the version of the account as the list read it', async () => {
    const calls = core({ version: 4, refuse: false })
    const w = await open()
    await change(w)
    expect(callsOf(calls, 'update_account').map((a) => a.expectedRowVersion)).toEqual([4])
  })

  it('shows the refusal of a change over a newer version with Reload, and Reload reads the chart again', async () => {
    const state = { version: 4, refuse: true }
    const calls = core(state)
    const w = await open()
    state.version = 5
    await change(w)
    const notice = find(w, 'edit-stale-notice')
    expect(notice.text()).toContain(STALE)
    // The notice says it all: no second message waits in the queue.
    expect(dialogQueue).toHaveLength(0)

    state.refuse = false
    await notice.get('button').trigger('click')
    await flushPromises()
    expect(find(w, 'edit-stale-notice').exists()).toBe(false)
    expect(callsOf(calls, 'get_accounts_including_inactive')).toHaveLength(2)
    await change(w)
    expect(callsOf(calls, 'update_account').map((a) => a.expectedRowVersion)).toEqual([4, 5])
  })
})
