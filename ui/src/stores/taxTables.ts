import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The tax-table screens' way to the core: state withholding tables and their file import, local
 * taxes with their brackets and employee assignments, and the employer's SUTA rates. Nothing is
 * kept here; each screen holds what it shows.
 */
export const taxTableCommands = {
  getStateTaxTables: <T = unknown>() => invokeCommand<T>('get_state_tax_tables'),
  createStateTaxTable: <T = unknown>(args: Args) => invokeCommand<T>('create_state_tax_table', args),
  updateStateTaxTable: <T = unknown>(args: Args) => invokeCommand<T>('update_state_tax_table', args),
  deleteStateTaxTable: <T = unknown>(args: Args) => invokeCommand<T>('delete_state_tax_table', args),
  getStateTaxBrackets: <T = unknown>(args: Args) => invokeCommand<T>('get_state_tax_brackets', args),
  importDefaultStateTables: <T = unknown>() => invokeCommand<T>('import_default_state_tables'),
  getTaxTableTemplate: <T = unknown>(args: Args) => invokeCommand<T>('get_tax_table_template', args),
  parseStateTaxFile: <T = unknown>(args: Args) => invokeCommand<T>('parse_state_tax_file', args),
  parseStateTaxExcelBytes: <T = unknown>(args: Args) => invokeCommand<T>('parse_state_tax_excel_bytes', args),
  parseStateTaxPdfBytes: <T = unknown>(args: Args) => invokeCommand<T>('parse_state_tax_pdf_bytes', args),
  importStateTaxTable: <T = unknown>(args: Args) => invokeCommand<T>('import_state_tax_table', args),
  writeTextFile: <T = unknown>(args: Args) => invokeCommand<T>('write_text_file', args),

  getLocalTaxDefinitions: <T = unknown>(args: Args) => invokeCommand<T>('get_local_tax_definitions', args),
  createLocalTaxDefinition: <T = unknown>(args: Args) => invokeCommand<T>('create_local_tax_definition', args),
  updateLocalTaxDefinition: <T = unknown>(args: Args) => invokeCommand<T>('update_local_tax_definition', args),
  deleteLocalTaxDefinition: <T = unknown>(args: Args) => invokeCommand<T>('delete_local_tax_definition', args),
  getLocalTaxBrackets: <T = unknown>(args: Args) => invokeCommand<T>('get_local_tax_brackets', args),
  saveLocalTaxBrackets: <T = unknown>(args: Args) => invokeCommand<T>('save_local_tax_brackets', args),
  getEmployeeLocalTaxes: <T = unknown>(args: Args) => invokeCommand<T>('get_employee_local_taxes', args),
  assignLocalTaxToEmployee: <T = unknown>(args: Args) => invokeCommand<T>('assign_local_tax_to_employee', args),
  removeLocalTaxFromEmployee: <T = unknown>(args: Args) => invokeCommand<T>('remove_local_tax_from_employee', args),

  getEmployerSutaRates: <T = unknown>() => invokeCommand<T>('get_employer_suta_rates'),
  getStatesMissingSutaRate: <T = unknown>(args: Args) => invokeCommand<T>('get_states_missing_suta_rate', args),
  saveEmployerSutaRate: <T = unknown>(args: Args) => invokeCommand<T>('save_employer_suta_rate', args),
  deleteEmployerSutaRate: <T = unknown>(args: Args) => invokeCommand<T>('delete_employer_suta_rate', args),
}
