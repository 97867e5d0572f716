import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import DirectDepositView from './DirectDepositView.vue'
import type { DirectDepositEmployee, DirectDepositFile, DirectDepositSettings } from './directDepositModel'
import type { DirectDepositSettingsInput } from '@/generated/commands'
import { one } from '@/testing/byTestid'


// A Friday: the default effective date is the Monday after.
setUpViewTests({ now: new Date(2026, 2, 13, 16, 30) })

const all = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)

const settings = (fields: Partial<DirectDepositSettings> = {}): DirectDepositSettings => ({
  bank_account_id: null, odfi_routing: '011000015', odfi_name: 'First Bank', company_name: 'ACME', company_identification: '1123456789',
  immediate_origin: '1123456789', immediate_origin_name: 'ACME', entry_description: 'PAYROLL', balanced: false, offset_routing: null,
  offset_account_last_four: null, offset_account_type: 'checking', complete: true, ...fields,
})

interface Company {
  settings: DirectDepositSettings
  employees: DirectDepositEmployee[]
  files: DirectDepositFile[]
}

function core(company: Company, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_direct_deposit_settings: () => ({ ...company.settings }),
    get_bank_accounts: () => [
      { id: 1, name: 'Operating', account_type: 'checking', is_active: true },
      { id: 2, name: 'Visa', account_type: 'credit_card', is_active: true },
    ],
    get_direct_deposit_employees: () => company.employees.map((e) => ({ ...e })),
    get_prenote_files: () => company.files.map((f) => ({ ...f })),
    save_file_parented: () => '/home/me/ACH-prenote.txt',
    create_prenote_file: ({ employeeIds, effectiveDate }) => {
      const ids = employeeIds as number[]
      for (const e of company.employees) if (ids.includes(e.employee_id)) e.prenote_date = '2026-03-13 16:31:00'
      const file = { id: company.files.length + 1, kind: 'prenote', file_name: null, pay_run_id: null, total_amount: 0, effective_date: effectiveDate as string, entry_count: ids.length, created_at: '2026-03-13 16:31:00' }
      company.files.unshift(file)
      return file
    },
    save_direct_deposit_settings: ({ settings: s }) => {
      // The account number is kept, never answered: only its last four digits come back.
      const { offset_account: typed, ...kept } = s as DirectDepositSettingsInput
      company.settings = { ...company.settings, ...kept, offset_account_last_four: typed ? typed.slice(-4) : company.settings.offset_account_last_four }
      return { ...company.settings }
    },
    ...overrides,
  })
}

const employee = (id: number, name: string, prenote: string | null = null): DirectDepositEmployee => ({
  employee_id: id, employee_name: name, account_type: 'checking', account_last_four: String(1000 + id), prenote_date: prenote,
})

async function open(): Promise<VueWrapper> {
  return (await mountView('/payroll/direct-deposit', [{ path: '/payroll/direct-deposit', component: DirectDepositView }])).wrapper
}

describe('the direct deposit screen', () => {
  it('ticks the employees not yet prenoted and saves their prenote for the Monday after a Friday', async () => {
    const company: Company = { settings: settings(), employees: [employee(1, 'Ada Lovelace', '2026-02-01 09:00:00'), employee(2, 'Grace Hopper'), employee(3, 'Alan Turing')], files: [] }
    const calls = core(company)
    const w = await open()
    expect(all(w, 'dd-employee').map((r) => r.text())).toEqual([
      'Ada Lovelacechecking ••••1001Prenoted Feb 1, 2026',
      'Grace Hopperchecking ••••1002Not prenoted',
      'Alan Turingchecking ••••1003Not prenoted',
    ])
    expect(all(w, 'dd-tick').map((t) => (t.element as HTMLInputElement).checked)).toEqual([false, true, true])
    expect(one(w, 'dd-account').findAll('option').map((o) => o.text())).toEqual(['Choose each time', 'Operating'])

    // A later tick comes after those ticked on opening.
    await all(w, 'dd-tick')[0].setValue(true)
    await one(w, 'dd-prenote-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: 'ACH-prenote-2026-03-16.txt', filters: [{ name: 'NACHA file', extensions: ['txt', 'ach'] }] },
    ])
    expect(callsOf(calls, 'create_prenote_file')).toEqual([
      { employeeIds: [2, 3, 1], effectiveDate: '2026-03-16', filePath: '/home/me/ACH-prenote.txt' },
    ])
    expect(one(w, 'dd-success').text()).toBe(
      'Saved a prenote for 3 accounts to /home/me/ACH-prenote.txt. Most banks want it a few banking days before the first deposit.',
    )
    // After the reload the employees just prenoted are no longer ticked.
    expect(all(w, 'dd-tick').map((t) => (t.element as HTMLInputElement).checked)).toEqual([false, false, false])
    expect(one(w, 'dd-prenote-save').attributes('disabled')).toBeDefined()
    expect(one(w, 'dd-file').text()).toBe('Mar 13, 2026 · 3 accounts · effective Mar 16, 2026Take back')
  })

  it('saves nothing when the save dialog is cancelled, and keeps the button off with incomplete settings', async () => {
    const company: Company = { settings: settings({ complete: false }), employees: [employee(2, 'Grace Hopper')], files: [] }
    const calls = core(company, { save_file_parented: () => null })
    const w = await open()
    expect(w.find('[data-testid="dd-ready"]').exists()).toBe(false)
    expect(one(w, 'dd-prenote-save').attributes('disabled')).toBeDefined()
    company.settings.complete = true
    const w2 = await open()
    expect(one(w2, 'dd-ready').text()).toBe('Ready')
    await one(w2, 'dd-prenote-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_prenote_file')).toEqual([])
  })

  it('tests the routing number on the page and keeps the offset account on file when left empty', async () => {
    const company: Company = { settings: settings({ balanced: true, offset_routing: '011000015', offset_account_last_four: '4321' }), employees: [], files: [] }
    const calls = core(company)
    const w = await open()
    expect(one(w, 'dd-no-employees').text()).toBe('No employee has bank details on file yet.')
    await one(w, 'dd-routing').setValue('123456789')
    expect(one(w, 'dd-routing-error').text()).toBe("That isn't a valid routing number.")
    expect(one(w, 'dd-save').attributes('disabled')).toBeDefined()
    await one(w, 'dd-routing').setValue('011-000-015')
    expect(w.find('[data-testid="dd-routing-error"]').exists()).toBe(false)
    expect((w.get('#dd-offset-account').element as HTMLInputElement).placeholder).toBe('on file (••••4321) — type to replace')
    await one(w, 'dd-save').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'save_direct_deposit_settings')[0]).toEqual({ settings: expect.objectContaining({ odfi_routing: '011-000-015', offset_account: null }) })
    expect(one(w, 'dd-saved').text()).toBe('Saved.')
    expect((w.get('#dd-offset-account').element as HTMLInputElement).placeholder).toBe('on file (••••4321) — type to replace')
  })

  it('takes a prenote file back only after asking, and shows a refusal', async () => {
    const company: Company = {
      settings: settings(),
      employees: [employee(2, 'Grace Hopper', '2026-03-10 08:00:00')],
      files: [{ id: 4, kind: 'prenote', file_name: null, pay_run_id: null, total_amount: 0, effective_date: '2026-03-11', entry_count: 1, created_at: '2026-03-10 08:00:00' }],
    }
    const calls = core(company, { delete_direct_deposit_file: () => { throw 'Conflict: the file has been sent' } })
    const w = await open()
    expect(one(w, 'dd-file').text()).toBe('Mar 10, 2026 · 1 account · effective Mar 11, 2026Take back')
    await one(w, 'dd-take-back').trigger('click')
    expect(dialogQueue[0].message).toBe("Take this prenote file back? Only if it hasn't been sent.")
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_direct_deposit_file')).toEqual([])
    await one(w, 'dd-take-back').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_direct_deposit_file')).toEqual([{ fileId: 4 }])
    expect(one(w, 'dd-error').text()).toBe('Conflict: the file has been sent')
  })
})
