import { asSent, commandCaller, invokeCommand, type VersionArgument } from '@/lib/invoke'
import type {
  DirectDepositSettingsInput,
  EmployeeInput,
  EmployeeLocalTaxInput,
  PriorPayrollInput,
  TerminationRequestInput,
  WorkersCompClassInput,
} from '@/generated/commands'

type Args = Record<string, unknown>

/**
 * The employee screens' and the employee reports' way to the core: one function per command,
 * taking the arguments as the page sends them. Nothing is kept here; each screen holds what it
 * shows.
 */
export const employeeCommands = {
  employees: () => invokeCommand('get_employees', { filter: {} }),
  employee: (id: number) => invokeCommand('get_employee', { id }),
  create: (employee: Args) => invokeCommand('create_employee', { employee: asSent<EmployeeInput>(employee) }),
  update: (employee: Args, extra?: VersionArgument) => invokeCommand('update_employee', { employee: asSent<EmployeeInput>(employee), ...extra }),
  accounts: commandCaller('get_accounts'),
  classes: () => invokeCommand('get_classes', { filter: { is_active: true } }),
  stateCertificate: (state: string) => invokeCommand('get_state_certificate', { state, taxYear: null }),
  localTaxDefinitions: () => invokeCommand('get_local_tax_definitions', { filter: { is_active: true } }),
  employeeLocalTaxes: (employeeId: number) => invokeCommand('get_employee_local_taxes', { employeeId }),
  assignLocalTax: (assignment: Args) => invokeCommand('assign_local_tax_to_employee', { assignment: asSent<EmployeeLocalTaxInput>(assignment) }),
  removeLocalTax: (employeeId: number, localTaxId: number) =>
    invokeCommand('remove_local_tax_from_employee', { employeeId, localTaxId }),
  workersCompClasses: commandCaller('get_workers_comp_classes'),
  employeeWorkersCompClass: (employeeId: number) =>
    invokeCommand('get_employee_workers_comp_class', { employeeId }),
  setWorkersCompClass: (employeeId: number, classId: number | null) =>
    invokeCommand('set_employee_workers_comp_class', { employeeId, classId }),
  saveWorkersCompClass: (cls: Args) => invokeCommand('save_workers_comp_class', { class: asSent<WorkersCompClassInput>(cls) }),
  deleteWorkersCompClass: (id: number) => invokeCommand('delete_workers_comp_class', { id }),
  workersCompReport: (startDate: string, endDate: string, includeOvertimePremium: boolean) =>
    invokeCommand('get_workers_comp_report', { startDate, endDate, includeOvertimePremium }),
  priorPayroll: (employeeId: number) => invokeCommand('get_prior_payroll', { employeeId }),
  checkPriorPayroll: (prior: Args) => invokeCommand('check_prior_payroll', { prior: asSent<PriorPayrollInput>(prior) }),
  setPriorPayroll: (prior: Args) => invokeCommand('set_prior_payroll', { prior: asSent<PriorPayrollInput>(prior) }),
  deletePriorPayroll: (id: number) => invokeCommand('delete_prior_payroll', { id }),
  garnishments: (employeeId: number) => invokeCommand('get_garnishments', { employeeId }),
  saveGarnishment: async (garnishment: Args): Promise<void> => {
    if (garnishment.id) await invokeCommand('update_garnishment', { garnishment })
    else await invokeCommand('create_garnishment', { garnishment })
  },
  deleteGarnishment: (id: number) => invokeCommand('delete_garnishment', { id }),
  rehire: (employeeId: number, hireDate: string) => invokeCommand('rehire_employee', { employeeId, hireDate }),
  planFinalPay: (employeeId: number, terminationDate: string) =>
    invokeCommand('plan_final_pay', { employeeId, terminationDate }),
  terminate: (request: Args) => invokeCommand('terminate_employee', { request: asSent<TerminationRequestInput>(request) }),
  moveToVendors: (employeeId: number) => invokeCommand('move_contractor_to_vendors', { employeeId }),
  clearBankDetails: (employeeId: number) => invokeCommand('clear_employee_bank_details', { employeeId }),
  ptoLedger: (employeeId: number) => invokeCommand('get_pto_ledger', { employeeId }),
  adjustPto: (args: { employeeId: number; leaveType: string; balance: number; date: string; note: string | null }) =>
    invokeCommand('adjust_pto_balance', args),
  newHireReport: (startDate: string, endDate: string) =>
    invokeCommand('get_new_hire_report', { startDate, endDate }),
  markNewHireReported: (employeeId: number, reportedOn: string | null) =>
    invokeCommand('mark_new_hire_reported', { employeeId, reportedOn }),
  prevailingWageReport: (startDate: string, endDate: string) =>
    invokeCommand('get_prevailing_wage_report', { startDate, endDate }),
}

/** The direct deposit screen's way to the core. */
export const directDepositCommands = {
  settings: commandCaller('get_direct_deposit_settings'),
  saveSettings: (settings: Args) => invokeCommand('save_direct_deposit_settings', { settings: asSent<DirectDepositSettingsInput>(settings) }),
  bankAccounts: commandCaller('get_bank_accounts'),
  employees: commandCaller('get_direct_deposit_employees'),
  prenoteFiles: commandCaller('get_prenote_files'),
  createPrenoteFile: (employeeIds: number[], effectiveDate: string, filePath: string) =>
    invokeCommand('create_prenote_file', { employeeIds, effectiveDate, filePath }),
  deleteFile: (fileId: number) => invokeCommand('delete_direct_deposit_file', { fileId }),
}

declare module '@/types/replies' {
  interface PageReplies {
    create_employee: number
  }
}
