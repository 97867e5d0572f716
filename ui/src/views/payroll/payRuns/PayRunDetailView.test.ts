import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { openPayRunScreen } from './payRunScreens'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import PayRunDetailView from './PayRunDetailView.vue'
import { paycheck, payRun } from './payRunFixtures'
import { windowFromRun } from './payRunModel'
import type { DirectDepositLine, DirectDepositPreview, PayRun } from './types'
import { one, q } from '@/testing/byTestid'


let router: Router

function line(employeeId: number, status: DirectDepositLine['status'], fields: Partial<DirectDepositLine> = {}): DirectDepositLine {
  return {
    employee_id: employeeId, employee_name: `Worker ${employeeId}`, net_pay: 1567, bank_name: 'First Bank', account_type: 'checking',
    account_last_four: '6789', status, file_id: null, prenote_date: null, ...fields,
  }
}

function preview(lines: DirectDepositLine[], files: DirectDepositPreview['files'] = []): DirectDepositPreview {
  return { pay_run_id: 1, pay_date: '2026-03-20', settings_complete: true, lines, files }
}

function core(run: PayRun, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    // A window of the run when asked for one (the core's cut is tested there), else the whole run.
    get_pay_run: (args) => {
      const w = args.window as { offset: number; limit: number } | undefined
      return w ? windowFromRun(run, w.offset, w.limit) : run
    },
    get_voided_paychecks: () => [],
    get_paycheck_reissues: () => [],
    get_direct_deposit_preview: () => preview(run.items.map((i) => line(i.employee_id, 'no_bank_details'))),
    get_bank_accounts: () => [
      { id: 5, name: 'Card', account_type: 'credit_card' },
      { id: 3, name: 'Operating', account_type: 'checking' },
    ],
    get_next_check_number: () => '1001',
    save_file_parented: () => '/tmp/out.pdf',
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await openPayRunScreen('/payroll/pay-runs/1', { detail: PayRunDetailView })
  router = view.router
  return view.wrapper
}


setUpViewTests()

const processed = (items = [paycheck(1), paycheck(2, { net_pay: 1000.5, gross_pay: 1300 })]) =>
  payRun(items, { status: 'processed', journal_entry_id: 40 })

describe('the pay run detail', () => {
  it('shows the paychecks with totals and how each was paid', async () => {
    core(processed([paycheck(1, { check_number: '1001', check_bank_account_id: 3 }), paycheck(2, { direct_deposit_file_id: 8 }), paycheck(3)]), {
      get_voided_paychecks: () => [{ employee_id: 3, employee_name: 'Worker 3', gross_pay: 2000, net_pay: 1567, check_number: null, voided_at: '2026-03-21', void_reason: 'Wrong rate' }],
    })
    const w = await open()
    expect(q(w, 'prd-payment').map((c) => c.text())).toEqual(['Check #1001', 'Direct deposit', 'Voided'])
    expect(one(w, 'prd-net').text()).toBe('$4,701.00')
    expect(one(w, 'prd-employer').text()).toBe('$657.00')
    expect(one(w, 'prd-voided-row').text()).toContain('Wrong rate')
    expect(q(w, 'prd-delete')).toHaveLength(0)
  })

  it('draws a window of a long run with the totals the core sums, and reads every paycheck only to print checks', async () => {
    const many = Array.from({ length: 500 }, (_, k) => paycheck(k + 1, { net_pay: 1000.01 }))
    const core500 = (run: PayRun) =>
      core(run, {
        get_pay_run: (args) => {
          const w = args.window as { offset: number; limit: number } | undefined
          if (!w) return run
          // The core's totals, not a sum of the window: the page must show these.
          return { ...windowFromRun(run, w.offset, w.limit), totals: { employees: 500, gross: 1e6, deductions: 216500, net: 500005, employer_taxes: 7.77 } }
        },
        get_direct_deposit_preview: () => preview([]),
      })
    const calls = core500(payRun(many))
    const w = await open()
    const drawn = q(w, 'prd-row').length
    expect(drawn).toBeGreaterThan(5)
    expect(drawn).toBeLessThan(60)
    expect(one(w, 'prd-net').text()).toBe('$500,005.00')
    expect(one(w, 'prd-employer').text()).toBe('$7.77')
    expect(one(w, 'prd-totals').text()).toContain('Totals (500)')
    expect(callsOf(calls, 'get_pay_run')).toEqual([{ id: 1, window: { offset: 0, limit: 100 } }])

    const paid = core500(processed(many))
    const again = await open()
    expect(q(again, 'prd-row').length).toBeLessThan(60)
    expect(callsOf(paid, 'get_pay_run')).toEqual([{ id: 1, window: { offset: 0, limit: 100 } }, { id: 1 }])
    expect(q(again, 'prd-print-emp-500')).toHaveLength(1)
  })

  it('deletes a draft after asking and goes back to the list', async () => {
    const calls = core(payRun([paycheck(1)]), { delete_pay_run: () => null })
    const w = await open()
    expect(q(w, 'prd-edit')).toHaveLength(1)
    await one(w, 'prd-delete').trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_pay_run')).toEqual([{ id: 1 }])
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs')
  })
})

describe('checks', () => {
  it('prints the chosen paychecks from the first checking account with the proposed number', async () => {
    const calls = core(processed(), {
      print_paychecks: () => [
        { payroll_item_id: 101, employee_id: 1, employee_name: 'Worker 1', check_number: '1001', bank_account_id: 3, amount: 1567 },
        { payroll_item_id: 102, employee_id: 2, employee_name: 'Worker 2', check_number: '1002', bank_account_id: 3, amount: 1000.5 },
      ],
    })
    const w = await open()
    expect((one(w, 'prd-print-first').element as HTMLInputElement).value).toBe('1001')
    await one(w, 'prd-print-go').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_next_check_number')).toEqual([{ bankAccountId: 3 }, { bankAccountId: 3 }])
    expect(callsOf(calls, 'save_file_parented')).toEqual([{ defaultFilename: 'Paychecks-PR-0001.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }])
    expect(callsOf(calls, 'print_paychecks')).toEqual([
      { request: { pay_run_id: 1, bank_account_id: 3, first_check_number: '1001', employee_ids: [1, 2], renumber: false }, filePath: '/tmp/out.pdf' },
    ])
    expect(dialogQueue[0].message).toBe('Printed 2 checks: #1001 Worker 1, #1002 Worker 2.')
  })

  it('offers the next blank check once a printing has used the proposed numbers', async () => {
    let printed = false
    core(processed([paycheck(1), paycheck(2)]), {
      get_next_check_number: () => (printed ? '1002' : '1001'),
      print_paychecks: () => {
        printed = true
        return [{ payroll_item_id: 101, employee_id: 1, employee_name: 'Worker 1', check_number: '1001', bank_account_id: 3, amount: 1567 }]
      },
    })
    const w = await open()
    await one(w, 'prd-print-emp-2').setValue(false)
    await one(w, 'prd-print-go').trigger('click')
    await flushPromises()
    expect((one(w, 'prd-print-first').element as HTMLInputElement).value).toBe('1002')
  })

  it('asks for a first number of digits before opening the save dialog', async () => {
    const calls = core(processed())
    const w = await open()
    await one(w, 'prd-print-first').setValue('10a')
    await one(w, 'prd-print-go').trigger('click')
    await flushPromises()
    expect(one(w, 'prd-print-error').text()).toBe('Enter the number printed on the first check (digits only).')
    expect(callsOf(calls, 'save_file_parented')).toHaveLength(0)
  })

  it('saves and shows a printed check, reporting failures in the words of each', async () => {
    const calls = core(processed([paycheck(1, { check_number: '0098', check_bank_account_id: 3 }), paycheck(2)]), {
      save_paycheck_pdf: () => { throw 'Failed to save PDF: Permission denied' },
      preview_paycheck_pdf: () => { throw 'Business rule: This paycheck hasn\'t been printed, so there\'s no check to show.' },
    })
    const w = await open()
    await one(w, 'prd-check-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')[0]).toEqual({ defaultFilename: 'Paycheck-0098.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] })
    expect(callsOf(calls, 'save_paycheck_pdf')).toEqual([{ payRunId: 1, employeeId: 1, filePath: '/tmp/out.pdf' }])
    expect(dialogQueue[0].message).toBe('Could not save the check: Failed to save PDF: Permission denied')
    settleCurrentDialog(true)
    await one(w, 'prd-check-preview').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'preview_paycheck_pdf')).toEqual([{ payRunId: 1, employeeId: 1 }])
    expect(dialogQueue[0].message).toBe("Could not open the check: Business rule: This paycheck hasn't been printed, so there's no check to show.")
  })

  it('reissues a check with the next number of its bank account and lists the reissue', async () => {
    let reissued = false
    const calls = core(processed([paycheck(1, { check_number: '1001', check_bank_account_id: 7 })]), {
      get_next_check_number: ({ bankAccountId }) => (bankAccountId === 7 ? '1020' : '1001'),
      reissue_paycheck: () => {
        reissued = true
        return { payroll_item_id: 101, employee_id: 1, employee_name: 'Worker 1', check_number: '1020', bank_account_id: 7, amount: 1567 }
      },
      get_paycheck_reissues: () =>
        reissued ? [{ payroll_item_id: 101, employee_id: 1, old_check_number: '1001', new_check_number: '1020', reissued_on: '2026-03-25', reason: 'Lost' }] : [],
    })
    const w = await open()
    await one(w, 'prd-reissue').trigger('click')
    await flushPromises()
    expect((one(w, 'prd-reissue-number').element as HTMLInputElement).value).toBe('1020')
    await one(w, 'prd-reissue-date').setValue('2026-03-25')
    await one(w, 'prd-reissue-reason').setValue(' Lost ')
    await one(w, 'prd-reissue-confirm').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'reissue_paycheck')).toEqual([
      { request: { pay_run_id: 1, employee_id: 1, new_check_number: '1020', date: '2026-03-25', reason: 'Lost' } },
    ])
    expect(dialogQueue[0].message).toBe("Worker 1's check #1001 was voided and replaced by check #1020. Print it with Print Checks.")
    expect(one(w, 'prd-reissue-row').text()).toContain('Check #1001 reissued as #1020')
  })

  it('names a paying part it could not read, empties it and keeps the others', async () => {
    let voidedRead = 0
    core(processed([paycheck(1, { check_number: '1001', check_bank_account_id: 3 }), paycheck(2)]), {
      void_paycheck: () => null,
      // The first read finds the voided paycheck; the one after the void fails.
      get_voided_paychecks: () => {
        if (++voidedRead > 1) throw 'Database error: database is locked'
        return [{ employee_id: 2, employee_name: 'Worker 2', gross_pay: 2000, net_pay: 1567, check_number: null, voided_at: '2026-03-21', void_reason: 'Wrong rate' }]
      },
      get_paycheck_reissues: () => [{ payroll_item_id: 101, employee_id: 1, old_check_number: '1000', new_check_number: '1001', reissued_on: '2026-03-25', reason: null }],
    })
    const w = await open()
    expect(q(w, 'prd-error')).toHaveLength(0)
    expect(q(w, 'prd-voided-row')).toHaveLength(1)
    await one(w, 'prd-void-check').trigger('click')
    await one(w, 'prd-void-confirm').trigger('click')
    await flushPromises()
    expect(one(w, 'prd-error').text()).toBe('Could not read the voided paychecks: Database error: database is locked')
    expect(q(w, 'prd-voided-row')).toHaveLength(0)
    expect(q(w, 'prd-payment').map((c) => c.text())).toEqual(['Check #1001', 'Unpaid'])
    expect(one(w, 'prd-reissue-row').text()).toContain('Check #1000 reissued as #1001')
    expect(q(w, 'prd-deposit')).not.toHaveLength(0)
  })

  it('keeps the reissue form open with the refusal', async () => {
    core(processed([paycheck(1, { check_number: '1001', check_bank_account_id: 3 })]), {
      reissue_paycheck: () => { throw 'Validation error: Check #1001 is already used on this account. Use the next blank check\'s number.' },
    })
    const w = await open()
    await one(w, 'prd-reissue').trigger('click')
    await flushPromises()
    await one(w, 'prd-reissue-confirm').trigger('click')
    await flushPromises()
    expect(one(w, 'prd-reissue-error').text()).toContain('is already used on this account')
  })
})

describe('voids and pay statements', () => {
  it('voids one paycheck with its reason and the whole run without one', async () => {
    const calls = core(processed(), { void_paycheck: () => null, void_pay_run: () => null })
    const w = await open()
    await q(w, 'prd-void-check')[1].trigger('click')
    await one(w, 'prd-void-reason').setValue('Wrong hours')
    await one(w, 'prd-void-confirm').trigger('click')
    await flushPromises()
    await one(w, 'prd-void-run').trigger('click')
    await one(w, 'prd-void-confirm').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'void_paycheck')).toEqual([{ payRunId: 1, employeeId: 2, reason: 'Wrong hours' }])
    expect(callsOf(calls, 'void_pay_run')).toEqual([{ id: 1, reason: null }])
  })

  it('saves a pay statement to the chosen file and tells the e-mail\'s outcome', async () => {
    const calls = core(processed(), {
      save_pay_stub_pdf: () => null,
      email_pay_stub: () => ({ success: false, message: 'Email is not configured' }),
    })
    const w = await open()
    await q(w, 'prd-stub-save')[0].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_pay_stub_pdf')).toEqual([{ payRunId: 1, employeeId: 1, filePath: '/tmp/out.pdf' }])
    expect(callsOf(calls, 'save_file_parented')[0].defaultFilename).toBe('PayStub-Worker-1-2026-03-20.pdf')
    await q(w, 'prd-stub-email')[1].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'email_pay_stub')).toEqual([{ payRunId: 1, employeeId: 2 }])
    expect(dialogQueue[0].message).toBe('Email is not configured')
  })
})

describe('direct deposit', () => {
  it('makes a file of the ready paychecks on the pay date, then takes it back', async () => {
    let made = false
    const file = { id: 8, pay_run_id: 1, kind: 'payroll', file_name: '/tmp/out.pdf', effective_date: '2026-03-20', entry_count: 1, total_amount: 1567, created_at: '2026-03-19 10:00:00' }
    const calls = core(processed(), {
      get_direct_deposit_preview: () =>
        made
          ? preview([line(1, 'in_file', { file_id: 8 }), line(2, 'no_bank_details')], [file])
          : preview([line(1, 'ready'), line(2, 'no_bank_details')]),
      create_direct_deposit_file: () => {
        made = true
        return file
      },
      delete_direct_deposit_file: () => {
        made = false
        return null
      },
    })
    const w = await open()
    expect(q(w, 'prd-deposit-status').map((c) => c.text())).toEqual(['Ready', 'No bank details'])
    expect(q(w, 'prd-deposit-emp-2')).toHaveLength(0)
    await one(w, 'prd-deposit-go').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_direct_deposit_file')).toEqual([
      { request: { pay_run_id: 1, bank_account_id: 3, employee_ids: [1], effective_date: '2026-03-20' }, filePath: '/tmp/out.pdf' },
    ])
    expect(dialogQueue[0].message).toBe('Direct deposit file saved: 1 deposit, $1,567.00. Upload it to your bank.')
    settleCurrentDialog(true)
    expect(q(w, 'prd-deposit-status').map((c) => c.text())).toEqual(['In a file', 'No bank details'])

    await one(w, 'prd-deposit-takeback').trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_direct_deposit_file')).toEqual([{ fileId: 8 }])
    expect(q(w, 'prd-deposit-file')).toHaveLength(0)
    expect(q(w, 'prd-deposit-status')[0].text()).toBe('Ready')
  })

  it('shows a refused file under the deposit table', async () => {
    core(processed(), {
      get_direct_deposit_preview: () => preview([line(1, 'ready')]),
      create_direct_deposit_file: () => { throw 'Validation error: The effective date falls on a weekend.' },
    })
    const w = await open()
    await one(w, 'prd-deposit-go').trigger('click')
    await flushPromises()
    expect(one(w, 'prd-deposit-error').text()).toBe('Validation error: The effective date falls on a weekend.')
  })
})
