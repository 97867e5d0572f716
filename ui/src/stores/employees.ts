import { commandCaller, invokeCommand, type VersionArgument } from '@/lib/invoke'
import type {
  DirectDepositSettingsInput,
  EmployeeInput,
  EmployeeLocalTaxInput,
  PriorPayrollInput,
  TerminationRequestInput,
  WorkersCompClassInput,
} from '@/generated/commands'
import type { EmployeeForm as Employee } from '@/types/employees'
import type { Garnishment, Prior } from '@/types/payroll'
import { sentNumber } from '@/lib/formNumbers'
import { bankAccountRows } from '@/lib/bankAccounts'
import { storedRow, storedRows } from '@/lib/rows'

/**
 * The employee screens' and the employee reports' way to the core: one function per command,
 * taking the arguments as the page sends them. Nothing is kept here; each screen holds what it
 * shows.
 */
export const employeeCommands = {
  employees: () => invokeCommand('get_employees', { filter: {} }),
  employee: async (id: number) => storedRow(await invokeCommand('get_employee', { id })),
  create: async (employee: Employee) => invokeCommand('create_employee', { employee: employeeSent(employee) }),
  update: async (employee: Employee, extra?: VersionArgument) =>
    invokeCommand('update_employee', { employee: employeeSent(employee), ...extra }),
  accounts: commandCaller('get_accounts'),
  classes: () => invokeCommand('get_classes', { filter: { is_active: true } }),
  stateCertificate: (state: string) => invokeCommand('get_state_certificate', { state, taxYear: null }),
  localTaxDefinitions: async () => storedRows(await invokeCommand('get_local_tax_definitions', { filter: { is_active: true } })),
  employeeLocalTaxes: (employeeId: number) => invokeCommand('get_employee_local_taxes', { employeeId }),
  assignLocalTax: (assignment: EmployeeLocalTaxInput) => invokeCommand('assign_local_tax_to_employee', { assignment }),
  removeLocalTax: (employeeId: number, localTaxId: number) =>
    invokeCommand('remove_local_tax_from_employee', { employeeId, localTaxId }),
  workersCompClasses: commandCaller('get_workers_comp_classes'),
  employeeWorkersCompClass: (employeeId: number) =>
    invokeCommand('get_employee_workers_comp_class', { employeeId }),
  setWorkersCompClass: (employeeId: number, classId: number | null) =>
    invokeCommand('set_employee_workers_comp_class', { employeeId, classId }),
  saveWorkersCompClass: (cls: WorkersCompClassInput) => invokeCommand('save_workers_comp_class', { class: cls }),
  deleteWorkersCompClass: (id: number) => invokeCommand('delete_workers_comp_class', { id }),
  workersCompReport: (startDate: string, endDate: string, includeOvertimePremium: boolean) =>
    invokeCommand('get_workers_comp_report', { startDate, endDate, includeOvertimePremium }),
  priorPayroll: async (employeeId: number) => storedRows(await invokeCommand('get_prior_payroll', { employeeId })),
  checkPriorPayroll: async (prior: Prior) => invokeCommand('check_prior_payroll', { prior: priorPayrollSent(prior) }),
  setPriorPayroll: async (prior: Prior) => invokeCommand('set_prior_payroll', { prior: priorPayrollSent(prior) }),
  deletePriorPayroll: (id: number) => invokeCommand('delete_prior_payroll', { id }),
  garnishments: (employeeId: number) => invokeCommand('get_garnishments', { employeeId }),
  saveGarnishment: async (garnishment: Garnishment): Promise<void> => {
    if (garnishment.id) await invokeCommand('update_garnishment', { garnishment })
    else await invokeCommand('create_garnishment', { garnishment })
  },
  deleteGarnishment: (id: number) => invokeCommand('delete_garnishment', { id }),
  rehire: (employeeId: number, hireDate: string) => invokeCommand('rehire_employee', { employeeId, hireDate }),
  planFinalPay: (employeeId: number, terminationDate: string) =>
    invokeCommand('plan_final_pay', { employeeId, terminationDate }),
  terminate: (request: TerminationRequestInput) => invokeCommand('terminate_employee', { request }),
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
  saveSettings: (settings: DirectDepositSettingsInput) => invokeCommand('save_direct_deposit_settings', { settings }),
  bankAccounts: bankAccountRows,
  employees: commandCaller('get_direct_deposit_employees'),
  prenoteFiles: commandCaller('get_prenote_files'),
  createPrenoteFile: (employeeIds: number[], effectiveDate: string, filePath: string) =>
    invokeCommand('create_prenote_file', { employeeIds, effectiveDate, filePath }),
  deleteFile: (fileId: number) => invokeCommand('delete_direct_deposit_file', { fileId }),
}

/** The prior-payroll form as the core reads it: every figure a number, an emptied one refused. */
export function priorPayrollSent(prior: Prior): PriorPayrollInput {
  const figure = (key: string): number => sentNumber(prior[key] ?? '', key)
  return {
    id: prior.id ?? null,
    employee_id: figure('employee_id'),
    tax_year: sentNumber(prior.tax_year, 'tax_year'),
    as_of: prior.as_of,
    gross_wages: figure('gross_wages'),
    box1_wages: figure('box1_wages'),
    federal_tax: figure('federal_tax'),
    state_tax: figure('state_tax'),
    state_wages: figure('state_wages'),
    ss_taxable_wages: figure('ss_taxable_wages'),
    employee_ss_tax: figure('employee_ss_tax'),
    medicare_taxable_wages: figure('medicare_taxable_wages'),
    employee_medicare_tax: figure('employee_medicare_tax'),
    ss_tips: figure('ss_tips'),
    employer_ss_tax: figure('employer_ss_tax'),
    employer_medicare_tax: figure('employer_medicare_tax'),
    employer_futa: figure('employer_futa'),
  }
}

/**
 * The employee form as the core reads it. The form has checked the pay rate (a number above
 * zero) before it saves; the other fields go as the form holds them, and the core reads each.
 */
export function employeeSent(employee: Employee): EmployeeInput {
  return {
    ...employee,
    pay_type: oneOf(['salary', 'hourly'] as const, employee.pay_type, 'Pay type'),
    pay_rate: sentNumber(employee.pay_rate ?? '', 'Pay rate'),
    pay_frequency: oneOf(['weekly', 'biweekly', 'semimonthly', 'monthly'] as const, employee.pay_frequency, 'Pay frequency'),
  }
}

/** A choice the form offers only these words for; any other is refused before it is sent. */
function oneOf<T extends string>(words: readonly T[], value: string, label: string): T {
  const word = words.find((w) => w === value)
  if (word === undefined) throw new Error(`${label} must be one of: ${words.join(', ')}.`)
  return word
}
