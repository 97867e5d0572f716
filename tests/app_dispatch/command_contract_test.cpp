// Each command's contract (its area of the books, its effect on the company file) against what
// the program's other rules say of the same commands: an accountant's copy refuses only commands
// that change the company file. And the page's module of command names is the table's, as
// committed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/command_module.h"
#include "app/command_table.h"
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

std::vector<std::string> words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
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
    if (expected == Effect::local) {
      EXPECT_TRUE(detail::refused_in_a_copy(e->contract)) << name << " runs in a copy";
    }
  }
  EXPECT_GT(checked, 0u);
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

// Each kind of route as the module writes it, awkward text included: the page reads these as
// typed data, so a quote or a key that is no identifier must come out as valid TypeScript.
TEST(CommandModule, WritesEachRouteAsATypedLiteral) {
  const Contract read{Area::sales, Effect::read};
  const Contract file{Area::sales, Effect::file};
  struct Case {
    Contract contract;
    std::string_view route;
  };
  const Case cases[] = {
      {read, "{ kind: 'same' }"},
      {read.renamed("list_things"), "{ kind: 'renamed', operation: 'list_things' }"},
      {read.rewritten("list_things",
                      R"({"filter":{"due only":true,"note":"it's a \\ path","ids":[1,null,2.5],"none":{}}})"),
       R"({ kind: 'rewritten', operation: 'list_things', args: )"
       R"({ filter: { "due only": true, note: 'it\'s a \\ path', ids: [1, null, 2.5], none: {} } } })"},
      {file.renders("render_thing_pdf", RenderMode::preview),
       "{ kind: 'renders', operation: 'render_thing_pdf', mode: 'preview', "
       "document: null, result: null, sendsFileName: false }"},
      {file.renders("render_thing_file", RenderMode::save, "file", "record", true),
       "{ kind: 'renders', operation: 'render_thing_file', mode: 'save', "
       "document: 'file', result: 'record', sendsFileName: true }"},
      {read.file("get_thing_image"), "{ kind: 'file', operation: 'get_thing_image' }"},
      {read.here(), "{ kind: 'here' }"},
      {read.unrouted(), "{ kind: 'unrouted' }"},
  };
  for (const Case& c : cases) {
    CommandTable one;
    one.add("thing", c.contract, CommandKind::Sync, [] { return 0; });
    one.freeze();
    const std::string text = command_module_text(one);
    const std::string line = "  thing: { args: {}, area: 'sales', effect: '" +
                             std::string(effect_name(c.contract.effect)) + "', route: " +
                             std::string(c.route) + " },\n";
    EXPECT_NE(text.find(line), std::string::npos) << "expected the line\n" << line << "in\n" << text;
  }
}

TEST(CommandModule, RefusesFixedArgumentsThatAreNotOneObject) {
  for (const std::string_view fixed : {R"([1])", R"({"a":1,"a":2})", R"({"a":)"}) {
    CommandTable one;
    one.add("thing", Contract{Area::sales, Effect::read}.rewritten("list_things", fixed),
            CommandKind::Sync, [] { return 0; });
    one.freeze();
    EXPECT_THROW(command_module_text(one), std::invalid_argument) << fixed;
  }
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
