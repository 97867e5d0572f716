/**
 * How each page command travels while the page works in a hosted company. The tables are data,
 * not logic: invoke.ts reads them. No name stands in two tables (hostedRouting.test.ts checks).
 */

/** Always answered by this machine's core, hosted or not. */
export const localOnlyCommands: ReadonlySet<string> = new Set([
  'get_auth_status', 'unlock_app', 'lock_app', 'enable_app_password', 'disable_app_password',
  'change_app_password', 'temp_print_path', 'print_pdf_file', 'check_for_update',
  'quick_database_health', 'full_database_health', 'rebuild_database', 'repair_database_indexes',
  'list_companies', 'create_company', 'switch_company', 'rename_company', 'delete_company',
  'read_logo_preview', 'start_hosting', 'stop_hosting', 'hosting_status', 'begin_pairing',
  'cancel_pairing', 'reopen_hosted_books', 'list_paired_devices', 'revoke_device', 'rename_device',
  'list_company_users', 'create_company_user', 'set_company_user_grants', 'set_company_user_active',
  'change_company_user_password', 'client_profile', 'client_pair', 'client_forget',
  'client_sign_in', 'client_disconnect', 'client_status', 'remote_invoke', 'save_file_parented',
  'pick_file_parented', 'pick_files_parented', 'pick_folder_parented', 'print_view',
  'write_text_file', 'write_ods_file', 'write_file_bytes', 'read_form_template', 'open_pdf_bytes',
  'read_file_base64', 'parse_import_file', 'get_import_entity_types', 'get_import_target_fields',
  'get_import_templates', 'parse_state_tax_file', 'parse_state_tax_excel_bytes',
  'parse_state_tax_pdf_bytes', 'read_qwc_file',
])

/**
 * Commands whose bytes cross between this machine and the host (see invoke.ts), with the host's
 * request each one ends in: a receipt picked by path is read here and uploaded like any other.
 */
export const fileRequests: Readonly<Record<string, string>> = {
  upload_receipt: 'upload_receipt',
  upload_attachment: 'upload_attachment',
  upload_receipt_from_path: 'upload_receipt',
  get_receipt_image: 'get_receipt_image',
  download_attachment: 'download_attachment',
}

export const fileCommands: ReadonlySet<string> = new Set(Object.keys(fileRequests))

export type RenderMode = 'save' | 'preview'

export interface RenderRoute {
  /** The host's render request. */
  request: string
  /** save: write the bytes to the caller's `filePath`; preview: open them in the PDF viewer. */
  mode: RenderMode
  /** Reply field that holds the document; null when the whole reply is the document. */
  documentField: string | null
  /** Reply field handed back to the caller; null when the caller gets null. */
  resultField: string | null
  /** Send `file_name`, the last component of `filePath`, with the request. */
  sendFileName: boolean
}

/** Documents drawn by the host; this machine stores or opens the bytes. */
export const pdfCommands: Readonly<Record<string, RenderRoute>> = {

  save_invoice_pdf: {
    request: 'render_invoice_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_invoice_pdf: {
    request: 'render_invoice_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_estimate_pdf: {
    request: 'render_estimate_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_estimate_pdf: {
    request: 'render_estimate_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_sales_order_pdf: {
    request: 'render_sales_order_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_sales_order_pdf: {
    request: 'render_sales_order_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_purchase_order_pdf: {
    request: 'render_purchase_order_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_purchase_order_pdf: {
    request: 'render_purchase_order_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_customer_statements_pdf: {
    request: 'render_customer_statements_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_customer_statement_pdf: {
    request: 'render_customer_statement_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_credit_memo_pdf: {
    request: 'render_credit_memo_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_giving_statement_pdf: {
    request: 'render_giving_statement_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_giving_statement_pdf: {
    request: 'render_giving_statement_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_giving_batch_pdf: {
    request: 'render_giving_batch_pdf',
    mode: 'save',
    documentField: 'pdf',
    resultField: 'count',
    sendFileName: false,
  },
  preview_giving_batch_pdf: {
    request: 'render_giving_batch_pdf',
    mode: 'preview',
    documentField: 'pdf',
    resultField: 'count',
    sendFileName: false,
  },
  preview_gift_receipt_pdf: {
    request: 'render_gift_receipt_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_deposit_slip_pdf: {
    request: 'render_deposit_slip_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_deposit_slip_pdf: {
    request: 'render_deposit_slip_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_check_pdf: {
    request: 'render_check_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_vendor_checks_pdf: {
    request: 'render_vendor_checks_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  print_register_checks: {
    request: 'render_register_checks_pdf',
    mode: 'save',
    documentField: 'pdf',
    resultField: 'printed',
    sendFileName: false,
  },
  save_check_alignment_test_pdf: {
    request: 'render_check_alignment_test_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_1099nec_pdf: {
    request: 'render_1099nec_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  print_paychecks: {
    request: 'render_paychecks_pdf',
    mode: 'save',
    documentField: 'pdf',
    resultField: 'checks',
    sendFileName: false,
  },
  save_pay_stub_pdf: {
    request: 'render_pay_stub_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  preview_paycheck_pdf: {
    request: 'render_paycheck_pdf',
    mode: 'preview',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_paycheck_pdf: {
    request: 'render_paycheck_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_form_941_pdf: {
    request: 'render_form_941_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_form_940_pdf: {
    request: 'render_form_940_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_form_94x_pdf: {
    request: 'render_form_94x_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_w2_pdf: {
    request: 'render_w2_pdf',
    mode: 'save',
    documentField: null,
    resultField: null,
    sendFileName: false,
  },
  save_efw2_file: {
    request: 'render_efw2_file',
    mode: 'save',
    documentField: 'file',
    resultField: 'result',
    sendFileName: true,
  },
  create_direct_deposit_file: {
    request: 'render_direct_deposit_file',
    mode: 'save',
    documentField: 'file',
    resultField: 'record',
    sendFileName: true,
  },
  create_prenote_file: {
    request: 'render_prenote_file',
    mode: 'save',
    documentField: 'file',
    resultField: 'record',
    sendFileName: true,
  },
}

export interface RewrittenRoute {
  request: string
  /** Sent as is, whatever the caller passed. */
  args: Record<string, unknown>
}

/** The host's list of recurring invoices answers the "due" question with a fixed filter. */
export const rewrittenCommands: Readonly<Record<string, RewrittenRoute>> = {
  get_due_recurring_invoices: {
    request: 'list_recurring_invoices',
    args: { filter: { due_only: true, is_active: true } },
  },
}

/** Page command → the host's request of another name; keys go in snake case. */
export const mappedCommands: Readonly<Record<string, string>> = {
  get_customers: 'list_customers',
  get_customer_contacts: 'list_customer_contacts',
  get_estimates: 'list_estimates',
  convert_to_invoice: 'convert_estimate_to_invoice',
  generate_estimate_pdf: 'render_estimate_pdf',
  get_sales_orders: 'list_sales_orders',
  get_sales_order_invoice_refs: 'list_sales_order_invoice_refs',
  generate_sales_order_pdf: 'render_sales_order_pdf',
  get_invoices: 'list_invoices',
  get_invoice_payments: 'list_invoice_payments',
  get_customer_payments: 'list_customer_payments',
  generate_invoice_pdf: 'render_invoice_pdf',
  get_recurring_invoices: 'list_recurring_invoices',
  generate_single_recurring_invoice: 'generate_recurring_invoice',
  get_vendors: 'list_vendors',
  get_purchase_orders: 'list_purchase_orders',
  get_next_po_number: 'next_po_number',
  get_purchase_order_receipts: 'list_purchase_order_receipts',
  get_open_purchase_orders: 'list_open_purchase_orders',
  generate_purchase_order_pdf: 'render_purchase_order_pdf',
  get_bills: 'list_bills',
  get_next_bill_number: 'next_bill_number',
  get_bill_payments: 'list_bill_payments',
  get_bill_discount_offer: 'bill_discount_offer',
  get_bank_accounts: 'list_bank_accounts',
  get_bank_transactions: 'list_bank_transactions',
  get_bank_reconciliations: 'list_bank_reconciliations',
  get_accounts: 'list_accounts',
  get_accounts_including_inactive: 'list_accounts_including_inactive',
  get_account_types: 'list_account_types',
  get_journal_entries: 'list_journal_entries',
  get_period_closed_through: 'period_closed_through',
  get_products: 'list_products',
  get_services: 'list_services',
  get_employees: 'list_employees',
  get_prior_payroll: 'list_prior_payroll',
  get_pay_runs: 'list_pay_runs',
  get_tax_payments: 'list_tax_payments',
}

/** Sent to the host under their own names, keys in snake case. */
export const passThroughCommands: ReadonlySet<string> = new Set([
  'get_customer', 'create_customer', 'update_customer', 'delete_customer',
  'create_customer_contact', 'update_customer_contact', 'delete_customer_contact', 'get_estimate',
  'create_estimate', 'update_estimate', 'delete_estimate', 'get_sales_order', 'create_sales_order',
  'update_sales_order', 'cancel_sales_order', 'delete_sales_order', 'close_sales_order_short',
  'create_invoice_from_sales_order', 'get_invoice', 'create_invoice', 'update_invoice',
  'delete_invoice', 'void_invoice', 'record_payment', 'delete_payment', 'freight_tax_rate',
  'get_open_invoices_for_payment', 'receive_customer_payment', 'get_received_payments',
  'get_received_payment', 'delete_received_payment', 'get_customer_statement',
  'get_statement_customers', 'record_returned_check', 'undo_returned_check',
  'list_customer_credits', 'issue_customer_credit', 'apply_customer_credit',
  'refund_customer_credit', 'write_off_invoice', 'reverse_write_off', 'get_invoice_credits',
  'apply_customer_credits', 'get_recurring_invoice', 'create_recurring_invoice',
  'update_recurring_invoice', 'delete_recurring_invoice', 'process_recurring_invoices',
  'preview_recurring_invoice', 'get_vendor', 'create_vendor', 'update_vendor', 'delete_vendor',
  'get_purchase_order', 'create_purchase_order', 'update_purchase_order', 'delete_purchase_order',
  'receive_purchase_order_items', 'convert_purchase_order_to_bill', 'bill_purchase_order',
  'update_purchase_order_status', 'get_bill', 'create_bill', 'update_bill', 'delete_bill',
  'void_bill', 'record_bill_payment', 'delete_bill_payment', 'get_bills_to_pay', 'pay_bills',
  'get_vendor_payments', 'get_vendor_payment', 'delete_vendor_payment', 'list_vendor_credits',
  'issue_vendor_credit', 'apply_vendor_credit', 'refund_vendor_credit', 'list_recurring_bills',
  'create_recurring_bill', 'update_recurring_bill', 'delete_recurring_bill',
  'generate_due_recurring_bills', 'generate_next_recurring_bill', 'get_bank_account',
  'create_bank_account', 'update_bank_account', 'delete_bank_account', 'get_bank_transaction',
  'parse_bank_file', 'import_bank_transactions', 'match_bank_transaction',
  'unmatch_bank_transaction', 'exclude_bank_transaction', 'find_transaction_matches',
  'categorize_bank_transaction', 'categorize_bank_transfer', 'suggest_bank_category',
  'start_bank_reconciliation', 'get_reconciliation_worksheet', 'set_reconciliation_line_cleared',
  'finalize_bank_reconciliation', 'get_reconciliation_report', 'delete_bank_reconciliation',
  'reopen_bank_reconciliation', 'set_reconciliation_notes', 'create_bank_register_entry',
  'get_bank_register', 'void_check', 'get_bank_register_entry', 'update_bank_register_entry',
  'get_last_register_entry_for_payee', 'get_register_payees', 'get_register_checks_to_print',
  'get_next_check_number', 'get_check_alignment', 'save_check_alignment', 'get_dashboard_data',
  'get_undeposited_items', 'get_deposits', 'create_deposit', 'delete_deposit',
  'get_reconciliation_summary', 'reconcile_bank_transaction', 'get_sales_receipts',
  'create_sales_receipt', 'void_sales_receipt', 'get_giving_donors', 'get_giving_labels',
  'update_giving_labels', 'reset_giving_labels', 'get_invoice_labels', 'set_customer_payment_terms',
  'void_customer_credit', 'preview_customer_merge', 'merge_customers', 'record_vendor_prepayment',
  'void_vendor_prepayment', 'get_subcontractor_summary', 'get_efile_mandate_status', 'get_class',
  'create_class', 'update_class', 'delete_class', 'get_location', 'create_location',
  'update_location', 'delete_location', 'get_audit_log', 'execute_import', 'get_import_profiles',
  'check_import_profile_columns', 'save_import_profile', 'delete_import_profile',
  'preview_grouped_import', 'run_grouped_import', 'preview_iif_import', 'run_iif_import',
  'get_receipts', 'get_receipt', 'get_pending_receipts_count', 'check_ocr_available',
  'update_receipt', 'delete_receipt', 'discard_receipt', 'scan_receipt', 'mark_receipt_processed',
  'get_attachments', 'delete_attachment', 'get_email_settings', 'update_email_settings',
  'test_email_settings', 'get_email_templates', 'update_email_template', 'send_entity_email',
  'email_customer_statement', 'email_customer_statements', 'email_gift_receipt',
  'email_giving_statement', 'email_giving_statements', 'email_pay_stub',
  'process_pending_reminders', 'process_pending_late_fees', 'get_simplefin_connection',
  'get_simplefin_mappings', 'create_simplefin_mapping', 'update_simplefin_mapping',
  'delete_simplefin_mapping', 'simplefin_claim_token', 'simplefin_disconnect',
  'simplefin_get_accounts', 'simplefin_sync', 'simplefin_sync_account', 'list_qbwc_connections',
  'add_qbwc_connection', 'update_qbwc_connection', 'delete_qbwc_connection', 'get_payment_settings',
  'update_payment_settings', 'get_active_payment_link', 'create_stripe_payment_link',
  'reconcile_invoice_payment', 'get_w2_report', 'get_direct_deposit_settings',
  'save_direct_deposit_settings', 'get_direct_deposit_employees', 'get_direct_deposit_preview',
  'get_prenote_files', 'delete_direct_deposit_file', 'clear_employee_bank_details',
  'waive_invoice_late_fees', 'update_company_settings', 'update_invoice_labels',
  'reset_invoice_labels', 'apply_nonprofit_chart', 'get_withholding_reclass_notice',
  'acknowledge_withholding_reclass', 'resolve_withholding_reclass', 'get_local_tax_definitions',
  'create_local_tax_definition', 'update_local_tax_definition', 'delete_local_tax_definition',
  'get_local_tax_brackets', 'save_local_tax_brackets', 'get_employee_local_taxes',
  'assign_local_tax_to_employee', 'remove_local_tax_from_employee', 'get_payroll_item_local_taxes',
  'get_garnishments', 'create_garnishment', 'update_garnishment', 'delete_garnishment',
  'get_employer_suta_rates', 'save_employer_suta_rate', 'delete_employer_suta_rate',
  'get_states_missing_suta_rate', 'get_state_tax_tables', 'get_state_tax_brackets',
  'create_state_tax_table', 'update_state_tax_table', 'delete_state_tax_table',
  'import_default_state_tables', 'import_state_tax_table', 'get_tax_table_template',
  'get_paycheck_reissues', 'reissue_paycheck', 'get_prevailing_wage_report', 'get_filings',
  'mark_filing_submitted', 'set_941_adjustments', 'get_form_941', 'get_form_940', 'get_form_94x',
  'get_projects', 'get_project', 'create_project', 'update_project', 'delete_project',
  'assign_employee_to_project', 'unassign_employee_from_project', 'get_employee_projects',
  'get_project_employees', 'get_time_entries', 'get_time_entry_totals', 'create_time_entry',
  'update_time_entry', 'delete_time_entry', 'get_active_timers', 'start_timer', 'stop_timer',
  'pause_timer', 'resume_timer', 'update_timer', 'discard_timer', 'get_vehicles', 'get_vehicle',
  'create_vehicle', 'update_vehicle', 'delete_vehicle', 'get_mileage_rates', 'get_mileage_rate',
  'get_current_mileage_rate', 'create_mileage_rate', 'update_mileage_rate', 'delete_mileage_rate',
  'get_mileage_entries', 'get_mileage_entry', 'get_mileage_summary', 'create_mileage_entry',
  'update_mileage_entry', 'delete_mileage_entry', 'approve_mileage_entry',
  'reimburse_mileage_entries', 'undo_mileage_reimbursement', 'get_budgets', 'get_budget',
  'get_budget_with_items', 'get_budget_items', 'get_budget_fiscal_years', 'get_budget_vs_actual',
  'refresh_budget_actuals', 'create_budget', 'update_budget', 'delete_budget', 'create_budget_item',
  'update_budget_item', 'delete_budget_item', 'get_budget_alerts', 'get_triggered_alerts',
  'create_budget_alert', 'update_budget_alert', 'delete_budget_alert', 'get_currencies',
  'get_currency', 'get_currency_by_code', 'get_exchange_rates', 'get_exchange_rate',
  'get_exchange_rate_for_date', 'convert_currency', 'create_currency', 'update_currency',
  'delete_currency', 'create_exchange_rate', 'update_exchange_rate', 'delete_exchange_rate',
  'get_tax_jurisdiction', 'create_tax_jurisdiction', 'update_tax_jurisdiction',
  'delete_tax_jurisdiction', 'create_tax_rate', 'update_tax_rate', 'get_sales_tax_report',
  'get_sales_tax_collected_by_period', 'record_sales_tax_collected', 'get_sales_tax_filings',
  'get_sales_tax_filing', 'get_upcoming_sales_tax_filings', 'generate_sales_tax_filing_report',
  'create_sales_tax_filing', 'update_sales_tax_filing', 'delete_sales_tax_filing',
  'mark_sales_tax_filing_filed', 'mark_sales_tax_filing_paid', 'get_bank_rules', 'save_bank_rule',
  'delete_bank_rule', 'apply_bank_rules', 'get_account', 'create_account', 'update_account',
  'delete_account', 'get_journal_entry', 'create_journal_entry', 'update_journal_entry',
  'reverse_journal_entry', 'close_period_through', 'reopen_period', 'get_opening_balances',
  'set_opening_balance', 'add_opening_invoice', 'add_opening_bill', 'close_opening_balance_equity',
  'list_recurring_journal_entries', 'save_recurring_journal_entry',
  'delete_recurring_journal_entry', 'generate_due_recurring_journal_entries',
  'generate_next_recurring_journal_entry', 'list_fixed_assets', 'get_depreciation_schedule',
  'save_fixed_asset', 'delete_fixed_asset', 'post_depreciation', 'undo_last_depreciation',
  'dispose_fixed_asset', 'undo_asset_disposal', 'get_product', 'create_product', 'update_product',
  'delete_product', 'adjust_stock', 'get_stock_history', 'get_inventory_valuation',
  'post_inventory_valuation', 'get_service', 'get_service_by_code', 'create_service',
  'update_service', 'delete_service', 'get_profit_loss', 'get_profit_loss_by_location',
  'get_balance_sheet', 'get_comparative_profit_loss', 'get_comparative_balance_sheet',
  'get_tax_form', 'get_tax_line_mappings', 'set_account_tax_line', 'accept_tax_line_suggestions',
  'get_tax_summary', 'get_cash_flow', 'get_trial_balance_report', 'get_adjusted_trial_balance',
  'get_fiscal_year_balances', 'get_general_ledger', 'get_custom_transaction_report',
  'get_dashboard_chart_data', 'get_profit_margin_report', 'get_project_profitability',
  'get_accounts_receivable_aging', 'get_income_by_customer', 'get_accounts_payable_aging',
  'get_expense_by_vendor', 'get_vendor_expense_transactions', 'get_1099_report',
  'get_1099_accounts', 'save_1099_settings', 'get_1099_eligible_vendors', 'get_payroll_summary',
  'get_report_builder_schema', 'run_custom_report', 'list_custom_reports', 'save_custom_report',
  'update_custom_report', 'delete_custom_report', 'set_report_dashboard', 'get_employee',
  'create_employee', 'update_employee', 'delete_employee', 'check_prior_payroll',
  'set_prior_payroll', 'delete_prior_payroll', 'get_pay_run', 'create_pay_run', 'approve_pay_run',
  'process_pay_run', 'delete_pay_run', 'update_payroll_item', 'remove_payroll_item',
  'get_payroll_item_splits', 'save_payroll_item_splits', 'get_pay_run_columns',
  'save_pay_run_columns', 'void_pay_run', 'void_paycheck', 'get_voided_paychecks',
  'get_tracked_hours', 'get_pto_ledger', 'adjust_pto_balance', 'get_tax_liability_summary',
  'create_tax_payment', 'delete_tax_payment', 'get_withholdings_owed', 'get_workers_comp_classes',
  'save_workers_comp_class', 'delete_workers_comp_class', 'get_employee_workers_comp_class',
  'set_employee_workers_comp_class', 'get_workers_comp_report', 'get_new_hire_report',
  'mark_new_hire_reported', 'plan_final_pay', 'terminate_employee', 'rehire_employee',
  'move_contractor_to_vendors', 'get_state_certificate', 'get_company_settings', 'get_tax_rates',
  'get_tax_jurisdictions', 'get_classes', 'get_locations', 'acquire_lease', 'renew_lease',
  'release_lease', 'catch_up', 'describe',
])

/** Every host request the tables above can send: what the host's operation table must hold. */
export function hostRequests(): Set<string> {
  return new Set([
    ...Object.values(fileRequests),
    ...Object.values(pdfCommands).map((route) => route.request),
    ...Object.values(rewrittenCommands).map((route) => route.request),
    ...Object.values(mappedCommands),
    ...passThroughCommands,
  ])
}

/** Every page command the tables above route, table by table in the order they are consulted. */
export function routedCommands(): string[] {
  return [
    ...localOnlyCommands,
    ...fileCommands,
    ...Object.keys(pdfCommands),
    ...Object.keys(rewrittenCommands),
    ...Object.keys(mappedCommands),
    ...passThroughCommands,
  ]
}

/** Media type of an uploaded receipt, by the extension of its name (compared in lower case). */
export const receiptMimeTypes: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  pdf: 'application/pdf',
}
