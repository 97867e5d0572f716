import { commandCaller } from '@/lib/invoke'

/**
 * The tax-table screens' way to the core: state withholding tables and their file import, local
 * taxes with their brackets and employee assignments, and the employer's SUTA rates. Nothing is
 * kept here; each screen holds what it shows.
 */
export const taxTableCommands = {
  getStateTaxTables: commandCaller('get_state_tax_tables'),
  createStateTaxTable: commandCaller('create_state_tax_table'),
  updateStateTaxTable: commandCaller('update_state_tax_table'),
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

