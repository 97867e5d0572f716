/** W-2 reports for the tests of the W-2 screen and of the official forms. */
import type { W2Employee, W2Report } from './w2Model'

export function w2Employee(fields: Partial<W2Employee> = {}): W2Employee {
  return {
    employee_id: 1, tax_year: 2025, employee_ssn: '123456789', employee_first_name: 'Ada', employee_last_name: 'Lovelace',
    employee_address: '12 Analytical Way', employee_city: 'Columbus', employee_state: 'OH', employee_zip: '43004',
    box1_wages: 52000, box2_federal_tax: 4800, box3_ss_wages: 52000, box4_ss_tax: 3224, box5_medicare_wages: 52000,
    box6_medicare_tax: 754, box7_ss_tips: 0, box16_state_wages: 52000, box17_state_tax: 1500, state_code: 'OH', box12: [],
    box13_retirement_plan: false, box14: [], box15_employer_state_id: null, box18_local_wages: 0, box19_local_tax: 0,
    box20_locality: null, ...fields,
  }
}

/** A report whose totals are those of its employees, as the core builds it. */
export function w2Report(employees: W2Employee[], fields: Partial<W2Report> = {}): W2Report {
  const sum = (pick: (e: W2Employee) => number) => employees.reduce((t, e) => t + pick(e), 0)
  return {
    tax_year: 2025, employer_ein: null, employer_name: null, employer_address: null, employees,
    total_wages: sum((e) => e.box1_wages), total_federal_tax: sum((e) => e.box2_federal_tax), total_ss_tax: sum((e) => e.box4_ss_tax),
    total_medicare_tax: sum((e) => e.box6_medicare_tax), total_state_tax: sum((e) => e.box17_state_tax), ...fields,
  }
}
