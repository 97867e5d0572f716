import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The employee screens' and the employee reports' way to the core: one function per command,
 * taking the arguments as the page sends them. Nothing is kept here; each screen holds what it
 * shows.
 */
export const employeeCommands = {
  employees: <T = unknown>() => invokeCommand<T>('get_employees', { filter: {} }),
  employee: <T = unknown>(id: number) => invokeCommand<T>('get_employee', { id }),
  create: (employee: Args) => invokeCommand<number>('create_employee', { employee }),
  update: (employee: Args, extra?: Args) => invokeCommand<unknown>('update_employee', { employee, ...extra }),
  accounts: <T = unknown>() => invokeCommand<T>('get_accounts'),
  classes: <T = unknown>() => invokeCommand<T>('get_classes', { filter: { is_active: true } }),
  stateCertificate: <T = unknown>(state: string) => invokeCommand<T>('get_state_certificate', { state, taxYear: null }),
  localTaxDefinitions: <T = unknown>() => invokeCommand<T>('get_local_tax_definitions', { filter: { is_active: true } }),
  employeeLocalTaxes: <T = unknown>(employeeId: number) => invokeCommand<T>('get_employee_local_taxes', { employeeId }),
  assignLocalTax: (assignment: Args) => invokeCommand<unknown>('assign_local_tax_to_employee', { assignment }),
  removeLocalTax: (employeeId: number, localTaxId: number) =>
    invokeCommand<unknown>('remove_local_tax_from_employee', { employeeId, localTaxId }),
  workersCompClasses: <T = unknown>() => invokeCommand<T>('get_workers_comp_classes'),
  employeeWorkersCompClass: (employeeId: number) =>
    invokeCommand<number | null>('get_employee_workers_comp_class', { employeeId }),
  setWorkersCompClass: (employeeId: number, classId: number | null) =>
    invokeCommand<unknown>('set_employee_workers_comp_class', { employeeId, classId }),
  saveWorkersCompClass: (cls: Args) => invokeCommand<unknown>('save_workers_comp_class', { class: cls }),
  deleteWorkersCompClass: (id: number) => invokeCommand<unknown>('delete_workers_comp_class', { id }),
  workersCompReport: <T = unknown>(startDate: string, endDate: string, includeOvertimePremium: boolean) =>
    invokeCommand<T>('get_workers_comp_report', { startDate, endDate, includeOvertimePremium }),
  priorPayroll: <T = unknown>(employeeId: number) => invokeCommand<T>('get_prior_payroll', { employeeId }),
  checkPriorPayroll: (prior: Args) => invokeCommand<string[] | null>('check_prior_payroll', { prior }),
  setPriorPayroll: (prior: Args) => invokeCommand<unknown>('set_prior_payroll', { prior }),
  deletePriorPayroll: (id: number) => invokeCommand<unknown>('delete_prior_payroll', { id }),
  garnishments: <T = unknown>(employeeId: number) => invokeCommand<T>('get_garnishments', { employeeId }),
  saveGarnishment: (garnishment: Args) =>
    invokeCommand<unknown>(garnishment.id ? 'update_garnishment' : 'create_garnishment', { garnishment }),
  deleteGarnishment: (id: number) => invokeCommand<unknown>('delete_garnishment', { id }),
  rehire: (employeeId: number, hireDate: string) => invokeCommand<unknown>('rehire_employee', { employeeId, hireDate }),
  planFinalPay: <T = unknown>(employeeId: number, terminationDate: string) =>
    invokeCommand<T>('plan_final_pay', { employeeId, terminationDate }),
  terminate: <T = unknown>(request: Args) => invokeCommand<T>('terminate_employee', { request }),
  moveToVendors: (employeeId: number) => invokeCommand<number>('move_contractor_to_vendors', { employeeId }),
  clearBankDetails: (employeeId: number) => invokeCommand<unknown>('clear_employee_bank_details', { employeeId }),
  ptoLedger: <T = unknown>(employeeId: number) => invokeCommand<T>('get_pto_ledger', { employeeId }),
  adjustPto: (args: { employeeId: number; leaveType: string; balance: number; date: string; note: string | null }) =>
    invokeCommand<unknown>('adjust_pto_balance', args),
  newHireReport: <T = unknown>(startDate: string, endDate: string) =>
    invokeCommand<T>('get_new_hire_report', { startDate, endDate }),
  markNewHireReported: (employeeId: number, reportedOn: string | null) =>
    invokeCommand<unknown>('mark_new_hire_reported', { employeeId, reportedOn }),
  prevailingWageReport: <T = unknown>(startDate: string, endDate: string) =>
    invokeCommand<T>('get_prevailing_wage_report', { startDate, endDate }),
}

/** The direct deposit screen's way to the core. */
export const directDepositCommands = {
  settings: <T = unknown>() => invokeCommand<T>('get_direct_deposit_settings'),
  saveSettings: <T = unknown>(settings: Args) => invokeCommand<T>('save_direct_deposit_settings', { settings }),
  bankAccounts: <T = unknown>() => invokeCommand<T>('get_bank_accounts'),
  employees: <T = unknown>() => invokeCommand<T>('get_direct_deposit_employees'),
  prenoteFiles: <T = unknown>() => invokeCommand<T>('get_prenote_files'),
  createPrenoteFile: <T = unknown>(employeeIds: number[], effectiveDate: string, filePath: string) =>
    invokeCommand<T>('create_prenote_file', { employeeIds, effectiveDate, filePath }),
  deleteFile: (fileId: number) => invokeCommand<unknown>('delete_direct_deposit_file', { fileId }),
}
