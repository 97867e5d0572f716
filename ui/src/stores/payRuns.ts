import { ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type ArgsOf } from '@/lib/invoke'
import type {
  DirectDepositRequest,
  PayRunFilter,
  PayRunSummary,
  PayrollInput,
  PrintPaychecksRequest,
  ReissuePaycheckRequest,
  StoredPayRun as PayRun,
  StoredPayRunWindow as PayRunWindow,
} from '@/types/payRuns'
import type { PayRun as RunRecord, PayRunWindow as RunWindowRecord, PayrollItemSplit } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'
import { bankAccountRows } from '@/lib/bankAccounts'
import { storedRow } from '@/lib/rows'
import { useRowsRead } from '@/lib/listReads'

/** Runs on one page of the list; "Show more" asks for the next. */
export const PAY_RUN_PAGE_SIZE = 25

/** The pay-run screens' way to the core: runs, paychecks, payment by check and by deposit. */
// `get_pay_run` answers the whole run, or a stretch of its paychecks when asked for a window.
function wholeRun(reply: Owned<RunRecord | RunWindowRecord>): PayRun {
  return storedRow('run' in reply ? reply.run : reply)
}

function runWindow(reply: Owned<RunRecord | RunWindowRecord>): PayRunWindow {
  if ('run' in reply) return { ...reply, run: storedRow(reply.run) }
  throw 'The program answered the whole pay run where a stretch of it was asked for.'
}

export const usePayRunStore = defineStore('payRuns', () => {
  const runs = ref<PayRunSummary[]>([])
  const current = ref<PayRun | null>(null)

  // The list's reads: a status or page changed again before the answer came keeps only the latest
  // answer, and a read that fails leaves no runs of an earlier one standing under its message.
  let asked: PayRunFilter = {}
  const list = useRowsRead(async () => (await invokeCommand('get_pay_runs', { filter: asked })) ?? [], runs)

  function fetchRuns(filter: PayRunFilter): Promise<void> {
    asked = filter
    return list.load()
  }

  async function fetchRun(id: number): Promise<PayRun> {
    const run = wholeRun(await invokeCommand('get_pay_run', { id }))
    current.value = run
    return run
  }

  const call = invokeCommand

  return {
    runs,
    current,
    /** Whether the list is being read, and why it could not be. */
    loading: list.loading,
    error: list.error,
    fetchRuns,
    fetchRun,
    /** A stretch of the run's paychecks, with the run and its totals; nothing is kept here. */
    fetchRunWindow: async (id: number, offset: number, limit: number): Promise<PayRunWindow> =>
      runWindow(await call('get_pay_run', { id, window: { offset, limit } })),
    createRun: (payPeriodStart: string, payPeriodEnd: string, payDate: string, employeeIds: number[], offCycle: boolean) =>
      call('create_pay_run', { payPeriodStart, payPeriodEnd, payDate, employeeIds, offCycle }).then(storedRow),
    updateItem: (payRunId: number, employeeId: number, input: PayrollInput) =>
      call('update_payroll_item', { payRunId, employeeId, input }),
    removeItem: (payRunId: number, employeeId: number) => call('remove_payroll_item', { payRunId, employeeId }),
    approve: (id: number) => call('approve_pay_run', { id }),
    process: (id: number) => call('process_pay_run', { id }),
    deleteRun: (id: number) => call('delete_pay_run', { id }),
    voidRun: (id: number, reason: string | null) => call('void_pay_run', { id, reason }),
    voidPaycheck: (payRunId: number, employeeId: number, reason: string | null) =>
      call('void_paycheck', { payRunId, employeeId, reason }),
    voidedPaychecks: async (payRunId: number) =>
      (await call('get_voided_paychecks', { payRunId })) ?? [],
    hiddenColumns: async () => (await call('get_pay_run_columns')) ?? [],
    saveHiddenColumns: async (hidden: string[]) => (await call('save_pay_run_columns', { hidden })) ?? [],
    trackedHours: async (payRunId: number) => (await call('get_tracked_hours', { payRunId })) ?? [],
    splits: async (payrollItemId: number) =>
      (await call('get_payroll_item_splits', { payrollItemId })) ?? [],
    saveSplits: (payrollItemId: number, splits: PayrollItemSplit[]) =>
      call('save_payroll_item_splits', { payrollItemId, splits }),
    localTaxes: async (payrollItemId: number) =>
      (await call('get_payroll_item_local_taxes', { payrollItemId })) ?? [],
    // Paying: checks, stored copies, reissues, pay statements, direct deposit.
    printPaychecks: (request: PrintPaychecksRequest, filePath: string) =>
      call('print_paychecks', { request, filePath }),
    savePaycheckPdf: (payRunId: number, employeeId: number, filePath: string) =>
      call('save_paycheck_pdf', { payRunId, employeeId, filePath }),
    previewPaycheckPdf: (payRunId: number, employeeId: number) => call('preview_paycheck_pdf', { payRunId, employeeId }),
    nextCheckNumber: (bankAccountId: number) => call('get_next_check_number', { bankAccountId }),
    reissues: async (payRunId: number) =>
      (await call('get_paycheck_reissues', { payRunId })) ?? [],
    reissue: (request: ReissuePaycheckRequest) => call('reissue_paycheck', { request }),
    savePayStub: (payRunId: number, employeeId: number, filePath: string) =>
      call('save_pay_stub_pdf', { payRunId, employeeId, filePath }),
    emailPayStub: (payRunId: number, employeeId: number) => call('email_pay_stub', { payRunId, employeeId }),
    depositPreview: (payRunId: number) => call('get_direct_deposit_preview', { payRunId }),
    makeDepositFile: (request: DirectDepositRequest, filePath: string) =>
      call('create_direct_deposit_file', { request, filePath }),
    takeBackDepositFile: (fileId: number) => call('delete_direct_deposit_file', { fileId }),
    reclassNotice: () => call('get_withholding_reclass_notice'),
    acknowledgeReclass: () => call('acknowledge_withholding_reclass'),
    resolveReclass: (payrollItemId: number, federalAmount: number, stateAmount: number) =>
      call('resolve_withholding_reclass', { payrollItemId, federalAmount, stateAmount }),
    /** The lists the pay-run screens pick from. */
    pickList: {
      get_employees: async (args: ArgsOf<'get_employees'>) => (await call('get_employees', args)) ?? [],
      get_accounts: async () => (await call('get_accounts')) ?? [],
      get_classes: async (args: ArgsOf<'get_classes'>) => (await call('get_classes', args)) ?? [],
      get_bank_accounts: bankAccountRows,
    },
  }
})

