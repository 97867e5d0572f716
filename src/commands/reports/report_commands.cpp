/*
 * Connects the report commands to the report, tax and 1099 services. The get_ functions take
 * arguments that are already read, settle the optional ones (a basis, a window, a count of years,
 * a form) and pass the work to a service, whose failure becomes their own result. The register_
 * functions then bind a command name to one of these functions, or straight to a service function
 * where that takes the arguments as they come. Nothing is kept here between calls: the database
 * arrives as the first argument every time.
 */
#include "commands/reports/report_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/json_writer.h"
#include "db/database.h"
#include "services/reports/comparative_report_service.h"
#include "services/reports/custom_transaction_window.h"
#include "services/reports/location_report_service.h"
#include "services/purchases/vendor_1099_service.h"

namespace velquorn {

namespace report_commands {

// ---- statements: profit and loss, balance sheet, trial balances, general ledger, cash flow,
// agings. Only the exact basis text "cash" selects the cash basis.

Result<report_service::ProfitLossReport> get_profit_loss(db::Database& db, std::string start_date,
                                                         std::string end_date,
                                                         std::optional<std::string> basis) {
  // The optional basis is handed over as it came, so is_cash_basis decides what a missing one
  // means; the builder sees only a yes or no.
  return report_service::build_profit_loss(db, start_date, end_date, report_service::is_cash_basis(basis));
}

Result<report_service::BalanceSheetReport> get_balance_sheet(db::Database& db, std::string as_of_date,
                                                             std::optional<std::string> basis) {
  // Only the chosen call runs. The cash call gets the same database and date and yields a whole
  // report itself, so nothing is loaded here first for it to adjust.
  return report_service::is_cash_basis(basis) ? report_service::apply_cash_basis_adjustment(db, as_of_date)
                                              : report_service::load_balance_sheet_accounts(db, as_of_date);
}

// Replies with one of two shapes as JSON text, depending on whether a window was sent. Both
// service calls get the same dates, account and collapse flag; a filter added to one and not the
// other would make the screen's rows and the whole report cover different lines.
Result<GeneralLedgerReply> get_general_ledger(db::Database& db, std::string start_date, std::string end_date,
                                              std::optional<std::int64_t> account_id,
                                              std::optional<bool> collapse_reversals,
                                              std::optional<report_service::RowWindow> window) {
  // Tests that a window was sent, not what it holds, so even an odd or empty stretch takes this
  // branch and is judged by the service.
  if (window) {
    // A missing collapse flag counts as false here and in the whole-period call below, so the two
    // shapes agree when the caller leaves it out.
    auto shown = report_service::general_ledger_window(db, start_date, end_date, account_id,
                                                       collapse_reversals.value_or(false), *window);
    // Has to come before *shown is read, because a failed result holds no window to write.
    if (!shown) return fail(shown.error());
    // The window comes back as a struct and becomes text here, while the whole report further down
    // is already text when it arrives.
    return GeneralLedgerReply{json_text_of(*shown)};
  }
  // The whole period (older callers, hosted mode): written as it is read, and leaving in pieces
  // when the caller takes them (common/reply_outlet.h).
  auto whole = report_service::general_ledger_text(db, start_date, end_date, account_id,
                                                   collapse_reversals.value_or(false));
  if (!whole) return fail(whole.error());
  // Moved rather than copied, since this text can hold a whole period's ledger and is not used
  // again here.
  return GeneralLedgerReply{std::move(*whole)};
}

Result<comparative_report_service::ComparativeReport> get_comparative_balance_sheet(
    db::Database& db, std::string as_of_date, std::optional<std::int64_t> years_back,
    std::optional<std::string> basis) {
  // A missing years_back becomes 1, but a number that was sent goes on unchanged. The basis
  // travels as text, unlike in get_balance_sheet: missing becomes "accrual", and any other text
  // reaches the service as sent.
  return comparative_report_service::build_comparative_balance_sheet(db, as_of_date, years_back.value_or(1),
                                                                     basis.value_or("accrual"));
}

Result<comparative_report_service::ComparativeReport> get_comparative_profit_loss(
    db::Database& db, std::string start_date, std::string end_date, std::string mode,
    std::optional<std::string> basis, std::optional<std::int64_t> class_id) {
  // The mode is passed on unread, so the service decides which modes exist. class_id stays
  // optional all the way, which lets the service tell "no class asked for" from a given id.
  return comparative_report_service::build_comparative_pl(db, start_date, end_date, mode,
                                                          basis.value_or("accrual"), class_id);
}

Result<location_report_service::LocationProfitLossReport> get_profit_loss_by_location(
    db::Database& db, std::string start_date, std::string end_date, std::optional<std::string> basis) {
  // One builder serves both bases and takes the choice as a flag, so the basis is reduced to a
  // bool before the call.
  return location_report_service::build_pl_by_location(db, start_date, end_date,
                                                        report_service::is_cash_basis(basis));
}

// -- Listing reports.

Result<report_service::IncomeByCustomerReport> get_income_by_customer(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis) {
  // The two bases have separate builders with the same arguments and a shared reply type. A change
  // to the rows or totals of one has to be weighed for the other, or the report changes its
  // meaning with the basis.
  return report_service::is_cash_basis(basis)
             ? report_service::build_income_by_customer_cash(db, start_date, end_date)
             : report_service::build_income_by_customer_accrual(db, start_date, end_date);
}

// Follows the same two-way pattern as get_general_ledger. Account, source type and grouping go to
// both calls as optionals, with no defaults filled in, so the service gives a missing one its
// meaning.
Result<CustomTransactionReply> get_custom_transaction_report(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::int64_t> account_id, std::optional<std::string> source_type,
    std::optional<std::string> group_by, std::optional<report_service::RowWindow> window) {
  if (window) {
    auto shown = report_service::custom_transaction_window(db, start_date, end_date, account_id,
                                                           source_type, group_by, *window);
    // A failed window ends the command here; it does not fall through to the whole report, which
    // could be far larger than what was asked for.
    if (!shown) return fail(shown.error());
    return CustomTransactionReply{json_text_of(*shown)};
  }
  // Every line of the period: written as it is read, and leaving in pieces when the caller
  // takes them (common/reply_outlet.h).
  auto whole = report_service::custom_transaction_report_text(db, start_date, end_date, account_id,
                                                              source_type, group_by);
  // Checked first because the next line moves the text out of the result, which a failed one does
  // not have.
  if (!whole) return fail(whole.error());
  return CustomTransactionReply{std::move(*whole)};
}

Result<report_service::ExpenseByVendorReport> get_expense_by_vendor(
    db::Database& db, std::string start_date, std::string end_date,
    std::optional<std::string> basis) {
  return report_service::build_expense_by_vendor(db, start_date, end_date,
                                                 report_service::is_cash_basis(basis));
}

Result<std::vector<report_service::VendorExpenseRow>> get_vendor_expense_transactions(
    db::Database& db, std::int64_t vendor_id, std::string start_date, std::string end_date,
    std::optional<std::string> basis) {
  // Returns bare rows with no report around them. The rows can be set against a vendor's figure in
  // get_expense_by_vendor only when both calls were given the same dates and basis.
  return report_service::build_vendor_expense_transactions(db, vendor_id, start_date, end_date,
                                                           report_service::is_cash_basis(basis));
}

Result<report_service::DashboardChartData> get_dashboard_chart_data(
    db::Database& db, std::optional<std::string> basis) {
  // Takes no dates, so the period the charts cover is settled inside the service.
  return report_service::build_dashboard_chart_data(db, report_service::is_cash_basis(basis));
}

// -- Tax reporting.

Result<tax_line_service::TaxForm> get_tax_form(db::Database& db, std::optional<std::string> form) {
  // The default is looked up in the database only when no form was sent. A form that was sent is
  // used as it stands, even when it is an unknown one, and describe_tax_form deals with it.
  return tax_line_service::describe_tax_form(form ? *form : tax_line_service::choose_default_tax_form(db));
}

Result<tax_summary_service::TaxSummary> get_tax_summary(db::Database& db, std::string form,
                                                        std::string start_date, std::string end_date,
                                                        std::optional<std::string> basis) {
  // Here the form is required and no default is chosen, unlike in get_tax_form. Only the basis is
  // filled in, as the text "accrual".
  return tax_summary_service::compute_tax_summary(db, form, start_date, end_date,
                                                  basis.value_or("accrual"));
}

}  // namespace report_commands

namespace {
// Arguments are bound by position: the list after each function pointer must follow that
// function's parameters, while the quoted names are the ones the caller sends. Two neighbours of
// the same type, such as startDate and endDate, could be swapped without a compile error.
void register_tax_report_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = report_commands;
  // One binding, reused below as the first argument of every function registered here.
  const auto db = app::state<db::Database>("db");
  // Takes nothing from the caller, so its contract names no argument record, unlike the other
  // commands in this function.
  table.add("get_1099_eligible_vendors", app::Contract{Area::purchasing, Effect::read}, CommandKind::Async,
            &vendor_1099_service::query_1099_eligible_vendors, db);
  // The settings arrive as one object under "settings", not as separate arguments, so a new field
  // belongs in models::Form1099Settings and needs no new binding here.
  table.add("save_1099_settings",
            app::Contract{Area::purchasing, Effect::write}.record("Save1099Args").writes({.table = "form_1099_settings", .finish = Finish::none}), CommandKind::Async,
            &vendor_1099_service::store_1099_settings, db, arg<models::Form1099Settings>("settings"));
  table.add("get_1099_accounts", app::Contract{Area::purchasing, Effect::read}.record("TaxYearArgs"), CommandKind::Async,
            &vendor_1099_service::query_1099_accounts, db, arg<std::int32_t>("taxYear"));
  // The threshold is passed on as an optional with no default set here, so the service decides
  // what applies when it is left out.
  table.add("get_1099_report", app::Contract{Area::purchasing, Effect::read}.record("Report1099Args"), CommandKind::Async,
            &vendor_1099_service::build_1099_report, db, arg<std::int32_t>("taxYear"),
            opt<double>("threshold"));
  table.add("get_tax_form", app::Contract{Area::books, Effect::read}.record("TaxFormArgs"), CommandKind::Async, &rc::get_tax_form, db,
            opt<std::string>("form"));
  table.add("get_tax_line_mappings", app::Contract{Area::books, Effect::read}.record("FormArgs"), CommandKind::Async,
            &tax_line_service::query_tax_line_mappings, db, arg<std::string>("form"));
  // The account and form are required but the line is not; a missing line reaches the service as
  // an empty optional, not as an error.
  table.add("set_account_tax_line",
            app::Contract{Area::books, Effect::write}.record("SetTaxLineArgs").writes({.table = "account_tax_lines", .finish = Finish::none}), CommandKind::Async,
            &tax_line_service::store_account_tax_line, db, arg<std::int64_t>("accountId"),
            arg<std::string>("form"),
            opt<std::string>("line"));
  // Only the form is sent. The accounts that get a line are found by the service, so the contract
  // can name the table but no id path.
  table.add("accept_tax_line_suggestions",
            app::Contract{Area::books, Effect::write}.record("FormArgs").writes({.table = "account_tax_lines", .finish = Finish::none}), CommandKind::Async,
            &tax_line_service::apply_tax_line_suggestions, db, arg<std::string>("form"));
  table.add("get_tax_summary", app::Contract{Area::books, Effect::read}.record("TaxSummaryArgs"), CommandKind::Async, &rc::get_tax_summary,
            db, arg<std::string>("form"), arg<Date>("startDate"), arg<Date>("endDate"),
            opt<std::string>("basis"));
}

// The area follows the data a report shows: sales for income by customer, purchasing for the
// vendor reports, payroll for the payroll summary, and books for the rest.
void register_listing_report_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = report_commands;
  const auto db = app::state<db::Database>("db");
  table.add("get_income_by_customer", app::Contract{Area::sales, Effect::read}.record("DateRangeArgs"), CommandKind::Async,
            &rc::get_income_by_customer, db, arg<Date>("startDate"),
            arg<Date>("endDate"), opt<std::string>("basis"));
  // The optional window picks the reply's shape, so callers that send one and callers that don't
  // must read different replies from the same command.
  table.add("get_custom_transaction_report", app::Contract{Area::books, Effect::read}.record("CustomTransactionArgs"), CommandKind::Async,
            &rc::get_custom_transaction_report, db, arg<Date>("startDate"),
            arg<Date>("endDate"), opt<std::int64_t>("accountId"),
            opt<std::string>("sourceType"), opt<std::string>("groupBy"),
            opt<report_service::RowWindow>("window"));
  table.add("get_project_profitability", app::Contract{Area::books, Effect::read}.record("ProjectIdArgs"), CommandKind::Async,
            &report_service::build_project_profitability, db, arg<std::int64_t>("projectId"));
  // Shares the DateRangeArgs record with the income report but binds only the two dates, so no
  // basis reaches this builder.
  table.add("get_profit_margin_report", app::Contract{Area::books, Effect::read}.record("DateRangeArgs"), CommandKind::Async,
            &report_service::build_profit_margin_report, db, arg<Date>("startDate"),
            arg<Date>("endDate"));
  table.add("get_expense_by_vendor", app::Contract{Area::purchasing, Effect::read}.record("DateRangeArgs"), CommandKind::Async,
            &rc::get_expense_by_vendor, db, arg<Date>("startDate"),
            arg<Date>("endDate"), opt<std::string>("basis"));
  // The vendor comes before the dates because the function takes it first; the order of the
  // record's fields plays no part in this call.
  table.add("get_vendor_expense_transactions",
            app::Contract{Area::purchasing, Effect::read}.record("VendorExpenseArgs"), CommandKind::Async,
            &rc::get_vendor_expense_transactions, db, arg<std::int64_t>("vendorId"),
            arg<Date>("startDate"), arg<Date>("endDate"), opt<std::string>("basis"));
  table.add("get_dashboard_chart_data", app::Contract{Area::books, Effect::read}.record("BasisArgs"), CommandKind::Async,
            &rc::get_dashboard_chart_data, db, opt<std::string>("basis"));
  table.add("get_payroll_summary", app::Contract{Area::payroll, Effect::read}.record("DateRangeArgs"), CommandKind::Async,
            &report_service::build_payroll_summary, db, arg<Date>("startDate"),
            arg<Date>("endDate"));
}
}  // namespace

// The entry point for all the report commands: it runs the two grouped registrations, then adds
// the fiscal year balances and the statements itself.
void register_report_commands(app::CommandTable& table) {
  register_listing_report_commands(table);
  register_tax_report_commands(table);
  // Written with app:: in full because the using directive for the registering names comes only
  // after this call.
  table.add("get_fiscal_year_balances", app::Contract{Area::books, Effect::read}.record("AsOfArgs"), app::CommandKind::Async,
            &report_service::load_fiscal_year_balances, app::state<db::Database>("db"),
            app::arg<Date>("asOfDate"));

  // Statements.
  using namespace registering;
  table.add("get_profit_loss", app::Contract{Area::books, Effect::read}.record("DateRangeArgs"), app::CommandKind::Async,
            &report_commands::get_profit_loss, state<db::Database>("db"),
            arg<Date>("startDate"), arg<Date>("endDate"), opt<std::string>("basis"));
  table.add("get_balance_sheet", app::Contract{Area::books, Effect::read}.record("AsOfArgs"), app::CommandKind::Async,
            &report_commands::get_balance_sheet, state<db::Database>("db"),
            arg<Date>("asOfDate"), opt<std::string>("basis"));
  // Bound straight to the service, like the adjusted trial balance below: neither takes a basis,
  // so there is nothing to settle first.
  table.add("get_trial_balance_report", app::Contract{Area::books, Effect::read}.record("AsOfArgs"), app::CommandKind::Async,
            &report_service::build_trial_balance, state<db::Database>("db"),
            arg<Date>("asOfDate"));
  table.add("get_adjusted_trial_balance", app::Contract{Area::books, Effect::read}.record("AsOfArgs"), app::CommandKind::Async,
            &report_service::build_adjusted_trial_balance, state<db::Database>("db"),
            arg<Date>("asOfDate"));
  // The bindings follow get_general_ledger's parameters after the database: two dates, then the
  // three optionals. Leaving out all three asks for the whole period, every account, with
  // reversals not collapsed.
  table.add("get_general_ledger", app::Contract{Area::books, Effect::read}.record("GeneralLedgerArgs"), app::CommandKind::Async,
            &report_commands::get_general_ledger, state<db::Database>("db"),
            arg<Date>("startDate"), arg<Date>("endDate"),
            opt<std::int64_t>("accountId"), opt<bool>("collapseReversals"),
            opt<report_service::RowWindow>("window"));
  table.add("get_cash_flow", app::Contract{Area::books, Effect::read}.record("DateRangeArgs"), app::CommandKind::Async,
            &report_service::build_cash_flow_statement, state<db::Database>("db"),
            arg<Date>("startDate"), arg<Date>("endDate"));
  // The two agings are twins in form but belong to different areas: payables to purchasing,
  // receivables to sales.
  table.add("get_accounts_payable_aging", app::Contract{Area::purchasing, Effect::read}.record("AsOfArgs"), app::CommandKind::Async,
            &report_service::build_ap_aging, state<db::Database>("db"),
            arg<Date>("asOfDate"));
  table.add("get_accounts_receivable_aging", app::Contract{Area::sales, Effect::read}.record("AsOfArgs"), app::CommandKind::Async,
            &report_service::build_ar_aging, state<db::Database>("db"),
            arg<Date>("asOfDate"));
  table.add("get_comparative_balance_sheet", app::Contract{Area::books, Effect::read}.record("ComparativeBsArgs"), app::CommandKind::Async,
            &report_commands::get_comparative_balance_sheet, state<db::Database>("db"),
            arg<Date>("asOfDate"), opt<std::int64_t>("yearsBack"),
            opt<std::string>("basis"));
  // mode is the one text argument here that must be sent; the basis and class may be left out.
  table.add("get_comparative_profit_loss", app::Contract{Area::books, Effect::read}.record("ComparativePlArgs"), app::CommandKind::Async,
            &report_commands::get_comparative_profit_loss, state<db::Database>("db"),
            arg<Date>("startDate"), arg<Date>("endDate"), arg<std::string>("mode"),
            opt<std::string>("basis"), opt<std::int64_t>("classId"));
  table.add("get_profit_loss_by_location", app::Contract{Area::books, Effect::read}.record("DateRangeArgs"), app::CommandKind::Async,
            &report_commands::get_profit_loss_by_location, state<db::Database>("db"),
            arg<Date>("startDate"), arg<Date>("endDate"), opt<std::string>("basis"));
}

}  // namespace velquorn
