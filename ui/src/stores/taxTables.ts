import { commandCaller, invokeCommand, type ArgsOf } from '@/lib/invoke'
import { sentNumber, sentNumberOrNull } from '@/lib/formNumbers'
import type { StateTaxTable } from '@/types/payroll'

/**
 * The tax-table screens' way to the core: state withholding tables and their file import, local
 * taxes with their brackets and employee assignments, and the employer's SUTA rates. Nothing is
 * kept here; each screen holds what it shows.
 */
export const taxTableCommands = {
  getStateTaxTables: commandCaller('get_state_tax_tables'),
  /** Saves the form's table: a new one when it has no id yet. */
  saveStateTaxTable: async (table: StateTaxTable): Promise<void> => {
    const sent = stateTaxTableSent(table)
    if (table.id) await invokeCommand('update_state_tax_table', { table: sent })
    else await invokeCommand('create_state_tax_table', { table: sent })
  },
  deleteStateTaxTable: commandCaller('delete_state_tax_table'),
  getStateTaxBrackets: commandCaller('get_state_tax_brackets'),
  importDefaultStateTables: commandCaller('import_default_state_tables'),
  getTaxTableTemplate: commandCaller('get_tax_table_template'),
  parseStateTaxFile: commandCaller('parse_state_tax_file'),
  parseStateTaxExcelBytes: commandCaller('parse_state_tax_excel_bytes'),
  parseStateTaxPdfBytes: commandCaller('parse_state_tax_pdf_bytes'),
  importStateTaxTable: commandCaller('import_state_tax_table'),
  writeTextFile: commandCaller('write_text_file'),

  getLocalTaxDefinitions: commandCaller('get_local_tax_definitions'),
  createLocalTaxDefinition: commandCaller('create_local_tax_definition'),
  updateLocalTaxDefinition: commandCaller('update_local_tax_definition'),
  deleteLocalTaxDefinition: commandCaller('delete_local_tax_definition'),
  getLocalTaxBrackets: commandCaller('get_local_tax_brackets'),
  saveLocalTaxBrackets: commandCaller('save_local_tax_brackets'),
  getEmployeeLocalTaxes: commandCaller('get_employee_local_taxes'),
  assignLocalTaxToEmployee: commandCaller('assign_local_tax_to_employee'),
  removeLocalTaxFromEmployee: commandCaller('remove_local_tax_from_employee'),

  getEmployerSutaRates: commandCaller('get_employer_suta_rates'),
  getStatesMissingSutaRate: commandCaller('get_states_missing_suta_rate'),
  saveEmployerSutaRate: commandCaller('save_employer_suta_rate'),
  deleteEmployerSutaRate: commandCaller('delete_employer_suta_rate'),
}


/** The state tax table form as the core reads it. */
export function stateTaxTableSent(table: StateTaxTable): ArgsOf<'create_state_tax_table'>['table'] {
  return {
    ...table,
    tax_year: sentNumber(table.tax_year, 'Tax year'),
    flat_rate: sentNumberOrNull(table.flat_rate, 'Flat rate'),
    standard_deduction_single: sentNumber(table.standard_deduction_single, 'Standard deduction (single)'),
    standard_deduction_married: sentNumber(table.standard_deduction_married, 'Standard deduction (married)'),
    standard_deduction_married_separately: sentNumber(
      table.standard_deduction_married_separately,
      'Standard deduction (married filing separately)',
    ),
    standard_deduction_head_of_household: sentNumber(
      table.standard_deduction_head_of_household,
      'Standard deduction (head of household)',
    ),
    allowance_value: sentNumber(table.allowance_value, 'Allowance value'),
    additional_exemption: sentNumber(table.additional_exemption, 'Additional exemption'),
    additional_allowance_value: sentNumber(table.additional_allowance_value, 'Additional allowance value'),
    minimum_withholding_threshold: sentNumber(table.minimum_withholding_threshold, 'Minimum withholding threshold'),
    supplemental_rate: sentNumberOrNull(table.supplemental_rate, 'Supplemental rate'),
  }
}
