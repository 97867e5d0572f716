// Each command's contract (its area of the books, its effect on the company file) against what
// the program's other rules say of the same commands: an accountant's copy refuses only commands
// that change the company file, and a page command that travels to a host is read or written
// there as the host's table of remote operations says. And the page's module of command names is
// the table's, as committed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/command_module.h"
#include "app/commands.h"
#include "support/test_paths.h"

namespace velquorn::app {
namespace {

// The commands an accountant's copy refuses, as that rule lists them.
constexpr std::string_view kRefusedInACopy = R"(
accept_tax_line_suggestions acknowledge_withholding_reclass add_opening_bill add_opening_invoice
add_qbwc_connection adjust_pto_balance adjust_stock apply_bank_rules apply_customer_credits
apply_invoice_late_fee approve_mileage_entry approve_pay_run assign_employee_to_project
assign_local_tax_to_employee bill_purchase_order cancel_sales_order categorize_bank_transaction
categorize_bank_transfer change_encryption_password clear_employee_bank_details
close_opening_balance_equity close_period_through close_sales_order_short convert_currency
convert_purchase_order_to_bill convert_to_invoice create_account create_bank_account
create_bank_register_entry create_bill create_budget create_budget_alert create_budget_item
create_class create_currency create_customer create_customer_contact create_deposit
create_direct_deposit_file create_employee create_estimate create_exchange_rate
create_garnishment create_invoice create_invoice_from_sales_order create_journal_entry
create_local_tax_definition create_location create_mileage_entry create_mileage_rate
create_pay_run create_payment_link create_prenote_file create_product create_project
create_purchase_order create_recurring_bill create_recurring_invoice create_sales_order
create_sales_receipt create_sales_tax_filing create_service create_simplefin_mapping
create_state_tax_table create_stripe_payment_link create_tax_jurisdiction create_tax_payment
create_tax_rate create_time_entry create_vehicle create_vendor delete_account delete_attachment
delete_bank_account delete_bank_reconciliation delete_bank_rule delete_bill delete_bill_payment
delete_budget delete_budget_alert delete_budget_item delete_class delete_currency
delete_customer delete_customer_contact delete_deposit delete_direct_deposit_file
delete_employee delete_employer_suta_rate delete_estimate delete_exchange_rate
delete_fixed_asset delete_garnishment delete_import_profile delete_invoice
delete_local_tax_definition delete_location delete_mileage_entry delete_mileage_rate
delete_pay_run delete_payment delete_prior_payroll delete_product delete_project
delete_purchase_order delete_qbwc_connection delete_receipt delete_received_payment
delete_recurring_bill delete_recurring_invoice delete_recurring_journal_entry delete_sales_order
delete_sales_tax_filing delete_service delete_simplefin_mapping delete_state_tax_table
delete_tax_jurisdiction delete_tax_payment delete_time_entry delete_vehicle delete_vendor
delete_vendor_payment delete_workers_comp_class disable_encryption discard_receipt discard_timer
dispose_fixed_asset email_customer_statement email_customer_statements email_gift_receipt
email_giving_statement email_giving_statements enable_encryption exclude_bank_transaction
execute_import finalize_bank_reconciliation generate_due_recurring_bills
generate_due_recurring_journal_entries generate_next_recurring_bill
generate_next_recurring_journal_entry get_direct_deposit_employees get_direct_deposit_preview
get_direct_deposit_settings get_prenote_files import_accountant_changes import_bank_transactions
import_default_state_tables import_state_tax_table issue_customer_credit mark_filing_submitted
mark_new_hire_reported mark_receipt_processed mark_sales_tax_filing_filed
mark_sales_tax_filing_paid match_bank_transaction merge_customers move_contractor_to_vendors
pause_timer pay_bills plan_final_pay post_depreciation post_inventory_valuation
print_register_checks process_pay_run process_pending_late_fees process_pending_reminders
process_recurring_invoices receive_customer_payment receive_purchase_order_items
reconcile_bank_transaction reconcile_invoice_payment record_bill_payment record_payment
record_returned_check record_sales_tax_collected record_vendor_prepayment refresh_budget_actuals
refund_customer_credit
refund_vendor_credit rehire_employee reimburse_mileage_entries reissue_paycheck
remove_payroll_item reopen_bank_reconciliation reopen_period reset_giving_labels
reset_invoice_labels resolve_withholding_reclass resume_timer reverse_journal_entry
reverse_write_off run_due_qbwc_connections run_grouped_import run_iif_import run_qbwc_connection
save_1099_settings save_bank_rule save_check_alignment save_direct_deposit_settings
save_efw2_file save_employer_suta_rate save_fixed_asset save_import_profile
save_local_tax_brackets save_payroll_item_splits save_recurring_journal_entry
save_state_suta_table save_state_tax_brackets save_workers_comp_class send_entity_email
send_payment_reminder set_941_adjustments set_account_tax_line set_customer_payment_terms
set_employee_workers_comp_class set_opening_balance set_prior_payroll
set_reconciliation_line_cleared set_reconciliation_notes simplefin_claim_token simplefin_sync
simplefin_sync_account start_bank_reconciliation start_hosting start_timer stop_timer
terminate_employee unassign_employee_from_project undo_asset_disposal undo_last_depreciation
undo_mileage_reimbursement undo_returned_check unmatch_bank_transaction update_account
update_app_settings update_attachment_description update_bank_account update_bank_register_entry
update_bill update_budget update_budget_alert update_budget_item update_class
update_company_settings update_currency update_customer update_customer_contact
update_email_settings update_email_template update_employee update_estimate update_exchange_rate
update_garnishment update_giving_labels update_invoice update_invoice_labels
update_journal_entry update_local_tax_definition update_location update_mileage_entry
update_mileage_rate update_payment_link_status update_payment_settings update_payroll_item
update_product update_project update_purchase_order update_purchase_order_status
update_qbwc_connection update_receipt update_recurring_bill update_recurring_invoice
update_sales_order update_sales_tax_filing update_service update_simplefin_mapping
update_state_tax_table update_tax_jurisdiction update_tax_rate update_time_entry update_timer
update_transaction_category update_transaction_payee update_vehicle update_vendor
upload_attachment upload_receipt upload_receipt_from_path void_bill void_check
void_customer_credit void_invoice void_pay_run void_paycheck void_sales_receipt
void_vendor_prepayment waive_invoice_late_fees write_off_invoice
)";

// Commands the copy's list refuses that only read here: the direct-deposit settings, employees,
// files and preview, the final-pay plan and a currency conversion, which change nothing in the
// company file. The host
// reads them under its read grant; their contract says what they do.
const std::set<std::string_view> kRefusedThoughTheyRead = {
    "convert_currency", "get_direct_deposit_employees", "get_direct_deposit_preview",
    "get_direct_deposit_settings", "get_prenote_files", "plan_final_pay"};

// The page commands the page sends to a host under their own names while it works in a hosted
// company.
constexpr std::string_view kSentAsTheyAre = R"(
get_customer create_customer update_customer delete_customer create_customer_contact
update_customer_contact delete_customer_contact get_estimate create_estimate update_estimate
delete_estimate get_sales_order create_sales_order update_sales_order cancel_sales_order
delete_sales_order close_sales_order_short create_invoice_from_sales_order get_invoice
create_invoice update_invoice delete_invoice void_invoice record_payment delete_payment
freight_tax_rate get_open_invoices_for_payment receive_customer_payment get_received_payments
get_received_payment delete_received_payment get_customer_statement get_statement_customers
record_returned_check undo_returned_check list_customer_credits issue_customer_credit
apply_customer_credit refund_customer_credit write_off_invoice reverse_write_off
get_invoice_credits apply_customer_credits get_recurring_invoice create_recurring_invoice
update_recurring_invoice delete_recurring_invoice process_recurring_invoices
preview_recurring_invoice get_vendor create_vendor update_vendor delete_vendor
get_purchase_order create_purchase_order update_purchase_order delete_purchase_order
receive_purchase_order_items convert_purchase_order_to_bill bill_purchase_order
update_purchase_order_status get_bill create_bill update_bill delete_bill void_bill
record_bill_payment delete_bill_payment get_bills_to_pay pay_bills get_vendor_payments
get_vendor_payment delete_vendor_payment list_vendor_credits issue_vendor_credit
apply_vendor_credit refund_vendor_credit list_recurring_bills create_recurring_bill
update_recurring_bill delete_recurring_bill generate_due_recurring_bills
generate_next_recurring_bill get_bank_account create_bank_account update_bank_account
delete_bank_account get_bank_transaction parse_bank_file import_bank_transactions
match_bank_transaction unmatch_bank_transaction exclude_bank_transaction
find_transaction_matches categorize_bank_transaction categorize_bank_transfer
suggest_bank_category start_bank_reconciliation get_reconciliation_worksheet
set_reconciliation_line_cleared finalize_bank_reconciliation get_reconciliation_report
delete_bank_reconciliation reopen_bank_reconciliation set_reconciliation_notes
create_bank_register_entry get_bank_register void_check get_bank_register_entry
update_bank_register_entry get_last_register_entry_for_payee get_register_payees
get_register_checks_to_print get_next_check_number get_check_alignment save_check_alignment
get_dashboard_data get_undeposited_items get_deposits create_deposit delete_deposit
get_reconciliation_summary reconcile_bank_transaction get_sales_receipts create_sales_receipt
void_sales_receipt get_giving_donors get_giving_labels update_giving_labels reset_giving_labels
get_invoice_labels set_customer_payment_terms void_customer_credit preview_customer_merge
merge_customers record_vendor_prepayment void_vendor_prepayment get_subcontractor_summary
get_efile_mandate_status get_class create_class update_class delete_class get_location
create_location update_location delete_location get_audit_log execute_import get_import_profiles
check_import_profile_columns save_import_profile delete_import_profile preview_grouped_import
run_grouped_import preview_iif_import run_iif_import get_receipts get_receipt
get_pending_receipts_count check_ocr_available update_receipt delete_receipt discard_receipt
scan_receipt mark_receipt_processed get_attachments delete_attachment get_email_settings
update_email_settings test_email_settings get_email_templates update_email_template
send_entity_email email_customer_statement email_customer_statements email_gift_receipt
email_giving_statement email_giving_statements email_pay_stub process_pending_reminders
process_pending_late_fees get_simplefin_connection get_simplefin_mappings
create_simplefin_mapping update_simplefin_mapping delete_simplefin_mapping simplefin_claim_token
simplefin_disconnect simplefin_get_accounts simplefin_sync simplefin_sync_account
list_qbwc_connections add_qbwc_connection update_qbwc_connection delete_qbwc_connection
get_payment_settings update_payment_settings get_active_payment_link create_stripe_payment_link
reconcile_invoice_payment get_w2_report get_direct_deposit_settings save_direct_deposit_settings
get_direct_deposit_employees get_direct_deposit_preview get_prenote_files
delete_direct_deposit_file clear_employee_bank_details waive_invoice_late_fees
update_company_settings update_invoice_labels reset_invoice_labels apply_nonprofit_chart
get_withholding_reclass_notice acknowledge_withholding_reclass resolve_withholding_reclass
get_local_tax_definitions create_local_tax_definition update_local_tax_definition
delete_local_tax_definition get_local_tax_brackets save_local_tax_brackets
get_employee_local_taxes assign_local_tax_to_employee remove_local_tax_from_employee
get_payroll_item_local_taxes get_garnishments create_garnishment update_garnishment
delete_garnishment get_employer_suta_rates save_employer_suta_rate delete_employer_suta_rate
get_states_missing_suta_rate get_state_tax_tables get_state_tax_brackets create_state_tax_table
update_state_tax_table delete_state_tax_table import_default_state_tables import_state_tax_table
get_tax_table_template get_paycheck_reissues reissue_paycheck get_prevailing_wage_report
get_filings mark_filing_submitted set_941_adjustments get_form_941 get_form_940 get_form_94x
get_projects get_project create_project update_project delete_project assign_employee_to_project
unassign_employee_from_project get_employee_projects get_project_employees get_time_entries
get_time_entry_totals create_time_entry update_time_entry delete_time_entry get_active_timers
start_timer stop_timer pause_timer resume_timer update_timer discard_timer get_vehicles
get_vehicle create_vehicle update_vehicle delete_vehicle get_mileage_rates get_mileage_rate
get_current_mileage_rate create_mileage_rate update_mileage_rate delete_mileage_rate
get_mileage_entries get_mileage_entry get_mileage_summary create_mileage_entry
update_mileage_entry delete_mileage_entry approve_mileage_entry reimburse_mileage_entries
undo_mileage_reimbursement get_budgets get_budget get_budget_with_items get_budget_items
get_budget_fiscal_years get_budget_vs_actual refresh_budget_actuals create_budget update_budget
delete_budget create_budget_item update_budget_item delete_budget_item get_budget_alerts
get_triggered_alerts create_budget_alert update_budget_alert delete_budget_alert get_currencies
get_currency get_currency_by_code get_exchange_rates get_exchange_rate
get_exchange_rate_for_date convert_currency create_currency update_currency delete_currency
create_exchange_rate update_exchange_rate delete_exchange_rate get_tax_jurisdiction
create_tax_jurisdiction update_tax_jurisdiction delete_tax_jurisdiction create_tax_rate
update_tax_rate get_sales_tax_report get_sales_tax_collected_by_period
record_sales_tax_collected get_sales_tax_filings get_sales_tax_filing
get_upcoming_sales_tax_filings generate_sales_tax_filing_report create_sales_tax_filing
update_sales_tax_filing delete_sales_tax_filing mark_sales_tax_filing_filed
mark_sales_tax_filing_paid get_bank_rules save_bank_rule delete_bank_rule apply_bank_rules
get_account create_account update_account delete_account get_journal_entry create_journal_entry
update_journal_entry reverse_journal_entry close_period_through reopen_period
get_opening_balances set_opening_balance add_opening_invoice add_opening_bill
close_opening_balance_equity list_recurring_journal_entries save_recurring_journal_entry
delete_recurring_journal_entry generate_due_recurring_journal_entries
generate_next_recurring_journal_entry list_fixed_assets get_depreciation_schedule
save_fixed_asset delete_fixed_asset post_depreciation undo_last_depreciation dispose_fixed_asset
undo_asset_disposal get_product create_product update_product delete_product adjust_stock
get_stock_history get_inventory_valuation post_inventory_valuation get_service
get_service_by_code create_service update_service delete_service get_profit_loss
get_profit_loss_by_location get_balance_sheet get_comparative_profit_loss
get_comparative_balance_sheet get_tax_form get_tax_line_mappings set_account_tax_line
accept_tax_line_suggestions get_tax_summary get_cash_flow get_trial_balance_report
get_adjusted_trial_balance get_fiscal_year_balances get_general_ledger
get_custom_transaction_report get_dashboard_chart_data get_profit_margin_report
get_project_profitability get_accounts_receivable_aging get_income_by_customer
get_accounts_payable_aging get_expense_by_vendor get_vendor_expense_transactions get_1099_report
get_1099_accounts save_1099_settings get_1099_eligible_vendors get_payroll_summary
get_report_builder_schema run_custom_report list_custom_reports save_custom_report
update_custom_report delete_custom_report set_report_dashboard get_employee create_employee
update_employee delete_employee check_prior_payroll set_prior_payroll delete_prior_payroll
get_pay_run create_pay_run approve_pay_run process_pay_run delete_pay_run update_payroll_item
remove_payroll_item get_payroll_item_splits save_payroll_item_splits get_pay_run_columns
save_pay_run_columns void_pay_run void_paycheck get_voided_paychecks get_tracked_hours
get_pto_ledger adjust_pto_balance get_tax_liability_summary create_tax_payment
delete_tax_payment get_withholdings_owed get_workers_comp_classes save_workers_comp_class
delete_workers_comp_class get_employee_workers_comp_class set_employee_workers_comp_class
get_workers_comp_report get_new_hire_report mark_new_hire_reported plan_final_pay
terminate_employee rehire_employee move_contractor_to_vendors get_state_certificate
get_company_settings get_tax_rates get_tax_jurisdictions get_classes get_locations acquire_lease
renew_lease release_lease catch_up describe
)";

// The page commands sent to a host under another name ("page command>operation"): those renamed
// (the due recurring invoices are a list of them, asked for with arguments of its own), then
// those whose document the host draws for this machine to save or open.
constexpr std::string_view kSentRenamed = R"(
get_due_recurring_invoices>list_recurring_invoices
get_customers>list_customers get_customer_contacts>list_customer_contacts
get_estimates>list_estimates convert_to_invoice>convert_estimate_to_invoice
generate_estimate_pdf>render_estimate_pdf get_sales_orders>list_sales_orders
get_sales_order_invoice_refs>list_sales_order_invoice_refs
generate_sales_order_pdf>render_sales_order_pdf get_invoices>list_invoices
get_invoice_payments>list_invoice_payments get_customer_payments>list_customer_payments
generate_invoice_pdf>render_invoice_pdf get_recurring_invoices>list_recurring_invoices
generate_single_recurring_invoice>generate_recurring_invoice get_vendors>list_vendors
get_purchase_orders>list_purchase_orders get_next_po_number>next_po_number
get_purchase_order_receipts>list_purchase_order_receipts
get_open_purchase_orders>list_open_purchase_orders
generate_purchase_order_pdf>render_purchase_order_pdf get_bills>list_bills
get_next_bill_number>next_bill_number get_bill_payments>list_bill_payments
get_bill_discount_offer>bill_discount_offer get_bank_accounts>list_bank_accounts
get_bank_transactions>list_bank_transactions get_bank_reconciliations>list_bank_reconciliations
get_accounts>list_accounts get_accounts_including_inactive>list_accounts_including_inactive
get_account_types>list_account_types get_journal_entries>list_journal_entries
get_period_closed_through>period_closed_through get_products>list_products
get_services>list_services get_employees>list_employees get_prior_payroll>list_prior_payroll
get_pay_runs>list_pay_runs get_tax_payments>list_tax_payments
)";
constexpr std::string_view kDocumentsDrawnByTheHost = R"(
save_invoice_pdf>render_invoice_pdf preview_invoice_pdf>render_invoice_pdf
save_estimate_pdf>render_estimate_pdf preview_estimate_pdf>render_estimate_pdf
save_sales_order_pdf>render_sales_order_pdf preview_sales_order_pdf>render_sales_order_pdf
save_purchase_order_pdf>render_purchase_order_pdf
preview_purchase_order_pdf>render_purchase_order_pdf
save_customer_statements_pdf>render_customer_statements_pdf
preview_customer_statement_pdf>render_customer_statement_pdf
preview_credit_memo_pdf>render_credit_memo_pdf
save_giving_statement_pdf>render_giving_statement_pdf
preview_giving_statement_pdf>render_giving_statement_pdf
save_giving_batch_pdf>render_giving_batch_pdf preview_giving_batch_pdf>render_giving_batch_pdf
preview_gift_receipt_pdf>render_gift_receipt_pdf save_deposit_slip_pdf>render_deposit_slip_pdf
preview_deposit_slip_pdf>render_deposit_slip_pdf save_check_pdf>render_check_pdf
save_vendor_checks_pdf>render_vendor_checks_pdf print_register_checks>render_register_checks_pdf
save_check_alignment_test_pdf>render_check_alignment_test_pdf
save_1099nec_pdf>render_1099nec_pdf print_paychecks>render_paychecks_pdf
save_pay_stub_pdf>render_pay_stub_pdf preview_paycheck_pdf>render_paycheck_pdf
save_paycheck_pdf>render_paycheck_pdf save_form_941_pdf>render_form_941_pdf
save_form_940_pdf>render_form_940_pdf save_form_94x_pdf>render_form_94x_pdf
save_w2_pdf>render_w2_pdf save_efw2_file>render_efw2_file
create_direct_deposit_file>render_direct_deposit_file create_prenote_file>render_prenote_file
)";

// The host's remote operations, list by list: the list's usual area, then each operation with its
// kind (r read, w write, a an administrator's, u any signed-in user's) and its area where it is
// not the list's usual one.
struct OperationList {
  std::string_view area;
  std::string_view entries;
};
constexpr OperationList kOperationLists[] = {
    {"sales", R"(
list_customers r, get_customer r, create_customer w, update_customer w, delete_customer w,
list_customer_contacts r, create_customer_contact w, update_customer_contact w,
delete_customer_contact w, list_estimates r, get_estimate r, create_estimate w, update_estimate
w, delete_estimate w, convert_estimate_to_invoice w, render_estimate_pdf r, list_sales_orders r,
get_sales_order r, create_sales_order w, update_sales_order w, cancel_sales_order w,
delete_sales_order w, close_sales_order_short w, create_invoice_from_sales_order w,
list_sales_order_invoice_refs r, render_sales_order_pdf r, list_invoices r, get_invoice r,
create_invoice w, update_invoice w, delete_invoice w, void_invoice w, record_payment w,
delete_payment w, list_invoice_payments r, list_customer_payments r, freight_tax_rate r,
render_invoice_pdf r, get_open_invoices_for_payment r, receive_customer_payment w,
get_received_payments r, get_received_payment r, delete_received_payment w,
record_returned_check w, undo_returned_check w, get_customer_statement r,
get_statement_customers r, list_customer_credits r, refund_customer_credit w,
issue_customer_credit w, apply_customer_credit w, write_off_invoice w, reverse_write_off w,
get_invoice_credits r, apply_customer_credits w, list_recurring_invoices r,
get_recurring_invoice r, create_recurring_invoice w, update_recurring_invoice w,
delete_recurring_invoice w, generate_recurring_invoice w, process_recurring_invoices w,
preview_recurring_invoice r)"},
    {"purchasing", R"(
list_vendors r, get_vendor r, create_vendor w, update_vendor w, delete_vendor w,
list_purchase_orders r, get_purchase_order r, create_purchase_order w, update_purchase_order w,
delete_purchase_order w, next_po_number r, receive_purchase_order_items w,
list_purchase_order_receipts r, list_open_purchase_orders r, convert_purchase_order_to_bill w,
bill_purchase_order w, update_purchase_order_status w, render_purchase_order_pdf r, list_bills
r, get_bill r, create_bill w, update_bill w, delete_bill w, void_bill w, next_bill_number r,
record_bill_payment w, list_bill_payments r, delete_bill_payment w, bill_discount_offer r,
get_bills_to_pay r, pay_bills w, get_vendor_payments r, get_vendor_payment r,
delete_vendor_payment w, list_vendor_credits r, issue_vendor_credit w, apply_vendor_credit w,
refund_vendor_credit w, list_recurring_bills r, create_recurring_bill w, update_recurring_bill
w, delete_recurring_bill w, generate_due_recurring_bills w, generate_next_recurring_bill w)"},
    {"banking", R"(
list_bank_accounts r, get_bank_account r, create_bank_account w, update_bank_account w,
delete_bank_account w, list_bank_transactions r, get_bank_transaction r, parse_bank_file r,
import_bank_transactions w, match_bank_transaction w, unmatch_bank_transaction w,
exclude_bank_transaction w, find_transaction_matches r, categorize_bank_transaction w,
categorize_bank_transfer w, suggest_bank_category r, start_bank_reconciliation w,
get_reconciliation_worksheet r, set_reconciliation_line_cleared w, finalize_bank_reconciliation
w, list_bank_reconciliations r, get_reconciliation_report r, delete_bank_reconciliation w,
reopen_bank_reconciliation w, set_reconciliation_notes w, create_bank_register_entry w,
get_bank_register r, get_bank_register_entry r, update_bank_register_entry w,
get_last_register_entry_for_payee r, get_register_payees r, get_register_checks_to_print r,
void_check w, get_bank_rules r, save_bank_rule w, delete_bank_rule w, apply_bank_rules w)"},
    {"payroll", R"(
list_employees r, get_employee r, create_employee w, update_employee w, delete_employee w,
list_prior_payroll r, check_prior_payroll r, set_prior_payroll w, delete_prior_payroll w,
list_pay_runs r, get_pay_run r, create_pay_run w, approve_pay_run w, process_pay_run w,
delete_pay_run w, update_payroll_item w, remove_payroll_item w, get_payroll_item_splits r,
save_payroll_item_splits w, get_pay_run_columns r, save_pay_run_columns w, void_pay_run w,
void_paycheck w, get_tracked_hours r, get_pto_ledger r, adjust_pto_balance w,
get_voided_paychecks r, get_tax_liability_summary r, list_tax_payments r, get_withholdings_owed
r, get_workers_comp_classes r, save_workers_comp_class w, delete_workers_comp_class w,
get_employee_workers_comp_class r, set_employee_workers_comp_class w, get_workers_comp_report r,
get_new_hire_report r, mark_new_hire_reported w, plan_final_pay r, terminate_employee w,
rehire_employee w, move_contractor_to_vendors w, get_state_certificate r, create_tax_payment w,
delete_tax_payment w)"},
    {"books", R"(
list_accounts r, list_accounts_including_inactive r, get_account r, create_account w,
update_account w, delete_account w, list_account_types r, get_journal_entry r,
list_journal_entries r, create_journal_entry w, update_journal_entry w, reverse_journal_entry w,
period_closed_through r, close_period_through w, get_opening_balances r, set_opening_balance w,
add_opening_invoice w, add_opening_bill w, close_opening_balance_equity w,
list_recurring_journal_entries r, save_recurring_journal_entry w, delete_recurring_journal_entry
w, generate_due_recurring_journal_entries w, generate_next_recurring_journal_entry w,
get_comparative_profit_loss r, get_comparative_balance_sheet r, get_tax_form r,
get_tax_line_mappings r, set_account_tax_line w, accept_tax_line_suggestions w, get_tax_summary
r, list_fixed_assets r, get_depreciation_schedule r, save_fixed_asset w, delete_fixed_asset w,
post_depreciation w, undo_last_depreciation w, dispose_fixed_asset w, undo_asset_disposal w,
reopen_period w, list_products r, get_product r, create_product w, update_product w,
delete_product w, adjust_stock w, get_inventory_valuation r, post_inventory_valuation w,
get_stock_history r, list_services r, get_service r, get_service_by_code r, create_service w,
update_service w, delete_service w, get_profit_loss r, get_profit_loss_by_location r,
get_balance_sheet r, get_cash_flow r, get_trial_balance_report r, get_adjusted_trial_balance r,
get_fiscal_year_balances r, get_general_ledger r, get_custom_transaction_report r,
get_dashboard_chart_data r, get_profit_margin_report r, get_project_profitability r,
get_accounts_receivable_aging r sales, get_income_by_customer r sales,
get_accounts_payable_aging r purchasing, get_expense_by_vendor r purchasing,
get_vendor_expense_transactions r purchasing, get_1099_report r purchasing, get_1099_accounts r
purchasing, save_1099_settings w purchasing, get_1099_eligible_vendors r purchasing,
get_payroll_summary r payroll, get_report_builder_schema r, run_custom_report r,
list_custom_reports r, save_custom_report w, update_custom_report w, delete_custom_report w,
set_report_dashboard w)"},
    {"sales", R"(
render_customer_statement_pdf r, render_customer_statements_pdf r, render_credit_memo_pdf r,
render_giving_statement_pdf r, render_giving_batch_pdf r, render_gift_receipt_pdf r,
render_deposit_slip_pdf r banking, render_check_pdf r purchasing, render_vendor_checks_pdf w
purchasing, render_register_checks_pdf w banking, render_check_alignment_test_pdf r banking,
render_1099nec_pdf r purchasing, get_next_check_number r banking, get_check_alignment r banking,
save_check_alignment w banking)"},
    {"sales", R"(
get_dashboard_data r books, get_undeposited_items r banking, get_deposits r banking,
create_deposit w banking, delete_deposit w banking, get_reconciliation_summary r banking,
reconcile_bank_transaction w banking, get_sales_receipts r, create_sales_receipt w,
void_sales_receipt w, get_giving_donors r, get_giving_labels u, update_giving_labels a,
reset_giving_labels a, get_invoice_labels u, set_customer_payment_terms w, void_customer_credit
w, preview_customer_merge r, merge_customers w, record_vendor_prepayment w purchasing,
void_vendor_prepayment w purchasing, get_subcontractor_summary r purchasing,
get_efile_mandate_status u, get_class u, create_class w books, update_class w books,
delete_class w books, get_location u, create_location w books, update_location w books,
delete_location w books, waive_invoice_late_fees w, update_company_settings a,
update_invoice_labels a, reset_invoice_labels a, apply_nonprofit_chart a, get_audit_log a)"},
    {"books", R"(
get_projects r, get_project r, create_project w, update_project w, delete_project w,
assign_employee_to_project w, unassign_employee_from_project w, get_employee_projects r,
get_project_employees r, get_time_entries r, get_time_entry_totals r, create_time_entry w,
update_time_entry w, delete_time_entry w, get_active_timers r, start_timer w, stop_timer w,
pause_timer w, resume_timer w, update_timer w, discard_timer w, get_vehicles r, get_vehicle r,
create_vehicle w, update_vehicle w, delete_vehicle w, get_mileage_rates r, get_mileage_rate r,
get_current_mileage_rate r, create_mileage_rate w, update_mileage_rate w, delete_mileage_rate w,
get_mileage_entries r, get_mileage_entry r, get_mileage_summary r, create_mileage_entry w,
update_mileage_entry w, delete_mileage_entry w, approve_mileage_entry w,
reimburse_mileage_entries w banking, undo_mileage_reimbursement w banking)"},
    {"books", R"(
get_budgets r, get_budget r, get_budget_with_items r, get_budget_items r,
get_budget_fiscal_years r, get_budget_vs_actual r, refresh_budget_actuals w, create_budget w,
update_budget w, delete_budget w, create_budget_item w, update_budget_item w, delete_budget_item
w, get_budget_alerts r, get_triggered_alerts r, create_budget_alert w, update_budget_alert w,
delete_budget_alert w, get_currencies u, get_currency u, get_currency_by_code u,
get_exchange_rates u, get_exchange_rate u, get_exchange_rate_for_date u, convert_currency u,
create_currency w, update_currency w, delete_currency w, create_exchange_rate w,
update_exchange_rate w, delete_exchange_rate w, get_tax_jurisdiction u, create_tax_jurisdiction
w, update_tax_jurisdiction w, delete_tax_jurisdiction w, create_tax_rate w, update_tax_rate w,
get_sales_tax_report r, get_sales_tax_collected_by_period r, record_sales_tax_collected w,
get_sales_tax_filings r, get_sales_tax_filing r, get_upcoming_sales_tax_filings r,
generate_sales_tax_filing_report r, create_sales_tax_filing w, update_sales_tax_filing w,
delete_sales_tax_filing w, mark_sales_tax_filing_filed w, mark_sales_tax_filing_paid w)"},
    {"payroll", R"(
get_withholding_reclass_notice r, acknowledge_withholding_reclass w, resolve_withholding_reclass
w, get_local_tax_definitions r, create_local_tax_definition w, update_local_tax_definition w,
delete_local_tax_definition w, get_local_tax_brackets r, save_local_tax_brackets w,
get_employee_local_taxes r, assign_local_tax_to_employee w, remove_local_tax_from_employee w,
get_payroll_item_local_taxes r, get_garnishments r, create_garnishment w, update_garnishment w,
delete_garnishment w, get_employer_suta_rates r, save_employer_suta_rate w,
delete_employer_suta_rate w, get_states_missing_suta_rate r, get_state_tax_tables r,
get_state_tax_brackets r, create_state_tax_table w, update_state_tax_table w,
delete_state_tax_table w, import_default_state_tables w, import_state_tax_table w,
get_tax_table_template r, get_paycheck_reissues r, reissue_paycheck w,
get_prevailing_wage_report r, get_filings r, mark_filing_submitted w, set_941_adjustments w,
get_form_941 r, get_form_940 r, get_form_94x r, render_paychecks_pdf w, render_pay_stub_pdf r,
render_paycheck_pdf r, render_form_941_pdf r, render_form_940_pdf r, render_form_94x_pdf r)"},
    {"purchasing", R"(
execute_import a, get_import_profiles a, check_import_profile_columns a, save_import_profile a,
delete_import_profile a, preview_grouped_import a, run_grouped_import a, preview_iif_import a,
run_iif_import a, get_receipts r, get_receipt r, get_receipt_image r, get_pending_receipts_count
r, check_ocr_available r, upload_receipt w, update_receipt w, delete_receipt w, discard_receipt
w, scan_receipt r, mark_receipt_processed w, get_attachments u, upload_attachment u,
download_attachment u, delete_attachment u)"},
    {"sales", R"(
get_email_settings u, update_email_settings a, test_email_settings a, get_email_templates a,
update_email_template a, send_entity_email w, email_customer_statement w,
email_customer_statements w, email_gift_receipt w, email_giving_statement w,
email_giving_statements w, email_pay_stub w payroll, process_pending_reminders a,
process_pending_late_fees a)"},
    {"banking", R"(
get_simplefin_connection r, get_simplefin_mappings r, create_simplefin_mapping w,
update_simplefin_mapping w, delete_simplefin_mapping w, simplefin_claim_token w,
simplefin_disconnect w, simplefin_get_accounts r, simplefin_sync w, simplefin_sync_account w,
list_qbwc_connections a, add_qbwc_connection a, update_qbwc_connection a, delete_qbwc_connection
a, get_payment_settings u, update_payment_settings a, get_active_payment_link r sales,
create_stripe_payment_link w sales, reconcile_invoice_payment w sales)"},
    {"payroll", R"(
get_w2_report r, render_w2_pdf w, render_efw2_file w, get_direct_deposit_settings r,
save_direct_deposit_settings w, get_direct_deposit_employees r, get_direct_deposit_preview r,
get_prenote_files r, render_direct_deposit_file w, render_prenote_file w,
delete_direct_deposit_file w, clear_employee_bank_details w)"},
    {"none", R"(
get_company_settings u, get_tax_rates u, get_tax_jurisdictions u, get_classes u, get_locations u)"},
    {"none", R"(
create_user a, list_users a, set_user_grants a, set_user_active a, change_user_password a,
enter_maintenance a, leave_maintenance a)"},
    {"none", R"(
acquire_lease u, renew_lease u, release_lease u, catch_up u, describe u)"},
};

struct Operation {
  char kind;
  std::string area;
};

std::vector<std::string> words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::map<std::string, std::string> pairs(std::string_view text) {
  std::map<std::string, std::string> out;
  for (const auto& w : words(text)) {
    const auto gt = w.find('>');
    out.emplace(w.substr(0, gt), w.substr(gt + 1));
  }
  return out;
}

std::map<std::string, Operation> operations() {
  std::map<std::string, Operation> out;
  for (const auto& list : kOperationLists) {
    std::string entries(list.entries);
    std::istringstream in(entries);
    for (std::string entry; std::getline(in, entry, ',');) {
      const auto w = words(entry);
      EXPECT_TRUE(w.size() == 2 || w.size() == 3) << entry;
      if (w.size() < 2) continue;
      out[w[0]] = Operation{w[1][0], w.size() == 3 ? w[2] : std::string(list.area)};
    }
  }
  return out;
}

// The effect a command must have to be what the host's operation of that kind does.
bool agrees(Effect effect, char kind) {
  switch (kind) {
    case 'r': return effect == Effect::read;
    case 'w': return effect == Effect::write;
    // An administrator's or any user's operation is checked by who asks, not by area: it reads
    // or writes the company as its command does, and its area is the command's own.
    case 'a':
    case 'u': return effect == Effect::read || effect == Effect::write;
  }
  return false;
}

const CommandTable& table() {
  static const CommandTable t = build_command_table();
  return t;
}

bool takes_state(const CommandEntry& e, std::string_view name) {
  for (auto s : e.states)
    if (s == name) return true;
  return false;
}

// A command cannot be added without a contract: `add` takes one, and a contract has no default.
int answer_one() { return 1; }
static_assert(!std::is_default_constructible_v<Contract>);
template <class Table>
concept AddsWithoutContract =
    requires(Table& t) { t.add("x", CommandKind::Sync, &answer_one); };
template <class Table>
concept AddsWithContract =
    requires(Table& t) { t.add("x", {Area::none, Effect::local}, CommandKind::Sync, &answer_one); };
static_assert(!AddsWithoutContract<CommandTable>);
static_assert(AddsWithContract<CommandTable>);

TEST(CommandContract, EveryContractHoldsTogether) {
  std::set<std::string_view> open;
  for (const auto& e : table().entries()) {
    const Contract& c = e.contract;
    SCOPED_TRACE(std::string(e.name));
    EXPECT_FALSE(area_name(c.area).empty()) << "no area";
    EXPECT_FALSE(effect_name(c.effect).empty()) << "no effect";
    // What touches this machine alone belongs to no area; a document saved from the company
    // belongs to the area of what it shows.
    if (c.effect == Effect::local) {
      EXPECT_EQ(c.area, Area::none);
    }
    if (c.effect == Effect::file) {
      EXPECT_NE(c.area, Area::none);
    }
    // Changing the company file, or moving bytes in or out of it, needs the company. A read may
    // work from its arguments alone (checking prior figures, parsing a bank file): the host still
    // answers it under the area's read grant.
    if (c.effect == Effect::write || c.effect == Effect::file) {
      EXPECT_TRUE(takes_state(e, "db")) << "reaches no company";
    }
    if (c.on_read == OnRead::stores_what_it_found) {
      EXPECT_EQ(c.effect, Effect::read);
    }
    if (c.while_locked == WhileLocked::open) {
      EXPECT_EQ(c.effect, Effect::local);
      open.insert(e.name);
    }
  }
  // While the application is locked, only the lock screen's own commands answer.
  EXPECT_EQ(open, (std::set<std::string_view>{"get_auth_status", "lock_app", "unlock_app"}));
}

TEST(CommandContract, WhatACopyRefusesChangesTheCompanyFile) {
  std::size_t checked = 0;
  for (const auto& name : words(kRefusedInACopy)) {
    const CommandEntry* e = table().find(name);
    if (!e) continue;  // not built yet
    ++checked;
    const Effect expected = kRefusedThoughTheyRead.contains(name)  ? Effect::read
                            : name == "start_hosting" ? Effect::local
                                                      : Effect::write;
    EXPECT_EQ(effect_name(e->contract.effect), effect_name(expected)) << name;
    // A write is gated by its effect; one that writes nothing must be named to the gate.
    if (expected == Effect::local)
      EXPECT_TRUE(detail::refused_in_a_copy(name, e->contract)) << name << " runs in a copy";
  }
  EXPECT_GT(checked, 0u);
}

TEST(CommandContract, ACommandSentToAHostIsWhatTheHostsOperationIs) {
  const auto ops = operations();
  ASSERT_EQ(ops.size(), 545u);
  // Sent as they are, or under another name: the effect agrees with the operation's kind and,
  // for an operation checked by area, the area is the operation's.
  auto sent = pairs(kSentRenamed);
  for (const auto& name : words(kSentAsTheyAre)) sent.emplace(name, name);
  std::size_t checked = 0;
  for (const auto& [name, operation] : sent) {
    const CommandEntry* e = table().find(name);
    if (!e) continue;  // not built yet
    ++checked;
    auto op = ops.find(operation);
    ASSERT_NE(op, ops.end()) << name << " is sent as " << operation << ", which the host lacks";
    EXPECT_TRUE(agrees(e->contract.effect, op->second.kind))
        << name << " is " << effect_name(e->contract.effect) << ", the host's " << operation
        << " of kind " << op->second.kind;
    if (op->second.kind == 'r' || op->second.kind == 'w') {
      EXPECT_EQ(area_name(e->contract.area), op->second.area) << name;
    }
  }
  EXPECT_GT(checked, 0u);
  // A document the host draws is saved or opened here: it changes the company file only where
  // saving it records something (check numbers, a filed return, a payment file).
  for (const auto& [name, operation] : pairs(kDocumentsDrawnByTheHost)) {
    const CommandEntry* e = table().find(name);
    if (!e) continue;
    const auto& op = ops.at(operation);
    EXPECT_TRUE(e->contract.effect == Effect::file || e->contract.effect == Effect::write)
        << name << " is " << effect_name(e->contract.effect);
    if (op.kind == 'r') {
      EXPECT_EQ(e->contract.effect, Effect::file) << name;
    }
    EXPECT_EQ(area_name(e->contract.area), op.area) << name;
  }
}

// The output of `git show` (the file as committed), or nothing when it cannot be read that way.
std::optional<std::string> committed_text(const std::string& root, const std::string& path) {
  const std::string command = "git -C '" + root + "' show HEAD:" + path + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return text;
}

TEST(CommandModule, TheCommittedModuleIsTheTables) {
  const std::string root = std::string(test::test_data_dir()) + "/../..";
  const std::string expected = command_module_text(table());
  // The build rewrites the module in the checkout, so a fault shows in the committed text; a
  // checkout without its history has the working file only.
  auto text = committed_text(root, kCommandModulePath);
  if (!text) {
    std::ifstream in(root + "/" + kCommandModulePath, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << kCommandModulePath;
    text = std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_TRUE(*text == expected)
      << kCommandModulePath << " as committed is not what the command table gives: build (which "
      << "rewrites it) and commit it";
}

}  // namespace
}  // namespace velquorn::app
