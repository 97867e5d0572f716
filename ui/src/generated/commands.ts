// The core's commands as its command table states them (src/app/command_table.h): each one's
// arguments, its area of the books, what it does to the company file and how the page's call
// travels in a hosted company. Written by the build (scripts/write_command_module.cpp) from the
// table; edit the command's registration, not this.

export type CommandArea = 'sales' | 'purchasing' | 'banking' | 'payroll' | 'books' | 'none'

/**
 * read: reads the company file; write: changes it; local: this machine only (the lock, the list of
 * companies, files, printing); file: saves or opens a document of the company on this machine.
 */
export type CommandEffect = 'read' | 'write' | 'local' | 'file'

export type JsonValue =
  | null
  | boolean
  | number
  | string
  | readonly JsonValue[]
  | { readonly [key: string]: JsonValue }

/** save: the bytes go to the caller's `filePath`; preview: they open in the document viewer. */
export type RenderMode = 'save' | 'preview'

/** How the page's call travels while the page works in a company hosted on another machine. */
export type CommandRoute =
  /** To the host's operation of the command's own name. */
  | { readonly kind: 'same' }
  /** To the host's operation of another name. */
  | { readonly kind: 'renamed'; readonly operation: string }
  /** To another operation with these arguments, whatever the caller passed. */
  | { readonly kind: 'rewritten'; readonly operation: string; readonly args: { readonly [key: string]: JsonValue } }
  /**
   * The host draws the document; this machine saves or opens the bytes. `document`: the reply's
   * member holding them, null when the whole reply is the document; `result`: the member handed
   * back, null when the caller gets null; `sendsFileName`: `file_name`, the last part of
   * `filePath`, goes with the request.
   */
  | {
      readonly kind: 'renders'
      readonly operation: string
      readonly mode: RenderMode
      readonly document: string | null
      readonly result: string | null
      readonly sendsFileName: boolean
    }
  /** Bytes cross between this machine and the host's operation (uploads, downloads). */
  | { readonly kind: 'file'; readonly operation: string }
  /** Runs on this machine, hosted or not. */
  | { readonly kind: 'here' }
  /** Needs the company's data, but the host offers no operation for it: refused. */
  | { readonly kind: 'unrouted' }

export type RouteKind = CommandRoute['kind']

export interface CommandContract {
  readonly args: Readonly<Record<string, 'required' | 'optional'>>
  readonly area: CommandArea
  readonly effect: CommandEffect
  readonly route: CommandRoute
}

export const commandContracts = {
  accept_tax_line_suggestions: { args: { form: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  acknowledge_withholding_reclass: { args: {}, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  add_opening_bill: { args: { request: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  add_opening_invoice: { args: { request: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  add_qbwc_connection: { args: { content: 'required', password: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  adjust_pto_balance: { args: { employeeId: 'required', leaveType: 'required', balance: 'required', date: 'required', note: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  adjust_stock: { args: { productId: 'required', quantityChange: 'required', adjustmentType: 'required', notes: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  apply_bank_rules: { args: { bankAccountId: 'optional' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  apply_customer_credit: { args: { creditId: 'required', invoiceId: 'required', amount: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  apply_customer_credits: { args: { customerId: 'required', uses: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  apply_invoice_late_fee: { args: { invoiceId: 'required', asOf: 'optional' }, area: 'sales', effect: 'write', route: { kind: 'unrouted' } },
  apply_nonprofit_chart: { args: {}, area: 'books', effect: 'write', route: { kind: 'same' } },
  apply_vendor_credit: { args: { creditId: 'required', billId: 'required', amount: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  approve_mileage_entry: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  approve_pay_run: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  assign_employee_to_project: { args: { assignment: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  assign_local_tax_to_employee: { args: { assignment: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  begin_pairing: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  bill_purchase_order: { args: { request: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  calculate_budget_variance: { args: { accountId: 'required', startDate: 'required', endDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  cancel_pairing: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  cancel_sales_order: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  categorize_bank_transaction: { args: { request: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  categorize_bank_transfer: { args: { request: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  change_app_password: { args: { oldPassword: 'required', newPassword: 'required', hint: 'optional' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  change_company_user_password: { args: { userId: 'required', newPassword: 'required' }, area: 'none', effect: 'write', route: { kind: 'here' } },
  change_encryption_password: { args: { currentPassword: 'required', newPassword: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  check_database_integrity: { args: {}, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  check_for_update: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  check_import_profile_columns: { args: { id: 'required', headers: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  check_ocr_available: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  check_prior_payroll: { args: { prior: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  clear_employee_bank_details: { args: { employeeId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  client_disconnect: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  client_forget: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  client_pair: { args: { address: 'required', code: 'required', deviceName: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  client_profile: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  client_sign_in: { args: { login: 'required', password: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  client_status: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  close_opening_balance_equity: { args: { toAccountId: 'required', date: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  close_period_through: { args: { date: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  close_sales_order_short: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  convert_currency: { args: { fromCode: 'required', toCode: 'required', amount: 'required', date: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  convert_purchase_order_to_bill: { args: { request: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  convert_to_invoice: { args: { estimateId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'renamed', operation: 'convert_estimate_to_invoice' } },
  create_account: { args: { account: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_bank_account: { args: { account: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  create_bank_register_entry: { args: { entry: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  create_bill: { args: { bill: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  create_budget: { args: { budget: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_budget_alert: { args: { alert: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_budget_item: { args: { item: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_class: { args: { class: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_company: { args: { name: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  create_company_user: { args: { login: 'required', displayName: 'required', password: 'required', isAdmin: 'required', grants: 'required' }, area: 'none', effect: 'write', route: { kind: 'here' } },
  create_currency: { args: { currency: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_customer: { args: { customer: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_customer_contact: { args: { contact: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_database_backup: { args: { backupPath: 'required' }, area: 'books', effect: 'file', route: { kind: 'unrouted' } },
  create_deposit: { args: { deposit: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  create_direct_deposit_file: { args: { request: 'required', filePath: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'renders', operation: 'render_direct_deposit_file', mode: 'save', document: 'file', result: 'record', sendsFileName: true } },
  create_employee: { args: { employee: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  create_estimate: { args: { estimate: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_exchange_rate: { args: { rate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_garnishment: { args: { garnishment: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  create_invoice: { args: { invoice: 'required', timeEntryIds: 'optional' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_invoice_from_sales_order: { args: { request: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_journal_entry: { args: { entry: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_local_tax_definition: { args: { definition: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  create_location: { args: { location: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_mileage_entry: { args: { entry: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_mileage_rate: { args: { rate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_pay_run: { args: { payPeriodStart: 'required', payPeriodEnd: 'required', payDate: 'required', employeeIds: 'optional', offCycle: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  create_payment_link: { args: { invoiceId: 'required', linkUrl: 'required', amount: 'required' }, area: 'sales', effect: 'write', route: { kind: 'unrouted' } },
  create_prenote_file: { args: { employeeIds: 'required', effectiveDate: 'required', filePath: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'renders', operation: 'render_prenote_file', mode: 'save', document: 'file', result: 'record', sendsFileName: true } },
  create_product: { args: { product: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_project: { args: { project: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_purchase_order: { args: { order: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  create_recurring_bill: { args: { recurring: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  create_recurring_invoice: { args: { recurring: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_sales_order: { args: { order: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_sales_receipt: { args: { receipt: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_sales_tax_filing: { args: { filing: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_service: { args: { service: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_simplefin_mapping: { args: { mapping: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  create_state_tax_table: { args: { table: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  create_stripe_payment_link: { args: { invoiceId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  create_tax_jurisdiction: { args: { jurisdiction: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_tax_payment: { args: { payment: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  create_tax_rate: { args: { rate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_time_entry: { args: { entry: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_vehicle: { args: { vehicle: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  create_vendor: { args: { vendor: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  create_verified_backup: { args: {}, area: 'books', effect: 'file', route: { kind: 'unrouted' } },
  decrypt_value: { args: { password: 'required', ciphertext: 'required' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  delete_account: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_attachment: { args: { attachmentId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_bank_account: { args: { id: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  delete_bank_reconciliation: { args: { reconciliationId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  delete_bank_rule: { args: { id: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  delete_bill: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_bill_payment: { args: { paymentId: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_budget: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_budget_alert: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_budget_item: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_class: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_company: { args: { id: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  delete_currency: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_custom_report: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_customer: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_customer_contact: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_deposit: { args: { id: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  delete_direct_deposit_file: { args: { fileId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_employee: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_employer_suta_rate: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_estimate: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_exchange_rate: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_fixed_asset: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_garnishment: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_import_profile: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_invoice: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_local_tax_definition: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_location: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_mileage_entry: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_mileage_rate: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_pay_run: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_payment: { args: { paymentId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_prior_payroll: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_product: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_project: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_purchase_order: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_qbwc_connection: { args: { id: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  delete_receipt: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_received_payment: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_recurring_bill: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_recurring_invoice: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_recurring_journal_entry: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_sales_order: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  delete_sales_tax_filing: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_service: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_simplefin_mapping: { args: { id: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  delete_state_tax_table: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_tax_jurisdiction: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_tax_payment: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  delete_time_entry: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_vehicle: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  delete_vendor: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_vendor_payment: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  delete_workers_comp_class: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  disable_app_password: { args: { password: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  disable_encryption: { args: { password: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  discard_receipt: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  discard_timer: { args: { timerId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  dispose_fixed_asset: { args: { request: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  download_attachment: { args: { attachmentId: 'required' }, area: 'books', effect: 'read', route: { kind: 'file', operation: 'download_attachment' } },
  email_customer_statement: { args: { customerId: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  email_customer_statements: { args: { customerIds: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  email_gift_receipt: { args: { sourceType: 'required', sourceId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  email_giving_statement: { args: { customerId: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  email_giving_statements: { args: { startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  email_pay_stub: { args: { payRunId: 'required', employeeId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  enable_app_password: { args: { password: 'required', hint: 'optional' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  enable_encryption: { args: { password: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  encrypt_value: { args: { password: 'required', plaintext: 'required' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  exclude_bank_transaction: { args: { transactionId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  execute_import: { args: { entityType: 'required', content: 'required', mappings: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  export_accountant_changes: { args: { path: 'required', passphrase: 'required' }, area: 'books', effect: 'file', route: { kind: 'unrouted' } },
  export_accountant_copy: { args: { path: 'required', passphrase: 'required' }, area: 'books', effect: 'write', route: { kind: 'unrouted' } },
  export_data_json: { args: {}, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  export_table_csv: { args: { tableName: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  finalize_bank_reconciliation: { args: { reconciliationId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  find_transaction_matches: { args: { transactionId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  freight_tax_rate: { args: { customerId: 'required', taxRateId: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  full_database_health: { args: {}, area: 'none', effect: 'read', route: { kind: 'here' } },
  generate_due_recurring_bills: { args: {}, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  generate_due_recurring_journal_entries: { args: {}, area: 'books', effect: 'write', route: { kind: 'same' } },
  generate_estimate_pdf: { args: { estimateId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'render_estimate_pdf' } },
  generate_invoice_pdf: { args: { invoiceId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'render_invoice_pdf' } },
  generate_next_recurring_bill: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  generate_next_recurring_journal_entry: { args: { id: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  generate_pay_stub_pdf: { args: { payRunId: 'required', employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  generate_purchase_order_pdf: { args: { orderId: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'render_purchase_order_pdf' } },
  generate_sales_order_pdf: { args: { orderId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'render_sales_order_pdf' } },
  generate_sales_tax_filing_report: { args: { jurisdictionId: 'required', periodStart: 'required', periodEnd: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  generate_single_recurring_invoice: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'renamed', operation: 'generate_recurring_invoice' } },
  get_1099_accounts: { args: { taxYear: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_1099_eligible_vendors: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_1099_report: { args: { taxYear: 'required', threshold: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_941_adjustments: { args: { year: 'required', quarter: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_account: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_account_types: { args: {}, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'list_account_types' } },
  get_accountant_entries: { args: {}, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_accounts: { args: {}, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'list_accounts' } },
  get_accounts_including_inactive: { args: {}, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'list_accounts_including_inactive' } },
  get_accounts_payable_aging: { args: { asOfDate: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_accounts_receivable_aging: { args: { asOfDate: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_active_payment_link: { args: { invoiceId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_active_state_suta: { args: { stateCode: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_active_state_tax_table: { args: { stateCode: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_active_timers: { args: { employeeId: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_adjusted_trial_balance: { args: { asOfDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_advance_balance: { args: { employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_app_settings: { args: {}, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  get_attachments: { args: { entityType: 'required', entityId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_audit_log: { args: { filter: 'required' }, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_auth_status: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  get_backup_schedule: { args: {}, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  get_balance_sheet: { args: { asOfDate: 'required', basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_bank_account: { args: { id: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_bank_accounts: { args: {}, area: 'banking', effect: 'read', route: { kind: 'renamed', operation: 'list_bank_accounts' } },
  get_bank_reconciliations: { args: { bankAccountId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'renamed', operation: 'list_bank_reconciliations' } },
  get_bank_register: { args: { bankAccountId: 'required', limit: 'optional', window: 'optional' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_bank_register_entry: { args: { journalEntryId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_bank_rules: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_bank_transaction: { args: { id: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_bank_transaction_totals: { args: { filter: 'required' }, area: 'banking', effect: 'read', route: { kind: 'unrouted' } },
  get_bank_transactions: { args: { filter: 'optional' }, area: 'banking', effect: 'read', route: { kind: 'renamed', operation: 'list_bank_transactions' } },
  get_bill: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_bill_discount_offer: { args: { billId: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'bill_discount_offer' } },
  get_bill_payments: { args: { billId: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'list_bill_payments' } },
  get_bills: { args: { filter: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'list_bills' } },
  get_bills_to_pay: { args: { vendorId: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_budget: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_budget_alerts: { args: { budgetId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_budget_fiscal_years: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_budget_items: { args: { budgetId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_budget_vs_actual: { args: { budgetId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_budget_with_items: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_budgets: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_cash_flow: { args: { startDate: 'required', endDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_cash_flow_projection: { args: {}, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_check_alignment: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_class: { args: { id: 'required' }, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_classes: { args: { filter: 'required' }, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_company_settings: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_comparative_balance_sheet: { args: { asOfDate: 'required', yearsBack: 'optional', basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_comparative_profit_loss: { args: { startDate: 'required', endDate: 'required', mode: 'required', basis: 'optional', classId: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_currencies: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_currency: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_currency_by_code: { args: { code: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_current_mileage_rate: { args: { date: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_custom_transaction_report: { args: { startDate: 'required', endDate: 'required', accountId: 'optional', sourceType: 'optional', groupBy: 'optional', window: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_customer: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_customer_contacts: { args: { customerId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_customer_contacts' } },
  get_customer_credit: { args: { creditId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_customer_payments: { args: { customerId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_customer_payments' } },
  get_customer_statement: { args: { customerId: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_customers: { args: { filter: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_customers' } },
  get_dashboard_chart_data: { args: { basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_dashboard_data: { args: { basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_dashboard_stats: { args: { year: 'optional', basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_deposit: { args: { id: 'required' }, area: 'banking', effect: 'read', route: { kind: 'unrouted' } },
  get_deposits: { args: { limit: 'optional' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_depreciation_schedule: { args: { asset: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_direct_deposit_employees: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_direct_deposit_preview: { args: { payRunId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_direct_deposit_settings: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_due_recurring_invoices: { args: {}, area: 'sales', effect: 'read', route: { kind: 'rewritten', operation: 'list_recurring_invoices', args: { filter: { due_only: true, is_active: true } } } },
  get_efile_mandate_status: { args: { taxYear: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_email_logs: { args: { entityType: 'required', entityId: 'required' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  get_email_settings: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_email_template: { args: { templateType: 'required' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  get_email_templates: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_employee: { args: { id: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_employee_local_taxes: { args: { employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_employee_projects: { args: { employeeId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_employee_workers_comp_class: { args: { employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_employees: { args: { filter: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'renamed', operation: 'list_employees' } },
  get_employer_suta_rates: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_encryption_status: { args: {}, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  get_estimate: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_estimates: { args: { filter: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_estimates' } },
  get_exchange_rate: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_exchange_rate_for_date: { args: { fromCode: 'required', toCode: 'required', date: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_exchange_rates: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_expense_by_vendor: { args: { startDate: 'required', endDate: 'required', basis: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_export_summary: { args: {}, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_exportable_tables: { args: {}, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_filings: { args: { formType: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_fiscal_year_balances: { args: { asOfDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_form_940: { args: { year: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_form_941: { args: { year: 'required', quarter: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_form_94x: { args: { year: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_garnishments: { args: { employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_general_ledger: { args: { startDate: 'required', endDate: 'required', accountId: 'optional', collapseReversals: 'optional', window: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_giving_donors: { args: { startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_giving_labels: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_giving_statement: { args: { customerId: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_import_entity_types: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  get_import_profiles: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_import_target_fields: { args: { entityType: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  get_import_templates: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  get_income_by_customer: { args: { startDate: 'required', endDate: 'required', basis: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_inventory_valuation: { args: { asOfDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_invoice: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_invoice_credits: { args: { invoiceId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_invoice_labels: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_invoice_payment_links: { args: { invoiceId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_invoice_payments: { args: { invoiceId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_invoice_payments' } },
  get_invoices: { args: { filter: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_invoices' } },
  get_invoices_needing_late_fees: { args: { asOf: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_invoices_needing_reminders: { args: {}, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_journal_entries: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'list_journal_entries' } },
  get_journal_entry: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_last_register_entry_for_payee: { args: { payee: 'optional', vendorId: 'optional' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_local_tax_brackets: { args: { localTaxId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_local_tax_definition: { args: { id: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_local_tax_definitions: { args: { filter: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_local_tax_summary: { args: { startDate: 'required', endDate: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_location: { args: { id: 'required' }, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_locations: { args: { filter: 'required' }, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_mileage_entries: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_mileage_entry: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_mileage_rate: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_mileage_rates: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_mileage_summary: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_mileage_summary_by_customer: { args: { filter: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_mileage_summary_by_project: { args: { filter: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_mileage_summary_by_vehicle: { args: { filter: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_new_hire_report: { args: { startDate: 'required', endDate: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_next_bill_number: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'next_bill_number' } },
  get_next_check_number: { args: { bankAccountId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_next_po_number: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'next_po_number' } },
  get_open_invoices_for_payment: { args: { customerId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_open_purchase_orders: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'list_open_purchase_orders' } },
  get_opening_balances: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_pay_run: { args: { id: 'required', window: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_pay_run_columns: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_pay_runs: { args: { filter: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'renamed', operation: 'list_pay_runs' } },
  get_paycheck_reissues: { args: { payRunId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_payment_settings: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  get_payroll_item_local_taxes: { args: { payrollItemId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_payroll_item_splits: { args: { payrollItemId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_payroll_summary: { args: { startDate: 'required', endDate: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_pending_receipts_count: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_period_closed_through: { args: {}, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'period_closed_through' } },
  get_prenote_files: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_prevailing_wage_report: { args: { startDate: 'required', endDate: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_prior_payroll: { args: { employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'renamed', operation: 'list_prior_payroll' } },
  get_product: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_products: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'list_products' } },
  get_profit_loss: { args: { startDate: 'required', endDate: 'required', basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_profit_loss_by_location: { args: { startDate: 'required', endDate: 'required', basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_profit_margin_report: { args: { startDate: 'required', endDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_project: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_project_employees: { args: { projectId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_project_profitability: { args: { projectId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_projects: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_pto_ledger: { args: { employeeId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_purchase_order: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_purchase_order_receipts: { args: { poId: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'list_purchase_order_receipts' } },
  get_purchase_orders: { args: { filter: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'list_purchase_orders' } },
  get_receipt: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_receipt_image: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'file', operation: 'get_receipt_image' } },
  get_receipts: { args: { filter: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_received_payment: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_received_payments: { args: { customerId: 'optional', limit: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_recent_activity: { args: { limit: 'optional' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_reconciliation_report: { args: { reconciliationId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_reconciliation_summary: { args: { bankAccountId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_reconciliation_worksheet: { args: { reconciliationId: 'required', window: 'optional' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_record_audit_history: { args: { tableName: 'required', recordId: 'required' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  get_recurring_invoice: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_recurring_invoices: { args: { filter: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_recurring_invoices' } },
  get_register_checks_to_print: { args: { bankAccountId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_register_payees: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_report_builder_schema: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_sales_order: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_sales_order_invoice_refs: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_sales_order_invoice_refs' } },
  get_sales_order_invoices: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_sales_orders: { args: { filter: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'renamed', operation: 'list_sales_orders' } },
  get_sales_receipt: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  get_sales_receipts: { args: { filter: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_sales_tax_collected_by_period: { args: { periodStart: 'required', periodEnd: 'required', jurisdictionId: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_sales_tax_filing: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_sales_tax_filings: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_sales_tax_report: { args: { periodStart: 'required', periodEnd: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_service: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_service_by_code: { args: { code: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_services: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'renamed', operation: 'list_services' } },
  get_simplefin_connection: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_simplefin_mappings: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_state_certificate: { args: { state: 'required', taxYear: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_state_suta_tables: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_state_tax_brackets: { args: { tableId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_state_tax_brackets_by_status: { args: { tableId: 'required', filingStatus: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_state_tax_table: { args: { stateCode: 'required', taxYear: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_state_tax_tables: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_statement_customers: { args: { startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  get_states_missing_suta_rate: { args: { taxYear: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_states_with_tax_tables: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_stock_history: { args: { productId: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_subcontractor_summary: { args: { year: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_tax_form: { args: { form: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tax_jurisdiction: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tax_jurisdictions: { args: { filter: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tax_liability_summary: { args: { year: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_tax_line_mappings: { args: { form: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tax_payments: { args: { filter: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'renamed', operation: 'list_tax_payments' } },
  get_tax_rates: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tax_summary: { args: { form: 'required', startDate: 'required', endDate: 'required', basis: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tax_table_template: { args: { taxType: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_tax_years_for_state: { args: { stateCode: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'unrouted' } },
  get_time_entries: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_time_entry: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_time_entry_totals: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_tracked_hours: { args: { payRunId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_trial_balance: { args: { asOfDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  get_trial_balance_report: { args: { asOfDate: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_triggered_alerts: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_undeposited_items: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  get_upcoming_sales_tax_filings: { args: { daysAhead: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_vehicle: { args: { id: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_vehicles: { args: { filter: 'optional' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  get_vendor: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_vendor_expense_transactions: { args: { vendorId: 'required', startDate: 'required', endDate: 'required', basis: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_vendor_payment: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_vendor_payments: { args: { vendorId: 'optional', limit: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  get_vendors: { args: { filter: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'renamed', operation: 'list_vendors' } },
  get_voided_paychecks: { args: { payRunId: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_w2_report: { args: { taxYear: 'required', fullSsns: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_withholding_reclass_notice: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_withholdings_owed: { args: { startDate: 'required', endDate: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_workers_comp_classes: { args: {}, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  get_workers_comp_report: { args: { startDate: 'required', endDate: 'required', includeOvertimePremium: 'optional' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  hosting_status: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  import_accountant_changes: { args: { path: 'required', passphrase: 'required' }, area: 'books', effect: 'write', route: { kind: 'unrouted' } },
  import_bank_transactions: { args: { bankAccountId: 'required', transactions: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  import_default_state_tables: { args: {}, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  import_state_tax_table: { args: { parsed: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  issue_customer_credit: { args: { credit: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  issue_vendor_credit: { args: { credit: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  list_access_log: { args: { limit: 'optional' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  list_backups: { args: {}, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  list_companies: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  list_company_users: { args: {}, area: 'none', effect: 'read', route: { kind: 'here' } },
  list_custom_reports: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  list_customer_credits: { args: { customerId: 'optional' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  list_fixed_assets: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  list_paired_devices: { args: {}, area: 'none', effect: 'read', route: { kind: 'here' } },
  list_qbwc_connections: { args: {}, area: 'none', effect: 'read', route: { kind: 'same' } },
  list_recurring_bills: { args: {}, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  list_recurring_journal_entries: { args: {}, area: 'books', effect: 'read', route: { kind: 'same' } },
  list_vendor_credits: { args: { vendorId: 'optional' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  lock_app: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  mark_filing_submitted: { args: { filingId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  mark_new_hire_reported: { args: { employeeId: 'required', reportedOn: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  mark_receipt_processed: { args: { receiptId: 'required', billId: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  mark_sales_tax_filing_filed: { args: { id: 'required', confirmationNumber: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  mark_sales_tax_filing_paid: { args: { id: 'required', bankAccountId: 'optional', paymentDate: 'optional', amount: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  match_bank_transaction: { args: { transactionId: 'required', journalEntryId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  merge_customers: { args: { survivorId: 'required', loserId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  move_contractor_to_vendors: { args: { employeeId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  next_sales_receipt_number: { args: {}, area: 'sales', effect: 'read', route: { kind: 'unrouted' } },
  offer_download: { args: { name: 'required' }, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  open_accountant_copy: { args: { path: 'required', passphrase: 'required' }, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  open_pdf_bytes: { args: { name: 'required', dataBase64: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  parse_bank_file: { args: { content: 'required', filename: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  parse_import_file: { args: { content: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  parse_state_tax_excel_bytes: { args: { bytesBase64: 'required', stateCode: 'required', taxYear: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  parse_state_tax_file: { args: { content: 'required', filename: 'required', stateCode: 'required', taxYear: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  parse_state_tax_pdf_bytes: { args: { bytesBase64: 'required', stateCode: 'required', taxYear: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  pause_timer: { args: { timerId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  pay_bills: { args: { request: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  peek_accountant_changes: { args: { path: 'required' }, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  peek_accountant_copy: { args: { path: 'required' }, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  pick_file_parented: { args: { filters: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  pick_files_parented: { args: { filters: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  pick_folder_parented: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  plan_final_pay: { args: { employeeId: 'required', terminationDate: 'required' }, area: 'payroll', effect: 'read', route: { kind: 'same' } },
  post_depreciation: { args: { throughDate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  post_inventory_valuation: { args: { asOfDate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  preview_accountant_changes: { args: { path: 'required', passphrase: 'required' }, area: 'books', effect: 'read', route: { kind: 'unrouted' } },
  preview_credit_memo_pdf: { args: { creditId: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_credit_memo_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_customer_merge: { args: { loserId: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  preview_customer_statement_pdf: { args: { customerId: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_customer_statement_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_deposit_slip_pdf: { args: { id: 'required' }, area: 'banking', effect: 'file', route: { kind: 'renders', operation: 'render_deposit_slip_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_estimate_pdf: { args: { estimateId: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_estimate_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_gift_receipt_pdf: { args: { sourceType: 'required', sourceId: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_gift_receipt_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_giving_batch_pdf: { args: { startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_giving_batch_pdf', mode: 'preview', document: 'pdf', result: 'count', sendsFileName: false } },
  preview_giving_statement_pdf: { args: { customerId: 'required', startDate: 'required', endDate: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_giving_statement_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_grouped_import: { args: { content: 'required', mapping: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  preview_iif_import: { args: { content: 'required', options: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  preview_invoice_pdf: { args: { invoiceId: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_invoice_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_paycheck_pdf: { args: { payRunId: 'required', employeeId: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_paycheck_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_purchase_order_pdf: { args: { orderId: 'required' }, area: 'purchasing', effect: 'file', route: { kind: 'renders', operation: 'render_purchase_order_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  preview_recurring_invoice: { args: { id: 'required' }, area: 'sales', effect: 'read', route: { kind: 'same' } },
  preview_sales_order_pdf: { args: { orderId: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_sales_order_pdf', mode: 'preview', document: null, result: null, sendsFileName: false } },
  print_paychecks: { args: { request: 'required', filePath: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'renders', operation: 'render_paychecks_pdf', mode: 'save', document: 'pdf', result: 'checks', sendsFileName: false } },
  print_pdf_file: { args: { path: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  print_register_checks: { args: { request: 'required', filePath: 'required' }, area: 'banking', effect: 'write', route: { kind: 'renders', operation: 'render_register_checks_pdf', mode: 'save', document: 'pdf', result: 'printed', sendsFileName: false } },
  print_view: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  process_pay_run: { args: { id: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  process_pending_late_fees: { args: { asOf: 'optional' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  process_pending_reminders: { args: {}, area: 'sales', effect: 'write', route: { kind: 'same' } },
  process_recurring_invoices: { args: {}, area: 'sales', effect: 'write', route: { kind: 'same' } },
  prune_audit_log: { args: { retentionDays: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  prune_backups: { args: { keepCount: 'required' }, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  quick_database_health: { args: {}, area: 'none', effect: 'read', route: { kind: 'here' } },
  read_file_base64: { args: { path: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  read_form_template: { args: { name: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  read_logo_preview: { args: { path: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  read_qwc_file: { args: { content: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  rebuild_database: { args: { outPath: 'required' }, area: 'books', effect: 'file', route: { kind: 'here' } },
  receive_customer_payment: { args: { payment: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  receive_purchase_order_items: { args: { request: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  reconcile_bank_transaction: { args: { transactionId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  reconcile_invoice_payment: { args: { invoiceId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  record_bill_payment: { args: { payment: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  record_payment: { args: { payment: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  record_returned_check: { args: { request: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  record_sales_tax_collected: { args: { collected: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  record_vendor_prepayment: { args: { prepayment: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  refresh_budget_actuals: { args: { budgetId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  refund_customer_credit: { args: { refund: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  refund_vendor_credit: { args: { creditId: 'required', amount: 'required', refundDate: 'required', bankAccountId: 'optional' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  rehire_employee: { args: { employeeId: 'required', hireDate: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  reimburse_mileage_entries: { args: { request: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  reissue_paycheck: { args: { request: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  remote_invoke: { args: { command: 'required', args: 'optional' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  remove_accountant_entry: { args: { entryId: 'required' }, area: 'books', effect: 'write', route: { kind: 'unrouted' } },
  remove_local_tax_from_employee: { args: { employeeId: 'required', localTaxId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  remove_payroll_item: { args: { payRunId: 'required', employeeId: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  rename_company: { args: { id: 'required', name: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  rename_device: { args: { id: 'required', name: 'required' }, area: 'none', effect: 'write', route: { kind: 'here' } },
  reopen_bank_reconciliation: { args: { reconciliationId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  reopen_hosted_books: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  reopen_period: { args: { date: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  repair_database_indexes: { args: {}, area: 'none', effect: 'write', route: { kind: 'here' } },
  reset_giving_labels: { args: {}, area: 'none', effect: 'write', route: { kind: 'same' } },
  reset_invoice_labels: { args: {}, area: 'none', effect: 'write', route: { kind: 'same' } },
  resolve_withholding_reclass: { args: { payrollItemId: 'required', federalAmount: 'required', stateAmount: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  restore_database_backup: { args: { backupPath: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  resume_timer: { args: { timerId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  reverse_journal_entry: { args: { entryId: 'required', date: 'required', memo: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  reverse_write_off: { args: { creditId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  revoke_device: { args: { id: 'required' }, area: 'none', effect: 'write', route: { kind: 'here' } },
  run_custom_report: { args: { query: 'required' }, area: 'books', effect: 'read', route: { kind: 'same' } },
  run_due_qbwc_connections: { args: {}, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  run_grouped_import: { args: { content: 'required', mapping: 'required', profileId: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  run_iif_import: { args: { content: 'required', options: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  run_qbwc_connection: { args: { id: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  run_scheduled_backup_if_due: { args: {}, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  run_scheduled_backup_now: { args: {}, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  save_1099_settings: { args: { settings: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  save_1099nec_pdf: { args: { year: 'required', filePath: 'required' }, area: 'purchasing', effect: 'file', route: { kind: 'renders', operation: 'render_1099nec_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_backup_schedule: { args: { schedule: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  save_bank_rule: { args: { rule: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  save_check_alignment: { args: { alignment: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  save_check_alignment_test_pdf: { args: { filePath: 'required' }, area: 'banking', effect: 'file', route: { kind: 'renders', operation: 'render_check_alignment_test_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_check_pdf: { args: { payee: 'required', payeeAddress: 'optional', amount: 'required', date: 'required', memo: 'required', checkNumber: 'required', filePath: 'required', currency: 'optional' }, area: 'purchasing', effect: 'file', route: { kind: 'renders', operation: 'render_check_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_credit_memo_pdf: { args: { creditId: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_credit_memo_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_csv_export: { args: { tableName: 'required', filePath: 'required' }, area: 'books', effect: 'file', route: { kind: 'unrouted' } },
  save_custom_report: { args: { name: 'required', description: 'optional', definition: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  save_customer_statements_pdf: { args: { customerIds: 'required', startDate: 'required', endDate: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_customer_statements_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_deposit_slip_pdf: { args: { id: 'required', filePath: 'required' }, area: 'banking', effect: 'file', route: { kind: 'renders', operation: 'render_deposit_slip_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_direct_deposit_settings: { args: { settings: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  save_efw2_file: { args: { year: 'required', options: 'required', filePath: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'renders', operation: 'render_efw2_file', mode: 'save', document: 'file', result: 'result', sendsFileName: true } },
  save_employer_suta_rate: { args: { rate: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  save_estimate_pdf: { args: { estimateId: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_estimate_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_file_parented: { args: { defaultFilename: 'optional', filters: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  save_fixed_asset: { args: { asset: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  save_form_940_pdf: { args: { year: 'required', filePath: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_form_940_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_form_941_pdf: { args: { year: 'required', quarter: 'required', filePath: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_form_941_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_form_94x_pdf: { args: { year: 'required', formName: 'required', filePath: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_form_94x_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_giving_batch_pdf: { args: { startDate: 'required', endDate: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_giving_batch_pdf', mode: 'save', document: 'pdf', result: 'count', sendsFileName: false } },
  save_giving_statement_pdf: { args: { customerId: 'required', startDate: 'required', endDate: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_giving_statement_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_import_profile: { args: { profile: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  save_invoice_pdf: { args: { invoiceId: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_invoice_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_json_export: { args: { filePath: 'required' }, area: 'books', effect: 'file', route: { kind: 'unrouted' } },
  save_local_tax_brackets: { args: { localTaxId: 'required', brackets: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  save_pay_run_columns: { args: { hidden: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  save_pay_stub_pdf: { args: { payRunId: 'required', employeeId: 'required', filePath: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_pay_stub_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_paycheck_pdf: { args: { payRunId: 'required', employeeId: 'required', filePath: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_paycheck_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_payroll_item_splits: { args: { payrollItemId: 'required', splits: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  save_purchase_order_pdf: { args: { orderId: 'required', filePath: 'required' }, area: 'purchasing', effect: 'file', route: { kind: 'renders', operation: 'render_purchase_order_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_recurring_journal_entry: { args: { recurring: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  save_sales_order_pdf: { args: { orderId: 'required', filePath: 'required' }, area: 'sales', effect: 'file', route: { kind: 'renders', operation: 'render_sales_order_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_state_suta_table: { args: { table: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'unrouted' } },
  save_state_tax_brackets: { args: { tableId: 'required', brackets: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'unrouted' } },
  save_vendor_checks_pdf: { args: { ids: 'required', filePath: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'renders', operation: 'render_vendor_checks_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_w2_pdf: { args: { year: 'required', filePath: 'required' }, area: 'payroll', effect: 'file', route: { kind: 'renders', operation: 'render_w2_pdf', mode: 'save', document: null, result: null, sendsFileName: false } },
  save_workers_comp_class: { args: { class: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  scan_receipt: { args: { id: 'required' }, area: 'purchasing', effect: 'read', route: { kind: 'same' } },
  send_entity_email: { args: { request: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  send_payment_reminder: { args: { invoiceId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'unrouted' } },
  set_941_adjustments: { args: { year: 'required', quarter: 'required', sickPay: 'required', tipsGtl: 'required', note: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  set_account_tax_line: { args: { accountId: 'required', form: 'required', line: 'optional' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  set_company_user_active: { args: { userId: 'required', isActive: 'required' }, area: 'none', effect: 'write', route: { kind: 'here' } },
  set_company_user_grants: { args: { userId: 'required', isAdmin: 'required', grants: 'required' }, area: 'none', effect: 'write', route: { kind: 'here' } },
  set_customer_payment_terms: { args: { customerId: 'required', terms: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  set_employee_workers_comp_class: { args: { employeeId: 'required', classId: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  set_opening_balance: { args: { accountId: 'required', date: 'required', amount: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  set_prior_payroll: { args: { prior: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  set_reconciliation_line_cleared: { args: { reconciliationId: 'required', journalEntryLineId: 'required', cleared: 'required', changesOnly: 'optional' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  set_reconciliation_notes: { args: { reconciliationId: 'required', notes: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  set_report_dashboard: { args: { id: 'required', onDashboard: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  simplefin_claim_token: { args: { setupToken: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  simplefin_disconnect: { args: {}, area: 'banking', effect: 'write', route: { kind: 'same' } },
  simplefin_get_accounts: { args: {}, area: 'banking', effect: 'read', route: { kind: 'same' } },
  simplefin_sync: { args: {}, area: 'banking', effect: 'write', route: { kind: 'same' } },
  simplefin_sync_account: { args: { bankAccountId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  start_bank_reconciliation: { args: { bankAccountId: 'required', statementDate: 'required', statementEndingBalance: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  start_hosting: { args: { port: 'optional' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  start_timer: { args: { timer: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  stop_hosting: { args: {}, area: 'none', effect: 'local', route: { kind: 'here' } },
  stop_timer: { args: { timerId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  suggest_accountant_passphrase: { args: {}, area: 'none', effect: 'local', route: { kind: 'unrouted' } },
  suggest_bank_category: { args: { transactionId: 'required' }, area: 'banking', effect: 'read', route: { kind: 'same' } },
  switch_company: { args: { id: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  temp_print_path: { args: { name: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  terminate_employee: { args: { request: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  test_email_settings: { args: { request: 'required' }, area: 'none', effect: 'read', route: { kind: 'same' } },
  unassign_employee_from_project: { args: { projectId: 'required', employeeId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  undo_asset_disposal: { args: { assetId: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  undo_last_depreciation: { args: {}, area: 'books', effect: 'write', route: { kind: 'same' } },
  undo_mileage_reimbursement: { args: { id: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  undo_returned_check: { args: { sourceType: 'required', sourceId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  unlock_app: { args: { password: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  unmatch_bank_transaction: { args: { transactionId: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  update_account: { args: { account: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_app_settings: { args: { settings: 'required' }, area: 'none', effect: 'write', route: { kind: 'unrouted' } },
  update_attachment_description: { args: { attachmentId: 'required', description: 'required' }, area: 'books', effect: 'write', route: { kind: 'unrouted' } },
  update_bank_account: { args: { account: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  update_bank_register_entry: { args: { journalEntryId: 'required', entry: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  update_bill: { args: { bill: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  update_budget: { args: { budget: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_budget_alert: { args: { alert: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_budget_item: { args: { item: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_class: { args: { class: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_company_settings: { args: { settings: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_currency: { args: { currency: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_custom_report: { args: { id: 'required', name: 'required', description: 'optional', definition: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_customer: { args: { customer: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  update_customer_contact: { args: { contact: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  update_email_settings: { args: { settings: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_email_template: { args: { template: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_employee: { args: { employee: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  update_estimate: { args: { estimate: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  update_exchange_rate: { args: { rate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_garnishment: { args: { garnishment: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  update_giving_labels: { args: { labels: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_invoice: { args: { invoice: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  update_invoice_labels: { args: { labels: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_journal_entry: { args: { entry: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_local_tax_definition: { args: { definition: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  update_location: { args: { location: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_mileage_entry: { args: { entry: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_mileage_rate: { args: { rate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_payment_link_status: { args: { linkId: 'required', status: 'required' }, area: 'sales', effect: 'write', route: { kind: 'unrouted' } },
  update_payment_settings: { args: { settings: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_payroll_item: { args: { payRunId: 'required', employeeId: 'required', input: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  update_product: { args: { product: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_project: { args: { project: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_purchase_order: { args: { order: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  update_purchase_order_status: { args: { id: 'required', status: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  update_qbwc_connection: { args: { id: 'required', password: 'optional', runEveryMinutes: 'optional', isActive: 'required' }, area: 'none', effect: 'write', route: { kind: 'same' } },
  update_receipt: { args: { receipt: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  update_recurring_bill: { args: { recurring: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  update_recurring_invoice: { args: { recurring: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  update_sales_order: { args: { order: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  update_sales_tax_filing: { args: { filing: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_service: { args: { service: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_simplefin_mapping: { args: { mapping: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  update_state_tax_table: { args: { table: 'required' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  update_tax_jurisdiction: { args: { jurisdiction: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_tax_rate: { args: { rate: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_time_entry: { args: { entry: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_timer: { args: { timer: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_transaction_category: { args: { transactionId: 'required', category: 'required' }, area: 'banking', effect: 'write', route: { kind: 'unrouted' } },
  update_transaction_payee: { args: { transactionId: 'required', payee: 'required' }, area: 'banking', effect: 'write', route: { kind: 'unrouted' } },
  update_vehicle: { args: { vehicle: 'required' }, area: 'books', effect: 'write', route: { kind: 'same' } },
  update_vendor: { args: { vendor: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  upload_attachment: { args: { entityType: 'required', entityId: 'required', originalName: 'required', fileDataBase64: 'required', description: 'optional' }, area: 'books', effect: 'write', route: { kind: 'file', operation: 'upload_attachment' } },
  upload_receipt: { args: { originalName: 'required', fileDataBase64: 'required', mimeType: 'optional' }, area: 'purchasing', effect: 'write', route: { kind: 'file', operation: 'upload_receipt' } },
  upload_receipt_from_path: { args: { filePath: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'file', operation: 'upload_receipt' } },
  verify_encryption_password: { args: { password: 'required' }, area: 'none', effect: 'read', route: { kind: 'unrouted' } },
  void_bill: { args: { id: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  void_check: { args: { request: 'required' }, area: 'banking', effect: 'write', route: { kind: 'same' } },
  void_customer_credit: { args: { creditId: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  void_invoice: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  void_pay_run: { args: { id: 'required', reason: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  void_paycheck: { args: { payRunId: 'required', employeeId: 'required', reason: 'optional' }, area: 'payroll', effect: 'write', route: { kind: 'same' } },
  void_sales_receipt: { args: { id: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  void_vendor_prepayment: { args: { creditId: 'required' }, area: 'purchasing', effect: 'write', route: { kind: 'same' } },
  waive_invoice_late_fees: { args: { invoiceId: 'required', date: 'optional' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  write_file_bytes: { args: { path: 'required', dataBase64: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  write_ods_file: { args: { path: 'required', sheetName: 'required', rows: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
  write_off_invoice: { args: { request: 'required' }, area: 'sales', effect: 'write', route: { kind: 'same' } },
  write_text_file: { args: { path: 'required', content: 'required' }, area: 'none', effect: 'local', route: { kind: 'here' } },
} as const satisfies Readonly<Record<string, CommandContract>>

export type CommandName = keyof typeof commandContracts

/** The records the commands read and answer, as the core declares them (src/models). */
export interface AccessLogEntry {
  readonly id: number
  readonly at: string
  readonly event: string
  readonly login: string | null
  readonly display_name: string | null
  readonly device_name: string | null
  readonly address: string | null
  readonly detail: string | null
}

export interface Account {
  readonly id: number | null
  readonly account_number: string
  readonly name: string
  readonly account_type_id: number
  readonly parent_account_id: number | null
  readonly description: string | null
  readonly is_system_account: boolean
  readonly system_role: string | null
  readonly is_active: boolean
  readonly current_balance: number
  readonly account_type_name: string | null
  readonly category: 'asset' | 'liability' | 'equity' | 'revenue' | 'expense' | null
  readonly normal_balance: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface AccountInput {
  id?: number | null
  account_number: string
  name: string
  account_type_id: number
  parent_account_id?: number | null
  description?: string | null
  is_system_account?: boolean
  system_role?: string | null
  is_active?: boolean
  current_balance?: number
  account_type_name?: string | null
  category?: 'asset' | 'liability' | 'equity' | 'revenue' | 'expense' | null
  normal_balance?: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface AccountType {
  readonly id: number
  readonly name: string
  readonly category: 'asset' | 'liability' | 'equity' | 'revenue' | 'expense'
  readonly normal_balance: string
}

export interface ActiveTimer {
  readonly id: number | null
  readonly project_id: number | null
  readonly employee_id: number | null
  readonly description: string | null
  readonly status: 'running' | 'paused'
  readonly started_at: string
  readonly paused_at: string | null
  readonly total_paused_seconds: number
  readonly is_billable: boolean
  readonly created_at: string | null
  readonly project_name: string | null
  readonly employee_name: string | null
  readonly elapsed_seconds: number | null
}

export interface ActiveTimerInput {
  id?: number | null
  project_id?: number | null
  employee_id?: number | null
  description?: string | null
  status?: 'running' | 'paused'
  started_at: string
  paused_at?: string | null
  total_paused_seconds?: number
  is_billable?: boolean
  created_at?: string | null
  project_name?: string | null
  employee_name?: string | null
  elapsed_seconds?: number | null
}

export interface AdjustedTrialBalance {
  readonly as_of_date: string
  readonly fiscal_year_start: string
  readonly accounts: readonly AdjustedTrialBalanceLine[]
  readonly adjusting_entry_count: number
  readonly total_unadjusted_debit: number
  readonly total_unadjusted_credit: number
  readonly total_adjustment_debit: number
  readonly total_adjustment_credit: number
  readonly total_adjusted_debit: number
  readonly total_adjusted_credit: number
}

export interface AdjustedTrialBalanceLine {
  readonly account_number: string
  readonly account_name: string
  readonly account_type: string
  readonly unadjusted_debit: number
  readonly unadjusted_credit: number
  readonly adjustment_debit: number
  readonly adjustment_credit: number
  readonly adjusted_debit: number
  readonly adjusted_credit: number
}

export interface AgingBuckets {
  readonly current: number
  readonly days_1_30: number
  readonly days_31_60: number
  readonly days_61_90: number
  readonly over_90: number
  readonly total: number
}

export interface AgingReport {
  readonly as_of_date: string
  readonly items: readonly AgingRow[]
  readonly totals: AgingBuckets
}

export interface AgingRow {
  readonly id: number
  readonly name: string
  readonly current: number
  readonly days_1_30: number
  readonly days_31_60: number
  readonly days_61_90: number
  readonly over_90: number
  readonly total: number
}

export interface AppSettings {
  readonly id: number
  readonly theme_mode: string
  readonly accent_color: string
  readonly sidebar_collapsed: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface AppSettingsInput {
  id: number
  theme_mode: string
  accent_color: string
  sidebar_collapsed: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface ApplyRulesResult {
  readonly categorized: number
  readonly suggested: number
  readonly failed: readonly string[]
}

export interface AttachmentDownload {
  readonly original_name: string
  readonly mime_type: string | null
  readonly data_base64: string
}

export interface AttachmentInfo {
  readonly id: number
  readonly original_name: string
  readonly file_size: number
  readonly mime_type: string | null
  readonly description: string | null
  readonly created_at: string
}

export interface AuditFilterInput {
  table_name?: string | null
  record_id?: number | null
  action?: string | null
  date_from?: string | null
  date_to?: string | null
  limit?: number | null
}

export interface AuditLogEntry {
  readonly id: number
  readonly table_name: string
  readonly record_id: number
  readonly action: string
  readonly old_values: string | null
  readonly new_values: string | null
  readonly user_id: string | null
  readonly timestamp: string
}

export interface AuditLogLine {
  readonly id: number
  readonly table_name: string
  readonly record_id: number
  readonly action: string
  readonly old_values: string | null
  readonly new_values: string | null
  readonly user_id: string | null
  readonly timestamp: string
  readonly user_name: string | null
}

export interface AuthStatus {
  readonly is_enabled: boolean
  readonly is_authenticated: boolean
  readonly hint: string | null
}

export interface BackupInfo {
  readonly path: string
  readonly size_bytes: number
  readonly created_at: string
}

export interface BackupRunResult {
  readonly path: string
  readonly size_bytes: number
  readonly integrity_ok: boolean
  readonly timestamp: string
}

export interface BackupSchedule {
  readonly enabled: boolean
  readonly folder: string | null
  readonly frequency: 'daily' | 'weekly'
  readonly keep_count: number
  readonly last_backup_at: string | null
  readonly last_backup_path: string | null
  readonly last_error: string | null
  readonly effective_folder: string | null
  readonly next_due_at: string | null
  readonly backups: readonly BackupInfo[]
}

export interface BackupScheduleInput {
  enabled: boolean
  folder?: string | null
  frequency: 'daily' | 'weekly'
  keep_count: number
  last_backup_at?: string | null
  last_backup_path?: string | null
  last_error?: string | null
  effective_folder?: string | null
  next_due_at?: string | null
}

export interface BalanceSheetReport {
  readonly as_of_date: string
  readonly assets: readonly ReportLine[]
  readonly total_assets: number
  readonly liabilities: readonly ReportLine[]
  readonly total_liabilities: number
  readonly equity: readonly ReportLine[]
  readonly total_equity: number
  readonly basis: string
}

export interface BankAccount {
  readonly id: number | null
  readonly name: string
  readonly institution_name: string | null
  readonly account_type: 'checking' | 'savings' | 'credit_card' | 'loan' | 'investment' | 'other'
  readonly account_number_last4: string | null
  readonly ledger_account_id: number
  readonly current_balance: number
  readonly last_synced_at: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
  readonly ledger_account_name: string | null
  readonly ledger_account_number: string | null
}

export interface BankAccountInput {
  id?: number | null
  name: string
  institution_name?: string | null
  account_type: 'checking' | 'savings' | 'credit_card' | 'loan' | 'investment' | 'other'
  account_number_last4?: string | null
  ledger_account_id: number
  current_balance: number
  is_active?: boolean
}

export interface BankImportResult {
  readonly total_transactions: number
  readonly imported: number
  readonly duplicates_skipped: number
  readonly errors: readonly string[]
  readonly batch_id: string
  readonly rules: ApplyRulesResult
}

export interface BankReconciliation {
  readonly id: number | null
  readonly bank_account_id: number
  readonly statement_date: string
  readonly statement_ending_balance: number
  readonly beginning_balance: number
  readonly owed_orientation: boolean
  readonly status: string
  readonly notes: string | null
  readonly finalized_at: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface BankRegisterEntry {
  readonly bank_account_id: number
  readonly entry_type: string
  readonly date: string
  readonly amount: number
  readonly category_account_id: number | null
  readonly transfer_to_bank_account_id: number | null
  readonly payee: string | null
  readonly vendor_id: number | null
  readonly customer_id: number | null
  readonly memo: string | null
  readonly reference: string | null
  readonly class_id: number | null
  readonly location_id: number | null
  readonly splits: readonly CategorySplit[]
  readonly payee_address: string | null
  readonly to_print: boolean
}

export interface BankRegisterEntryInput {
  bank_account_id: number
  entry_type: string
  date: string
  amount: number
  category_account_id?: number | null
  transfer_to_bank_account_id?: number | null
  payee?: string | null
  vendor_id?: number | null
  customer_id?: number | null
  memo?: string | null
  reference?: string | null
  class_id?: number | null
  location_id?: number | null
  splits?: readonly CategorySplitInput[]
  payee_address?: string | null
  to_print?: boolean
}

export interface BankRule {
  readonly id: number | null
  readonly name: string
  readonly priority: number
  readonly bank_account_id: number | null
  readonly direction: string
  readonly match_type: string
  readonly match_text: string
  readonly amount_min: number | null
  readonly amount_max: number | null
  readonly category_account_id: number
  readonly vendor_id: number | null
  readonly customer_id: number | null
  readonly payee: string | null
  readonly class_id: number | null
  readonly memo: string | null
  readonly auto_post: boolean
  readonly is_active: boolean
  readonly times_applied: number
  readonly category_account_name: string | null
  readonly bank_account_name: string | null
  readonly party_name: string | null
}

export interface BankRuleInput {
  id?: number | null
  name: string
  priority?: number
  bank_account_id?: number | null
  direction?: string
  match_type?: string
  match_text: string
  amount_min?: number | null
  amount_max?: number | null
  category_account_id: number
  vendor_id?: number | null
  customer_id?: number | null
  payee?: string | null
  class_id?: number | null
  memo?: string | null
  auto_post?: boolean
  is_active?: boolean
  times_applied?: number
  category_account_name?: string | null
  bank_account_name?: string | null
  party_name?: string | null
}

export interface BankTransaction {
  readonly id: number | null
  readonly bank_account_id: number
  readonly transaction_id: string | null
  readonly transaction_date: string
  readonly post_date: string | null
  readonly description: string
  readonly original_description: string | null
  readonly amount: number
  readonly transaction_type: string | null
  readonly category: string | null
  readonly check_number: string | null
  readonly memo: string | null
  readonly payee: string | null
  readonly reconciliation_status: 'unreconciled' | 'matched' | 'reconciled' | 'excluded'
  readonly matched_journal_entry_id: number | null
  readonly reconciled_at: string | null
  readonly reconciled_by: string | null
  readonly import_batch_id: string | null
  readonly created_at: string | null
  readonly row_version: number
  readonly bank_account_name: string | null
  readonly matched_entry_number: string | null
}

export interface BankTransactionFilterInput {
  bank_account_id?: number | null
  date_from?: string | null
  date_to?: string | null
  reconciliation_status?: string | null
  min_amount?: number | null
  max_amount?: number | null
  amount_sign?: string | null
  search?: string | null
  sort_direction?: string | null
  page?: number | null
  per_page?: number | null
}

export interface BankTransactionTotals {
  readonly line_count: number
  readonly money_in: number
  readonly money_out: number
}

export interface Bill {
  readonly id: number | null
  readonly bill_number: string
  readonly vendor_id: number
  readonly currency_code: string
  readonly exchange_rate: number
  readonly vendor_name: string | null
  readonly bill_date: string
  readonly due_date: string
  readonly status: 'unpaid' | 'partial' | 'paid' | 'void'
  readonly subtotal: number
  readonly tax_amount: number
  readonly total: number
  readonly amount_paid: number
  readonly balance_due: number
  readonly reference_number: string | null
  readonly notes: string | null
  readonly attachment_path: string | null
  readonly journal_entry_id: number | null
  readonly related_invoice_id: number | null
  readonly project_id: number | null
  readonly purchase_order_id: number | null
  readonly purchase_order_number: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
  readonly line_items: readonly BillLineItem[]
}

export interface BillDiscountOffer {
  readonly amount: number
  readonly percent: number
  readonly pay_by: string
  readonly still_available: boolean
}

export interface BillFilterInput {
  vendor_id?: number | null
  status?: string | null
  date_from?: string | null
  date_to?: string | null
}

export interface BillFromOrderLineInput {
  line_item_id: number
  quantity: number
}

export interface BillFromOrderRequestInput {
  purchase_order_id: number
  bill_date: string
  due_date: string
  reference_number?: string | null
  lines?: readonly BillFromOrderLineInput[]
  receive?: boolean
}

export interface BillInput {
  id?: number | null
  bill_number: string
  vendor_id: number
  currency_code?: string
  exchange_rate?: number
  vendor_name?: string | null
  bill_date: string
  due_date: string
  status: 'unpaid' | 'partial' | 'paid' | 'void'
  subtotal: number
  tax_amount: number
  total: number
  amount_paid: number
  balance_due: number
  reference_number?: string | null
  notes?: string | null
  attachment_path?: string | null
  journal_entry_id?: number | null
  related_invoice_id?: number | null
  project_id?: number | null
  purchase_order_id?: number | null
  purchase_order_number?: string | null
  created_at?: string | null
  updated_at?: string | null
  line_items?: readonly BillLineItemInput[]
}

export interface BillLineItem {
  readonly id: number | null
  readonly bill_id: number | null
  readonly account_id: number
  readonly account_name: string | null
  readonly description: string
  readonly quantity: number
  readonly unit_price: number
  readonly line_total: number
  readonly line_order: number
  readonly class_id: number | null
  readonly location_id: number | null
  readonly product_id: number | null
}

export interface BillLineItemInput {
  id?: number | null
  bill_id?: number | null
  account_id: number
  account_name?: string | null
  description: string
  quantity: number
  unit_price: number
  line_total: number
  line_order: number
  class_id?: number | null
  location_id?: number | null
  product_id?: number | null
}

export interface BillPayment {
  readonly id: number | null
  readonly bill_id: number
  readonly payment_date: string
  readonly amount: number
  readonly payment_method: string | null
  readonly reference_number: string | null
  readonly bank_account_id: number | null
  readonly discount_amount: number
  readonly notes: string | null
  readonly journal_entry_id: number | null
  readonly created_at: string | null
  readonly vendor_payment_id: number | null
  readonly voids_payment_id: number | null
  readonly voided: boolean
}

export interface BillPaymentInput {
  id?: number | null
  bill_id: number
  payment_date: string
  amount: number
  payment_method?: string | null
  reference_number?: string | null
  bank_account_id?: number | null
  discount_amount?: number
  notes?: string | null
  journal_entry_id?: number | null
  created_at?: string | null
  vendor_payment_id?: number | null
  voids_payment_id?: number | null
  voided?: boolean
}

export interface BillSummary {
  readonly id: number
  readonly bill_number: string
  readonly vendor_id: number
  readonly vendor_name: string
  readonly bill_date: string
  readonly due_date: string
  readonly status: 'unpaid' | 'partial' | 'paid' | 'void'
  readonly total: number
  readonly balance_due: number
  readonly currency_code: string
  readonly exchange_rate: number
}

export interface BillToPayInput {
  bill_id: number
  amount: number
  discount?: number
}

export interface Budget {
  readonly id: number | null
  readonly name: string
  readonly fiscal_year: number
  readonly start_date: string
  readonly end_date: string
  readonly budget_type: string
  readonly status: string
  readonly total_budgeted: number
  readonly total_spent: number
  readonly notes: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface BudgetAlert {
  readonly id: number | null
  readonly budget_id: number
  readonly budget_item_id: number | null
  readonly alert_type: string
  readonly threshold_percent: number
  readonly is_enabled: boolean
  readonly last_triggered_at: string | null
  readonly created_at: string | null
  readonly budget_name: string | null
  readonly account_name: string | null
}

export interface BudgetAlertInput {
  id?: number | null
  budget_id: number
  budget_item_id?: number | null
  alert_type: string
  threshold_percent: number
  is_enabled: boolean
  last_triggered_at?: string | null
  created_at?: string | null
  budget_name?: string | null
  account_name?: string | null
}

export interface BudgetFilterInput {
  fiscal_year?: number | null
  budget_type?: string | null
  status?: string | null
  search?: string | null
}

export interface BudgetInput {
  id?: number | null
  name: string
  fiscal_year: number
  start_date: string
  end_date: string
  budget_type: string
  status: string
  total_budgeted: number
  total_spent: number
  notes?: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface BudgetItem {
  readonly id: number | null
  readonly budget_id: number
  readonly account_id: number
  readonly class_id: number | null
  readonly location_id: number | null
  readonly period_start: string
  readonly period_end: string
  readonly budgeted_amount: number
  readonly actual_amount: number
  readonly variance: number
  readonly notes: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly account_number: string | null
  readonly account_name: string | null
  readonly class_name: string | null
  readonly location_name: string | null
  readonly is_income: boolean
}

export interface BudgetItemInput {
  id?: number | null
  budget_id: number
  account_id: number
  class_id?: number | null
  location_id?: number | null
  period_start: string
  period_end: string
  budgeted_amount: number
  actual_amount: number
  variance: number
  notes?: string | null
  created_at?: string | null
  updated_at?: string | null
  account_number?: string | null
  account_name?: string | null
  class_name?: string | null
  location_name?: string | null
  is_income?: boolean
}

export interface BudgetSummary {
  readonly id: number
  readonly name: string
  readonly fiscal_year: number
  readonly start_date: string
  readonly end_date: string
  readonly budget_type: string
  readonly status: string
  readonly total_budgeted: number
  readonly total_spent: number
  readonly variance: number
  readonly variance_percent: number
  readonly item_count: number
}

export interface BudgetVsActual {
  readonly budget_id: number
  readonly budget_name: string
  readonly fiscal_year: number
  readonly start_date: string
  readonly end_date: string
  readonly items: readonly BudgetVsActualLine[]
  readonly total_budgeted: number
  readonly total_actual: number
  readonly total_variance: number
  readonly total_variance_percent: number
  readonly income_budgeted: number
  readonly income_actual: number
  readonly spending_budgeted: number
  readonly spending_actual: number
}

export interface BudgetVsActualLine {
  readonly account_id: number
  readonly account_number: string
  readonly account_name: string
  readonly account_category: string
  readonly budgeted_amount: number
  readonly actual_amount: number
  readonly variance: number
  readonly variance_percent: number
  readonly is_over_budget: boolean
  readonly is_income: boolean
}

export interface BudgetWithItems {
  readonly budget: Budget
  readonly items: readonly BudgetItem[]
  readonly alerts: readonly BudgetAlert[]
}

export interface CashFlowLine {
  readonly description: string
  readonly amount: number
}

export interface CashFlowPeriod {
  readonly period_label: string
  readonly expected_inflows: number
  readonly expected_outflows: number
  readonly net_cash_flow: number
}

export interface CashFlowReport {
  readonly start_date: string
  readonly end_date: string
  readonly operating_activities: readonly CashFlowLine[]
  readonly total_operating: number
  readonly investing_activities: readonly CashFlowLine[]
  readonly total_investing: number
  readonly financing_activities: readonly CashFlowLine[]
  readonly total_financing: number
  readonly net_cash_change: number
  readonly beginning_cash: number
  readonly ending_cash: number
}

export interface CategorizeTransactionRequestInput {
  bank_transaction_id: number
  category_account_id?: number
  customer_id?: number | null
  vendor_id?: number | null
  payee?: string | null
  memo?: string | null
  class_id?: number | null
  location_id?: number | null
  splits?: readonly CategorySplitInput[]
}

export interface CategorizeTransferRequestInput {
  bank_transaction_id: number
  other_bank_account_id: number
  memo?: string | null
}

export interface CategorySplit {
  readonly account_id: number
  readonly amount: number
  readonly class_id: number | null
  readonly location_id: number | null
  readonly memo: string | null
}

export interface CategorySplitInput {
  account_id: number
  amount: number
  class_id?: number | null
  location_id?: number | null
  memo?: string | null
}

export interface CategorySuggestion {
  readonly category_account_id: number
  readonly category_account_name: string
  readonly customer_id: number | null
  readonly vendor_id: number | null
  readonly rule_id: number | null
  readonly rule_name: string | null
  readonly payee: string | null
  readonly memo: string | null
  readonly class_id: number | null
}

export interface CertificateChoice {
  readonly value: string
  readonly label: string
}

export interface CertificateField {
  readonly field: string
  readonly label: string
  readonly help: string
}

export interface ChangesManifest {
  readonly format: number
  readonly company_name: string
  readonly copy_exported_at: string
  readonly sent_at: string
  readonly entry_count: number
  readonly app_version: string
}

export interface ChangesPreview {
  readonly manifest: ChangesManifest
  readonly entries: readonly PreviewEntry[]
  readonly problems: readonly string[]
  readonly new_count: number
  readonly can_import: boolean
}

export interface CheckAlignment {
  readonly offset_right: number
  readonly offset_down: number
  readonly print_labels: boolean
}

export interface CheckAlignmentInput {
  offset_right: number
  offset_down: number
  print_labels?: boolean
}

export interface Class {
  readonly id: number | null
  readonly name: string
  readonly description: string | null
  readonly parent_id: number | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface ClassFilterInput {
  search?: string | null
  is_active?: boolean | null
  parent_id?: number | null
}

export interface ClassInput {
  id?: number | null
  name: string
  description?: string | null
  parent_id?: number | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface ClassListRow {
  readonly id: number
  readonly name: string
  readonly description: string | null
  readonly parent_id: number | null
  readonly parent_name: string | null
  readonly is_active: boolean
  readonly depth: number
  readonly full_name: string
}

export interface ClientSignedIn {
  readonly display_name: string
  readonly address: string
}

export interface ColumnMapping {
  readonly source_index: number
  readonly source_header: string
  readonly target_field: string
}

export interface ColumnMappingInput {
  source_index: number
  source_header: string
  target_field: string
}

export interface CompanySettingsInput {
  id: number
  company_name: string
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
  country?: string | null
  phone?: string | null
  email?: string | null
  website?: string | null
  tax_id?: string | null
  logo_path?: string | null
  currency_code: string
  fiscal_year_start_month: number
  invoice_prefix: string
  estimate_prefix: string
  next_invoice_number: number
  next_estimate_number: number
  default_payment_terms: number
  late_fee_enabled?: boolean
  late_fee_type?: string
  late_fee_value?: number
  late_fee_grace_days?: number
  late_fee_repeat_days?: number
  reminder_enabled?: boolean
  reminder_days_before_due?: number
  reminder_days_after_due?: string
  reminder_auto_send?: boolean
  entity_type?: string
  auto_send_recurring_invoices?: boolean
  default_reporting_basis?: string
  federal_depositor_status?: string | null
  state_employer_id?: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface CompanySettingsReply {
  readonly id: number
  readonly company_name: string
  readonly address_line1: string | null
  readonly address_line2: string | null
  readonly city: string | null
  readonly state: string | null
  readonly postal_code: string | null
  readonly country: string | null
  readonly phone: string | null
  readonly email: string | null
  readonly website: string | null
  readonly tax_id: string | null
  readonly logo_path: string | null
  readonly currency_code: string
  readonly fiscal_year_start_month: number
  readonly invoice_prefix: string
  readonly estimate_prefix: string
  readonly next_invoice_number: number
  readonly next_estimate_number: number
  readonly default_payment_terms: number
  readonly late_fee_enabled: boolean
  readonly late_fee_type: string
  readonly late_fee_value: number
  readonly late_fee_grace_days: number
  readonly late_fee_repeat_days: number
  readonly reminder_enabled: boolean
  readonly reminder_days_before_due: number
  readonly reminder_days_after_due: string
  readonly reminder_auto_send: boolean
  readonly entity_type: string
  readonly auto_send_recurring_invoices: boolean
  readonly default_reporting_basis: string
  readonly federal_depositor_status: string | null
  readonly state_employer_id: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly accountant_copy_of: string | null
}

export interface CompanySummary {
  readonly id: string
  readonly name: string
  readonly created_at: string
  readonly is_active: boolean
  readonly is_accountant_copy: boolean
}

export interface CompanyUser {
  readonly id: number
  readonly login: string
  readonly display_name: string
  readonly is_admin: boolean
  readonly is_active: boolean
  readonly grants: readonly GrantRecord[]
}

export interface ComparativeColumn {
  readonly label: string
  readonly start: string
  readonly end: string
}

export interface ComparativeLine {
  readonly account_number: string
  readonly account_name: string
  readonly values: readonly number[]
  readonly total: number
}

export interface ComparativeReport {
  readonly columns: readonly ComparativeColumn[]
  readonly sections: readonly ComparativeSection[]
  readonly subtotals: { readonly [name: string]: readonly number[] }
  readonly basis: string
  readonly class_id: number | null
}

export interface ComparativeSection {
  readonly key: string
  readonly title: string
  readonly lines: readonly ComparativeLine[]
  readonly totals: readonly number[]
}

export interface ConvertToBillRequestInput {
  purchase_order_id: number
  bill_date: string
  due_date: string
  reference_number?: string | null
}

export interface CreditUseInput {
  credit_id: number
  invoice_id: number
  amount: number
}

export interface Currency {
  readonly id: number | null
  readonly code: string
  readonly name: string
  readonly symbol: string
  readonly decimal_places: number
  readonly is_active: boolean
  readonly created_at: string | null
}

export interface CurrencyConversion {
  readonly from_currency: string
  readonly to_currency: string
  readonly original_amount: number
  readonly converted_amount: number
  readonly rate: number
  readonly effective_date: string
}

export interface CurrencyFilterInput {
  search?: string | null
  is_active?: boolean | null
}

export interface CurrencyInput {
  id?: number | null
  code: string
  name: string
  symbol: string
  decimal_places: number
  is_active: boolean
  created_at?: string | null
}

export interface CurrencyListRow {
  readonly id: number
  readonly code: string
  readonly name: string
  readonly symbol: string
  readonly decimal_places: number
  readonly is_active: boolean
}

export interface CustomTransactionReport {
  readonly start_date: string
  readonly end_date: string
  readonly rows: readonly CustomTransactionRow[]
  readonly total_debit: number
  readonly total_credit: number
}

export interface CustomTransactionRow {
  readonly entry_date: string
  readonly account_number: string
  readonly account_name: string
  readonly description: string
  readonly source_type: string
  readonly debit: number
  readonly credit: number
  readonly class_name: string | null
  readonly group: string
}

export interface CustomTransactionWindow {
  readonly start_date: string
  readonly end_date: string
  readonly total_rows: number
  readonly offset: number
  readonly rows: readonly CustomTransactionWindowRow[]
  readonly total_debit: number
  readonly total_credit: number
  readonly classed: boolean
  readonly sources: readonly string[]
}

export interface CustomTransactionWindowRow {
  readonly kind: 'group' | 'line'
  readonly group: string
  readonly debit: number | null
  readonly credit: number | null
  readonly line: CustomTransactionRow | null
}

export interface Customer {
  readonly id: number | null
  readonly customer_number: string | null
  readonly company_name: string | null
  readonly first_name: string | null
  readonly last_name: string | null
  readonly email: string | null
  readonly phone: string | null
  readonly mobile: string | null
  readonly billing_address_line1: string | null
  readonly billing_address_line2: string | null
  readonly billing_city: string | null
  readonly billing_state: string | null
  readonly billing_postal_code: string | null
  readonly billing_country: string | null
  readonly shipping_address_line1: string | null
  readonly shipping_address_line2: string | null
  readonly shipping_city: string | null
  readonly shipping_state: string | null
  readonly shipping_postal_code: string | null
  readonly shipping_country: string | null
  readonly shipping_contact_name: string | null
  readonly shipping_same_as_billing: boolean
  readonly payment_terms: number | null
  readonly credit_limit: number | null
  readonly tax_rate_id: number | null
  readonly tax_exempt: boolean
  readonly notes: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface CustomerContact {
  readonly id: number | null
  readonly customer_id: number | null
  readonly name: string
  readonly title: string | null
  readonly email: string | null
  readonly phone: string | null
  readonly notes: string | null
  readonly is_primary: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface CustomerContactInput {
  id?: number | null
  customer_id?: number | null
  name: string
  title?: string | null
  email?: string | null
  phone?: string | null
  notes?: string | null
  is_primary?: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface CustomerCredit {
  readonly id: number | null
  readonly credit_number: string
  readonly customer_id: number
  readonly customer_name: string | null
  readonly credit_date: string
  readonly amount: number
  readonly applied_amount: number
  readonly income_account_id: number | null
  readonly location_id: number | null
  readonly status: string
  readonly notes: string | null
  readonly refunded_amount: number
  readonly refund_account_id: number | null
  readonly refund_date: string | null
  readonly refund_method: string | null
  readonly refund_reference: string | null
  readonly journal_entry_id: number | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
  readonly is_write_off: boolean
  readonly lines: readonly CustomerCreditLine[]
  readonly tax_amount: number
  readonly voided_at: string | null
}

export interface CustomerCreditInput {
  credit_number?: string
  customer_id: number
  credit_date: string
  amount: number
  income_account_id?: number | null
  location_id?: number | null
  notes?: string | null
  lines?: readonly CustomerCreditLineInput[]
}

export interface CustomerCreditLine {
  readonly id: number | null
  readonly product_id: number | null
  readonly service_id: number | null
  readonly description: string
  readonly quantity: number
  readonly unit_price: number
  readonly income_account_id: number | null
  readonly class_id: number | null
  readonly location_id: number | null
  readonly tax_rate_id: number | null
  readonly restock: boolean
  readonly amount: number
  readonly tax_amount: number
}

export interface CustomerCreditLineInput {
  product_id?: number | null
  service_id?: number | null
  description?: string
  quantity: number
  unit_price: number
  income_account_id?: number | null
  class_id?: number | null
  location_id?: number | null
  tax_rate_id?: number | null
  restock?: boolean
}

export interface CustomerCreditRefundInput {
  credit_id: number
  amount: number
  refund_date: string
  bank_account_id?: number | null
  method?: string | null
  reference?: string | null
}

export interface CustomerFilterInput {
  search?: string | null
  is_active?: boolean | null
  page?: number | null
  per_page?: number | null
}

export interface CustomerIncome {
  readonly customer_id: number
  readonly customer_name: string
  readonly invoice_count: number
  readonly total_invoiced: number
  readonly total_paid: number
  readonly outstanding: number
}

export interface CustomerInput {
  id?: number | null
  customer_number?: string | null
  company_name?: string | null
  first_name?: string | null
  last_name?: string | null
  email?: string | null
  phone?: string | null
  mobile?: string | null
  billing_address_line1?: string | null
  billing_address_line2?: string | null
  billing_city?: string | null
  billing_state?: string | null
  billing_postal_code?: string | null
  billing_country?: string | null
  shipping_address_line1?: string | null
  shipping_address_line2?: string | null
  shipping_city?: string | null
  shipping_state?: string | null
  shipping_postal_code?: string | null
  shipping_country?: string | null
  shipping_contact_name?: string | null
  shipping_same_as_billing?: boolean
  payment_terms?: number | null
  credit_limit?: number | null
  tax_rate_id?: number | null
  tax_exempt?: boolean
  notes?: string | null
  is_active?: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface CustomerListRow {
  readonly id: number
  readonly customer_number: string | null
  readonly display_name: string
  readonly email: string | null
  readonly phone: string | null
  readonly balance_due: number
  readonly is_active: boolean
}

export interface CustomerPaymentSummary {
  readonly id: number
  readonly invoice_id: number
  readonly invoice_number: string
  readonly payment_date: string
  readonly amount: number
  readonly payment_method: string | null
  readonly reference_number: string | null
  readonly voided_at: string | null
}

export interface CustomerStatement {
  readonly customer_id: number
  readonly customer_name: string
  readonly email: string | null
  readonly address_lines: readonly string[]
  readonly start_date: string
  readonly end_date: string
  readonly opening_balance: number
  readonly lines: readonly StatementLine[]
  readonly closing_balance: number
  readonly aging: StatementAging
  readonly unapplied_credits: number
}

export interface DamagedTable {
  readonly table: string
  readonly rows_copied: number
  readonly damaged_ranges: readonly string[]
}

export interface DashboardChartData {
  readonly revenue_expenses: readonly MonthlyRevenueExpense[]
  readonly ar_aging: AgingBuckets
  readonly ap_aging: AgingBuckets
}

export interface DashboardData {
  readonly stats: DashboardStats
  readonly cash_flow_projection: readonly CashFlowPeriod[]
  readonly recent_activity: readonly RecentActivity[]
}

export interface DashboardStats {
  readonly total_revenue: number
  readonly total_expenses: number
  readonly net_income: number
  readonly accounts_receivable: number
  readonly accounts_payable: number
  readonly overdue_receivables: number
  readonly overdue_payables: number
  readonly total_customers: number
  readonly total_vendors: number
  readonly active_invoices: number
  readonly unpaid_bills: number
}

export interface DataImportResult {
  readonly entity_type: string
  readonly total_rows: number
  readonly imported: number
  readonly skipped: number
  readonly errors: readonly ImportRowError[]
}

export interface Deposit {
  readonly id: number
  readonly deposit_number: string
  readonly bank_account_id: number
  readonly bank_account_name: string | null
  readonly deposit_date: string
  readonly memo: string | null
  readonly total: number
  readonly item_count: number
  readonly journal_entry_id: number | null
  readonly created_at: string | null
  readonly items: readonly DepositItem[]
  readonly fee_total: number
  readonly fees: readonly DepositFee[]
}

export interface DepositFee {
  readonly account_id: number
  readonly amount: number
  readonly memo: string | null
  readonly account_name: string | null
}

export interface DepositFeeInput {
  account_id: number
  amount: number
  memo?: string | null
  account_name?: string | null
}

export interface DepositItem {
  readonly id: number
  readonly source_type: string
  readonly source_id: number
  readonly amount: number
  readonly payer: string | null
  readonly reference: string | null
}

export interface DepositItemRefInput {
  source_type: string
  source_id: number
}

export interface DepreciationRun {
  readonly entries: readonly DepreciationRunEntry[]
  readonly total: number
}

export interface DepreciationRunEntry {
  readonly period_end: string
  readonly journal_entry_id: number
  readonly amount: number
  readonly assets: number
}

export interface DepreciationScheduleRow {
  readonly period_end: string
  readonly amount: number
  readonly accumulated: number
  readonly book_value: number
  readonly posted: boolean
}

export interface DialogFilterInput {
  name: string
  extensions: readonly string[]
}

export interface DirectDepositEmployee {
  readonly employee_id: number
  readonly employee_name: string
  readonly account_type: string
  readonly account_last_four: string | null
  readonly prenote_date: string | null
}

export interface DirectDepositFile {
  readonly id: number
  readonly pay_run_id: number | null
  readonly kind: string
  readonly file_name: string | null
  readonly effective_date: string
  readonly entry_count: number
  readonly total_amount: number
  readonly created_at: string
}

export interface DirectDepositLine {
  readonly employee_id: number
  readonly employee_name: string
  readonly net_pay: number
  readonly bank_name: string | null
  readonly account_type: string
  readonly account_last_four: string | null
  readonly status: string
  readonly file_id: number | null
  readonly prenote_date: string | null
}

export interface DirectDepositPreview {
  readonly pay_run_id: number
  readonly pay_date: string
  readonly settings_complete: boolean
  readonly lines: readonly DirectDepositLine[]
  readonly files: readonly DirectDepositFile[]
}

export interface DirectDepositRequestInput {
  pay_run_id: number
  bank_account_id: number
  employee_ids: readonly number[]
  effective_date: string
}

export interface DirectDepositSettings {
  readonly bank_account_id: number | null
  readonly odfi_routing: string
  readonly odfi_name: string
  readonly company_name: string
  readonly company_identification: string
  readonly immediate_origin: string
  readonly immediate_origin_name: string
  readonly entry_description: string
  readonly balanced: boolean
  readonly offset_routing: string | null
  readonly offset_account_last_four: string | null
  readonly offset_account_type: string
  readonly complete: boolean
}

export interface DirectDepositSettingsInput {
  bank_account_id?: number | null
  odfi_routing: string
  odfi_name: string
  company_name: string
  company_identification: string
  immediate_origin: string
  immediate_origin_name: string
  entry_description: string
  balanced: boolean
  offset_routing?: string | null
  offset_account?: string | null
  offset_account_last_four?: string | null
  offset_account_type: string
  complete?: boolean
}

export interface DisposeAssetInput {
  asset_id: number
  date: string
  proceeds?: number
  proceeds_account_id?: number | null
}

export interface DownloadOffer {
  readonly path: string
  readonly url: string
}

export interface EfileMandateStatus {
  readonly tax_year: number
  readonly w2_count: number
  readonly form1099_count: number
  readonly total: number
  readonly mandated: boolean
  readonly mandate_threshold: number
}

export interface Efw2OptionsInput {
  user_id: string
  employment_code: string
  contact_name: string
  contact_phone: string
  contact_email: string
  resubmit?: boolean
  resub_wfid?: string
}

export interface Efw2Result {
  readonly employee_count: number
  readonly record_count: number
  readonly total_wages: number
  readonly file_sha256: string
  readonly warnings: readonly string[]
  readonly filing_id: number
}

export interface EmailLogEntry {
  readonly id: number | null
  readonly entity_type: string
  readonly entity_id: number
  readonly recipient_email: string
  readonly recipient_name: string | null
  readonly subject: string
  readonly template_type: string | null
  readonly status: string
  readonly error_message: string | null
  readonly sent_at: string | null
}

export interface EmailResult {
  readonly success: boolean
  readonly message: string
  readonly log_id: number | null
}

export interface EmailSettings {
  readonly id: number
  readonly smtp_host: string | null
  readonly smtp_port: number
  readonly smtp_username: string | null
  readonly smtp_password: string | null
  readonly smtp_encryption: string
  readonly from_email: string | null
  readonly from_name: string | null
  readonly reply_to_email: string | null
  readonly is_configured: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface EmailSettingsInput {
  id: number
  smtp_host?: string | null
  smtp_port: number
  smtp_username?: string | null
  smtp_password?: string | null
  smtp_encryption: string
  from_email?: string | null
  from_name?: string | null
  reply_to_email?: string | null
  is_configured: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface EmailTemplate {
  readonly id: number | null
  readonly template_type: string
  readonly subject: string
  readonly body_html: string
  readonly body_text: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface EmailTemplateInput {
  id?: number | null
  template_type: string
  subject: string
  body_html: string
  body_text?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface Employee {
  readonly id: number | null
  readonly employee_number: string | null
  readonly first_name: string
  readonly last_name: string
  readonly email: string | null
  readonly phone: string | null
  readonly address_line1: string | null
  readonly address_line2: string | null
  readonly city: string | null
  readonly state: string | null
  readonly postal_code: string | null
  readonly country: string | null
  readonly hire_date: string | null
  readonly termination_date: string | null
  readonly employment_type: 'full_time' | 'part_time' | 'contractor'
  readonly department: string | null
  readonly job_title: string | null
  readonly pay_type: 'salary' | 'hourly'
  readonly pay_rate: number
  readonly pay_frequency: 'weekly' | 'biweekly' | 'semimonthly' | 'monthly'
  readonly filing_status: 'single' | 'married_filing_jointly' | 'married_filing_separately' | 'head_of_household'
  readonly multiple_jobs: boolean
  readonly dependent_credit: number
  readonly other_income: number
  readonly deductions: number
  readonly extra_withholding: number
  readonly tax_filing_status: string | null
  readonly federal_allowances: number
  readonly state_allowances: number
  readonly additional_withholding: number
  readonly state_filing_status: string | null
  readonly state_additional_allowances: number
  readonly state_exemption_amount: number
  readonly state_withholding_rate: number | null
  readonly state_withholding_exempt: boolean
  readonly state_rate_table: string | null
  readonly state_extra_withholding: number
  readonly state_reduced_withholding: number
  readonly bank_name: string | null
  readonly bank_routing_number: string | null
  readonly bank_account_number: string | null
  readonly bank_account_last_four: string | null
  readonly bank_account_type: string | null
  readonly ssn_last_four: string | null
  readonly is_shareholder_owner: boolean
  readonly shareholder_health_insurance: number
  readonly fica_exempt: boolean
  readonly futa_exempt: boolean
  readonly suta_exempt: boolean
  readonly retirement_plan_type: string
  readonly retirement_contribution_type: string
  readonly retirement_contribution_value: number
  readonly employer_match_percent: number
  readonly employer_match_limit: number
  readonly health_insurance_premium: number
  readonly health_insurance_pretax: boolean
  readonly dental_insurance_premium: number
  readonly vision_insurance_premium: number
  readonly hsa_contribution: number
  readonly overtime_multiplier: number
  readonly double_time_multiplier: number
  readonly overtime_rule: string
  readonly pto_accrual_rate: number
  readonly pto_accrual_period: string
  readonly pto_balance: number
  readonly pto_max_accrual: number
  readonly sick_balance: number
  readonly work_state: string | null
  readonly is_international: boolean
  readonly work_country: string
  readonly class_id: number | null
  readonly wage_account_id: number | null
  readonly pay_lines: readonly EmployeePayLine[]
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface EmployeeFilterInput {
  search?: string | null
  department?: string | null
  is_active?: boolean | null
  page?: number | null
  per_page?: number | null
}

export interface EmployeeInput {
  id?: number | null
  employee_number?: string | null
  first_name: string
  last_name: string
  email?: string | null
  phone?: string | null
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
  country?: string | null
  hire_date?: string | null
  termination_date?: string | null
  employment_type?: 'full_time' | 'part_time' | 'contractor'
  department?: string | null
  job_title?: string | null
  pay_type?: 'salary' | 'hourly'
  pay_rate: number
  pay_frequency?: 'weekly' | 'biweekly' | 'semimonthly' | 'monthly'
  filing_status?: 'single' | 'married_filing_jointly' | 'married_filing_separately' | 'head_of_household'
  multiple_jobs?: boolean
  dependent_credit?: number
  other_income?: number
  deductions?: number
  extra_withholding?: number
  tax_filing_status?: string | null
  federal_allowances?: number
  state_allowances?: number
  additional_withholding?: number
  state_filing_status?: string | null
  state_additional_allowances?: number
  state_exemption_amount?: number
  state_withholding_rate?: number | null
  state_withholding_exempt?: boolean
  state_rate_table?: string | null
  state_extra_withholding?: number
  state_reduced_withholding?: number
  bank_name?: string | null
  bank_routing_number?: string | null
  bank_account_number?: string | null
  bank_account_last_four?: string | null
  bank_account_type?: string | null
  ssn_last_four?: string | null
  is_shareholder_owner?: boolean
  shareholder_health_insurance?: number
  fica_exempt?: boolean
  futa_exempt?: boolean
  suta_exempt?: boolean
  retirement_plan_type?: string
  retirement_contribution_type?: string
  retirement_contribution_value?: number
  employer_match_percent?: number
  employer_match_limit?: number
  health_insurance_premium?: number
  health_insurance_pretax?: boolean
  dental_insurance_premium?: number
  vision_insurance_premium?: number
  hsa_contribution?: number
  overtime_multiplier?: number
  double_time_multiplier?: number
  overtime_rule?: string
  pto_accrual_rate?: number
  pto_accrual_period?: string
  pto_balance?: number
  pto_max_accrual?: number
  sick_balance?: number
  work_state?: string | null
  is_international?: boolean
  work_country?: string
  class_id?: number | null
  wage_account_id?: number | null
  pay_lines?: readonly EmployeePayLineInput[]
  is_active?: boolean
  created_at?: string | null
  updated_at?: string | null
  ssn?: string | null
}

export interface EmployeeListRow {
  readonly id: number
  readonly employee_number: string | null
  readonly full_name: string
  readonly email: string | null
  readonly department: string | null
  readonly job_title: string | null
  readonly pay_type: 'salary' | 'hourly'
  readonly pay_rate: number
  readonly is_active: boolean
  readonly pay_frequency: string
  readonly employment_type: string
  readonly termination_date: string | null
}

export interface EmployeeLocalTax {
  readonly id: number | null
  readonly employee_id: number
  readonly local_tax_id: number
  readonly rate_override: number | null
  readonly is_active: boolean
  readonly effective_date: string | null
  readonly end_date: string | null
  readonly created_at: string | null
  readonly tax_name: string | null
  readonly tax_jurisdiction: string | null
  readonly default_rate: number | null
}

export interface EmployeeLocalTaxInput {
  id?: number | null
  employee_id: number
  local_tax_id: number
  rate_override?: number | null
  is_active: boolean
  effective_date?: string | null
  end_date?: string | null
  created_at?: string | null
  tax_name?: string | null
  tax_jurisdiction?: string | null
  default_rate?: number | null
}

export interface EmployeePayLine {
  readonly class_id: number | null
  readonly account_id: number | null
}

export interface EmployeePayLineInput {
  class_id?: number | null
  account_id?: number | null
}

export interface EmployerSutaRate {
  readonly id: number | null
  readonly state_code: string
  readonly tax_year: number
  readonly rate: number
  readonly wage_base: number
}

export interface EmployerSutaRateInput {
  id?: number | null
  state_code: string
  tax_year: number
  rate: number
  wage_base: number
}

export interface EncryptionStatus {
  readonly enabled: boolean
  readonly algorithm: string
  readonly key_set: boolean
}

export interface Estimate {
  readonly id: number | null
  readonly estimate_number: string
  readonly customer_id: number
  readonly estimate_date: string
  readonly expiry_date: string | null
  readonly status: 'draft' | 'sent' | 'accepted' | 'rejected' | 'converted' | 'expired'
  readonly subtotal: number
  readonly tax_amount: number
  readonly discount_amount: number
  readonly discount_percent: number
  readonly total: number
  readonly notes: string | null
  readonly terms: string | null
  readonly footer: string | null
  readonly converted_to_invoice_id: number | null
  readonly converted_at: string | null
  readonly line_items: readonly EstimateLineItem[]
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface EstimateFilterInput {
  status?: string | null
  customer_id?: number | null
  date_from?: string | null
  date_to?: string | null
  search?: string | null
  page?: number | null
  per_page?: number | null
}

export interface EstimateInput {
  id?: number | null
  estimate_number: string
  customer_id: number
  estimate_date: string
  expiry_date?: string | null
  status?: 'draft' | 'sent' | 'accepted' | 'rejected' | 'converted' | 'expired'
  subtotal?: number
  tax_amount?: number
  discount_amount?: number
  discount_percent?: number
  total?: number
  notes?: string | null
  terms?: string | null
  footer?: string | null
  converted_to_invoice_id?: number | null
  converted_at?: string | null
  line_items?: readonly EstimateLineItemInput[]
  created_at?: string | null
  updated_at?: string | null
}

export interface EstimateLineItem {
  readonly id: number | null
  readonly estimate_id: number | null
  readonly product_id: number | null
  readonly service_id: number | null
  readonly line_order: number
  readonly description: string
  readonly quantity: number
  readonly unit_price: number
  readonly discount_percent: number
  readonly tax_rate_id: number | null
  readonly attributes: readonly LineAttribute[]
  readonly tax_amount: number
  readonly line_total: number
}

export interface EstimateLineItemInput {
  id?: number | null
  estimate_id?: number | null
  product_id?: number | null
  service_id?: number | null
  line_order?: number
  description: string
  quantity?: number
  unit_price?: number
  discount_percent?: number
  tax_rate_id?: number | null
  attributes?: readonly LineAttributeInput[]
  tax_amount?: number
  line_total?: number
}

export interface EstimateSummary {
  readonly id: number
  readonly estimate_number: string
  readonly customer_id: number
  readonly customer_name: string
  readonly estimate_date: string
  readonly expiry_date: string | null
  readonly status: 'draft' | 'sent' | 'accepted' | 'rejected' | 'converted' | 'expired'
  readonly total: number
}

export interface ExchangeRate {
  readonly id: number | null
  readonly from_currency_code: string
  readonly to_currency_code: string
  readonly rate: number
  readonly effective_date: string
  readonly source: string
  readonly created_at: string | null
}

export interface ExchangeRateFilterInput {
  from_currency_code?: string | null
  to_currency_code?: string | null
  date_from?: string | null
  date_to?: string | null
}

export interface ExchangeRateInput {
  id?: number | null
  from_currency_code: string
  to_currency_code: string
  rate: number
  effective_date: string
  source: string
  created_at?: string | null
}

export interface ExchangeRateListRow {
  readonly id: number
  readonly from_currency_code: string
  readonly to_currency_code: string
  readonly rate: number
  readonly effective_date: string
  readonly source: string
}

export interface ExpenseByVendorReport {
  readonly start_date: string
  readonly end_date: string
  readonly vendors: readonly VendorExpenseTotals[]
  readonly total_expenses: number
  readonly basis: string
}

export interface FieldMapping {
  readonly field: string
  readonly columns: readonly string[]
  readonly separator: string
  readonly as_attributes: boolean
}

export interface FieldMappingInput {
  field: string
  columns: readonly string[]
  separator?: string
  as_attributes?: boolean
}

export interface Filing {
  readonly id: number
  readonly form_type: string
  readonly tax_year: number
  readonly channel: string
  readonly status: string
  readonly file_name: string | null
  readonly record_count: number | null
  readonly total_wages: number | null
  readonly generated_at: string | null
  readonly marked_submitted_at: string | null
}

export interface FinalPayPlan {
  readonly employee_id: number
  readonly employee_name: string
  readonly pay_type: string
  readonly termination_date: string
  readonly paid_through: string | null
  readonly period_start: string
  readonly period_end: string
  readonly regular_hours: number
  readonly overtime_hours: number
  readonly double_time_hours: number
  readonly hours_from: string
  readonly hourly_rate: number
  readonly vacation_balance: number
  readonly vacation_payout: number
}

export interface FiscalYearBalance {
  readonly account_id: number
  readonly balance: number
}

export interface FiscalYearBalances {
  readonly fiscal_year_start: string
  readonly as_of_date: string
  readonly balances: readonly FiscalYearBalance[]
}

export interface FixedAsset {
  readonly id: number | null
  readonly name: string
  readonly description: string | null
  readonly asset_account_id: number
  readonly accumulated_account_id: number
  readonly expense_account_id: number
  readonly acquired_date: string
  readonly in_service_date: string
  readonly cost: number
  readonly salvage_value: number
  readonly useful_life_months: number
  readonly method: string
  readonly prior_depreciation: number
  readonly depreciation_start: string | null
  readonly status: string
  readonly disposed_date: string | null
  readonly disposal_proceeds: number | null
  readonly notes: string | null
  readonly accumulated: number
  readonly book_value: number
  readonly depreciated_through: string | null
}

export interface FixedAssetInput {
  id?: number | null
  name: string
  description?: string | null
  asset_account_id: number
  accumulated_account_id: number
  expense_account_id: number
  acquired_date: string
  in_service_date: string
  cost: number
  salvage_value?: number
  useful_life_months: number
  method?: string
  prior_depreciation?: number
  depreciation_start?: string | null
  status?: string
  disposed_date?: string | null
  disposal_proceeds?: number | null
  notes?: string | null
  accumulated?: number
  book_value?: number
  depreciated_through?: string | null
}

export interface Form1099Account {
  readonly account_id: number
  readonly account_number: string
  readonly account_name: string
  readonly category: string
  readonly paid: number
  readonly selected: boolean
}

export interface Form1099Accounts {
  readonly tax_year: number
  readonly counts: string
  readonly accounts: readonly Form1099Account[]
}

export interface Form1099Report {
  readonly tax_year: number
  readonly threshold: number
  readonly total_vendors: number
  readonly vendors_above_threshold: number
  readonly total_reportable_payments: number
  readonly vendors: readonly Form1099Vendor[]
  readonly counts: string
  readonly counted_accounts: readonly string[]
}

export interface Form1099Settings {
  readonly counts: string
  readonly account_ids: readonly number[]
}

export interface Form1099SettingsInput {
  counts: string
  account_ids?: readonly number[]
}

export interface Form1099Vendor {
  readonly vendor_id: number
  readonly vendor_number: string | null
  readonly company_name: string
  readonly contact_name: string | null
  readonly address_line1: string | null
  readonly address_line2: string | null
  readonly city: string | null
  readonly state: string | null
  readonly postal_code: string | null
  readonly tax_id: string | null
  readonly tax_id_type: string
  readonly total_payments: number
  readonly payment_count: number
  readonly paid_total: number
  readonly not_counted: number
}

export interface Form940Data {
  readonly year: number
  readonly company_name: string
  readonly ein: string
  readonly total_payments: number
  readonly exempt_payments: number
  readonly exempt_fringe_benefits: number
  readonly exempt_other: number
  readonly excess_payments: number
  readonly subtotal: number
  readonly taxable_futa_wages: number
  readonly futa_tax: number
  readonly total_futa_after: number
  readonly deposits: number
  readonly balance_due: number
  readonly overpayment: number
  readonly quarterly_futa: readonly number[]
  readonly prior_payroll_note: string | null
}

export interface Form941Adjustments {
  readonly sick_pay: number
  readonly tips_gtl: number
  readonly note: string | null
}

export interface Form941Data {
  readonly year: number
  readonly quarter: number
  readonly company_name: string
  readonly ein: string
  readonly employee_count: number
  readonly wages: number
  readonly federal_income_tax: number
  readonly ss_wages: number
  readonly ss_tax: number
  readonly ss_tips_wages: number
  readonly ss_tips_tax: number
  readonly medicare_wages: number
  readonly medicare_tax: number
  readonly addl_medicare_wages: number
  readonly addl_medicare_tax: number
  readonly total_ss_medicare: number
  readonly total_taxes_before: number
  readonly fractions_adjustment: number
  readonly sick_pay_adjustment: number
  readonly tips_gtl_adjustment: number
  readonly adjustment_note: string | null
  readonly total_taxes_after: number
  readonly total_deposits: number
  readonly balance_due: number
  readonly overpayment: number
  readonly depositor_status: string | null
  readonly monthly_liabilities: readonly number[]
  readonly prior_payroll_note: string | null
  readonly schedule_b: ScheduleB | null
}

export interface Garnishment {
  readonly id: number
  readonly employee_id: number
  readonly garnishment_type: string
  readonly description: string | null
  readonly method: string
  readonly amount: number
  readonly percent: number
  readonly max_percent: number
  readonly priority: number
  readonly is_active: boolean
  readonly created_at: string | null
}

export interface GarnishmentInputInput {
  id?: number | null
  employee_id: number
  garnishment_type: string
  description?: string | null
  method: string
  amount: number
  percent: number
  max_percent: number
  priority: number
  is_active: boolean
  created_at?: string | null
}

export interface GeneralLedgerAccount {
  readonly account_number: string
  readonly account_name: string
  readonly opening_balance: number
  readonly entries: readonly GeneralLedgerEntry[]
  readonly closing_balance: number
}

export interface GeneralLedgerEntry {
  readonly entry_date: string
  readonly entry_number: string
  readonly description: string
  readonly debit: number
  readonly credit: number
  readonly running_balance: number
  readonly source_type: string | null
  readonly source_id: number | null
  readonly class_name: string | null
}

export interface GeneralLedgerReport {
  readonly start_date: string
  readonly end_date: string
  readonly accounts: readonly GeneralLedgerAccount[]
}

export interface GeneralLedgerRow {
  readonly kind: 'account' | 'opening' | 'entry' | 'closing'
  readonly account_number: string
  readonly account_name: string
  readonly entry: GeneralLedgerEntry | null
  readonly balance: number | null
}

export interface GeneralLedgerWindow {
  readonly start_date: string
  readonly end_date: string
  readonly total_rows: number
  readonly offset: number
  readonly rows: readonly GeneralLedgerRow[]
}

export interface GeneratedBill {
  readonly recurring_bill_id: number
  readonly name: string
  readonly bill_id: number
  readonly bill_number: string
  readonly bill_date: string
  readonly total: number
}

export interface GeneratedRecurringEntry {
  readonly recurring_entry_id: number
  readonly name: string
  readonly journal_entry_id: number
  readonly entry_number: string
  readonly entry_date: string
  readonly total: number
}

export interface GeneratedRecurringInvoice {
  readonly recurring_invoice_id: number
  readonly invoice_id: number
  readonly invoice_number: string
  readonly customer_name: string
}

export interface GivingDonor {
  readonly customer_id: number
  readonly customer_name: string
  readonly email: string | null
  readonly gift_count: number
  readonly total: number
}

export interface GivingGift {
  readonly source_type: string
  readonly source_id: number
  readonly date: string
  readonly amount: number
  readonly document_number: string
  readonly reference: string | null
  readonly description: string | null
  readonly income_account: string | null
}

export interface GivingLabels {
  readonly statement_title: string
  readonly receipt_title: string
  readonly donor: string
  readonly intro: string
  readonly acknowledgment: string
  readonly closing: string
}

export interface GivingLabelsInput {
  statement_title?: string
  receipt_title?: string
  donor?: string
  intro?: string
  acknowledgment?: string
  closing?: string
}

export interface GivingStatement {
  readonly customer_id: number
  readonly customer_name: string
  readonly email: string | null
  readonly address_lines: readonly string[]
  readonly start_date: string
  readonly end_date: string
  readonly gifts: readonly GivingGift[]
  readonly total: number
}

export interface GrantRecord {
  readonly area: string
  readonly can_read: boolean
  readonly can_write: boolean
}

export interface GrantRecordInput {
  area: string
  can_read: boolean
  can_write: boolean
}

export interface GroupedDocument {
  readonly group_key: string
  readonly document_number: string
  readonly document_date: string
  readonly due_date: string | null
  readonly expected_date: string | null
  readonly ship_via: string | null
  readonly customer_name: string
  readonly vendor_name: string
  readonly party: GroupedParty
  readonly customer_po_number: string | null
  readonly notes: string | null
  readonly terms: string | null
  readonly lines: readonly GroupedLine[]
  readonly total: number
  readonly problems: readonly string[]
  readonly already_imported: boolean
}

export interface GroupedImportMapping {
  readonly group_by: string
  readonly kind: 'invoice' | 'sales_order' | 'purchase_order'
  readonly kind_column: string | null
  readonly kind_values: readonly string[]
  readonly header_fields: readonly FieldMapping[]
  readonly line_fields: readonly FieldMapping[]
  readonly create_missing_customers: boolean
  readonly create_missing_products: boolean
}

export interface GroupedImportMappingInput {
  group_by: string
  kind: 'invoice' | 'sales_order' | 'purchase_order'
  kind_column?: string | null
  kind_values?: readonly string[]
  header_fields?: readonly FieldMappingInput[]
  line_fields?: readonly FieldMappingInput[]
  create_missing_customers?: boolean
  create_missing_products?: boolean
}

export interface GroupedImportResult {
  readonly imported: number
  readonly skipped: number
  readonly skipped_keys: readonly string[]
  readonly failed: number
  readonly errors: readonly string[]
  readonly created_ids: readonly number[]
  readonly warnings: readonly string[]
}

export interface GroupedLine {
  readonly description: string
  readonly vendor_item_number: string | null
  readonly attributes: readonly LineAttribute[]
  readonly quantity: number
  readonly unit_price: number
  readonly discount_percent: number
  readonly line_total: number
  readonly product_sku: string | null
}

export interface GroupedParty {
  readonly party_number: string | null
  readonly payment_terms: number | null
  readonly tax_exempt: boolean | null
  readonly tax_rate: string | null
  readonly contact_name: string | null
  readonly email: string | null
  readonly phone: string | null
  readonly billing_address_line1: string | null
  readonly billing_address_line2: string | null
  readonly billing_city: string | null
  readonly billing_state: string | null
  readonly billing_postal_code: string | null
  readonly shipping_address_line1: string | null
  readonly shipping_address_line2: string | null
  readonly shipping_city: string | null
  readonly shipping_state: string | null
  readonly shipping_postal_code: string | null
  readonly shipping_company: string | null
  readonly shipping_contact: string | null
  readonly shipping_phone: string | null
}

export interface GroupedPreview {
  readonly documents: readonly GroupedDocument[]
  readonly skipped: number
  readonly unkeyed_rows: number
  readonly total_rows: number
}

export interface HealthReport {
  readonly ok: boolean
  readonly messages: readonly string[]
  readonly repairable_by_reindex: boolean
  readonly depth: 'quick' | 'full'
}

export interface HostProfileView {
  readonly address: string
  readonly fingerprint: string
  readonly last_login: string
}

export interface HostingStatus {
  readonly hosting: boolean
  readonly port: number | null
  readonly address: string | null
  readonly fingerprint: string | null
  readonly tailscale_address: string | null
  readonly maintenance_holder: string | null
}

export interface HoursSplit {
  readonly regular: number
  readonly overtime: number
  readonly double_time: number
}

export interface IifAccountUse {
  readonly name: string
  readonly iif_type: string | null
  readonly iif_number: string | null
  readonly account_id: number | null
  readonly account_label: string | null
  readonly matched_by: string | null
  readonly can_create: boolean
  readonly uses: number
}

export interface IifCreatedDocument {
  readonly becomes: string
  readonly id: number
  readonly label: string
}

export interface IifImportOptionsInput {
  account_map?: { [name: string]: number }
  create_missing_accounts?: boolean
  create_missing_customers?: boolean
  create_missing_vendors?: boolean
  create_missing_items?: boolean
}

export interface IifImportResult {
  readonly imported: number
  readonly already_imported: number
  readonly skipped: number
  readonly errors: readonly string[]
  readonly warnings: readonly string[]
  readonly customers_created: number
  readonly vendors_created: number
  readonly items_created: number
  readonly accounts_created: number
  readonly created: readonly IifCreatedDocument[]
}

export interface IifNameSummary {
  readonly existing: number
  readonly new_names: readonly string[]
}

export interface IifPreview {
  readonly transactions: readonly IifPreviewTransaction[]
  readonly accounts: readonly IifAccountUse[]
  readonly customers: IifNameSummary
  readonly vendors: IifNameSummary
  readonly items: IifNameSummary
  readonly warnings: readonly string[]
}

export interface IifPreviewTransaction {
  readonly index: number
  readonly trns_type: string
  readonly becomes: string
  readonly date: string
  readonly number: string | null
  readonly name: string | null
  readonly amount: number
  readonly lines: number
  readonly status: string
  readonly message: string | null
}

export interface ImportEntityType {
  readonly id: string
  readonly label: string
  readonly fields: readonly ImportTargetField[]
}

export interface ImportProfile {
  readonly id: number | null
  readonly name: string
  readonly mapping: GroupedImportMapping
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly last_used_at: string | null
}

export interface ImportProfileInput {
  id?: number | null
  name: string
  mapping: GroupedImportMappingInput
  created_at?: string | null
  updated_at?: string | null
  last_used_at?: string | null
}

export interface ImportRowError {
  readonly row: number
  readonly message: string
}

export interface ImportTargetField {
  readonly key: string
  readonly label: string
  readonly required: boolean
}

export interface ImportTemplate {
  readonly id: string
  readonly vendor_name: string
  readonly entity_type: string
  readonly header_mappings: readonly ColumnMapping[]
}

export interface IncomeByCustomerReport {
  readonly start_date: string
  readonly end_date: string
  readonly customers: readonly CustomerIncome[]
  readonly total_income: number
  readonly basis: string
}

export interface InventoryValuation {
  readonly as_of_date: string
  readonly lines: readonly InventoryValuationLine[]
  readonly total_value: number
  readonly inventory_account: string
  readonly ledger_balance: number
  readonly difference: number
  readonly last_valued_on: string | null
  readonly warnings: readonly string[]
  readonly blocked: string | null
}

export interface InventoryValuationLine {
  readonly product_id: number
  readonly sku: string | null
  readonly name: string
  readonly quantity: number
  readonly unit_cost: number
  readonly value: number
}

export interface Invoice {
  readonly id: number | null
  readonly invoice_number: string
  readonly customer_id: number
  readonly currency_code: string
  readonly exchange_rate: number
  readonly estimate_id: number | null
  readonly sales_order_id: number | null
  readonly project_id: number | null
  readonly tax_rate_id: number | null
  readonly invoice_date: string
  readonly due_date: string
  readonly status: 'draft' | 'sent' | 'viewed' | 'partial' | 'paid' | 'overdue' | 'void'
  readonly subtotal: number
  readonly tax_amount: number
  readonly discount_amount: number
  readonly discount_percent: number
  readonly total: number
  readonly amount_paid: number
  readonly balance_due: number
  readonly freight_amount: number
  readonly notes: string | null
  readonly terms: string | null
  readonly ship_via: string | null
  readonly customer_po_number: string | null
  readonly expected_date: string | null
  readonly bill_to: string | null
  readonly ship_to: string | null
  readonly footer: string | null
  readonly sent_at: string | null
  readonly viewed_at: string | null
  readonly paid_at: string | null
  readonly journal_entry_id: number | null
  readonly line_items: readonly InvoiceLineItem[]
  readonly customer_name: string | null
  readonly last_reminder_sent_at: string | null
  readonly reminder_count: number
  readonly next_reminder_date: string | null
  readonly late_fee_amount: number
  readonly late_fee_applied_at: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface InvoiceCreditApplication {
  readonly credit_id: number
  readonly credit_number: string
  readonly amount: number
  readonly applied_date: string
  readonly is_write_off: boolean
  readonly notes: string | null
}

export interface InvoiceFilterInput {
  status?: string | null
  customer_id?: number | null
  date_from?: string | null
  date_to?: string | null
  search?: string | null
  overdue_only?: boolean | null
  page?: number | null
  per_page?: number | null
  sort_by?: string | null
  sort_dir?: string | null
}

export interface InvoiceFromOrderLineInput {
  sales_order_line_item_id: number
  quantity: number
}

export interface InvoiceFromOrderRequestInput {
  sales_order_id: number
  invoice_date: string
  due_date?: string | null
  invoice_number?: string | null
  lines?: readonly InvoiceFromOrderLineInput[]
}

export interface InvoiceInput {
  id?: number | null
  invoice_number: string
  customer_id: number
  currency_code?: string
  exchange_rate?: number
  estimate_id?: number | null
  sales_order_id?: number | null
  project_id?: number | null
  tax_rate_id?: number | null
  invoice_date: string
  due_date: string
  status?: 'draft' | 'sent' | 'viewed' | 'partial' | 'paid' | 'overdue' | 'void'
  subtotal?: number
  tax_amount?: number
  discount_amount?: number
  discount_percent?: number
  total?: number
  amount_paid?: number
  balance_due?: number
  freight_amount?: number
  notes?: string | null
  terms?: string | null
  ship_via?: string | null
  customer_po_number?: string | null
  expected_date?: string | null
  bill_to?: string | null
  ship_to?: string | null
  footer?: string | null
  sent_at?: string | null
  viewed_at?: string | null
  paid_at?: string | null
  journal_entry_id?: number | null
  line_items?: readonly InvoiceLineItemInput[]
  customer_name?: string | null
  last_reminder_sent_at?: string | null
  reminder_count?: number
  next_reminder_date?: string | null
  late_fee_amount?: number
  late_fee_applied_at?: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface InvoiceLabels {
  readonly title: string
  readonly number: string
  readonly date: string
  readonly due_date: string
  readonly bill_to: string
  readonly ship_to: string
  readonly subtotal: string
  readonly total: string
  readonly amount_paid: string
  readonly balance_due: string
  readonly notes: string
  readonly terms: string
  readonly intro: string
  readonly footer: string
}

export interface InvoiceLabelsInput {
  title?: string
  number?: string
  date?: string
  due_date?: string
  bill_to?: string
  ship_to?: string
  subtotal?: string
  total?: string
  amount_paid?: string
  balance_due?: string
  notes?: string
  terms?: string
  intro?: string
  footer?: string
}

export interface InvoiceLineItem {
  readonly id: number | null
  readonly invoice_id: number | null
  readonly product_id: number | null
  readonly service_id: number | null
  readonly line_order: number
  readonly description: string
  readonly quantity: number
  readonly unit_price: number
  readonly discount_percent: number
  readonly tax_rate_id: number | null
  readonly attributes: readonly LineAttribute[]
  readonly sales_order_line_item_id: number | null
  readonly class_id: number | null
  readonly location_id: number | null
  readonly tax_amount: number
  readonly line_total: number
}

export interface InvoiceLineItemInput {
  id?: number | null
  invoice_id?: number | null
  product_id?: number | null
  service_id?: number | null
  line_order?: number
  description: string
  quantity?: number
  unit_price?: number
  discount_percent?: number
  tax_rate_id?: number | null
  attributes?: readonly LineAttributeInput[]
  sales_order_line_item_id?: number | null
  class_id?: number | null
  location_id?: number | null
  tax_amount?: number
  line_total?: number
}

export interface InvoicePaymentLink {
  readonly id: number | null
  readonly invoice_id: number
  readonly stripe_payment_link_id: string | null
  readonly stripe_payment_intent_id: string | null
  readonly link_url: string
  readonly amount: number
  readonly currency: string
  readonly status: string
  readonly expires_at: string | null
  readonly created_at: string | null
}

export interface InvoiceSummary {
  readonly id: number
  readonly invoice_number: string
  readonly customer_id: number
  readonly customer_name: string
  readonly invoice_date: string
  readonly due_date: string
  readonly status: 'draft' | 'sent' | 'viewed' | 'partial' | 'paid' | 'overdue' | 'void'
  readonly total: number
  readonly balance_due: number
  readonly currency_code: string
  readonly exchange_rate: number
}

export interface JournalEntry {
  readonly id: number | null
  readonly entry_number: string
  readonly entry_date: string
  readonly description: string | null
  readonly source_type: string | null
  readonly source_id: number | null
  readonly is_posted: boolean
  readonly is_adjusting: boolean
  readonly is_closing: boolean
  readonly posted_at: string | null
  readonly posted_by: string | null
  readonly lines: readonly JournalEntryLine[]
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface JournalEntryFilterInput {
  date_from?: string | null
  date_to?: string | null
  is_posted?: boolean | null
  source_type?: string | null
  page?: number | null
  per_page?: number | null
}

export interface JournalEntryInput {
  id?: number | null
  entry_number: string
  entry_date: string
  description?: string | null
  source_type?: string | null
  source_id?: number | null
  is_posted?: boolean
  is_adjusting?: boolean
  is_closing?: boolean
  posted_at?: string | null
  posted_by?: string | null
  lines?: readonly JournalEntryLineInput[]
  created_at?: string | null
  updated_at?: string | null
}

export interface JournalEntryLine {
  readonly id: number | null
  readonly journal_entry_id: number | null
  readonly account_id: number
  readonly description: string | null
  readonly debit_amount: number
  readonly credit_amount: number
  readonly line_order: number
  readonly class_id: number | null
  readonly location_id: number | null
  readonly account_number: string | null
  readonly account_name: string | null
}

export interface JournalEntryLineInput {
  id?: number | null
  journal_entry_id?: number | null
  account_id: number
  description?: string | null
  debit_amount?: number
  credit_amount?: number
  line_order?: number
  class_id?: number | null
  location_id?: number | null
  account_number?: string | null
  account_name?: string | null
}

export interface LateFeeResult {
  readonly invoice_id: number
  readonly invoice_number: string
  readonly customer_name: string
  readonly late_fee_amount: number
  readonly new_balance_due: number
}

export interface LateFeeRunResult {
  readonly processed: number
  readonly applied: number
  readonly total_fees_applied: number
  readonly results: readonly LateFeeResult[]
  readonly skipped: readonly string[]
}

export interface LedgerTrialBalance {
  readonly as_of_date: string
  readonly entries: readonly LedgerTrialBalanceEntry[]
  readonly total_debits: number
  readonly total_credits: number
  readonly is_balanced: boolean
}

export interface LedgerTrialBalanceEntry {
  readonly account_number: string
  readonly account_name: string
  readonly debit_balance: number
  readonly credit_balance: number
}

export interface LineAttribute {
  readonly label: string
  readonly value: string
}

export interface LineAttributeInput {
  label: string
  value: string
}

export interface LocalTaxBracket {
  readonly id: number | null
  readonly local_tax_id: number
  readonly min_income: number
  readonly max_income: number | null
  readonly rate: number
  readonly flat_amount: number
  readonly display_order: number
}

export interface LocalTaxBracketInput {
  id?: number | null
  local_tax_id: number
  min_income: number
  max_income?: number | null
  rate: number
  flat_amount: number
  display_order: number
}

export interface LocalTaxDefinition {
  readonly id: number | null
  readonly name: string
  readonly description: string | null
  readonly jurisdiction: string | null
  readonly tax_type: 'flat' | 'graduated'
  readonly default_rate: number
  readonly wage_base_limit: number | null
  readonly is_employer_paid: boolean
  readonly is_active: boolean
  readonly display_order: number
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly bracket_count: number | null
}

export interface LocalTaxDefinitionInput {
  id?: number | null
  name: string
  description?: string | null
  jurisdiction?: string | null
  tax_type: 'flat' | 'graduated'
  default_rate: number
  wage_base_limit?: number | null
  is_employer_paid: boolean
  is_active: boolean
  display_order: number
  created_at?: string | null
  updated_at?: string | null
  bracket_count?: number | null
}

export interface LocalTaxFilterInput {
  is_active?: boolean | null
  is_employer_paid?: boolean | null
  page?: number | null
  per_page?: number | null
}

export interface LocalTaxSummaryLine {
  readonly local_tax_id: number
  readonly tax_name: string
  readonly jurisdiction: string | null
  readonly total_taxable_wages: number
  readonly total_tax_amount: number
  readonly is_employer_paid: boolean
}

export interface Location {
  readonly id: number | null
  readonly name: string
  readonly description: string | null
  readonly address: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface LocationColumn {
  readonly location_id: number | null
  readonly name: string
}

export interface LocationFilterInput {
  search?: string | null
  is_active?: boolean | null
}

export interface LocationInput {
  id?: number | null
  name: string
  description?: string | null
  address?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface LocationListRow {
  readonly id: number
  readonly name: string
  readonly description: string | null
  readonly address: string | null
  readonly is_active: boolean
}

export interface LocationProfitLossReport {
  readonly start_date: string
  readonly end_date: string
  readonly columns: readonly LocationColumn[]
  readonly revenue: readonly LocationReportRow[]
  readonly expenses: readonly LocationReportRow[]
  readonly total_revenue: readonly number[]
  readonly total_expenses: readonly number[]
  readonly net_income: readonly number[]
  readonly grand_total_revenue: number
  readonly grand_total_expenses: number
  readonly grand_net_income: number
  readonly basis: string
  readonly undated_settlement_count: number
}

export interface LocationReportRow {
  readonly account_number: string
  readonly account_name: string
  readonly amounts: readonly number[]
  readonly total: number
}

export interface Manifest {
  readonly format: number
  readonly company_name: string
  readonly exported_at: string
  readonly schema_version: number
  readonly app_version: string
}

export interface MileageEntry {
  readonly id: number | null
  readonly entry_date: string
  readonly starting_location: string
  readonly ending_location: string
  readonly distance: number
  readonly purpose: string | null
  readonly vehicle_id: number | null
  readonly is_billable: boolean
  readonly customer_id: number | null
  readonly project_id: number | null
  readonly expense_account_id: number | null
  readonly rate_per_mile: number
  readonly total_amount: number
  readonly status: 'pending' | 'approved' | 'reimbursed'
  readonly notes: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly vehicle_name: string | null
  readonly customer_name: string | null
  readonly project_name: string | null
  readonly expense_account_name: string | null
}

export interface MileageEntryFilterInput {
  vehicle_id?: number | null
  customer_id?: number | null
  project_id?: number | null
  status?: string | null
  is_billable?: boolean | null
  date_from?: string | null
  date_to?: string | null
  page?: number | null
  per_page?: number | null
}

export interface MileageEntryInput {
  id?: number | null
  entry_date: string
  starting_location: string
  ending_location: string
  distance: number
  purpose?: string | null
  vehicle_id?: number | null
  is_billable?: boolean
  customer_id?: number | null
  project_id?: number | null
  expense_account_id?: number | null
  rate_per_mile: number
  total_amount: number
  status?: 'pending' | 'approved' | 'reimbursed'
  notes?: string | null
  created_at?: string | null
  updated_at?: string | null
  vehicle_name?: string | null
  customer_name?: string | null
  project_name?: string | null
  expense_account_name?: string | null
}

export interface MileageGroupSummary {
  readonly group_id: number
  readonly group_name: string
  readonly total_entries: number
  readonly total_miles: number
  readonly total_amount: number
}

export interface MileageRate {
  readonly id: number | null
  readonly effective_date: string
  readonly rate_per_mile: number
  readonly rate_type: 'standard' | 'custom'
  readonly notes: string | null
  readonly created_at: string | null
}

export interface MileageRateFilterInput {
  rate_type?: string | null
  effective_after?: string | null
  page?: number | null
  per_page?: number | null
}

export interface MileageRateInput {
  id?: number | null
  effective_date: string
  rate_per_mile: number
  rate_type?: 'standard' | 'custom'
  notes?: string | null
  created_at?: string | null
}

export interface MileageReimbursementResult {
  readonly journal_entry_id: number
  readonly entries: number
  readonly total: number
}

export interface MileageSummary {
  readonly total_entries: number
  readonly total_miles: number
  readonly total_amount: number
  readonly pending_count: number
  readonly approved_count: number
  readonly reimbursed_count: number
}

export interface MonthlyRevenueExpense {
  readonly month: string
  readonly revenue: number
  readonly expenses: number
  readonly net: number
}

export interface NewDepositInput {
  bank_account_id: number
  deposit_date: string
  memo?: string | null
  items: readonly DepositItemRefInput[]
  fees?: readonly DepositFeeInput[]
}

export interface NewHireReportRow {
  readonly employee_id: number
  readonly name: string
  readonly hire_date: string
  readonly due_date: string
  readonly state: string | null
  readonly work_state: string | null
  readonly address: string
  readonly ssn_last_four: string | null
  readonly reported_on: string | null
  readonly overdue: boolean
}

export interface NewReceivedPaymentInput {
  customer_id: number
  payment_date: string
  amount: number
  payment_method?: string | null
  reference_number?: string | null
  bank_account_id?: number | null
  to_undeposited_funds?: boolean
  notes?: string | null
  applications?: readonly PaymentApplicationInput[]
  credit_uses?: readonly CreditUseInput[]
}

export interface NonprofitChartResult {
  readonly renamed: readonly string[]
  readonly hidden: readonly string[]
  readonly added: readonly string[]
  readonly classes_added: readonly string[]
  readonly left_alone: readonly string[]
}

export interface OpeningAccountBalance {
  readonly account_id: number
  readonly account_number: string
  readonly name: string
  readonly category: string
  readonly amount: number
  readonly date: string
  readonly journal_entry_id: number
}

export interface OpeningBalances {
  readonly as_of: string | null
  readonly accounts: readonly OpeningAccountBalance[]
  readonly invoices: readonly OpeningDocument[]
  readonly bills: readonly OpeningDocument[]
  readonly equity_balance: number
  readonly equity_account_id: number
}

export interface OpeningBillInput {
  vendor_id: number
  number?: string | null
  date: string
  due_date?: string | null
  amount: number
  memo?: string | null
}

export interface OpeningDocument {
  readonly id: number
  readonly number: string
  readonly party: string
  readonly date: string
  readonly due_date: string
  readonly amount: number
  readonly balance_due: number
}

export interface OpeningInvoiceInput {
  customer_id: number
  number?: string | null
  date: string
  due_date?: string | null
  amount: number
  memo?: string | null
}

export interface PairedDevice {
  readonly id: number
  readonly device_name: string
  readonly revoked: boolean
  readonly created_at: string | null
  readonly last_seen_at: string | null
}

export interface ParsedImportFile {
  readonly headers: readonly string[]
  readonly rows: readonly (readonly string[])[]
  readonly total_rows: number
  readonly suggested_entity: string | null
  readonly suggested_source: string | null
  readonly suggested_mappings: readonly ColumnMapping[]
}

export interface ParsedStatement {
  readonly account_id: string | null
  readonly account_type: string | null
  readonly institution_name: string | null
  readonly start_date: string | null
  readonly end_date: string | null
  readonly transactions: readonly ParsedTransaction[]
  readonly unread_rows: readonly UnreadStatementRow[]
  readonly columns_problem: string | null
}

export interface ParsedTaxTableFile {
  readonly state_code: string | null
  readonly tax_year: number | null
  readonly tax_type: 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage' | null
  readonly flat_rate: number | null
  readonly standard_deduction: number | null
  readonly rows: readonly ParsedTaxTableRow[]
  readonly errors: readonly string[]
  readonly warnings: readonly string[]
}

export interface ParsedTaxTableFileInput {
  state_code?: string | null
  tax_year?: number | null
  tax_type?: 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage' | null
  flat_rate?: number | null
  standard_deduction?: number | null
  rows: readonly ParsedTaxTableRowInput[]
  errors: readonly string[]
  warnings: readonly string[]
}

export interface ParsedTaxTableRow {
  readonly filing_status: string | null
  readonly min_income: number | null
  readonly max_income: number | null
  readonly base_tax: number | null
  readonly rate: number | null
  readonly plus_rate_on_excess: number | null
}

export interface ParsedTaxTableRowInput {
  filing_status?: string | null
  min_income?: number | null
  max_income?: number | null
  base_tax?: number | null
  rate?: number | null
  plus_rate_on_excess?: number | null
}

export interface ParsedTransaction {
  readonly transaction_id: string | null
  readonly date: string
  readonly description: string
  readonly amount: number
  readonly transaction_type: string | null
  readonly check_number: string | null
  readonly memo: string | null
}

export interface ParsedTransactionInput {
  transaction_id?: string | null
  date: string
  description: string
  amount: number
  transaction_type?: string | null
  check_number?: string | null
  memo?: string | null
}

export interface PayBillsInput {
  payment_date: string
  bank_account_id?: number | null
  payment_method?: string | null
  first_check_number?: string | null
  memo?: string | null
  bills: readonly BillToPayInput[]
}

export interface PayRun {
  readonly id: number | null
  readonly pay_run_number: string
  readonly pay_period_start: string
  readonly pay_period_end: string
  readonly pay_date: string
  readonly status: 'draft' | 'approved' | 'processed' | 'void'
  readonly total_gross_pay: number
  readonly total_deductions: number
  readonly total_net_pay: number
  readonly total_employer_taxes: number
  readonly journal_entry_id: number | null
  readonly approved_at: string | null
  readonly approved_by: string | null
  readonly processed_at: string | null
  readonly run_type: string
  readonly posting_version: number | null
  readonly voided_at: string | null
  readonly void_reason: string | null
  readonly voids_run_id: number | null
  readonly items: readonly PayrollItem[]
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface PayRunFilterInput {
  status?: string | null
  date_from?: string | null
  date_to?: string | null
  page?: number | null
  per_page?: number | null
}

export interface PayRunListRow {
  readonly id: number
  readonly pay_run_number: string
  readonly pay_period_start: string
  readonly pay_period_end: string
  readonly pay_date: string
  readonly status: 'draft' | 'approved' | 'processed' | 'void'
  readonly total_gross_pay: number
  readonly total_net_pay: number
  readonly employee_count: number
}

export interface PayRunTotals {
  readonly employees: number
  readonly gross: number
  readonly deductions: number
  readonly net: number
  readonly employer_taxes: number
}

export interface PayRunWindow {
  readonly run: PayRun
  readonly totals: PayRunTotals
  readonly offset: number
  readonly items: readonly PayrollItem[]
}

export interface PayRunWindowRequestInput {
  offset?: number
  limit?: number
}

export interface PayableBill {
  readonly id: number
  readonly bill_number: string
  readonly vendor_id: number
  readonly vendor_name: string
  readonly bill_date: string
  readonly due_date: string
  readonly total: number
  readonly balance_due: number
  readonly discount: BillDiscountOffer | null
  readonly foreign_currency: string | null
}

export interface PayableInvoice {
  readonly id: number
  readonly invoice_number: string
  readonly invoice_date: string
  readonly due_date: string
  readonly total: number
  readonly balance_due: number
  readonly foreign_currency: string | null
}

export interface PaycheckReissue {
  readonly payroll_item_id: number
  readonly employee_id: number
  readonly old_check_number: string
  readonly new_check_number: string
  readonly reissued_on: string
  readonly reason: string | null
}

export interface Payment {
  readonly id: number | null
  readonly invoice_id: number
  readonly payment_date: string
  readonly amount: number
  readonly payment_method: string | null
  readonly reference_number: string | null
  readonly notes: string | null
  readonly bank_account_id: number | null
  readonly to_undeposited_funds: boolean
  readonly deposit_id: number | null
  readonly deposit_number: string | null
  readonly journal_entry_id: number | null
  readonly created_at: string | null
  readonly voided_at: string | null
  readonly received_payment_id: number | null
  readonly returns_payment_id: number | null
  readonly returned: boolean
}

export interface PaymentApplicationInput {
  invoice_id: number
  amount: number
}

export interface PaymentInput {
  id?: number | null
  invoice_id: number
  payment_date: string
  amount: number
  payment_method?: string | null
  reference_number?: string | null
  notes?: string | null
  bank_account_id?: number | null
  to_undeposited_funds?: boolean
  deposit_id?: number | null
  deposit_number?: string | null
  journal_entry_id?: number | null
  created_at?: string | null
  voided_at?: string | null
  received_payment_id?: number | null
  returns_payment_id?: number | null
  returned?: boolean
}

export interface PaymentSettings {
  readonly id: number
  readonly stripe_enabled: boolean
  readonly stripe_publishable_key: string | null
  readonly stripe_secret_key: string | null
  readonly stripe_webhook_secret: string | null
  readonly payment_instructions: string | null
  readonly stripe_payout_account_id: number | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface PaymentSettingsInput {
  id: number
  stripe_enabled: boolean
  stripe_publishable_key?: string | null
  stripe_secret_key?: string | null
  stripe_webhook_secret?: string | null
  payment_instructions?: string | null
  stripe_payout_account_id?: number | null
  created_at?: string | null
  updated_at?: string | null
}

export interface PayrollFigures {
  readonly regular_hours: number
  readonly overtime_hours: number
  readonly gross_pay: number
  readonly federal_tax: number
  readonly state_tax: number
  readonly social_security: number
  readonly medicare: number
  readonly other_deductions: number
  readonly total_deductions: number
  readonly net_pay: number
  readonly employer_taxes: number
  readonly retirement: number
  readonly employer_retirement: number
  readonly benefits: number
  readonly garnishments: number
}

export interface PayrollInputInput {
  regular_hours: number
  overtime_hours: number
  double_time_hours?: number
  bonus: number
  commission: number
  tips?: number
  cash_tips?: number
  reimbursements: number
  advance_amount?: number
  advance_repayment?: number
  ytd_gross_wages: number
  ytd_fica_wages?: number
  vacation_hours?: number
  sick_hours?: number
  wage_allocations?: readonly WageAllocationInputInput[]
  work_state?: string | null
  supplemental_flat?: boolean
  off_cycle?: boolean
}

export interface PayrollItem {
  readonly id: number | null
  readonly pay_run_id: number | null
  readonly employee_id: number
  readonly regular_hours: number
  readonly overtime_hours: number
  readonly regular_pay: number
  readonly overtime_pay: number
  readonly gross_pay: number
  readonly federal_tax: number
  readonly state_tax: number
  readonly social_security: number
  readonly medicare: number
  readonly other_deductions: number
  readonly total_deductions: number
  readonly net_pay: number
  readonly employer_social_security: number
  readonly employer_medicare: number
  readonly employer_futa: number
  readonly employer_suta: number
  readonly employee_name: string | null
  readonly retirement_employee: number
  readonly retirement_employer: number
  readonly health_insurance: number
  readonly dental_insurance: number
  readonly vision_insurance: number
  readonly hsa_contribution: number
  readonly double_time_hours: number
  readonly double_time_pay: number
  readonly vacation_hours: number
  readonly vacation_pay: number
  readonly sick_hours: number
  readonly sick_pay: number
  readonly work_state: string | null
  readonly bonus_pay: number
  readonly commission_pay: number
  readonly tips: number
  readonly cash_tips: number
  readonly reimbursements: number
  readonly advance_amount: number
  readonly advance_repayment: number
  readonly garnishment_amount: number
  readonly employer_fringe_cost: number
  readonly ss_taxable_wages: number
  readonly medicare_taxable_wages: number
  readonly shareholder_health: number
  readonly supplemental_flat: boolean
  readonly class_id: number | null
  readonly check_number: string | null
  readonly check_bank_account_id: number | null
  readonly direct_deposit_file_id: number | null
  readonly created_at: string | null
  readonly wage_allocations: readonly WageAllocationInput[]
}

export interface PayrollItemSplit {
  readonly class_id: number | null
  readonly account_id: number | null
  readonly hours: number
}

export interface PayrollItemSplitInput {
  class_id?: number | null
  account_id?: number | null
  hours: number
}

export interface PayrollLocalTax {
  readonly id: number
  readonly payroll_item_id: number
  readonly local_tax_id: number
  readonly taxable_wages: number
  readonly tax_amount: number
  readonly is_employer_paid: boolean
  readonly tax_name: string | null
}

export interface PayrollSummary {
  readonly start_date: string
  readonly end_date: string
  readonly employees: readonly PayrollSummaryEmployee[]
  readonly totals: PayrollFigures
  readonly paychecks: readonly PayrollSummaryPaycheck[]
}

export interface PayrollSummaryEmployee {
  readonly employee_id: number
  readonly employee_name: string
  readonly regular_hours: number
  readonly overtime_hours: number
  readonly gross_pay: number
  readonly federal_tax: number
  readonly state_tax: number
  readonly social_security: number
  readonly medicare: number
  readonly other_deductions: number
  readonly total_deductions: number
  readonly net_pay: number
  readonly employer_taxes: number
  readonly retirement: number
  readonly employer_retirement: number
  readonly benefits: number
  readonly garnishments: number
}

export interface PayrollSummaryPaycheck {
  readonly payroll_item_id: number
  readonly pay_run_id: number
  readonly pay_run_number: string
  readonly pay_date: string
  readonly employee_name: string
  readonly paid_by: string
  readonly check_number: string | null
  readonly bank_account: string | null
  readonly gross_pay: number
  readonly total_deductions: number
  readonly net_pay: number
}

export interface PrevailingWageEmployee {
  readonly employee_id: number
  readonly employee_name: string
  readonly total_hours: number
  readonly total_base_pay: number
  readonly health_welfare_to_plan: number
  readonly health_welfare_as_cash: number
  readonly pension_to_plan: number
  readonly pension_as_cash: number
  readonly training_to_plan: number
  readonly training_as_cash: number
  readonly other_fringe_to_plan: number
  readonly other_fringe_as_cash: number
  readonly total_fringe_to_plan: number
  readonly total_fringe_as_cash: number
  readonly total_package: number
  readonly projects: readonly PrevailingWageLine[]
}

export interface PrevailingWageLine {
  readonly project_id: number | null
  readonly project_name: string
  readonly work_state: string | null
  readonly hours: number
  readonly base_rate: number
  readonly base_pay: number
  readonly health_welfare_rate: number
  readonly health_welfare_to_plan: boolean
  readonly pension_rate: number
  readonly pension_to_plan: boolean
  readonly training_rate: number
  readonly training_to_plan: boolean
  readonly other_fringe_rate: number
  readonly other_fringe_to_plan: boolean
  readonly total_package_rate: number
  readonly total_amount: number
}

export interface PrevailingWageReport {
  readonly start_date: string
  readonly end_date: string
  readonly employees: readonly PrevailingWageEmployee[]
  readonly totals: PrevailingWageTotals
}

export interface PrevailingWageTotals {
  readonly total_hours: number
  readonly total_base_pay: number
  readonly health_welfare_to_plan: number
  readonly health_welfare_as_cash: number
  readonly pension_to_plan: number
  readonly pension_as_cash: number
  readonly training_to_plan: number
  readonly training_as_cash: number
  readonly other_fringe_to_plan: number
  readonly other_fringe_as_cash: number
  readonly total_fringe_to_plan: number
  readonly total_fringe_as_cash: number
  readonly total_package: number
}

export interface PreviewEntry {
  readonly entry_number: string
  readonly entry_date: string
  readonly description: string | null
  readonly is_adjusting: boolean
  readonly total: number
  readonly already_imported: boolean
  readonly lines: readonly PreviewLine[]
  readonly problems: readonly string[]
}

export interface PreviewLine {
  readonly account: string
  readonly matched_account: string | null
  readonly description: string | null
  readonly debit: number
  readonly credit: number
  readonly class_name: string | null
  readonly location_name: string | null
  readonly note: string | null
}

export interface PrintPaychecksRequestInput {
  pay_run_id: number
  bank_account_id: number
  first_check_number?: string
  employee_ids: readonly number[]
  renumber?: boolean
}

export interface PrintRegisterChecksInput {
  bank_account_id: number
  journal_entry_ids: readonly number[]
  first_number?: string | null
}

export interface PrintedCheck {
  readonly journal_entry_id: number
  readonly check_number: string
}

export interface PrintedPaycheck {
  readonly payroll_item_id: number
  readonly employee_id: number
  readonly employee_name: string
  readonly check_number: string
  readonly bank_account_id: number
  readonly amount: number
}

export interface PriorPayroll {
  readonly id: number | null
  readonly employee_id: number
  readonly tax_year: number
  readonly as_of: string
  readonly gross_wages: number
  readonly box1_wages: number
  readonly federal_tax: number
  readonly state_tax: number
  readonly state_wages: number
  readonly ss_taxable_wages: number
  readonly employee_ss_tax: number
  readonly medicare_taxable_wages: number
  readonly employee_medicare_tax: number
  readonly ss_tips: number
  readonly employer_ss_tax: number
  readonly employer_medicare_tax: number
  readonly employer_futa: number
}

export interface PriorPayrollInput {
  id?: number | null
  employee_id: number
  tax_year: number
  as_of: string
  gross_wages: number
  box1_wages: number
  federal_tax: number
  state_tax: number
  state_wages: number
  ss_taxable_wages: number
  employee_ss_tax: number
  medicare_taxable_wages: number
  employee_medicare_tax: number
  ss_tips: number
  employer_ss_tax: number
  employer_medicare_tax: number
  employer_futa: number
}

export interface Product {
  readonly id: number | null
  readonly sku: string | null
  readonly name: string
  readonly description: string | null
  readonly category_id: number | null
  readonly unit_price: number
  readonly cost_price: number
  readonly track_inventory: boolean
  readonly quantity_on_hand: number
  readonly reorder_point: number
  readonly reorder_quantity: number
  readonly unit_of_measure: string
  readonly income_account_id: number | null
  readonly expense_account_id: number | null
  readonly asset_account_id: number | null
  readonly tax_rate_id: number | null
  readonly vendor_id: number | null
  readonly is_taxable: boolean
  readonly is_service: boolean
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface ProductFilterInput {
  search?: string | null
  category_id?: number | null
  is_active?: boolean | null
  low_stock?: boolean | null
  page?: number | null
  per_page?: number | null
}

export interface ProductInput {
  id?: number | null
  sku?: string | null
  name: string
  description?: string | null
  category_id?: number | null
  unit_price?: number
  cost_price?: number
  track_inventory?: boolean
  quantity_on_hand?: number
  reorder_point?: number
  reorder_quantity?: number
  unit_of_measure?: string
  income_account_id?: number | null
  expense_account_id?: number | null
  asset_account_id?: number | null
  tax_rate_id?: number | null
  vendor_id?: number | null
  is_taxable?: boolean
  is_service?: boolean
  is_active?: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface ProfitLossReport {
  readonly start_date: string
  readonly end_date: string
  readonly revenue: readonly ReportLine[]
  readonly total_revenue: number
  readonly expenses: readonly ReportLine[]
  readonly total_expenses: number
  readonly net_income: number
  readonly basis: string
  readonly undated_settlement_count: number
}

export interface ProfitMarginLine {
  readonly id: number
  readonly sku_or_code: string | null
  readonly name: string
  readonly unit_cost: number
  readonly units_sold: number
  readonly total_revenue: number
  readonly total_cost: number
  readonly gross_profit: number
  readonly profit_margin_pct: number
  readonly item_type: string
}

export interface ProfitMarginReport {
  readonly start_date: string
  readonly end_date: string
  readonly products: readonly ProfitMarginLine[]
  readonly services: readonly ProfitMarginLine[]
  readonly total_revenue: number
  readonly total_cost: number
  readonly total_profit: number
  readonly overall_margin_pct: number
}

export interface Project {
  readonly id: number | null
  readonly customer_id: number | null
  readonly name: string
  readonly description: string | null
  readonly status: 'active' | 'completed' | 'on_hold' | 'cancelled'
  readonly budget_hours: number | null
  readonly budget_amount: number | null
  readonly hourly_rate: number | null
  readonly start_date: string | null
  readonly end_date: string | null
  readonly is_billable: boolean
  readonly customer_name: string | null
  readonly total_hours: number | null
  readonly total_amount: number | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface ProjectEmployee {
  readonly id: number | null
  readonly project_id: number
  readonly employee_id: number
  readonly hourly_rate: number | null
  readonly is_active: boolean
  readonly assigned_at: string | null
  readonly employee_name: string | null
  readonly project_name: string | null
}

export interface ProjectEmployeeInput {
  id?: number | null
  project_id: number
  employee_id: number
  hourly_rate?: number | null
  is_active?: boolean
  assigned_at?: string | null
  employee_name?: string | null
  project_name?: string | null
}

export interface ProjectFilterInput {
  customer_id?: number | null
  status?: string | null
  search?: string | null
  page?: number | null
  per_page?: number | null
}

export interface ProjectInput {
  id?: number | null
  customer_id?: number | null
  name: string
  description?: string | null
  status?: 'active' | 'completed' | 'on_hold' | 'cancelled'
  budget_hours?: number | null
  budget_amount?: number | null
  hourly_rate?: number | null
  start_date?: string | null
  end_date?: string | null
  is_billable?: boolean
  customer_name?: string | null
  total_hours?: number | null
  total_amount?: number | null
  created_at?: string | null
  updated_at?: string | null
}

export interface ProjectProfitability {
  readonly project_id: number
  readonly project_name: string
  readonly income: number
  readonly costs: number
  readonly profit: number
  readonly invoice_count: number
  readonly bill_count: number
  readonly unbilled_time: number
}

export interface PtoLedgerEntry {
  readonly id: number
  readonly entry_date: string
  readonly leave_type: string
  readonly kind: string
  readonly hours: number
  readonly balance_after: number
  readonly pay_run_id: number | null
  readonly note: string | null
}

export interface PurchaseOrder {
  readonly id: number | null
  readonly po_number: string
  readonly vendor_id: number
  readonly vendor_name: string | null
  readonly order_date: string
  readonly expected_date: string | null
  readonly status: 'draft' | 'sent' | 'partial' | 'received' | 'cancelled'
  readonly subtotal: number
  readonly tax_amount: number
  readonly total: number
  readonly shipping_address: string | null
  readonly shipping_method: string | null
  readonly terms: string | null
  readonly notes: string | null
  readonly approved_by: string | null
  readonly approved_at: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
  readonly line_items: readonly PurchaseOrderLineItem[]
}

export interface PurchaseOrderFilterInput {
  vendor_id?: number | null
  status?: string | null
  date_from?: string | null
  date_to?: string | null
  page?: number | null
  per_page?: number | null
}

export interface PurchaseOrderInput {
  id?: number | null
  po_number: string
  vendor_id: number
  vendor_name?: string | null
  order_date: string
  expected_date?: string | null
  status: 'draft' | 'sent' | 'partial' | 'received' | 'cancelled'
  subtotal: number
  tax_amount: number
  total: number
  shipping_address?: string | null
  shipping_method?: string | null
  terms?: string | null
  notes?: string | null
  approved_by?: string | null
  approved_at?: string | null
  created_at?: string | null
  updated_at?: string | null
  line_items?: readonly PurchaseOrderLineItemInput[]
}

export interface PurchaseOrderLineItem {
  readonly id: number | null
  readonly purchase_order_id: number | null
  readonly product_id: number | null
  readonly product_name: string | null
  readonly description: string
  readonly vendor_item_number: string | null
  readonly attributes: readonly LineAttribute[]
  readonly quantity: number
  readonly unit_price: number
  readonly received_quantity: number
  readonly billed_quantity: number
  readonly line_total: number
  readonly line_order: number
}

export interface PurchaseOrderLineItemInput {
  id?: number | null
  purchase_order_id?: number | null
  product_id?: number | null
  product_name?: string | null
  description: string
  vendor_item_number?: string | null
  attributes?: readonly LineAttributeInput[]
  quantity: number
  unit_price: number
  received_quantity: number
  billed_quantity?: number
  line_total: number
  line_order: number
}

export interface PurchaseOrderReceipt {
  readonly id: number | null
  readonly purchase_order_id: number
  readonly receipt_date: string
  readonly received_by: string | null
  readonly notes: string | null
  readonly bill_id: number | null
  readonly created_at: string | null
  readonly items: readonly PurchaseOrderReceiptItem[]
}

export interface PurchaseOrderReceiptItem {
  readonly id: number | null
  readonly receipt_id: number | null
  readonly line_item_id: number
  readonly quantity_received: number
  readonly description: string | null
}

export interface PurchaseOrderSummary {
  readonly id: number
  readonly po_number: string
  readonly vendor_id: number
  readonly vendor_name: string
  readonly order_date: string
  readonly expected_date: string | null
  readonly status: 'draft' | 'sent' | 'partial' | 'received' | 'cancelled'
  readonly total: number
  readonly items_received: number
  readonly items_ordered: number
}

export interface QbwcConnection {
  readonly id: number | null
  readonly app_name: string
  readonly app_url: string
  readonly app_id: string | null
  readonly app_description: string | null
  readonly username: string
  readonly owner_id: string | null
  readonly file_id: string | null
  readonly has_password: boolean
  readonly run_every_minutes: number | null
  readonly is_active: boolean
  readonly last_run_at: string | null
  readonly last_status: string | null
  readonly last_message: string | null
  readonly created_at: string | null
}

export interface QbwcOutcome {
  readonly request: string
  readonly status_code: number
  readonly message: string
  readonly label: string | null
  readonly kind: string | null
  readonly id: number | null
}

export interface QbwcRunResult {
  readonly status: string
  readonly message: string
  readonly outcomes: readonly QbwcOutcome[]
}

export interface QwcFile {
  readonly app_name: string
  readonly app_id: string | null
  readonly app_url: string
  readonly app_description: string | null
  readonly app_support: string | null
  readonly username: string
  readonly owner_id: string | null
  readonly file_id: string | null
  readonly qb_type: string | null
  readonly run_every_minutes: number | null
}

export interface RateWithoutJurisdiction {
  readonly rate_id: number
  readonly name: string
  readonly rate: number
  readonly tax_charged: number
}

export interface RebuildReport {
  readonly path: string
  readonly tables_copied: number
  readonly rows_copied: number
  readonly damaged: readonly DamagedTable[]
  readonly integrity_ok: boolean
  readonly integrity_messages: readonly string[]
}

export interface Receipt {
  readonly id: number | null
  readonly file_name: string
  readonly original_name: string
  readonly file_path: string
  readonly file_size: number
  readonly mime_type: string | null
  readonly status: 'pending' | 'reviewed' | 'processed' | 'discarded'
  readonly vendor_name: string | null
  readonly amount: number | null
  readonly receipt_date: string | null
  readonly category: string | null
  readonly notes: string | null
  readonly bill_id: number | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface ReceiptFilterInput {
  status?: string | null
  vendor_name?: string | null
  date_from?: string | null
  date_to?: string | null
}

export interface ReceiptInput {
  id?: number | null
  file_name: string
  original_name: string
  file_path: string
  file_size: number
  mime_type?: string | null
  status: 'pending' | 'reviewed' | 'processed' | 'discarded'
  vendor_name?: string | null
  amount?: number | null
  receipt_date?: string | null
  category?: string | null
  notes?: string | null
  bill_id?: number | null
  created_at?: string | null
  updated_at?: string | null
}

export interface ReceiptListRow {
  readonly id: number
  readonly original_name: string
  readonly file_size: number
  readonly mime_type: string | null
  readonly status: 'pending' | 'reviewed' | 'processed' | 'discarded'
  readonly vendor_name: string | null
  readonly amount: number | null
  readonly receipt_date: string | null
  readonly bill_id: number | null
  readonly created_at: string
}

export interface ReceiptScan {
  readonly raw_text: string
  readonly vendor_name: string | null
  readonly amount: number | null
  readonly date: string | null
  readonly is_available: boolean
}

export interface ReceiveItemEntryInput {
  line_item_id: number
  quantity_received: number
}

export interface ReceiveItemsRequestInput {
  purchase_order_id: number
  receipt_date: string
  received_by?: string | null
  notes?: string | null
  items: readonly ReceiveItemEntryInput[]
}

export interface ReceivedPayment {
  readonly id: number
  readonly receipt_number: string
  readonly customer_id: number
  readonly customer_name: string
  readonly payment_date: string
  readonly amount: number
  readonly payment_method: string | null
  readonly reference_number: string | null
  readonly bank_account_id: number | null
  readonly to_undeposited_funds: boolean
  readonly deposit_id: number | null
  readonly deposit_number: string | null
  readonly credit_id: number | null
  readonly unapplied_amount: number
  readonly credit_remaining: number
  readonly journal_entry_id: number | null
  readonly notes: string | null
  readonly created_at: string | null
  readonly bounced_at: string | null
  readonly lines: readonly ReceivedPaymentLine[]
}

export interface ReceivedPaymentLine {
  readonly payment_id: number
  readonly invoice_id: number
  readonly invoice_number: string
  readonly amount: number
}

export interface RecentActivity {
  readonly activity_type: string
  readonly description: string
  readonly amount: number
  readonly date: string
  readonly link: string
}

export interface ReclassPeriod {
  readonly state: string | null
  readonly year: number
  readonly quarter: number
  readonly state_amount: number
  readonly federal_amount: number
  readonly paychecks: number
  readonly employees: number
}

export interface ReconcileResult {
  readonly paid: boolean
  readonly amount: number
}

export interface ReconciliationLine {
  readonly journal_entry_line_id: number
  readonly journal_entry_id: number
  readonly entry_date: string
  readonly entry_number: string
  readonly description: string | null
  readonly amount: number
  readonly source_type: string | null
  readonly source_id: number | null
  readonly cleared: boolean
}

export interface ReconciliationReport {
  readonly reconciliation: BankReconciliation
  readonly bank_account_name: string
  readonly beginning_balance: number
  readonly cleared_deposits: number
  readonly cleared_payments: number
  readonly cleared_balance: number
  readonly statement_ending_balance: number
  readonly book_balance: number
  readonly outstanding_checks: readonly ReconciliationLine[]
  readonly outstanding_checks_total: number
  readonly deposits_in_transit: readonly ReconciliationLine[]
  readonly deposits_in_transit_total: number
  readonly adjusted_bank_balance: number
}

export interface ReconciliationSummary {
  readonly total: number
  readonly unreconciled: number
  readonly matched: number
  readonly reconciled: number
  readonly excluded: number
  readonly unreconciled_amount: number
}

export interface ReconciliationTick {
  readonly line: ReconciliationLine | null
  readonly cleared_count: number
  readonly cleared_deposits: number
  readonly cleared_payments: number
  readonly cleared_balance: number
  readonly difference: number
  readonly book_balance: number
}

export interface ReconciliationWorksheet {
  readonly reconciliation: BankReconciliation
  readonly lines: readonly ReconciliationLine[]
  readonly cleared_deposits: number
  readonly cleared_payments: number
  readonly cleared_balance: number
  readonly difference: number
  readonly book_balance: number
}

export interface RecurringBill {
  readonly id: number | null
  readonly name: string
  readonly vendor_id: number
  readonly vendor_name: string | null
  readonly frequency: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  readonly interval_count: number
  readonly next_run_date: string
  readonly end_date: string | null
  readonly last_run_date: string | null
  readonly due_days: number | null
  readonly reference_number: string | null
  readonly notes: string | null
  readonly tax_amount: number
  readonly lines: readonly BillLineItem[]
  readonly is_active: boolean
  readonly total: number
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface RecurringBillInput {
  id?: number | null
  name: string
  vendor_id: number
  vendor_name?: string | null
  frequency?: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  interval_count?: number
  next_run_date: string
  end_date?: string | null
  last_run_date?: string | null
  due_days?: number | null
  reference_number?: string | null
  notes?: string | null
  tax_amount?: number
  lines?: readonly BillLineItemInput[]
  is_active?: boolean
  total?: number
  created_at?: string | null
  updated_at?: string | null
}

export interface RecurringInvoice {
  readonly id: number | null
  readonly customer_id: number
  readonly customer_name: string | null
  readonly frequency: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  readonly interval_count: number
  readonly start_date: string
  readonly end_date: string | null
  readonly next_run_date: string
  readonly last_run_date: string | null
  readonly template_data: string
  readonly auto_send: boolean
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface RecurringInvoiceFilterInput {
  customer_id?: number | null
  is_active?: boolean | null
  due_only?: boolean | null
}

export interface RecurringInvoiceInput {
  id?: number | null
  customer_id: number
  customer_name?: string | null
  frequency?: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  interval_count?: number
  start_date: string
  end_date?: string | null
  next_run_date: string
  last_run_date?: string | null
  template_data: string
  auto_send?: boolean
  is_active?: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface RecurringInvoiceListRow {
  readonly id: number
  readonly customer_id: number
  readonly customer_name: string
  readonly frequency: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  readonly interval_count: number
  readonly next_run_date: string
  readonly last_run_date: string | null
  readonly auto_send: boolean
  readonly is_active: boolean
}

export interface RecurringJournalEntry {
  readonly id: number | null
  readonly name: string
  readonly frequency: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  readonly interval_count: number
  readonly next_run_date: string
  readonly end_date: string | null
  readonly last_run_date: string | null
  readonly memo: string | null
  readonly is_adjusting: boolean
  readonly lines: readonly JournalEntryLine[]
  readonly is_active: boolean
  readonly total: number
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface RecurringJournalEntryInput {
  id?: number | null
  name: string
  frequency?: 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'
  interval_count?: number
  next_run_date: string
  end_date?: string | null
  last_run_date?: string | null
  memo?: string | null
  is_adjusting?: boolean
  lines?: readonly JournalEntryLineInput[]
  is_active?: boolean
  total?: number
  created_at?: string | null
  updated_at?: string | null
}

export interface RegisterEntryDetail {
  readonly journal_entry_id: number
  readonly entry: BankRegisterEntry
  readonly category_account_name: string | null
  readonly split_account_names: readonly (string | null)[]
  readonly transfer_account_name: string | null
  readonly voided: boolean
  readonly reconciled: boolean
  readonly printed_at: string | null
}

export interface RegisterLine {
  readonly journal_entry_id: number
  readonly entry_number: string
  readonly date: string
  readonly description: string
  readonly reference: string | null
  readonly payment: number
  readonly deposit: number
  readonly balance: number
  readonly category: string
  readonly source_type: string | null
  readonly vendor_id: number | null
  readonly vendor_name: string | null
  readonly customer_id: number | null
  readonly customer_name: string | null
  readonly source_id: number | null
  readonly voided: boolean
  readonly payee: string | null
  readonly memo: string | null
  readonly entry_type: string | null
  readonly to_print: boolean
  readonly cleared: boolean
  readonly document_kind: string
  readonly document_id: number
}

export interface RegisterWindow {
  readonly total: number
  readonly matched: number
  readonly offset: number
  readonly payments: number
  readonly deposits: number
  readonly opening_balance: number | null
  readonly lines: readonly RegisterLine[]
  readonly checks_to_print: readonly RegisterLine[]
}

export interface RegisterWindowRequestInput {
  offset?: number
  limit?: number
  sort?: string
  direction?: string
  search?: string | null
  from?: string | null
  to?: string | null
  show?: string
}

export interface ReimburseMileageRequestInput {
  entry_ids: readonly number[]
  date: string
  bank_account_id: number
  reference?: string | null
}

export interface ReissuePaycheckInput {
  pay_run_id: number
  employee_id: number
  new_check_number: string
  date: string
  reason?: string | null
}

export interface ReminderResult {
  readonly invoice_id: number
  readonly invoice_number: string
  readonly customer_name: string
  readonly success: boolean
  readonly message: string
}

export interface ReminderRunResult {
  readonly processed: number
  readonly sent: number
  readonly failed: number
  readonly results: readonly ReminderResult[]
}

export interface ReportAggregateInput {
  field: string
  func: 'sum' | 'avg' | 'min' | 'max' | 'count'
}

export interface ReportColumn {
  readonly key: string
  readonly label: string
  readonly kind: 'text' | 'integer' | 'number' | 'currency' | 'date'
}

export interface ReportFilterInput {
  field: string
  op: 'eq' | 'ne' | 'gt' | 'lt' | 'gte' | 'lte' | 'contains' | 'starts_with'
  value: string
}

export interface ReportLine {
  readonly account_number: string
  readonly account_name: string
  readonly balance: number
}

export interface ReportQueryInput {
  data_source: string
  columns?: readonly string[]
  filters?: readonly ReportFilterInput[]
  group_by?: readonly string[]
  aggregates?: readonly ReportAggregateInput[]
  sorts?: readonly ReportSortInput[]
  start_date?: string | null
  end_date?: string | null
  limit?: number | null
}

export interface ReportResult {
  readonly columns: readonly ReportColumn[]
  readonly rows: readonly (readonly JsonValue[])[]
  readonly row_count: number
  readonly truncated: boolean
}

export interface ReportSortInput {
  column: string
  dir: 'asc' | 'desc'
}

export interface ReturnCheckInput {
  source_type: string
  source_id: number
  return_date: string
  bank_fee?: number
  bank_fee_account_id?: number | null
  customer_fee?: number
}

export interface ReturnCheckResult {
  readonly journal_entry_id: number
  readonly reopened_invoice_ids: readonly number[]
  readonly fee_invoice_id: number | null
  readonly fee_invoice_number: string | null
}

export interface RowWindowInput {
  offset?: number
  limit?: number
}

export interface SalesOrder {
  readonly id: number | null
  readonly order_number: string
  readonly customer_id: number
  readonly customer_name: string | null
  readonly estimate_id: number | null
  readonly project_id: number | null
  readonly order_date: string
  readonly expected_date: string | null
  readonly status: 'open' | 'partially_invoiced' | 'closed' | 'cancelled'
  readonly customer_po_number: string | null
  readonly subtotal: number
  readonly tax_amount: number
  readonly discount_percent: number
  readonly discount_amount: number
  readonly total: number
  readonly freight_amount: number
  readonly notes: string | null
  readonly terms: string | null
  readonly ship_via: string | null
  readonly bill_to: string | null
  readonly ship_to: string | null
  readonly line_items: readonly SalesOrderLineItem[]
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface SalesOrderFilterInput {
  customer_id?: number | null
  status?: string | null
  open_only?: boolean
  search?: string | null
  sort_by?: string | null
  sort_dir?: string | null
}

export interface SalesOrderInput {
  id?: number | null
  order_number: string
  customer_id: number
  customer_name?: string | null
  estimate_id?: number | null
  project_id?: number | null
  order_date: string
  expected_date?: string | null
  status?: 'open' | 'partially_invoiced' | 'closed' | 'cancelled'
  customer_po_number?: string | null
  subtotal?: number
  tax_amount?: number
  discount_percent?: number
  discount_amount?: number
  total?: number
  freight_amount?: number
  notes?: string | null
  terms?: string | null
  ship_via?: string | null
  bill_to?: string | null
  ship_to?: string | null
  line_items?: readonly SalesOrderLineItemInput[]
}

export interface SalesOrderLineItem {
  readonly id: number | null
  readonly sales_order_id: number | null
  readonly product_id: number | null
  readonly service_id: number | null
  readonly line_order: number
  readonly description: string
  readonly attributes: readonly LineAttribute[]
  readonly quantity: number
  readonly quantity_invoiced: number
  readonly unit_price: number
  readonly discount_percent: number
  readonly tax_rate_id: number | null
  readonly tax_amount: number
  readonly line_total: number
}

export interface SalesOrderLineItemInput {
  id?: number | null
  sales_order_id?: number | null
  product_id?: number | null
  service_id?: number | null
  line_order?: number
  description: string
  attributes?: readonly LineAttributeInput[]
  quantity?: number
  quantity_invoiced?: number
  unit_price?: number
  discount_percent?: number
  tax_rate_id?: number | null
  tax_amount?: number
  line_total?: number
}

export interface SalesOrderSummary {
  readonly id: number
  readonly order_number: string
  readonly customer_id: number
  readonly customer_name: string
  readonly order_date: string
  readonly expected_date: string | null
  readonly status: 'open' | 'partially_invoiced' | 'closed' | 'cancelled'
  readonly total: number
  readonly uninvoiced_total: number
}

export interface SalesReceipt {
  readonly id: number | null
  readonly receipt_number: string
  readonly customer_id: number
  readonly receipt_date: string
  readonly amount: number
  readonly income_account_id: number
  readonly class_id: number | null
  readonly location_id: number | null
  readonly payment_method: string | null
  readonly reference_number: string | null
  readonly memo: string | null
  readonly bank_account_id: number | null
  readonly deposit_id: number | null
  readonly journal_entry_id: number | null
  readonly voided_at: string | null
  readonly lines: readonly SalesReceiptLine[]
  readonly tax_amount: number
  readonly created_at: string | null
  readonly customer_name: string | null
  readonly income_account_name: string | null
  readonly class_name: string | null
  readonly bank_account_name: string | null
  readonly deposit_number: string | null
}

export interface SalesReceiptFilterInput {
  customer_id?: number | null
  start_date?: string | null
  end_date?: string | null
  include_void?: boolean
  page?: number | null
  per_page?: number | null
}

export interface SalesReceiptInput {
  id?: number | null
  receipt_number?: string
  customer_id: number
  receipt_date: string
  amount: number
  income_account_id: number
  class_id?: number | null
  location_id?: number | null
  payment_method?: string | null
  reference_number?: string | null
  memo?: string | null
  bank_account_id?: number | null
  deposit_id?: number | null
  journal_entry_id?: number | null
  voided_at?: string | null
  lines?: readonly SalesReceiptLineInput[]
  tax_amount?: number
  created_at?: string | null
  customer_name?: string | null
  income_account_name?: string | null
  class_name?: string | null
  bank_account_name?: string | null
  deposit_number?: string | null
}

export interface SalesReceiptLine {
  readonly id: number | null
  readonly product_id: number | null
  readonly service_id: number | null
  readonly description: string
  readonly quantity: number
  readonly unit_price: number
  readonly income_account_id: number | null
  readonly class_id: number | null
  readonly location_id: number | null
  readonly tax_rate_id: number | null
  readonly amount: number
  readonly tax_amount: number
}

export interface SalesReceiptLineInput {
  id?: number | null
  product_id?: number | null
  service_id?: number | null
  description?: string
  quantity: number
  unit_price: number
  income_account_id?: number | null
  class_id?: number | null
  location_id?: number | null
  tax_rate_id?: number | null
  amount?: number
  tax_amount?: number
}

export interface SalesTaxCollected {
  readonly id: number | null
  readonly invoice_id: number
  readonly jurisdiction_id: number
  readonly taxable_amount: number
  readonly tax_amount: number
  readonly invoice_date: string
  readonly collected_at: string | null
  readonly jurisdiction_name: string | null
  readonly invoice_number: string | null
}

export interface SalesTaxCollectedInput {
  id?: number | null
  invoice_id: number
  jurisdiction_id: number
  taxable_amount: number
  tax_amount: number
  invoice_date: string
  collected_at?: string | null
  jurisdiction_name?: string | null
  invoice_number?: string | null
}

export interface SalesTaxFiling {
  readonly id: number | null
  readonly jurisdiction_id: number
  readonly period_start: string
  readonly period_end: string
  readonly gross_sales: number
  readonly taxable_sales: number
  readonly exempt_sales: number
  readonly tax_collected: number
  readonly tax_due: number
  readonly adjustments: number
  readonly status: 'draft' | 'filed' | 'paid'
  readonly filed_at: string | null
  readonly paid_at: string | null
  readonly confirmation_number: string | null
  readonly notes: string | null
  readonly created_at: string | null
  readonly jurisdiction_name: string | null
}

export interface SalesTaxFilingFilterInput {
  jurisdiction_id?: number | null
  status?: string | null
  period_start?: string | null
  period_end?: string | null
}

export interface SalesTaxFilingInput {
  id?: number | null
  jurisdiction_id: number
  period_start: string
  period_end: string
  gross_sales: number
  taxable_sales: number
  exempt_sales: number
  tax_collected: number
  tax_due: number
  adjustments: number
  status: 'draft' | 'filed' | 'paid'
  filed_at?: string | null
  paid_at?: string | null
  confirmation_number?: string | null
  notes?: string | null
  created_at?: string | null
  jurisdiction_name?: string | null
}

export interface SalesTaxFilingListRow {
  readonly id: number
  readonly jurisdiction_id: number
  readonly jurisdiction_name: string
  readonly period_start: string
  readonly period_end: string
  readonly gross_sales: number
  readonly taxable_sales: number
  readonly tax_collected: number
  readonly tax_due: number
  readonly status: 'draft' | 'filed' | 'paid'
  readonly filed_at: string | null
  readonly paid_at: string | null
}

export interface SalesTaxReport {
  readonly period_start: string
  readonly period_end: string
  readonly jurisdictions: readonly SalesTaxReportRow[]
  readonly total_gross_sales: number
  readonly total_taxable_sales: number
  readonly total_exempt_sales: number
  readonly total_tax_collected: number
  readonly total_zero_rate_sales: number
  readonly tax_without_jurisdiction: number
  readonly rates_without_jurisdiction: readonly RateWithoutJurisdiction[]
}

export interface SalesTaxReportRow {
  readonly jurisdiction_id: number
  readonly jurisdiction_name: string
  readonly jurisdiction_type: 'state' | 'county' | 'city' | 'special'
  readonly state_code: string | null
  readonly tax_rate: number
  readonly total_taxable_sales: number
  readonly total_tax_collected: number
  readonly invoice_count: number
  readonly zero_rate: boolean
  readonly total_untaxed_sales: number
  readonly gross_sales: number
  readonly exempt_sales: number
}

export interface SavedReport {
  readonly id: number
  readonly name: string
  readonly description: string | null
  readonly definition: string
  readonly on_dashboard: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface ScheduleB {
  readonly year: number
  readonly quarter: number
  readonly months: readonly (readonly number[])[]
  readonly month_totals: readonly number[]
  readonly total: number
}

export interface SchemaField {
  readonly key: string
  readonly label: string
  readonly kind: 'text' | 'integer' | 'number' | 'currency' | 'date'
  readonly filterable: boolean
  readonly groupable: boolean
  readonly aggregatable: boolean
  readonly lookup?: 'customers' | 'vendors'
}

export interface SchemaSource {
  readonly key: string
  readonly label: string
  readonly description: string
  readonly date_field: string
  readonly fields: readonly SchemaField[]
}

export interface SendEmailRequestInput {
  entity_type: string
  entity_id: number
  recipient_email: string
  recipient_name?: string | null
  subject?: string | null
  body_html?: string | null
  body_text?: string | null
  attach_pdf: boolean
}

export interface SentEntry {
  readonly id: number | null
  readonly entry_number: string
  readonly entry_date: string
  readonly description: string | null
  readonly is_adjusting: boolean
  readonly lines: readonly SentLine[]
}

export interface SentLine {
  readonly account_number: string
  readonly account_name: string
  readonly system_role: string | null
  readonly description: string | null
  readonly debit: number
  readonly credit: number
  readonly class_name: string | null
  readonly location_name: string | null
}

export interface Service {
  readonly id: number | null
  readonly code: string | null
  readonly name: string
  readonly description: string | null
  readonly default_price: number
  readonly income_account_id: number | null
  readonly tax_rate_id: number | null
  readonly is_taxable: boolean
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface ServiceFilterInput {
  search?: string | null
  is_active?: boolean | null
  page?: number | null
  per_page?: number | null
}

export interface ServiceInput {
  id?: number | null
  code?: string | null
  name: string
  description?: string | null
  default_price?: number
  income_account_id?: number | null
  tax_rate_id?: number | null
  is_taxable?: boolean
  is_active?: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface ServiceListRow {
  readonly id: number
  readonly code: string | null
  readonly name: string
  readonly description: string | null
  readonly default_price: number
  readonly is_active: boolean
  readonly is_taxable: boolean
}

export interface SimplefinAccountMapping {
  readonly id: number | null
  readonly simplefin_account_id: string
  readonly bank_account_id: number
  readonly simplefin_account_name: string | null
  readonly simplefin_org_name: string | null
  readonly simplefin_currency: string | null
  readonly is_active: boolean
  readonly last_synced_at: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly bank_account_name: string | null
}

export interface SimplefinAccountMappingInput {
  id?: number | null
  simplefin_account_id: string
  bank_account_id: number
  simplefin_account_name?: string | null
  simplefin_org_name?: string | null
  simplefin_currency?: string | null
  is_active: boolean
  last_synced_at?: string | null
  created_at?: string | null
  updated_at?: string | null
  bank_account_name?: string | null
}

export interface SimplefinAccountSummary {
  readonly id: string
  readonly name: string
  readonly org_name: string | null
  readonly currency: string
  readonly balance: number
  readonly balance_date: string
  readonly is_mapped: boolean
  readonly mapped_bank_account_id: number | null
  readonly mapped_bank_account_name: string | null
}

export interface SimplefinConnection {
  readonly access_url: string
  readonly is_active: boolean
  readonly last_synced_at: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface SimplefinSyncResult {
  readonly accounts_synced: number
  readonly transactions_imported: number
  readonly transactions_skipped: number
  readonly errors: readonly string[]
  readonly rules: ApplyRulesResult
}

export interface StagedRestore {
  readonly staged_path: string
  readonly kept_as: string
}

export interface StateCertificate {
  readonly state: string
  readonly form: string | null
  readonly has_income_tax: boolean
  readonly uses_federal_w4: boolean
  readonly fields: readonly CertificateField[]
  readonly elected_rates: readonly number[]
  readonly filing_statuses: readonly CertificateChoice[]
  readonly rate_tables: readonly CertificateChoice[]
  readonly notes: readonly string[]
}

export interface StateSutaTable {
  readonly id: number | null
  readonly state_code: string
  readonly tax_year: number
  readonly wage_base: number
  readonly min_rate: number
  readonly max_rate: number
  readonly new_employer_rate: number
  readonly schedule: string | null
  readonly notes: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface StateSutaTableInput {
  id?: number | null
  state_code: string
  tax_year: number
  wage_base: number
  min_rate: number
  max_rate: number
  new_employer_rate: number
  schedule?: string | null
  notes?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface StateTaxBracket {
  readonly id: number | null
  readonly state_tax_table_id: number
  readonly filing_status: string
  readonly threshold: number
  readonly rate: number
  readonly base_tax: number
  readonly bracket_order: number
}

export interface StateTaxBracketInput {
  id?: number | null
  state_tax_table_id: number
  filing_status: string
  threshold: number
  rate: number
  base_tax: number
  bracket_order: number
}

export interface StateTaxTable {
  readonly id: number | null
  readonly state_code: string
  readonly tax_year: number
  readonly tax_type: 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage'
  readonly flat_rate: number | null
  readonly standard_deduction_single: number
  readonly standard_deduction_married: number
  readonly standard_deduction_married_separately: number
  readonly standard_deduction_head_of_household: number
  readonly allowance_value: number
  readonly additional_exemption: number
  readonly additional_allowance_value: number
  readonly minimum_withholding_threshold: number
  readonly supplemental_rate: number | null
  readonly notes: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface StateTaxTableInput {
  id?: number | null
  state_code: string
  tax_year: number
  tax_type: 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage'
  flat_rate?: number | null
  standard_deduction_single: number
  standard_deduction_married: number
  standard_deduction_married_separately: number
  standard_deduction_head_of_household: number
  allowance_value: number
  additional_exemption: number
  additional_allowance_value?: number
  minimum_withholding_threshold: number
  supplemental_rate?: number | null
  notes?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface StatementAging {
  readonly current: number
  readonly days_1_30: number
  readonly days_31_60: number
  readonly days_61_90: number
  readonly over_90: number
}

export interface StatementCustomer {
  readonly customer_id: number
  readonly customer_name: string
  readonly email: string | null
  readonly opening_balance: number
  readonly closing_balance: number
  readonly activity: number
  readonly past_due_30: number
}

export interface StatementEmailResult {
  readonly customer_id: number
  readonly customer_name: string
  readonly email: string | null
  readonly sent: boolean
  readonly message: string
}

export interface StatementLine {
  readonly date: string
  readonly kind: string
  readonly number: string
  readonly detail: string | null
  readonly charge: number
  readonly credit: number
  readonly balance: number
}

export interface StockAdjustment {
  readonly id: number | null
  readonly product_id: number
  readonly adjustment_type: string
  readonly quantity_change: number
  readonly quantity_before: number
  readonly quantity_after: number
  readonly unit_cost: number | null
  readonly reference_type: string | null
  readonly reference_id: number | null
  readonly notes: string | null
  readonly adjusted_by: string | null
  readonly adjusted_at: string | null
}

export interface SubcontractorRow {
  readonly vendor_id: number
  readonly company_name: string
  readonly contact_name: string | null
  readonly email: string | null
  readonly phone: string | null
  readonly tax_id_type: string | null
  readonly has_tax_id: boolean
  readonly w9_received: boolean
  readonly ytd_payments: number
  readonly amount_1099: number
  readonly total_bills: number
  readonly unpaid_balance: number
}

export interface TableRowCount {
  readonly name: string
  readonly row_count: number
}

export interface TaxForm {
  readonly form: string
  readonly name: string
  readonly lines: readonly TaxFormLine[]
}

export interface TaxFormLine {
  readonly code: string
  readonly label: string
  readonly kind: 'income' | 'deduction'
}

export interface TaxJurisdiction {
  readonly id: number | null
  readonly name: string
  readonly jurisdiction_type: 'state' | 'county' | 'city' | 'special'
  readonly state_code: string | null
  readonly tax_rate: number
  readonly is_active: boolean
  readonly filing_frequency: 'monthly' | 'quarterly' | 'annual'
  readonly next_filing_date: string | null
  readonly created_at: string | null
  readonly rate_updated_at: string | null
  readonly freight_taxable: boolean
}

export interface TaxJurisdictionFilterInput {
  is_active?: boolean | null
  jurisdiction_type?: string | null
  state_code?: string | null
}

export interface TaxJurisdictionInput {
  id?: number | null
  name: string
  jurisdiction_type: 'state' | 'county' | 'city' | 'special'
  state_code?: string | null
  tax_rate: number
  is_active: boolean
  filing_frequency: 'monthly' | 'quarterly' | 'annual'
  next_filing_date?: string | null
  created_at?: string | null
  rate_updated_at?: string | null
  freight_taxable?: boolean
}

export interface TaxJurisdictionListRow {
  readonly id: number
  readonly name: string
  readonly jurisdiction_type: 'state' | 'county' | 'city' | 'special'
  readonly state_code: string | null
  readonly tax_rate: number
  readonly is_active: boolean
  readonly filing_frequency: 'monthly' | 'quarterly' | 'annual'
  readonly next_filing_date: string | null
  readonly rate_updated_at: string | null
  readonly freight_taxable: boolean
}

export interface TaxLiabilityPeriod {
  readonly period: string
  readonly period_start: string
  readonly period_end: string
  readonly total_gross_wages: number
  readonly social_security: number
  readonly medicare: number
  readonly futa: number
  readonly suta: number
  readonly total_employer_taxes: number
  readonly employee_federal_tax: number
  readonly employee_state_tax: number
  readonly employee_social_security: number
  readonly employee_medicare: number
  readonly total_federal_liability: number
  readonly total_state_liability: number
  readonly total_liability: number
  readonly pay_run_count: number
  readonly tips: number
  readonly pretax_retirement: number
  readonly sec125: number
  readonly ss_taxable_wages: number
  readonly medicare_taxable_wages: number
}

export interface TaxLiabilitySummary {
  readonly year: number
  readonly quarters: readonly TaxLiabilityPeriod[]
  readonly ytd_totals: TaxLiabilityPeriod
}

export interface TaxLineMapping {
  readonly account_id: number
  readonly account_number: string
  readonly account_name: string
  readonly category: string
  readonly line: string | null
  readonly suggested: string | null
}

export interface TaxPayment {
  readonly id: number | null
  readonly tax_type: string
  readonly payment_date: string
  readonly amount: number
  readonly period_start: string
  readonly period_end: string
  readonly reference_number: string | null
  readonly notes: string | null
  readonly bank_account_id: number | null
  readonly journal_entry_id: number | null
  readonly created_at: string | null
}

export interface TaxPaymentFilterInput {
  tax_type?: string | null
  year?: number | null
  page?: number | null
  per_page?: number | null
}

export interface TaxPaymentInput {
  id?: number | null
  tax_type: string
  payment_date: string
  amount: number
  period_start: string
  period_end: string
  reference_number?: string | null
  notes?: string | null
  bank_account_id?: number | null
}

export interface TaxRate {
  readonly id: number | null
  readonly name: string
  readonly rate: number
  readonly description: string | null
  readonly is_default: boolean
  readonly is_active: boolean
  readonly jurisdiction_id: number | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface TaxRateInput {
  id?: number | null
  name: string
  rate: number
  description?: string | null
  is_default?: boolean
  is_active?: boolean
  jurisdiction_id?: number | null
  created_at?: string | null
  updated_at?: string | null
}

export interface TaxSummary {
  readonly form: string
  readonly form_name: string
  readonly start_date: string
  readonly end_date: string
  readonly basis: string
  readonly lines: readonly TaxSummaryLine[]
  readonly total_income: number
  readonly total_deductions: number
  readonly unmapped: readonly (readonly [number, string, number])[]
}

export interface TaxSummaryLine {
  readonly code: string
  readonly label: string
  readonly kind: 'income' | 'deduction'
  readonly amount: number
  readonly accounts: readonly (readonly [string, number])[]
}

export interface TaxTableImportResult {
  readonly success: boolean
  readonly state_code: string
  readonly tax_year: number
  readonly table_id: number | null
  readonly brackets_imported: number
  readonly errors: readonly string[]
  readonly warnings: readonly string[]
}

export interface TerminationRequestInput {
  employee_id: number
  termination_date: string
  final_pay_date?: string | null
  pay_out_vacation?: boolean
  reason?: string | null
}

export interface TestEmailRequestInput {
  recipient_email: string
}

export interface TimeEntry {
  readonly id: number | null
  readonly project_id: number | null
  readonly customer_id: number | null
  readonly employee_id: number | null
  readonly entry_date: string
  readonly start_time: string | null
  readonly end_time: string | null
  readonly duration_minutes: number
  readonly description: string | null
  readonly is_billable: boolean
  readonly is_billed: boolean
  readonly hourly_rate: number | null
  readonly invoice_id: number | null
  readonly invoice_line_item_id: number | null
  readonly project_name: string | null
  readonly customer_name: string | null
  readonly employee_name: string | null
  readonly created_at: string | null
  readonly updated_at: string | null
}

export interface TimeEntryFilterInput {
  project_id?: number | null
  customer_id?: number | null
  employee_id?: number | null
  date_from?: string | null
  date_to?: string | null
  is_billable?: boolean | null
  is_billed?: boolean | null
  page?: number | null
  per_page?: number | null
}

export interface TimeEntryInput {
  id?: number | null
  project_id?: number | null
  customer_id?: number | null
  employee_id?: number | null
  entry_date: string
  start_time?: string | null
  end_time?: string | null
  duration_minutes: number
  description?: string | null
  is_billable?: boolean
  is_billed?: boolean
  hourly_rate?: number | null
  invoice_id?: number | null
  invoice_line_item_id?: number | null
  project_name?: string | null
  customer_name?: string | null
  employee_name?: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface TimeEntryTotals {
  readonly count: number
  readonly total_minutes: number
  readonly total_amount: number
}

export interface TrackedHours {
  readonly employee_id: number
  readonly rule: string
  readonly days_worked: number
  readonly total_hours: number
  readonly split: HoursSplit
}

export interface TransactionMatch {
  readonly bank_transaction_id: number
  readonly journal_entry_id: number
  readonly confidence_score: number
  readonly match_reasons: readonly string[]
}

export interface TrialBalance {
  readonly as_of_date: string
  readonly accounts: readonly TrialBalanceLine[]
  readonly total_debits: number
  readonly total_credits: number
}

export interface TrialBalanceLine {
  readonly account_number: string
  readonly account_name: string
  readonly account_type: string
  readonly debit_balance: number
  readonly credit_balance: number
}

export interface TriggeredAlert {
  readonly alert_id: number
  readonly budget_id: number
  readonly budget_name: string
  readonly budget_item_id: number | null
  readonly account_name: string | null
  readonly alert_type: string
  readonly threshold_percent: number
  readonly budgeted_amount: number
  readonly actual_amount: number
  readonly current_percent: number
}

export interface UndepositedItem {
  readonly source_type: string
  readonly source_id: number
  readonly date: string
  readonly amount: number
  readonly payer: string
  readonly customer_id: number | null
  readonly reference: string | null
  readonly payment_method: string | null
  readonly document_number: string
  readonly notes: string | null
}

export interface UnreadStatementRow {
  readonly row: number
  readonly reason: string
}

export interface UnresolvedPaycheck {
  readonly payroll_item_id: number
  readonly pay_run_id: number
  readonly pay_date: string
  readonly employee_id: number
  readonly employee_name: string
  readonly state: string | null
  readonly amount: number
  readonly state_extra_now: number
  readonly legacy_federal_now: number
}

export interface UpcomingSalesTaxFiling {
  readonly jurisdiction_id: number
  readonly jurisdiction_name: string
  readonly filing_frequency: 'monthly' | 'quarterly' | 'annual'
  readonly next_filing_date: string
  readonly days_until_due: number
  readonly estimated_tax_due: number
}

export interface UpdateCheckResult {
  readonly current_version: string
  readonly latest_version: string
  readonly update_available: boolean
  readonly download_url: string
  readonly notes: string | null
  readonly managed_externally: boolean
  readonly is_linux: boolean
  readonly via_repo: boolean
}

export interface Vehicle {
  readonly id: number | null
  readonly name: string
  readonly description: string | null
  readonly year: number | null
  readonly make: string | null
  readonly model: string | null
  readonly license_plate: string | null
  readonly odometer_start: number
  readonly is_active: boolean
  readonly created_at: string | null
}

export interface VehicleFilterInput {
  is_active?: boolean | null
  search?: string | null
  page?: number | null
  per_page?: number | null
}

export interface VehicleInput {
  id?: number | null
  name: string
  description?: string | null
  year?: number | null
  make?: string | null
  model?: string | null
  license_plate?: string | null
  odometer_start?: number
  is_active?: boolean
  created_at?: string | null
}

export interface Vendor {
  readonly id: number | null
  readonly vendor_number: string | null
  readonly company_name: string
  readonly contact_name: string | null
  readonly email: string | null
  readonly phone: string | null
  readonly website: string | null
  readonly address_line1: string | null
  readonly address_line2: string | null
  readonly city: string | null
  readonly state: string | null
  readonly postal_code: string | null
  readonly country: string | null
  readonly tax_id: string | null
  readonly is_1099_eligible: boolean
  readonly tax_id_type: string
  readonly default_expense_account_id: number | null
  readonly payment_terms: number | null
  readonly discount_percent: number | null
  readonly discount_days: number | null
  readonly notes: string | null
  readonly w9_received: boolean
  readonly w9_received_date: string | null
  readonly is_active: boolean
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
}

export interface VendorCredit {
  readonly id: number | null
  readonly credit_number: string
  readonly vendor_id: number
  readonly vendor_name: string | null
  readonly credit_date: string
  readonly amount: number
  readonly applied_amount: number
  readonly expense_account_id: number | null
  readonly status: string
  readonly notes: string | null
  readonly refunded_amount: number
  readonly refund_account_id: number | null
  readonly refund_date: string | null
  readonly journal_entry_id: number | null
  readonly created_at: string | null
  readonly updated_at: string | null
  readonly row_version: number
  readonly lines: readonly VendorCreditLine[]
  readonly is_prepayment: boolean
  readonly paid_from_bank_account_id: number | null
  readonly payment_method: string | null
  readonly reference_number: string | null
  readonly voided_at: string | null
}

export interface VendorCreditInput {
  credit_number?: string
  vendor_id: number
  credit_date: string
  amount: number
  expense_account_id?: number | null
  notes?: string | null
  lines?: readonly VendorCreditLineInput[]
}

export interface VendorCreditLine {
  readonly id: number | null
  readonly product_id: number | null
  readonly description: string
  readonly quantity: number
  readonly unit_cost: number
  readonly account_id: number | null
  readonly amount: number
}

export interface VendorCreditLineInput {
  product_id?: number | null
  description: string
  quantity: number
  unit_cost: number
  account_id?: number | null
}

export interface VendorExpenseRow {
  readonly date: string
  readonly kind: string
  readonly number: string | null
  readonly memo: string | null
  readonly amount: number
  readonly paid: number
  readonly outstanding: number
  readonly bill_id: number | null
  readonly journal_entry_id: number | null
  readonly bank_account_id: number | null
  readonly register_entry_type: string | null
}

export interface VendorExpenseTotals {
  readonly vendor_id: number
  readonly vendor_name: string
  readonly bill_count: number
  readonly total_amount: number
  readonly paid_amount: number
  readonly outstanding: number
  readonly other_count: number
  readonly other_amount: number
}

export interface VendorFilterInput {
  search?: string | null
  is_active?: boolean | null
}

export interface VendorInput {
  id?: number | null
  vendor_number?: string | null
  company_name: string
  contact_name?: string | null
  email?: string | null
  phone?: string | null
  website?: string | null
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
  country?: string | null
  tax_id?: string | null
  is_1099_eligible?: boolean
  tax_id_type?: string
  default_expense_account_id?: number | null
  payment_terms?: number | null
  discount_percent?: number | null
  discount_days?: number | null
  notes?: string | null
  w9_received?: boolean
  w9_received_date?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export interface VendorPayment {
  readonly id: number
  readonly payment_number: string
  readonly vendor_id: number
  readonly vendor_name: string
  readonly payment_date: string
  readonly amount: number
  readonly discount_total: number
  readonly payment_method: string | null
  readonly check_number: string | null
  readonly bank_account_id: number | null
  readonly bank_account_name: string | null
  readonly journal_entry_id: number | null
  readonly memo: string | null
  readonly printed_at: string | null
  readonly created_at: string | null
  readonly voided_at: string | null
  readonly lines: readonly VendorPaymentLine[]
}

export interface VendorPaymentLine {
  readonly bill_payment_id: number
  readonly bill_id: number
  readonly bill_number: string
  readonly bill_date: string
  readonly vendor_reference: string | null
  readonly amount: number
  readonly discount: number
}

export interface VendorPrepaymentInput {
  vendor_id: number
  date: string
  amount: number
  bank_account_id: number
  payment_method?: string | null
  reference_number?: string | null
  memo?: string | null
}

export interface VendorSummary {
  readonly id: number
  readonly vendor_number: string | null
  readonly company_name: string
  readonly contact_name: string | null
  readonly email: string | null
  readonly phone: string | null
  readonly is_active: boolean
  readonly balance_due: number
}

export interface VoidCheckInput {
  kind: string
  id: number
  void_date: string
  memo?: string | null
}

export interface VoidedPaycheck {
  readonly employee_id: number
  readonly employee_name: string
  readonly gross_pay: number
  readonly net_pay: number
  readonly check_number: string | null
  readonly voided_at: string | null
  readonly void_reason: string | null
}

export interface W2Box12Entry {
  readonly code: string
  readonly amount: number
}

export interface W2Box14Entry {
  readonly label: string
  readonly amount: number
}

export interface W2Employee {
  readonly employee_id: number
  readonly tax_year: number
  readonly employee_ssn: string | null
  readonly employee_first_name: string
  readonly employee_last_name: string
  readonly employee_address: string | null
  readonly employee_city: string | null
  readonly employee_state: string | null
  readonly employee_zip: string | null
  readonly box1_wages: number
  readonly box2_federal_tax: number
  readonly box3_ss_wages: number
  readonly box4_ss_tax: number
  readonly box5_medicare_wages: number
  readonly box6_medicare_tax: number
  readonly box7_ss_tips: number
  readonly box16_state_wages: number
  readonly box17_state_tax: number
  readonly state_code: string | null
  readonly box12: readonly W2Box12Entry[]
  readonly box13_retirement_plan: boolean
  readonly box14: readonly W2Box14Entry[]
  readonly box15_employer_state_id: string | null
  readonly box18_local_wages: number
  readonly box19_local_tax: number
  readonly box20_locality: string | null
}

export interface W2Report {
  readonly tax_year: number
  readonly employer_ein: string | null
  readonly employer_name: string | null
  readonly employer_address: string | null
  readonly employees: readonly W2Employee[]
  readonly total_wages: number
  readonly total_federal_tax: number
  readonly total_ss_tax: number
  readonly total_medicare_tax: number
  readonly total_state_tax: number
}

export interface WageAllocationInput {
  readonly project_id: number | null
  readonly description: string | null
  readonly work_state: string | null
  readonly hours: number
  readonly base_rate: number
  readonly health_welfare_rate: number
  readonly health_welfare_as_cash: boolean
  readonly pension_rate: number
  readonly pension_as_cash: boolean
  readonly training_rate: number
  readonly training_as_cash: boolean
  readonly other_fringe_rate: number
  readonly other_fringe_as_cash: boolean
}

export interface WageAllocationInputInput {
  project_id?: number | null
  description?: string | null
  work_state?: string | null
  hours: number
  base_rate: number
  health_welfare_rate?: number
  health_welfare_as_cash?: boolean
  pension_rate?: number
  pension_as_cash?: boolean
  training_rate?: number
  training_as_cash?: boolean
  other_fringe_rate?: number
  other_fringe_as_cash?: boolean
}

export interface WaiveResult {
  readonly invoice_id: number
  readonly invoice_number: string
  readonly amount_waived: number
  readonly new_balance_due: number
}

export interface WithholdingOwed {
  readonly kind: string
  readonly label: string
  readonly withheld: number
  readonly employer: number
  readonly paid: number
  readonly owed: number
}

export interface WithholdingReclassNotice {
  readonly acknowledged: boolean
  readonly periods: readonly ReclassPeriod[]
  readonly total_state: number
  readonly total_federal: number
  readonly unresolved: readonly UnresolvedPaycheck[]
}

export interface WorkersCompClass {
  readonly id: number | null
  readonly code: string
  readonly description: string | null
  readonly state: string | null
  readonly rate_per_100: number
  readonly is_active: boolean
}

export interface WorkersCompClassInput {
  id?: number | null
  code: string
  description?: string | null
  state?: string | null
  rate_per_100: number
  is_active?: boolean
}

export interface WorkersCompReport {
  readonly start_date: string
  readonly end_date: string
  readonly include_overtime_premium: boolean
  readonly lines: readonly WorkersCompReportLine[]
  readonly total_reportable: number
  readonly total_premium: number
}

export interface WorkersCompReportLine {
  readonly class_id: number | null
  readonly code: string | null
  readonly description: string | null
  readonly rate_per_100: number
  readonly employee_count: number
  readonly gross_wages: number
  readonly overtime_premium: number
  readonly tips: number
  readonly reportable_payroll: number
  readonly premium: number
}

export interface WorksheetWindow {
  readonly reconciliation: BankReconciliation
  readonly total: number
  readonly matched: number
  readonly offset: number
  readonly cleared_count: number
  readonly uncleared_count: number
  readonly cleared_deposits: number
  readonly cleared_payments: number
  readonly cleared_balance: number
  readonly difference: number
  readonly book_balance: number
  readonly lines: readonly ReconciliationLine[]
}

export interface WorksheetWindowRequestInput {
  offset?: number
  limit?: number
  sort?: string
  direction?: string
  search?: string | null
}

export interface WriteOffInput {
  invoice_id: number
  write_off_date: string
  amount?: number | null
  memo?: string | null
}

/** Each command's arguments and reply; `JsonValue` where the core declares no shape. */
export interface CommandTypes {
  accept_tax_line_suggestions: { readonly args: { form: string }; readonly reply: number }
  acknowledge_withholding_reclass: { readonly args: {}; readonly reply: null }
  add_opening_bill: { readonly args: { request: OpeningBillInput }; readonly reply: number }
  add_opening_invoice: { readonly args: { request: OpeningInvoiceInput }; readonly reply: number }
  add_qbwc_connection: { readonly args: { content: string; password: string }; readonly reply: QbwcConnection }
  adjust_pto_balance: { readonly args: { employeeId: number; leaveType: string; balance: number; date: string; note?: string | null }; readonly reply: null }
  adjust_stock: { readonly args: { productId: number; quantityChange: number; adjustmentType: string; notes?: string | null }; readonly reply: Product }
  apply_bank_rules: { readonly args: { bankAccountId?: number | null }; readonly reply: ApplyRulesResult }
  apply_customer_credit: { readonly args: { creditId: number; invoiceId: number; amount: number }; readonly reply: null }
  apply_customer_credits: { readonly args: { customerId: number; uses: readonly CreditUseInput[] }; readonly reply: null }
  apply_invoice_late_fee: { readonly args: { invoiceId: number; asOf?: string | null }; readonly reply: LateFeeResult }
  apply_nonprofit_chart: { readonly args: {}; readonly reply: NonprofitChartResult }
  apply_vendor_credit: { readonly args: { creditId: number; billId: number; amount: number }; readonly reply: null }
  approve_mileage_entry: { readonly args: { id: number }; readonly reply: MileageEntry }
  approve_pay_run: { readonly args: { id: number }; readonly reply: JsonValue }
  assign_employee_to_project: { readonly args: { assignment: ProjectEmployeeInput }; readonly reply: number }
  assign_local_tax_to_employee: { readonly args: { assignment: EmployeeLocalTaxInput }; readonly reply: number }
  begin_pairing: { readonly args: {}; readonly reply: string }
  bill_purchase_order: { readonly args: { request: BillFromOrderRequestInput }; readonly reply: number }
  calculate_budget_variance: { readonly args: { accountId: number; startDate: string; endDate: string }; readonly reply: number }
  cancel_pairing: { readonly args: {}; readonly reply: null }
  cancel_sales_order: { readonly args: { id: number }; readonly reply: null }
  categorize_bank_transaction: { readonly args: { request: CategorizeTransactionRequestInput }; readonly reply: number }
  categorize_bank_transfer: { readonly args: { request: CategorizeTransferRequestInput }; readonly reply: JsonValue }
  change_app_password: { readonly args: { oldPassword: string; newPassword: string; hint?: string | null }; readonly reply: null }
  change_company_user_password: { readonly args: { userId: number; newPassword: string }; readonly reply: null }
  change_encryption_password: { readonly args: { currentPassword: string; newPassword: string }; readonly reply: null }
  check_database_integrity: { readonly args: {}; readonly reply: boolean }
  check_for_update: { readonly args: {}; readonly reply: UpdateCheckResult }
  check_import_profile_columns: { readonly args: { id: number; headers: readonly string[] }; readonly reply: readonly string[] }
  check_ocr_available: { readonly args: {}; readonly reply: boolean }
  check_prior_payroll: { readonly args: { prior: PriorPayrollInput }; readonly reply: readonly string[] }
  clear_employee_bank_details: { readonly args: { employeeId: number }; readonly reply: null }
  client_disconnect: { readonly args: {}; readonly reply: null }
  client_forget: { readonly args: {}; readonly reply: null }
  client_pair: { readonly args: { address: string; code: string; deviceName: string }; readonly reply: HostProfileView }
  client_profile: { readonly args: {}; readonly reply: HostProfileView | null }
  client_sign_in: { readonly args: { login: string; password: string }; readonly reply: ClientSignedIn }
  client_status: { readonly args: {}; readonly reply: JsonValue }
  close_opening_balance_equity: { readonly args: { toAccountId: number; date: string }; readonly reply: null }
  close_period_through: { readonly args: { date: string }; readonly reply: null }
  close_sales_order_short: { readonly args: { id: number }; readonly reply: null }
  convert_currency: { readonly args: { fromCode: string; toCode: string; amount: number; date: string }; readonly reply: CurrencyConversion }
  convert_purchase_order_to_bill: { readonly args: { request: ConvertToBillRequestInput }; readonly reply: number }
  convert_to_invoice: { readonly args: { estimateId: number }; readonly reply: Invoice }
  create_account: { readonly args: { account: AccountInput }; readonly reply: Account }
  create_bank_account: { readonly args: { account: BankAccountInput }; readonly reply: BankAccount }
  create_bank_register_entry: { readonly args: { entry: BankRegisterEntryInput }; readonly reply: number }
  create_bill: { readonly args: { bill: BillInput }; readonly reply: number }
  create_budget: { readonly args: { budget: BudgetInput }; readonly reply: number }
  create_budget_alert: { readonly args: { alert: BudgetAlertInput }; readonly reply: number }
  create_budget_item: { readonly args: { item: BudgetItemInput }; readonly reply: number }
  create_class: { readonly args: { class: ClassInput }; readonly reply: number }
  create_company: { readonly args: { name: string }; readonly reply: CompanySummary }
  create_company_user: { readonly args: { login: string; displayName: string; password: string; isAdmin: boolean; grants: readonly GrantRecordInput[] }; readonly reply: number }
  create_currency: { readonly args: { currency: CurrencyInput }; readonly reply: Currency }
  create_customer: { readonly args: { customer: CustomerInput }; readonly reply: Customer }
  create_customer_contact: { readonly args: { contact: CustomerContactInput }; readonly reply: number }
  create_database_backup: { readonly args: { backupPath: string }; readonly reply: null }
  create_deposit: { readonly args: { deposit: NewDepositInput }; readonly reply: Deposit }
  create_direct_deposit_file: { readonly args: { request: DirectDepositRequestInput; filePath: string }; readonly reply: DirectDepositFile }
  create_employee: { readonly args: { employee: EmployeeInput }; readonly reply: Employee }
  create_estimate: { readonly args: { estimate: EstimateInput }; readonly reply: Estimate }
  create_exchange_rate: { readonly args: { rate: ExchangeRateInput }; readonly reply: ExchangeRate }
  create_garnishment: { readonly args: { garnishment: GarnishmentInputInput }; readonly reply: number }
  create_invoice: { readonly args: { invoice: InvoiceInput; timeEntryIds?: readonly number[] | null }; readonly reply: Invoice }
  create_invoice_from_sales_order: { readonly args: { request: InvoiceFromOrderRequestInput }; readonly reply: Invoice }
  create_journal_entry: { readonly args: { entry: JournalEntryInput }; readonly reply: number }
  create_local_tax_definition: { readonly args: { definition: LocalTaxDefinitionInput }; readonly reply: LocalTaxDefinition }
  create_location: { readonly args: { location: LocationInput }; readonly reply: number }
  create_mileage_entry: { readonly args: { entry: MileageEntryInput }; readonly reply: MileageEntry }
  create_mileage_rate: { readonly args: { rate: MileageRateInput }; readonly reply: MileageRate }
  create_pay_run: { readonly args: { payPeriodStart: string; payPeriodEnd: string; payDate: string; employeeIds?: readonly number[] | null; offCycle?: boolean }; readonly reply: PayRun }
  create_payment_link: { readonly args: { invoiceId: number; linkUrl: string; amount: number }; readonly reply: number }
  create_prenote_file: { readonly args: { employeeIds: readonly number[]; effectiveDate: string; filePath: string }; readonly reply: DirectDepositFile }
  create_product: { readonly args: { product: ProductInput }; readonly reply: Product }
  create_project: { readonly args: { project: ProjectInput }; readonly reply: Project }
  create_purchase_order: { readonly args: { order: PurchaseOrderInput }; readonly reply: number }
  create_recurring_bill: { readonly args: { recurring: RecurringBillInput }; readonly reply: RecurringBill }
  create_recurring_invoice: { readonly args: { recurring: RecurringInvoiceInput }; readonly reply: RecurringInvoice }
  create_sales_order: { readonly args: { order: SalesOrderInput }; readonly reply: SalesOrder }
  create_sales_receipt: { readonly args: { receipt: SalesReceiptInput }; readonly reply: SalesReceipt }
  create_sales_tax_filing: { readonly args: { filing: SalesTaxFilingInput }; readonly reply: number }
  create_service: { readonly args: { service: ServiceInput }; readonly reply: Service }
  create_simplefin_mapping: { readonly args: { mapping: SimplefinAccountMappingInput }; readonly reply: number }
  create_state_tax_table: { readonly args: { table: StateTaxTableInput }; readonly reply: number }
  create_stripe_payment_link: { readonly args: { invoiceId: number }; readonly reply: InvoicePaymentLink }
  create_tax_jurisdiction: { readonly args: { jurisdiction: TaxJurisdictionInput }; readonly reply: number }
  create_tax_payment: { readonly args: { payment: TaxPaymentInput }; readonly reply: number }
  create_tax_rate: { readonly args: { rate: TaxRateInput }; readonly reply: number }
  create_time_entry: { readonly args: { entry: TimeEntryInput }; readonly reply: TimeEntry }
  create_vehicle: { readonly args: { vehicle: VehicleInput }; readonly reply: Vehicle }
  create_vendor: { readonly args: { vendor: VendorInput }; readonly reply: number }
  create_verified_backup: { readonly args: {}; readonly reply: BackupRunResult }
  decrypt_value: { readonly args: { password: string; ciphertext: string }; readonly reply: string }
  delete_account: { readonly args: { id: number }; readonly reply: null }
  delete_attachment: { readonly args: { attachmentId: number }; readonly reply: null }
  delete_bank_account: { readonly args: { id: number }; readonly reply: null }
  delete_bank_reconciliation: { readonly args: { reconciliationId: number }; readonly reply: null }
  delete_bank_rule: { readonly args: { id: number }; readonly reply: null }
  delete_bill: { readonly args: { id: number }; readonly reply: JsonValue }
  delete_bill_payment: { readonly args: { paymentId: number }; readonly reply: JsonValue }
  delete_budget: { readonly args: { id: number }; readonly reply: null }
  delete_budget_alert: { readonly args: { id: number }; readonly reply: null }
  delete_budget_item: { readonly args: { id: number }; readonly reply: null }
  delete_class: { readonly args: { id: number }; readonly reply: null }
  delete_company: { readonly args: { id: string }; readonly reply: null }
  delete_currency: { readonly args: { id: number }; readonly reply: null }
  delete_custom_report: { readonly args: { id: number }; readonly reply: null }
  delete_customer: { readonly args: { id: number }; readonly reply: null }
  delete_customer_contact: { readonly args: { id: number }; readonly reply: null }
  delete_deposit: { readonly args: { id: number }; readonly reply: null }
  delete_direct_deposit_file: { readonly args: { fileId: number }; readonly reply: null }
  delete_employee: { readonly args: { id: number }; readonly reply: null }
  delete_employer_suta_rate: { readonly args: { id: number }; readonly reply: null }
  delete_estimate: { readonly args: { id: number }; readonly reply: null }
  delete_exchange_rate: { readonly args: { id: number }; readonly reply: null }
  delete_fixed_asset: { readonly args: { id: number }; readonly reply: null }
  delete_garnishment: { readonly args: { id: number }; readonly reply: null }
  delete_import_profile: { readonly args: { id: number }; readonly reply: null }
  delete_invoice: { readonly args: { id: number }; readonly reply: JsonValue }
  delete_local_tax_definition: { readonly args: { id: number }; readonly reply: null }
  delete_location: { readonly args: { id: number }; readonly reply: null }
  delete_mileage_entry: { readonly args: { id: number }; readonly reply: null }
  delete_mileage_rate: { readonly args: { id: number }; readonly reply: null }
  delete_pay_run: { readonly args: { id: number }; readonly reply: JsonValue }
  delete_payment: { readonly args: { paymentId: number }; readonly reply: JsonValue }
  delete_prior_payroll: { readonly args: { id: number }; readonly reply: null }
  delete_product: { readonly args: { id: number }; readonly reply: null }
  delete_project: { readonly args: { id: number }; readonly reply: null }
  delete_purchase_order: { readonly args: { id: number }; readonly reply: JsonValue }
  delete_qbwc_connection: { readonly args: { id: number }; readonly reply: null }
  delete_receipt: { readonly args: { id: number }; readonly reply: null }
  delete_received_payment: { readonly args: { id: number }; readonly reply: null }
  delete_recurring_bill: { readonly args: { id: number }; readonly reply: null }
  delete_recurring_invoice: { readonly args: { id: number }; readonly reply: null }
  delete_recurring_journal_entry: { readonly args: { id: number }; readonly reply: null }
  delete_sales_order: { readonly args: { id: number }; readonly reply: null }
  delete_sales_tax_filing: { readonly args: { id: number }; readonly reply: null }
  delete_service: { readonly args: { id: number }; readonly reply: null }
  delete_simplefin_mapping: { readonly args: { id: number }; readonly reply: null }
  delete_state_tax_table: { readonly args: { id: number }; readonly reply: null }
  delete_tax_jurisdiction: { readonly args: { id: number }; readonly reply: null }
  delete_tax_payment: { readonly args: { id: number }; readonly reply: null }
  delete_time_entry: { readonly args: { id: number }; readonly reply: null }
  delete_vehicle: { readonly args: { id: number }; readonly reply: null }
  delete_vendor: { readonly args: { id: number }; readonly reply: JsonValue }
  delete_vendor_payment: { readonly args: { id: number }; readonly reply: JsonValue }
  delete_workers_comp_class: { readonly args: { id: number }; readonly reply: null }
  disable_app_password: { readonly args: { password: string }; readonly reply: null }
  disable_encryption: { readonly args: { password: string }; readonly reply: null }
  discard_receipt: { readonly args: { id: number }; readonly reply: null }
  discard_timer: { readonly args: { timerId: number }; readonly reply: null }
  dispose_fixed_asset: { readonly args: { request: DisposeAssetInput }; readonly reply: number }
  download_attachment: { readonly args: { attachmentId: number }; readonly reply: AttachmentDownload }
  email_customer_statement: { readonly args: { customerId: number; startDate: string; endDate: string }; readonly reply: EmailResult }
  email_customer_statements: { readonly args: { customerIds: readonly number[]; startDate: string; endDate: string }; readonly reply: readonly StatementEmailResult[] }
  email_gift_receipt: { readonly args: { sourceType: string; sourceId: number }; readonly reply: EmailResult }
  email_giving_statement: { readonly args: { customerId: number; startDate: string; endDate: string }; readonly reply: EmailResult }
  email_giving_statements: { readonly args: { startDate: string; endDate: string }; readonly reply: readonly StatementEmailResult[] }
  email_pay_stub: { readonly args: { payRunId: number; employeeId: number }; readonly reply: EmailResult }
  enable_app_password: { readonly args: { password: string; hint?: string | null }; readonly reply: null }
  enable_encryption: { readonly args: { password: string }; readonly reply: null }
  encrypt_value: { readonly args: { password: string; plaintext: string }; readonly reply: string }
  exclude_bank_transaction: { readonly args: { transactionId: number }; readonly reply: null }
  execute_import: { readonly args: { entityType: string; content: string; mappings: readonly ColumnMappingInput[] }; readonly reply: DataImportResult }
  export_accountant_changes: { readonly args: { path: string; passphrase: string }; readonly reply: ChangesManifest }
  export_accountant_copy: { readonly args: { path: string; passphrase: string }; readonly reply: Manifest }
  export_data_json: { readonly args: {}; readonly reply: JsonValue }
  export_table_csv: { readonly args: { tableName: string }; readonly reply: string }
  finalize_bank_reconciliation: { readonly args: { reconciliationId: number }; readonly reply: BankReconciliation }
  find_transaction_matches: { readonly args: { transactionId: number }; readonly reply: readonly TransactionMatch[] }
  freight_tax_rate: { readonly args: { customerId: number; taxRateId?: number | null }; readonly reply: JsonValue }
  full_database_health: { readonly args: {}; readonly reply: HealthReport }
  generate_due_recurring_bills: { readonly args: {}; readonly reply: readonly GeneratedBill[] }
  generate_due_recurring_journal_entries: { readonly args: {}; readonly reply: readonly GeneratedRecurringEntry[] }
  generate_estimate_pdf: { readonly args: { estimateId: number }; readonly reply: string }
  generate_invoice_pdf: { readonly args: { invoiceId: number }; readonly reply: string }
  generate_next_recurring_bill: { readonly args: { id: number }; readonly reply: GeneratedBill }
  generate_next_recurring_journal_entry: { readonly args: { id: number }; readonly reply: GeneratedRecurringEntry }
  generate_pay_stub_pdf: { readonly args: { payRunId: number; employeeId: number }; readonly reply: string }
  generate_purchase_order_pdf: { readonly args: { orderId: number }; readonly reply: string }
  generate_sales_order_pdf: { readonly args: { orderId: number }; readonly reply: string }
  generate_sales_tax_filing_report: { readonly args: { jurisdictionId: number; periodStart: string; periodEnd: string }; readonly reply: SalesTaxFiling }
  generate_single_recurring_invoice: { readonly args: { id: number }; readonly reply: GeneratedRecurringInvoice }
  get_1099_accounts: { readonly args: { taxYear: number }; readonly reply: Form1099Accounts }
  get_1099_eligible_vendors: { readonly args: {}; readonly reply: readonly VendorSummary[] }
  get_1099_report: { readonly args: { taxYear: number; threshold?: number | null }; readonly reply: Form1099Report }
  get_941_adjustments: { readonly args: { year: number; quarter: number }; readonly reply: Form941Adjustments }
  get_account: { readonly args: { id: number }; readonly reply: Account }
  get_account_types: { readonly args: {}; readonly reply: readonly AccountType[] }
  get_accountant_entries: { readonly args: {}; readonly reply: readonly SentEntry[] }
  get_accounts: { readonly args: {}; readonly reply: readonly Account[] }
  get_accounts_including_inactive: { readonly args: {}; readonly reply: readonly Account[] }
  get_accounts_payable_aging: { readonly args: { asOfDate: string }; readonly reply: AgingReport }
  get_accounts_receivable_aging: { readonly args: { asOfDate: string }; readonly reply: AgingReport }
  get_active_payment_link: { readonly args: { invoiceId: number }; readonly reply: InvoicePaymentLink | null }
  get_active_state_suta: { readonly args: { stateCode: string }; readonly reply: StateSutaTable | null }
  get_active_state_tax_table: { readonly args: { stateCode: string }; readonly reply: StateTaxTable | null }
  get_active_timers: { readonly args: { employeeId?: number | null }; readonly reply: readonly ActiveTimer[] }
  get_adjusted_trial_balance: { readonly args: { asOfDate: string }; readonly reply: AdjustedTrialBalance }
  get_advance_balance: { readonly args: { employeeId: number }; readonly reply: number }
  get_app_settings: { readonly args: {}; readonly reply: AppSettings }
  get_attachments: { readonly args: { entityType: string; entityId: number }; readonly reply: readonly AttachmentInfo[] }
  get_audit_log: { readonly args: { filter: AuditFilterInput }; readonly reply: readonly AuditLogLine[] }
  get_auth_status: { readonly args: {}; readonly reply: AuthStatus }
  get_backup_schedule: { readonly args: {}; readonly reply: BackupSchedule }
  get_balance_sheet: { readonly args: { asOfDate: string; basis?: string | null }; readonly reply: BalanceSheetReport }
  get_bank_account: { readonly args: { id: number }; readonly reply: BankAccount }
  get_bank_accounts: { readonly args: {}; readonly reply: readonly BankAccount[] }
  get_bank_reconciliations: { readonly args: { bankAccountId: number }; readonly reply: readonly BankReconciliation[] }
  get_bank_register: { readonly args: { bankAccountId: number; limit?: number | null; window?: RegisterWindowRequestInput }; readonly reply: RegisterWindow | readonly RegisterLine[] }
  get_bank_register_entry: { readonly args: { journalEntryId: number }; readonly reply: RegisterEntryDetail }
  get_bank_rules: { readonly args: {}; readonly reply: readonly BankRule[] }
  get_bank_transaction: { readonly args: { id: number }; readonly reply: BankTransaction }
  get_bank_transaction_totals: { readonly args: { filter: BankTransactionFilterInput }; readonly reply: BankTransactionTotals }
  get_bank_transactions: { readonly args: { filter?: BankTransactionFilterInput }; readonly reply: readonly BankTransaction[] }
  get_bill: { readonly args: { id: number }; readonly reply: Bill }
  get_bill_discount_offer: { readonly args: { billId: number }; readonly reply: BillDiscountOffer | null }
  get_bill_payments: { readonly args: { billId: number }; readonly reply: readonly BillPayment[] }
  get_bills: { readonly args: { filter?: BillFilterInput }; readonly reply: readonly BillSummary[] }
  get_bills_to_pay: { readonly args: { vendorId?: number | null }; readonly reply: readonly PayableBill[] }
  get_budget: { readonly args: { id: number }; readonly reply: Budget }
  get_budget_alerts: { readonly args: { budgetId: number }; readonly reply: readonly BudgetAlert[] }
  get_budget_fiscal_years: { readonly args: {}; readonly reply: readonly number[] }
  get_budget_items: { readonly args: { budgetId: number }; readonly reply: readonly BudgetItem[] }
  get_budget_vs_actual: { readonly args: { budgetId: number }; readonly reply: BudgetVsActual }
  get_budget_with_items: { readonly args: { id: number }; readonly reply: BudgetWithItems }
  get_budgets: { readonly args: { filter?: BudgetFilterInput | null }; readonly reply: readonly BudgetSummary[] }
  get_cash_flow: { readonly args: { startDate: string; endDate: string }; readonly reply: CashFlowReport }
  get_cash_flow_projection: { readonly args: {}; readonly reply: readonly CashFlowPeriod[] }
  get_check_alignment: { readonly args: {}; readonly reply: CheckAlignment }
  get_class: { readonly args: { id: number }; readonly reply: Class }
  get_classes: { readonly args: { filter: ClassFilterInput }; readonly reply: readonly ClassListRow[] }
  get_company_settings: { readonly args: {}; readonly reply: CompanySettingsReply }
  get_comparative_balance_sheet: { readonly args: { asOfDate: string; yearsBack?: number | null; basis?: string | null }; readonly reply: ComparativeReport }
  get_comparative_profit_loss: { readonly args: { startDate: string; endDate: string; mode: string; basis?: string | null; classId?: number | null }; readonly reply: ComparativeReport }
  get_currencies: { readonly args: { filter?: CurrencyFilterInput | null }; readonly reply: readonly CurrencyListRow[] }
  get_currency: { readonly args: { id: number }; readonly reply: Currency }
  get_currency_by_code: { readonly args: { code: string }; readonly reply: Currency }
  get_current_mileage_rate: { readonly args: { date: string }; readonly reply: MileageRate }
  get_custom_transaction_report: { readonly args: { startDate: string; endDate: string; accountId?: number | null; sourceType?: string | null; groupBy?: string | null; window?: RowWindowInput | null }; readonly reply: CustomTransactionWindow | CustomTransactionReport }
  get_customer: { readonly args: { id: number }; readonly reply: Customer }
  get_customer_contacts: { readonly args: { customerId: number }; readonly reply: readonly CustomerContact[] }
  get_customer_credit: { readonly args: { creditId: number }; readonly reply: CustomerCredit }
  get_customer_payments: { readonly args: { customerId: number }; readonly reply: readonly CustomerPaymentSummary[] }
  get_customer_statement: { readonly args: { customerId: number; startDate: string; endDate: string }; readonly reply: CustomerStatement }
  get_customers: { readonly args: { filter?: CustomerFilterInput }; readonly reply: readonly CustomerListRow[] }
  get_dashboard_chart_data: { readonly args: { basis?: string | null }; readonly reply: DashboardChartData }
  get_dashboard_data: { readonly args: { basis?: string | null }; readonly reply: DashboardData }
  get_dashboard_stats: { readonly args: { year?: number | null; basis?: string | null }; readonly reply: DashboardStats }
  get_deposit: { readonly args: { id: number }; readonly reply: Deposit }
  get_deposits: { readonly args: { limit?: number | null }; readonly reply: readonly Deposit[] }
  get_depreciation_schedule: { readonly args: { asset: FixedAssetInput }; readonly reply: readonly DepreciationScheduleRow[] }
  get_direct_deposit_employees: { readonly args: {}; readonly reply: readonly DirectDepositEmployee[] }
  get_direct_deposit_preview: { readonly args: { payRunId: number }; readonly reply: DirectDepositPreview }
  get_direct_deposit_settings: { readonly args: {}; readonly reply: DirectDepositSettings }
  get_due_recurring_invoices: { readonly args: {}; readonly reply: readonly RecurringInvoiceListRow[] }
  get_efile_mandate_status: { readonly args: { taxYear: number }; readonly reply: EfileMandateStatus }
  get_email_logs: { readonly args: { entityType: string; entityId: number }; readonly reply: readonly EmailLogEntry[] }
  get_email_settings: { readonly args: {}; readonly reply: EmailSettings }
  get_email_template: { readonly args: { templateType: string }; readonly reply: EmailTemplate }
  get_email_templates: { readonly args: {}; readonly reply: readonly EmailTemplate[] }
  get_employee: { readonly args: { id: number }; readonly reply: Employee }
  get_employee_local_taxes: { readonly args: { employeeId: number }; readonly reply: readonly EmployeeLocalTax[] }
  get_employee_projects: { readonly args: { employeeId: number }; readonly reply: readonly ProjectEmployee[] }
  get_employee_workers_comp_class: { readonly args: { employeeId: number }; readonly reply: number | null }
  get_employees: { readonly args: { filter?: EmployeeFilterInput }; readonly reply: readonly EmployeeListRow[] }
  get_employer_suta_rates: { readonly args: {}; readonly reply: readonly EmployerSutaRate[] }
  get_encryption_status: { readonly args: {}; readonly reply: EncryptionStatus }
  get_estimate: { readonly args: { id: number }; readonly reply: Estimate }
  get_estimates: { readonly args: { filter?: EstimateFilterInput }; readonly reply: readonly EstimateSummary[] }
  get_exchange_rate: { readonly args: { id: number }; readonly reply: ExchangeRate }
  get_exchange_rate_for_date: { readonly args: { fromCode: string; toCode: string; date: string }; readonly reply: ExchangeRate }
  get_exchange_rates: { readonly args: { filter?: ExchangeRateFilterInput | null }; readonly reply: readonly ExchangeRateListRow[] }
  get_expense_by_vendor: { readonly args: { startDate: string; endDate: string; basis?: string | null }; readonly reply: ExpenseByVendorReport }
  get_export_summary: { readonly args: {}; readonly reply: readonly TableRowCount[] }
  get_exportable_tables: { readonly args: {}; readonly reply: readonly TableRowCount[] }
  get_filings: { readonly args: { formType?: string | null }; readonly reply: readonly Filing[] }
  get_fiscal_year_balances: { readonly args: { asOfDate: string }; readonly reply: FiscalYearBalances }
  get_form_940: { readonly args: { year: number }; readonly reply: Form940Data }
  get_form_941: { readonly args: { year: number; quarter: number }; readonly reply: Form941Data }
  get_form_94x: { readonly args: { year: number }; readonly reply: Form941Data }
  get_garnishments: { readonly args: { employeeId: number }; readonly reply: readonly Garnishment[] }
  get_general_ledger: { readonly args: { startDate: string; endDate: string; accountId?: number | null; collapseReversals?: boolean | null; window?: RowWindowInput | null }; readonly reply: GeneralLedgerWindow | GeneralLedgerReport }
  get_giving_donors: { readonly args: { startDate: string; endDate: string }; readonly reply: readonly GivingDonor[] }
  get_giving_labels: { readonly args: {}; readonly reply: GivingLabels }
  get_giving_statement: { readonly args: { customerId: number; startDate: string; endDate: string }; readonly reply: GivingStatement }
  get_import_entity_types: { readonly args: {}; readonly reply: readonly ImportEntityType[] }
  get_import_profiles: { readonly args: {}; readonly reply: readonly ImportProfile[] }
  get_import_target_fields: { readonly args: { entityType: string }; readonly reply: readonly ImportTargetField[] }
  get_import_templates: { readonly args: {}; readonly reply: readonly ImportTemplate[] }
  get_income_by_customer: { readonly args: { startDate: string; endDate: string; basis?: string | null }; readonly reply: IncomeByCustomerReport }
  get_inventory_valuation: { readonly args: { asOfDate: string }; readonly reply: InventoryValuation }
  get_invoice: { readonly args: { id: number }; readonly reply: Invoice }
  get_invoice_credits: { readonly args: { invoiceId: number }; readonly reply: readonly InvoiceCreditApplication[] }
  get_invoice_labels: { readonly args: {}; readonly reply: InvoiceLabels }
  get_invoice_payment_links: { readonly args: { invoiceId: number }; readonly reply: readonly InvoicePaymentLink[] }
  get_invoice_payments: { readonly args: { invoiceId: number }; readonly reply: readonly Payment[] }
  get_invoices: { readonly args: { filter?: InvoiceFilterInput }; readonly reply: readonly InvoiceSummary[] }
  get_invoices_needing_late_fees: { readonly args: { asOf?: string | null }; readonly reply: readonly Invoice[] }
  get_invoices_needing_reminders: { readonly args: {}; readonly reply: readonly Invoice[] }
  get_journal_entries: { readonly args: { filter?: JournalEntryFilterInput }; readonly reply: readonly JournalEntry[] }
  get_journal_entry: { readonly args: { id: number }; readonly reply: JournalEntry }
  get_last_register_entry_for_payee: { readonly args: { payee?: string | null; vendorId?: number | null }; readonly reply: RegisterEntryDetail | null }
  get_local_tax_brackets: { readonly args: { localTaxId: number }; readonly reply: readonly LocalTaxBracket[] }
  get_local_tax_definition: { readonly args: { id: number }; readonly reply: LocalTaxDefinition }
  get_local_tax_definitions: { readonly args: { filter?: LocalTaxFilterInput | null }; readonly reply: readonly LocalTaxDefinition[] }
  get_local_tax_summary: { readonly args: { startDate: string; endDate: string }; readonly reply: readonly LocalTaxSummaryLine[] }
  get_location: { readonly args: { id: number }; readonly reply: Location }
  get_locations: { readonly args: { filter: LocationFilterInput }; readonly reply: readonly LocationListRow[] }
  get_mileage_entries: { readonly args: { filter?: MileageEntryFilterInput | null }; readonly reply: readonly MileageEntry[] }
  get_mileage_entry: { readonly args: { id: number }; readonly reply: MileageEntry }
  get_mileage_rate: { readonly args: { id: number }; readonly reply: MileageRate }
  get_mileage_rates: { readonly args: { filter?: MileageRateFilterInput | null }; readonly reply: readonly MileageRate[] }
  get_mileage_summary: { readonly args: { filter?: MileageEntryFilterInput | null }; readonly reply: MileageSummary }
  get_mileage_summary_by_customer: { readonly args: { filter: MileageEntryFilterInput }; readonly reply: readonly MileageGroupSummary[] }
  get_mileage_summary_by_project: { readonly args: { filter: MileageEntryFilterInput }; readonly reply: readonly MileageGroupSummary[] }
  get_mileage_summary_by_vehicle: { readonly args: { filter: MileageEntryFilterInput }; readonly reply: readonly MileageGroupSummary[] }
  get_new_hire_report: { readonly args: { startDate: string; endDate: string }; readonly reply: readonly NewHireReportRow[] }
  get_next_bill_number: { readonly args: {}; readonly reply: string }
  get_next_check_number: { readonly args: { bankAccountId: number }; readonly reply: string | null }
  get_next_po_number: { readonly args: {}; readonly reply: string }
  get_open_invoices_for_payment: { readonly args: { customerId: number }; readonly reply: readonly PayableInvoice[] }
  get_open_purchase_orders: { readonly args: {}; readonly reply: readonly PurchaseOrderSummary[] }
  get_opening_balances: { readonly args: {}; readonly reply: OpeningBalances }
  get_pay_run: { readonly args: { id: number; window?: PayRunWindowRequestInput | null }; readonly reply: PayRun | PayRunWindow }
  get_pay_run_columns: { readonly args: {}; readonly reply: readonly string[] }
  get_pay_runs: { readonly args: { filter?: PayRunFilterInput }; readonly reply: readonly PayRunListRow[] }
  get_paycheck_reissues: { readonly args: { payRunId: number }; readonly reply: readonly PaycheckReissue[] }
  get_payment_settings: { readonly args: {}; readonly reply: PaymentSettings }
  get_payroll_item_local_taxes: { readonly args: { payrollItemId: number }; readonly reply: readonly PayrollLocalTax[] }
  get_payroll_item_splits: { readonly args: { payrollItemId: number }; readonly reply: readonly PayrollItemSplit[] }
  get_payroll_summary: { readonly args: { startDate: string; endDate: string }; readonly reply: PayrollSummary }
  get_pending_receipts_count: { readonly args: {}; readonly reply: number }
  get_period_closed_through: { readonly args: {}; readonly reply: string | null }
  get_prenote_files: { readonly args: {}; readonly reply: readonly DirectDepositFile[] }
  get_prevailing_wage_report: { readonly args: { startDate: string; endDate: string }; readonly reply: PrevailingWageReport }
  get_prior_payroll: { readonly args: { employeeId: number }; readonly reply: readonly PriorPayroll[] }
  get_product: { readonly args: { id: number }; readonly reply: Product }
  get_products: { readonly args: { filter?: ProductFilterInput }; readonly reply: readonly Product[] }
  get_profit_loss: { readonly args: { startDate: string; endDate: string; basis?: string | null }; readonly reply: ProfitLossReport }
  get_profit_loss_by_location: { readonly args: { startDate: string; endDate: string; basis?: string | null }; readonly reply: LocationProfitLossReport }
  get_profit_margin_report: { readonly args: { startDate: string; endDate: string }; readonly reply: ProfitMarginReport }
  get_project: { readonly args: { id: number }; readonly reply: Project }
  get_project_employees: { readonly args: { projectId: number }; readonly reply: readonly ProjectEmployee[] }
  get_project_profitability: { readonly args: { projectId: number }; readonly reply: ProjectProfitability }
  get_projects: { readonly args: { filter?: ProjectFilterInput | null }; readonly reply: readonly Project[] }
  get_pto_ledger: { readonly args: { employeeId: number }; readonly reply: readonly PtoLedgerEntry[] }
  get_purchase_order: { readonly args: { id: number }; readonly reply: PurchaseOrder }
  get_purchase_order_receipts: { readonly args: { poId: number }; readonly reply: readonly PurchaseOrderReceipt[] }
  get_purchase_orders: { readonly args: { filter?: PurchaseOrderFilterInput }; readonly reply: readonly PurchaseOrderSummary[] }
  get_receipt: { readonly args: { id: number }; readonly reply: Receipt }
  get_receipt_image: { readonly args: { id: number }; readonly reply: string }
  get_receipts: { readonly args: { filter?: ReceiptFilterInput | null }; readonly reply: readonly ReceiptListRow[] }
  get_received_payment: { readonly args: { id: number }; readonly reply: ReceivedPayment }
  get_received_payments: { readonly args: { customerId?: number | null; limit?: number | null }; readonly reply: readonly ReceivedPayment[] }
  get_recent_activity: { readonly args: { limit?: number | null }; readonly reply: readonly RecentActivity[] }
  get_reconciliation_report: { readonly args: { reconciliationId: number }; readonly reply: ReconciliationReport }
  get_reconciliation_summary: { readonly args: { bankAccountId: number }; readonly reply: ReconciliationSummary }
  get_reconciliation_worksheet: { readonly args: { reconciliationId: number; window?: WorksheetWindowRequestInput }; readonly reply: ReconciliationWorksheet | WorksheetWindow }
  get_record_audit_history: { readonly args: { tableName: string; recordId: number }; readonly reply: readonly AuditLogEntry[] }
  get_recurring_invoice: { readonly args: { id: number }; readonly reply: RecurringInvoice }
  get_recurring_invoices: { readonly args: { filter?: RecurringInvoiceFilterInput }; readonly reply: readonly RecurringInvoiceListRow[] }
  get_register_checks_to_print: { readonly args: { bankAccountId: number }; readonly reply: readonly number[] }
  get_register_payees: { readonly args: {}; readonly reply: readonly string[] }
  get_report_builder_schema: { readonly args: {}; readonly reply: readonly SchemaSource[] }
  get_sales_order: { readonly args: { id: number }; readonly reply: SalesOrder }
  get_sales_order_invoice_refs: { readonly args: { id: number }; readonly reply: readonly (readonly [number, string])[] }
  get_sales_order_invoices: { readonly args: { id: number }; readonly reply: readonly number[] }
  get_sales_orders: { readonly args: { filter?: SalesOrderFilterInput }; readonly reply: readonly SalesOrderSummary[] }
  get_sales_receipt: { readonly args: { id: number }; readonly reply: SalesReceipt }
  get_sales_receipts: { readonly args: { filter?: SalesReceiptFilterInput | null }; readonly reply: readonly SalesReceipt[] }
  get_sales_tax_collected_by_period: { readonly args: { periodStart: string; periodEnd: string; jurisdictionId?: number | null }; readonly reply: readonly SalesTaxCollected[] }
  get_sales_tax_filing: { readonly args: { id: number }; readonly reply: SalesTaxFiling }
  get_sales_tax_filings: { readonly args: { filter?: SalesTaxFilingFilterInput | null }; readonly reply: readonly SalesTaxFilingListRow[] }
  get_sales_tax_report: { readonly args: { periodStart: string; periodEnd: string }; readonly reply: SalesTaxReport }
  get_service: { readonly args: { id: number }; readonly reply: Service }
  get_service_by_code: { readonly args: { code: string }; readonly reply: Service | null }
  get_services: { readonly args: { filter?: ServiceFilterInput }; readonly reply: readonly ServiceListRow[] }
  get_simplefin_connection: { readonly args: {}; readonly reply: SimplefinConnection }
  get_simplefin_mappings: { readonly args: {}; readonly reply: readonly SimplefinAccountMapping[] }
  get_state_certificate: { readonly args: { state: string; taxYear?: number | null }; readonly reply: StateCertificate }
  get_state_suta_tables: { readonly args: {}; readonly reply: readonly StateSutaTable[] }
  get_state_tax_brackets: { readonly args: { tableId: number }; readonly reply: readonly StateTaxBracket[] }
  get_state_tax_brackets_by_status: { readonly args: { tableId: number; filingStatus: string }; readonly reply: readonly StateTaxBracket[] }
  get_state_tax_table: { readonly args: { stateCode: string; taxYear: number }; readonly reply: StateTaxTable | null }
  get_state_tax_tables: { readonly args: {}; readonly reply: readonly StateTaxTable[] }
  get_statement_customers: { readonly args: { startDate: string; endDate: string }; readonly reply: readonly StatementCustomer[] }
  get_states_missing_suta_rate: { readonly args: { taxYear: number }; readonly reply: readonly string[] }
  get_states_with_tax_tables: { readonly args: {}; readonly reply: readonly string[] }
  get_stock_history: { readonly args: { productId: number }; readonly reply: readonly StockAdjustment[] }
  get_subcontractor_summary: { readonly args: { year?: number | null }; readonly reply: readonly SubcontractorRow[] }
  get_tax_form: { readonly args: { form?: string | null }; readonly reply: TaxForm }
  get_tax_jurisdiction: { readonly args: { id: number }; readonly reply: TaxJurisdiction }
  get_tax_jurisdictions: { readonly args: { filter: TaxJurisdictionFilterInput }; readonly reply: readonly TaxJurisdictionListRow[] }
  get_tax_liability_summary: { readonly args: { year: number }; readonly reply: TaxLiabilitySummary }
  get_tax_line_mappings: { readonly args: { form: string }; readonly reply: readonly TaxLineMapping[] }
  get_tax_payments: { readonly args: { filter?: TaxPaymentFilterInput }; readonly reply: readonly TaxPayment[] }
  get_tax_rates: { readonly args: {}; readonly reply: readonly TaxRate[] }
  get_tax_summary: { readonly args: { form: string; startDate: string; endDate: string; basis?: string | null }; readonly reply: TaxSummary }
  get_tax_table_template: { readonly args: { taxType: string }; readonly reply: string }
  get_tax_years_for_state: { readonly args: { stateCode: string }; readonly reply: readonly number[] }
  get_time_entries: { readonly args: { filter?: TimeEntryFilterInput | null }; readonly reply: readonly TimeEntry[] }
  get_time_entry: { readonly args: { id: number }; readonly reply: TimeEntry }
  get_time_entry_totals: { readonly args: { filter?: TimeEntryFilterInput | null }; readonly reply: TimeEntryTotals }
  get_tracked_hours: { readonly args: { payRunId: number }; readonly reply: readonly TrackedHours[] }
  get_trial_balance: { readonly args: { asOfDate: string }; readonly reply: LedgerTrialBalance }
  get_trial_balance_report: { readonly args: { asOfDate: string }; readonly reply: TrialBalance }
  get_triggered_alerts: { readonly args: {}; readonly reply: readonly TriggeredAlert[] }
  get_undeposited_items: { readonly args: {}; readonly reply: readonly UndepositedItem[] }
  get_upcoming_sales_tax_filings: { readonly args: { daysAhead?: number | null }; readonly reply: readonly UpcomingSalesTaxFiling[] }
  get_vehicle: { readonly args: { id: number }; readonly reply: Vehicle }
  get_vehicles: { readonly args: { filter?: VehicleFilterInput | null }; readonly reply: readonly Vehicle[] }
  get_vendor: { readonly args: { id: number }; readonly reply: Vendor }
  get_vendor_expense_transactions: { readonly args: { vendorId: number; startDate: string; endDate: string; basis?: string | null }; readonly reply: readonly VendorExpenseRow[] }
  get_vendor_payment: { readonly args: { id: number }; readonly reply: VendorPayment }
  get_vendor_payments: { readonly args: { vendorId?: number | null; limit?: number | null }; readonly reply: readonly VendorPayment[] }
  get_vendors: { readonly args: { filter?: VendorFilterInput }; readonly reply: readonly VendorSummary[] }
  get_voided_paychecks: { readonly args: { payRunId: number }; readonly reply: readonly VoidedPaycheck[] }
  get_w2_report: { readonly args: { taxYear: number; fullSsns?: boolean | null }; readonly reply: W2Report }
  get_withholding_reclass_notice: { readonly args: {}; readonly reply: WithholdingReclassNotice }
  get_withholdings_owed: { readonly args: { startDate: string; endDate: string }; readonly reply: readonly WithholdingOwed[] }
  get_workers_comp_classes: { readonly args: {}; readonly reply: readonly WorkersCompClass[] }
  get_workers_comp_report: { readonly args: { startDate: string; endDate: string; includeOvertimePremium?: boolean }; readonly reply: WorkersCompReport }
  hosting_status: { readonly args: {}; readonly reply: HostingStatus }
  import_accountant_changes: { readonly args: { path: string; passphrase: string }; readonly reply: readonly number[] }
  import_bank_transactions: { readonly args: { bankAccountId: number; transactions: readonly ParsedTransactionInput[] }; readonly reply: BankImportResult }
  import_default_state_tables: { readonly args: {}; readonly reply: readonly string[] }
  import_state_tax_table: { readonly args: { parsed: ParsedTaxTableFileInput }; readonly reply: TaxTableImportResult }
  issue_customer_credit: { readonly args: { credit: CustomerCreditInput }; readonly reply: number }
  issue_vendor_credit: { readonly args: { credit: VendorCreditInput }; readonly reply: number }
  list_access_log: { readonly args: { limit?: number | null }; readonly reply: readonly AccessLogEntry[] }
  list_backups: { readonly args: {}; readonly reply: readonly BackupInfo[] }
  list_companies: { readonly args: {}; readonly reply: readonly CompanySummary[] }
  list_company_users: { readonly args: {}; readonly reply: readonly CompanyUser[] }
  list_custom_reports: { readonly args: {}; readonly reply: readonly SavedReport[] }
  list_customer_credits: { readonly args: { customerId?: number | null }; readonly reply: readonly CustomerCredit[] }
  list_fixed_assets: { readonly args: {}; readonly reply: readonly FixedAsset[] }
  list_paired_devices: { readonly args: {}; readonly reply: readonly PairedDevice[] }
  list_qbwc_connections: { readonly args: {}; readonly reply: readonly QbwcConnection[] }
  list_recurring_bills: { readonly args: {}; readonly reply: readonly RecurringBill[] }
  list_recurring_journal_entries: { readonly args: {}; readonly reply: readonly RecurringJournalEntry[] }
  list_vendor_credits: { readonly args: { vendorId?: number | null }; readonly reply: readonly VendorCredit[] }
  lock_app: { readonly args: {}; readonly reply: null }
  mark_filing_submitted: { readonly args: { filingId: number }; readonly reply: null }
  mark_new_hire_reported: { readonly args: { employeeId: number; reportedOn?: string | null }; readonly reply: null }
  mark_receipt_processed: { readonly args: { receiptId: number; billId: number }; readonly reply: null }
  mark_sales_tax_filing_filed: { readonly args: { id: number; confirmationNumber?: string | null }; readonly reply: null }
  mark_sales_tax_filing_paid: { readonly args: { id: number; bankAccountId?: number | null; paymentDate?: string | null; amount?: number | null }; readonly reply: null }
  match_bank_transaction: { readonly args: { transactionId: number; journalEntryId: number }; readonly reply: null }
  merge_customers: { readonly args: { survivorId: number; loserId: number }; readonly reply: null }
  move_contractor_to_vendors: { readonly args: { employeeId: number }; readonly reply: number }
  next_sales_receipt_number: { readonly args: {}; readonly reply: string }
  offer_download: { readonly args: { name: string }; readonly reply: DownloadOffer }
  open_accountant_copy: { readonly args: { path: string; passphrase: string }; readonly reply: null }
  open_pdf_bytes: { readonly args: { name: string; dataBase64: string }; readonly reply: null }
  parse_bank_file: { readonly args: { content: string; filename: string }; readonly reply: ParsedStatement }
  parse_import_file: { readonly args: { content: string }; readonly reply: ParsedImportFile }
  parse_state_tax_excel_bytes: { readonly args: { bytesBase64: JsonValue; stateCode: string; taxYear: number }; readonly reply: ParsedTaxTableFile }
  parse_state_tax_file: { readonly args: { content: string; filename: string; stateCode: string; taxYear: number }; readonly reply: ParsedTaxTableFile }
  parse_state_tax_pdf_bytes: { readonly args: { bytesBase64: JsonValue; stateCode: string; taxYear: number }; readonly reply: ParsedTaxTableFile }
  pause_timer: { readonly args: { timerId: number }; readonly reply: null }
  pay_bills: { readonly args: { request: PayBillsInput }; readonly reply: readonly VendorPayment[] }
  peek_accountant_changes: { readonly args: { path: string }; readonly reply: ChangesManifest }
  peek_accountant_copy: { readonly args: { path: string }; readonly reply: Manifest }
  pick_file_parented: { readonly args: { filters: readonly DialogFilterInput[] }; readonly reply: string | null }
  pick_files_parented: { readonly args: { filters: readonly DialogFilterInput[] }; readonly reply: readonly string[] | null }
  pick_folder_parented: { readonly args: {}; readonly reply: string | null }
  plan_final_pay: { readonly args: { employeeId: number; terminationDate: string }; readonly reply: FinalPayPlan }
  post_depreciation: { readonly args: { throughDate: string }; readonly reply: DepreciationRun }
  post_inventory_valuation: { readonly args: { asOfDate: string }; readonly reply: number | null }
  preview_accountant_changes: { readonly args: { path: string; passphrase: string }; readonly reply: ChangesPreview }
  preview_credit_memo_pdf: { readonly args: { creditId: number }; readonly reply: null }
  preview_customer_merge: { readonly args: { loserId: number }; readonly reply: readonly (readonly [string, number])[] }
  preview_customer_statement_pdf: { readonly args: { customerId: number; startDate: string; endDate: string }; readonly reply: null }
  preview_deposit_slip_pdf: { readonly args: { id: number }; readonly reply: null }
  preview_estimate_pdf: { readonly args: { estimateId: number }; readonly reply: null }
  preview_gift_receipt_pdf: { readonly args: { sourceType: string; sourceId: number }; readonly reply: null }
  preview_giving_batch_pdf: { readonly args: { startDate: string; endDate: string }; readonly reply: number }
  preview_giving_statement_pdf: { readonly args: { customerId: number; startDate: string; endDate: string }; readonly reply: null }
  preview_grouped_import: { readonly args: { content: string; mapping: GroupedImportMappingInput }; readonly reply: GroupedPreview }
  preview_iif_import: { readonly args: { content: string; options: IifImportOptionsInput }; readonly reply: IifPreview }
  preview_invoice_pdf: { readonly args: { invoiceId: number }; readonly reply: null }
  preview_paycheck_pdf: { readonly args: { payRunId: number; employeeId: number }; readonly reply: null }
  preview_purchase_order_pdf: { readonly args: { orderId: number }; readonly reply: JsonValue }
  preview_recurring_invoice: { readonly args: { id: number }; readonly reply: Invoice }
  preview_sales_order_pdf: { readonly args: { orderId: number }; readonly reply: null }
  print_paychecks: { readonly args: { request: PrintPaychecksRequestInput; filePath: string }; readonly reply: readonly PrintedPaycheck[] }
  print_pdf_file: { readonly args: { path: string }; readonly reply: string }
  print_register_checks: { readonly args: { request: PrintRegisterChecksInput; filePath: string }; readonly reply: readonly PrintedCheck[] }
  print_view: { readonly args: {}; readonly reply: string }
  process_pay_run: { readonly args: { id: number }; readonly reply: JsonValue }
  process_pending_late_fees: { readonly args: { asOf?: string | null }; readonly reply: LateFeeRunResult }
  process_pending_reminders: { readonly args: {}; readonly reply: ReminderRunResult }
  process_recurring_invoices: { readonly args: {}; readonly reply: readonly GeneratedRecurringInvoice[] }
  prune_audit_log: { readonly args: { retentionDays: number }; readonly reply: number }
  prune_backups: { readonly args: { keepCount: number }; readonly reply: number }
  quick_database_health: { readonly args: {}; readonly reply: HealthReport }
  read_file_base64: { readonly args: { path: string }; readonly reply: string }
  read_form_template: { readonly args: { name: string }; readonly reply: string }
  read_logo_preview: { readonly args: { path: string }; readonly reply: string }
  read_qwc_file: { readonly args: { content: string }; readonly reply: QwcFile }
  rebuild_database: { readonly args: { outPath: string }; readonly reply: RebuildReport }
  receive_customer_payment: { readonly args: { payment: NewReceivedPaymentInput }; readonly reply: ReceivedPayment }
  receive_purchase_order_items: { readonly args: { request: ReceiveItemsRequestInput }; readonly reply: number }
  reconcile_bank_transaction: { readonly args: { transactionId: number }; readonly reply: null }
  reconcile_invoice_payment: { readonly args: { invoiceId: number }; readonly reply: ReconcileResult }
  record_bill_payment: { readonly args: { payment: BillPaymentInput }; readonly reply: number }
  record_payment: { readonly args: { payment: PaymentInput }; readonly reply: Payment }
  record_returned_check: { readonly args: { request: ReturnCheckInput }; readonly reply: ReturnCheckResult }
  record_sales_tax_collected: { readonly args: { collected: SalesTaxCollectedInput }; readonly reply: number }
  record_vendor_prepayment: { readonly args: { prepayment: VendorPrepaymentInput }; readonly reply: number }
  refresh_budget_actuals: { readonly args: { budgetId: number }; readonly reply: null }
  refund_customer_credit: { readonly args: { refund: CustomerCreditRefundInput }; readonly reply: null }
  refund_vendor_credit: { readonly args: { creditId: number; amount: number; refundDate: string; bankAccountId?: number | null }; readonly reply: null }
  rehire_employee: { readonly args: { employeeId: number; hireDate: string }; readonly reply: null }
  reimburse_mileage_entries: { readonly args: { request: ReimburseMileageRequestInput }; readonly reply: MileageReimbursementResult }
  reissue_paycheck: { readonly args: { request: ReissuePaycheckInput }; readonly reply: PrintedPaycheck }
  remote_invoke: { readonly args: { command: string; args?: JsonValue | null }; readonly reply: JsonValue }
  remove_accountant_entry: { readonly args: { entryId: number }; readonly reply: null }
  remove_local_tax_from_employee: { readonly args: { employeeId: number; localTaxId: number }; readonly reply: null }
  remove_payroll_item: { readonly args: { payRunId: number; employeeId: number }; readonly reply: JsonValue }
  rename_company: { readonly args: { id: string; name: string }; readonly reply: null }
  rename_device: { readonly args: { id: number; name: string }; readonly reply: null }
  reopen_bank_reconciliation: { readonly args: { reconciliationId: number }; readonly reply: BankReconciliation }
  reopen_hosted_books: { readonly args: {}; readonly reply: HostingStatus }
  reopen_period: { readonly args: { date?: string | null }; readonly reply: null }
  repair_database_indexes: { readonly args: {}; readonly reply: HealthReport }
  reset_giving_labels: { readonly args: {}; readonly reply: GivingLabels }
  reset_invoice_labels: { readonly args: {}; readonly reply: InvoiceLabels }
  resolve_withholding_reclass: { readonly args: { payrollItemId: number; federalAmount: number; stateAmount: number }; readonly reply: null }
  restore_database_backup: { readonly args: { backupPath: string }; readonly reply: StagedRestore }
  resume_timer: { readonly args: { timerId: number }; readonly reply: null }
  reverse_journal_entry: { readonly args: { entryId: number; date: string; memo?: string | null }; readonly reply: number }
  reverse_write_off: { readonly args: { creditId: number }; readonly reply: null }
  revoke_device: { readonly args: { id: number }; readonly reply: null }
  run_custom_report: { readonly args: { query: ReportQueryInput }; readonly reply: ReportResult }
  run_due_qbwc_connections: { readonly args: {}; readonly reply: readonly JsonValue[] }
  run_grouped_import: { readonly args: { content: string; mapping: GroupedImportMappingInput; profileId?: number | null }; readonly reply: GroupedImportResult }
  run_iif_import: { readonly args: { content: string; options: IifImportOptionsInput }; readonly reply: IifImportResult }
  run_qbwc_connection: { readonly args: { id: number }; readonly reply: QbwcRunResult }
  run_scheduled_backup_if_due: { readonly args: {}; readonly reply: BackupRunResult | null }
  run_scheduled_backup_now: { readonly args: {}; readonly reply: BackupRunResult }
  save_1099_settings: { readonly args: { settings: Form1099SettingsInput }; readonly reply: Form1099Settings }
  save_1099nec_pdf: { readonly args: { year: number; filePath: string }; readonly reply: null }
  save_backup_schedule: { readonly args: { schedule: BackupScheduleInput }; readonly reply: BackupSchedule }
  save_bank_rule: { readonly args: { rule: BankRuleInput }; readonly reply: number }
  save_check_alignment: { readonly args: { alignment: CheckAlignmentInput }; readonly reply: CheckAlignment }
  save_check_alignment_test_pdf: { readonly args: { filePath: string }; readonly reply: null }
  save_check_pdf: { readonly args: { payee: string; payeeAddress?: string | null; amount: number; date: string; memo: string; checkNumber: string; filePath: string; currency?: string | null }; readonly reply: null }
  save_credit_memo_pdf: { readonly args: { creditId: number; filePath: string }; readonly reply: null }
  save_csv_export: { readonly args: { tableName: string; filePath: string }; readonly reply: string }
  save_custom_report: { readonly args: { name: string; description?: string | null; definition: string }; readonly reply: number }
  save_customer_statements_pdf: { readonly args: { customerIds: readonly number[]; startDate: string; endDate: string; filePath: string }; readonly reply: null }
  save_deposit_slip_pdf: { readonly args: { id: number; filePath: string }; readonly reply: null }
  save_direct_deposit_settings: { readonly args: { settings: DirectDepositSettingsInput }; readonly reply: DirectDepositSettings }
  save_efw2_file: { readonly args: { year: number; options: Efw2OptionsInput; filePath: string }; readonly reply: Efw2Result }
  save_employer_suta_rate: { readonly args: { rate: EmployerSutaRateInput }; readonly reply: number }
  save_estimate_pdf: { readonly args: { estimateId: number; filePath: string }; readonly reply: null }
  save_file_parented: { readonly args: { defaultFilename?: string | null; filters: readonly DialogFilterInput[] }; readonly reply: string | null }
  save_fixed_asset: { readonly args: { asset: FixedAssetInput }; readonly reply: number }
  save_form_940_pdf: { readonly args: { year: number; filePath: string }; readonly reply: null }
  save_form_941_pdf: { readonly args: { year: number; quarter: number; filePath: string }; readonly reply: null }
  save_form_94x_pdf: { readonly args: { year: number; formName: string; filePath: string }; readonly reply: null }
  save_giving_batch_pdf: { readonly args: { startDate: string; endDate: string; filePath: string }; readonly reply: number }
  save_giving_statement_pdf: { readonly args: { customerId: number; startDate: string; endDate: string; filePath: string }; readonly reply: null }
  save_import_profile: { readonly args: { profile: ImportProfileInput }; readonly reply: number }
  save_invoice_pdf: { readonly args: { invoiceId: number; filePath: string }; readonly reply: null }
  save_json_export: { readonly args: { filePath: string }; readonly reply: string }
  save_local_tax_brackets: { readonly args: { localTaxId: number; brackets: readonly LocalTaxBracketInput[] }; readonly reply: null }
  save_pay_run_columns: { readonly args: { hidden?: readonly string[] }; readonly reply: readonly string[] }
  save_pay_stub_pdf: { readonly args: { payRunId: number; employeeId: number; filePath: string }; readonly reply: null }
  save_paycheck_pdf: { readonly args: { payRunId: number; employeeId: number; filePath: string }; readonly reply: null }
  save_payroll_item_splits: { readonly args: { payrollItemId: number; splits?: readonly PayrollItemSplitInput[] }; readonly reply: readonly PayrollItemSplit[] }
  save_purchase_order_pdf: { readonly args: { orderId: number; filePath: string }; readonly reply: JsonValue }
  save_recurring_journal_entry: { readonly args: { recurring: RecurringJournalEntryInput }; readonly reply: RecurringJournalEntry }
  save_sales_order_pdf: { readonly args: { orderId: number; filePath: string }; readonly reply: null }
  save_state_suta_table: { readonly args: { table: StateSutaTableInput }; readonly reply: number }
  save_state_tax_brackets: { readonly args: { tableId: number; brackets: readonly StateTaxBracketInput[] }; readonly reply: null }
  save_vendor_checks_pdf: { readonly args: { ids: readonly number[]; filePath: string }; readonly reply: null }
  save_w2_pdf: { readonly args: { year: number; filePath: string }; readonly reply: null }
  save_workers_comp_class: { readonly args: { class: WorkersCompClassInput }; readonly reply: number }
  scan_receipt: { readonly args: { id: number }; readonly reply: ReceiptScan }
  send_entity_email: { readonly args: { request: SendEmailRequestInput }; readonly reply: EmailResult }
  send_payment_reminder: { readonly args: { invoiceId: number }; readonly reply: ReminderResult }
  set_941_adjustments: { readonly args: { year: number; quarter: number; sickPay: number; tipsGtl: number; note?: string | null }; readonly reply: null }
  set_account_tax_line: { readonly args: { accountId: number; form: string; line?: string | null }; readonly reply: null }
  set_company_user_active: { readonly args: { userId: number; isActive: boolean }; readonly reply: null }
  set_company_user_grants: { readonly args: { userId: number; isAdmin: boolean; grants: readonly GrantRecordInput[] }; readonly reply: null }
  set_customer_payment_terms: { readonly args: { customerId: number; terms: number }; readonly reply: null }
  set_employee_workers_comp_class: { readonly args: { employeeId: number; classId?: number | null }; readonly reply: null }
  set_opening_balance: { readonly args: { accountId: number; date: string; amount: number }; readonly reply: null }
  set_prior_payroll: { readonly args: { prior: PriorPayrollInput }; readonly reply: number }
  set_reconciliation_line_cleared: { readonly args: { reconciliationId: number; journalEntryLineId: number; cleared: boolean; changesOnly?: boolean }; readonly reply: ReconciliationTick | ReconciliationWorksheet }
  set_reconciliation_notes: { readonly args: { reconciliationId: number; notes: string }; readonly reply: null }
  set_report_dashboard: { readonly args: { id: number; onDashboard: boolean }; readonly reply: null }
  simplefin_claim_token: { readonly args: { setupToken: string }; readonly reply: null }
  simplefin_disconnect: { readonly args: {}; readonly reply: null }
  simplefin_get_accounts: { readonly args: {}; readonly reply: readonly SimplefinAccountSummary[] }
  simplefin_sync: { readonly args: {}; readonly reply: SimplefinSyncResult }
  simplefin_sync_account: { readonly args: { bankAccountId: number }; readonly reply: SimplefinSyncResult }
  start_bank_reconciliation: { readonly args: { bankAccountId: number; statementDate: string; statementEndingBalance: number }; readonly reply: BankReconciliation }
  start_hosting: { readonly args: { port?: number | null }; readonly reply: HostingStatus }
  start_timer: { readonly args: { timer: ActiveTimerInput }; readonly reply: number }
  stop_hosting: { readonly args: {}; readonly reply: HostingStatus }
  stop_timer: { readonly args: { timerId: number }; readonly reply: TimeEntry }
  suggest_accountant_passphrase: { readonly args: {}; readonly reply: string }
  suggest_bank_category: { readonly args: { transactionId: number }; readonly reply: CategorySuggestion | null }
  switch_company: { readonly args: { id: string }; readonly reply: null }
  temp_print_path: { readonly args: { name: string }; readonly reply: string }
  terminate_employee: { readonly args: { request: TerminationRequestInput }; readonly reply: PayRun | null }
  test_email_settings: { readonly args: { request: TestEmailRequestInput }; readonly reply: EmailResult }
  unassign_employee_from_project: { readonly args: { projectId: number; employeeId: number }; readonly reply: null }
  undo_asset_disposal: { readonly args: { assetId: number }; readonly reply: null }
  undo_last_depreciation: { readonly args: {}; readonly reply: string | null }
  undo_mileage_reimbursement: { readonly args: { id: number }; readonly reply: number }
  undo_returned_check: { readonly args: { sourceType: string; sourceId: number }; readonly reply: null }
  unlock_app: { readonly args: { password: string }; readonly reply: boolean }
  unmatch_bank_transaction: { readonly args: { transactionId: number }; readonly reply: null }
  update_account: { readonly args: { account: AccountInput }; readonly reply: Account }
  update_app_settings: { readonly args: { settings: AppSettingsInput }; readonly reply: AppSettings }
  update_attachment_description: { readonly args: { attachmentId: number; description: string }; readonly reply: null }
  update_bank_account: { readonly args: { account: BankAccountInput }; readonly reply: BankAccount }
  update_bank_register_entry: { readonly args: { journalEntryId: number; entry: BankRegisterEntryInput }; readonly reply: null }
  update_bill: { readonly args: { bill: BillInput }; readonly reply: JsonValue }
  update_budget: { readonly args: { budget: BudgetInput }; readonly reply: null }
  update_budget_alert: { readonly args: { alert: BudgetAlertInput }; readonly reply: null }
  update_budget_item: { readonly args: { item: BudgetItemInput }; readonly reply: null }
  update_class: { readonly args: { class: ClassInput }; readonly reply: null }
  update_company_settings: { readonly args: { settings: CompanySettingsInput }; readonly reply: CompanySettingsReply }
  update_currency: { readonly args: { currency: CurrencyInput }; readonly reply: Currency }
  update_custom_report: { readonly args: { id: number; name: string; description?: string | null; definition: string }; readonly reply: null }
  update_customer: { readonly args: { customer: CustomerInput }; readonly reply: Customer }
  update_customer_contact: { readonly args: { contact: CustomerContactInput }; readonly reply: null }
  update_email_settings: { readonly args: { settings: EmailSettingsInput }; readonly reply: EmailSettings }
  update_email_template: { readonly args: { template: EmailTemplateInput }; readonly reply: null }
  update_employee: { readonly args: { employee: EmployeeInput }; readonly reply: Employee }
  update_estimate: { readonly args: { estimate: EstimateInput }; readonly reply: Estimate }
  update_exchange_rate: { readonly args: { rate: ExchangeRateInput }; readonly reply: ExchangeRate }
  update_garnishment: { readonly args: { garnishment: GarnishmentInputInput }; readonly reply: null }
  update_giving_labels: { readonly args: { labels: GivingLabelsInput }; readonly reply: GivingLabels }
  update_invoice: { readonly args: { invoice: InvoiceInput }; readonly reply: Invoice }
  update_invoice_labels: { readonly args: { labels: InvoiceLabelsInput }; readonly reply: InvoiceLabels }
  update_journal_entry: { readonly args: { entry: JournalEntryInput }; readonly reply: null }
  update_local_tax_definition: { readonly args: { definition: LocalTaxDefinitionInput }; readonly reply: LocalTaxDefinition }
  update_location: { readonly args: { location: LocationInput }; readonly reply: null }
  update_mileage_entry: { readonly args: { entry: MileageEntryInput }; readonly reply: MileageEntry }
  update_mileage_rate: { readonly args: { rate: MileageRateInput }; readonly reply: MileageRate }
  update_payment_link_status: { readonly args: { linkId: number; status: string }; readonly reply: null }
  update_payment_settings: { readonly args: { settings: PaymentSettingsInput }; readonly reply: PaymentSettings }
  update_payroll_item: { readonly args: { payRunId: number; employeeId: number; input: PayrollInputInput }; readonly reply: PayrollItem }
  update_product: { readonly args: { product: ProductInput }; readonly reply: Product }
  update_project: { readonly args: { project: ProjectInput }; readonly reply: Project }
  update_purchase_order: { readonly args: { order: PurchaseOrderInput }; readonly reply: JsonValue }
  update_purchase_order_status: { readonly args: { id: number; status: string }; readonly reply: JsonValue }
  update_qbwc_connection: { readonly args: { id: number; password?: string | null; runEveryMinutes?: number | null; isActive: boolean }; readonly reply: QbwcConnection }
  update_receipt: { readonly args: { receipt: ReceiptInput }; readonly reply: null }
  update_recurring_bill: { readonly args: { recurring: RecurringBillInput }; readonly reply: RecurringBill }
  update_recurring_invoice: { readonly args: { recurring: RecurringInvoiceInput }; readonly reply: RecurringInvoice }
  update_sales_order: { readonly args: { order: SalesOrderInput }; readonly reply: SalesOrder }
  update_sales_tax_filing: { readonly args: { filing: SalesTaxFilingInput }; readonly reply: null }
  update_service: { readonly args: { service: ServiceInput }; readonly reply: Service }
  update_simplefin_mapping: { readonly args: { mapping: SimplefinAccountMappingInput }; readonly reply: null }
  update_state_tax_table: { readonly args: { table: StateTaxTableInput }; readonly reply: null }
  update_tax_jurisdiction: { readonly args: { jurisdiction: TaxJurisdictionInput }; readonly reply: null }
  update_tax_rate: { readonly args: { rate: TaxRateInput }; readonly reply: null }
  update_time_entry: { readonly args: { entry: TimeEntryInput }; readonly reply: TimeEntry }
  update_timer: { readonly args: { timer: ActiveTimerInput }; readonly reply: null }
  update_transaction_category: { readonly args: { transactionId: number; category: string }; readonly reply: null }
  update_transaction_payee: { readonly args: { transactionId: number; payee: string }; readonly reply: null }
  update_vehicle: { readonly args: { vehicle: VehicleInput }; readonly reply: Vehicle }
  update_vendor: { readonly args: { vendor: VendorInput }; readonly reply: JsonValue }
  upload_attachment: { readonly args: { entityType: string; entityId: number; originalName: string; fileDataBase64: JsonValue; description?: string | null }; readonly reply: number }
  upload_receipt: { readonly args: { originalName: string; fileDataBase64: JsonValue; mimeType?: string | null }; readonly reply: number }
  upload_receipt_from_path: { readonly args: { filePath: string }; readonly reply: number }
  verify_encryption_password: { readonly args: { password: string }; readonly reply: boolean }
  void_bill: { readonly args: { id: number }; readonly reply: JsonValue }
  void_check: { readonly args: { request: VoidCheckInput }; readonly reply: number }
  void_customer_credit: { readonly args: { creditId: number }; readonly reply: null }
  void_invoice: { readonly args: { id: number }; readonly reply: JsonValue }
  void_pay_run: { readonly args: { id: number; reason?: string | null }; readonly reply: JsonValue }
  void_paycheck: { readonly args: { payRunId: number; employeeId: number; reason?: string | null }; readonly reply: JsonValue }
  void_sales_receipt: { readonly args: { id: number }; readonly reply: null }
  void_vendor_prepayment: { readonly args: { creditId: number }; readonly reply: null }
  waive_invoice_late_fees: { readonly args: { invoiceId: number; date?: string | null }; readonly reply: WaiveResult }
  write_file_bytes: { readonly args: { path: string; dataBase64: string }; readonly reply: null }
  write_ods_file: { readonly args: { path: string; sheetName: string; rows: readonly JsonValue[] }; readonly reply: null }
  write_off_invoice: { readonly args: { request: WriteOffInput }; readonly reply: number }
  write_text_file: { readonly args: { path: string; content: string }; readonly reply: null }
}

/** The host's own operations the page asks for by name in a hosted company: edit holds and polling. */
export const hostSessionOperations = ['acquire_lease', 'catch_up', 'describe', 'release_lease', 'renew_lease'] as const

export type HostSessionOperation = (typeof hostSessionOperations)[number]

/** The changes that carry the version of the record their editor read (`expectedRowVersion`). */
export const versionedChanges = ['update_account', 'update_bank_account', 'update_bill', 'update_customer', 'update_employee', 'update_estimate', 'update_invoice', 'update_journal_entry', 'update_product', 'update_project', 'update_purchase_order', 'update_recurring_invoice', 'update_sales_order', 'update_service', 'update_vendor'] as const satisfies readonly CommandName[]

/** The refusal of such a change when the record was saved by someone else since it was read. */
export const staleRefusal = "This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again."
