/*
 * Ties each revenue and expense account to a line of a tax return and proposes a line where none
 * is stored. The static tables hold the lines each return accepts and, per kind of account, one
 * code for each return; a form's position in kForms picks the code out of such a set, so the
 * tables have to stay in step. Listing joins the accounts to their stored lines and fills in
 * proposals, which are worked out from the account's type and name on each call and not saved.
 * Writing goes through one check against the return's own lines, whether a person chose the line
 * or the proposals are taken in bulk. Bulk taking lists and stores inside one transaction and
 * leaves stored choices alone.
 */
#include "services/reports/tax_line_service.h"

#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "common/json.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"

namespace velquorn::tax_line_service {

// This file's private pieces; the folder's sources are compiled in batches, so they keep a name.
namespace tax_lines {

constexpr auto I = TaxLineKind::income;
constexpr auto D = TaxLineKind::deduction;

// The codes here are the ones store_line accepts for this return. Every first entry of a Codes set
// must appear in this table: a proposal missing from it would be refused on storing and would end
// apply_tax_line_suggestions with an error. "none" is a line like the others, so an account can be
// marked as left off the return, but no proposal gives it.
constexpr TaxFormLine kScheduleC[] = {
    {"1", "Gross receipts or sales", I},
    {"2", "Returns and allowances", I},
    {"4", "Cost of goods sold", D},
    {"6", "Other income", I},
    {"8", "Advertising", D},
    {"9", "Car and truck expenses", D},
    {"10", "Commissions and fees", D},
    {"11", "Contract labor", D},
    {"13", "Depreciation and section 179", D},
    {"14", "Employee benefit programs", D},
    {"15", "Insurance (other than health)", D},
    {"16a", "Interest: mortgage", D},
    {"16b", "Interest: other", D},
    {"17", "Legal and professional services", D},
    {"18", "Office expense", D},
    {"19", "Pension and profit-sharing plans", D},
    {"20a", "Rent or lease: vehicles, machinery, equipment", D},
    {"20b", "Rent or lease: other business property", D},
    {"21", "Repairs and maintenance", D},
    {"22", "Supplies", D},
    {"23", "Taxes and licenses", D},
    {"24a", "Travel", D},
    {"24b", "Deductible meals", D},
    {"25", "Utilities", D},
    {"26", "Wages", D},
    {"27a", "Other expenses", D},
    {"none", "Not on the return", D},
};

// Has no interest income line, so kInterestIncome sends such accounts to 5, other income. Car,
// travel, office and similar costs that have lines of their own on Schedule C come together in 20.
constexpr TaxFormLine k1120S[] = {
    {"1a", "Gross receipts or sales", I},
    {"1b", "Returns and allowances", I},
    {"2", "Cost of goods sold", D},
    {"4", "Net gain (loss) from Form 4797", I},
    {"5", "Other income", I},
    {"7", "Compensation of officers", D},
    {"8", "Salaries and wages", D},
    {"9", "Repairs and maintenance", D},
    {"10", "Bad debts", D},
    {"11", "Rents", D},
    {"12", "Taxes and licenses", D},
    {"13", "Interest", D},
    {"14", "Depreciation", D},
    {"16", "Advertising", D},
    {"17", "Pension, profit-sharing plans", D},
    {"18", "Employee benefit programs", D},
    {"20", "Other deductions", D},
    {"none", "Not on the return", D},
};

// The rows for officers and for guaranteed payments both lead to 10 here, while on the 1120-S they
// part into 7 and 20.
constexpr TaxFormLine k1065[] = {
    {"1a", "Gross receipts or sales", I},
    {"1b", "Returns and allowances", I},
    {"2", "Cost of goods sold", D},
    {"6", "Net gain (loss) from Form 4797", I},
    {"7", "Other income", I},
    {"9", "Salaries and wages", D},
    {"10", "Guaranteed payments to partners", D},
    {"11", "Repairs and maintenance", D},
    {"12", "Bad debts", D},
    {"13", "Rent", D},
    {"14", "Taxes and licenses", D},
    {"15", "Interest", D},
    {"16a", "Depreciation", D},
    {"18", "Retirement plans", D},
    {"19", "Employee benefit programs", D},
    {"21", "Other deductions", D},
    {"none", "Not on the return", D},
};

constexpr TaxFormLine k1120[] = {
    {"1a", "Gross receipts or sales", I},
    {"1b", "Returns and allowances", I},
    {"2", "Cost of goods sold", D},
    {"5", "Interest", I},
    {"6", "Gross rents", I},
    {"8", "Capital gain net income", I},
    {"10", "Other income", I},
    {"12", "Compensation of officers", D},
    {"13", "Salaries and wages", D},
    {"14", "Repairs and maintenance", D},
    {"15", "Bad debts", D},
    {"16", "Rents", D},
    {"17", "Taxes and licenses", D},
    {"18", "Interest", D},
    {"20", "Depreciation", D},
    {"22", "Advertising", D},
    {"23", "Pension, profit-sharing plans", D},
    {"24", "Employee benefit programs", D},
    {"26", "Other deductions", D},
    {"none", "Not on the return", D},
};

constexpr TaxFormLine k990[] = {
    {"8", "Contributions and grants", I},
    {"9", "Program service revenue", I},
    {"10", "Investment income", I},
    {"11", "Other revenue", I},
    {"13", "Grants and similar amounts paid", D},
    {"15", "Salaries, other compensation, employee benefits", D},
    {"16a", "Professional fundraising fees", D},
    {"17", "Other expenses", D},
    {"none", "Not on the return", D},
};

// In the order of the columns of every outcome below.
constexpr std::array<TaxForm, 5> kForms = {{
    {"schedule_c", "Schedule C (Form 1040)", kScheduleC},
    {"1120s", "Form 1120-S", k1120S},
    {"1065", "Form 1065", k1065},
    {"1120", "Form 1120", k1120},
    {"990", "Form 990", k990},
}};

// A proposal names a code on each return, in the order of kForms.
using Codes = std::array<std::string_view, 5>;

// The 990 table has no line for returns, so its entry is the same 9 that gross receipts get.
constexpr Codes kReturns = {"2", "1b", "1b", "1b", "9"};
constexpr Codes kGrossReceipts = {"1", "1a", "1a", "1a", "9"};
constexpr Codes kGain = {"6", "4", "6", "8", "11"};
constexpr Codes kInterestIncome = {"6", "5", "7", "5", "10"};
constexpr Codes kOtherIncome = {"6", "5", "7", "10", "11"};
// Without a cost of goods line on the 990, the last entry falls to 17, other expenses.
constexpr Codes kCostOfGoods = {"4", "2", "2", "2", "17"};
// Where an operating or payroll expense ends when no row of kExpenseRows matches: "Bank Fees"
// gives 27a on Schedule C and 26 on the 1120.
constexpr Codes kOtherExpense = {"27a", "20", "21", "26", "17"};
// Differs from kOtherExpense only on Schedule C, the one return here with a car and truck line.
constexpr Codes kCarAndTruck = {"9", "20", "21", "26", "17"};

// The keyword list only refers to an array that lives as long as the table's row, so rows belong
// in a static table; one built inside a function and returned would point at a dead array. An
// empty list means the row is matched by car_and_truck().
struct ExpenseRow {
  std::initializer_list<std::string_view> keywords;
  Codes codes;
};

// Read top to bottom; the first row with a keyword in the name wins, so the narrower words come
// first ("mortgage" before "interest", "equipment rent" before "rent").
const ExpenseRow kExpenseRows[] = {
    {{"officer"}, {"26", "7", "10", "12", "15"}},
    {{"guaranteed payment"}, {"27a", "20", "10", "26", "15"}},
    {{"wage", "salar", "payroll expense"}, {"26", "8", "9", "13", "15"}},
    {{"payroll tax", "employer tax"}, {"23", "12", "14", "17", "15"}},
    {{"benefit", "health insurance"}, {"14", "18", "19", "24", "15"}},
    {{"401", "pension", "retirement", "profit-sharing", "profit sharing"}, {"19", "17", "18", "23", "15"}},
    {{"advertis", "marketing"}, {"8", "16", "21", "22", "17"}},
    {{/* car and truck: matched by car_and_truck() */}, kCarAndTruck},
    {{"commission"}, {"10", "20", "21", "26", "17"}},
    {{"contract labor", "subcontract", "contractor"}, {"11", "20", "21", "26", "17"}},
    {{"depreciation", "amortization"}, {"13", "14", "16a", "20", "17"}},
    {{"insurance"}, {"15", "20", "21", "26", "17"}},
    {{"mortgage"}, {"16a", "13", "15", "18", "17"}},
    {{"interest"}, {"16b", "13", "15", "18", "17"}},
    {{"legal", "accounting", "professional"}, {"17", "20", "21", "26", "17"}},
    {{"office"}, {"18", "20", "21", "26", "17"}},
    {{"equipment rent", "equipment lease", "vehicle lease"}, {"20a", "11", "13", "16", "17"}},
    {{"rent", "lease"}, {"20b", "11", "13", "16", "17"}},
    {{"repair", "maintenance"}, {"21", "9", "11", "14", "17"}},
    {{"suppl"}, {"22", "20", "21", "26", "17"}},
    {{"tax", "license", "permit"}, {"23", "12", "14", "17", "17"}},
    {{"travel", "lodging", "airfare"}, {"24a", "20", "21", "26", "17"}},
    {{"meal"}, {"24b", "20", "21", "26", "17"}},
    {{"utilit", "electric", "water", "phone", "internet"}, {"25", "20", "21", "26", "17"}},
    {{"bad debt"}, {"27a", "10", "12", "15", "17"}},
    {{"grant"}, {"27a", "20", "21", "26", "13"}},
    {{"fundrais"}, {"27a", "20", "21", "26", "16a"}},
};

// These are compared with account_type_id as read from the accounts table, so they must equal the
// ids of the rows in account_types. A changed id there would silently turn proposals off or send
// them to the wrong branch.
constexpr std::int64_t kSalesRevenue = 12;
constexpr std::int64_t kOtherRevenue = 13;
constexpr std::int64_t kCostOfGoodsSold = 14;
constexpr std::int64_t kOperatingExpenses = 15;
constexpr std::int64_t kPayrollExpenses = 16;

// Plain substring search, so a stem covers its endings: "salar" finds salary and salaries. The
// words are lower case and the name must be lowered first. An empty list matches nothing, which is
// why the car and truck row needs its own test.
bool has_any(std::string_view name, std::initializer_list<std::string_view> words) {
  for (const auto w : words)
    if (name.find(w) != std::string_view::npos) return true;
  return false;
}

// "vehicle" counts only outside "vehicle lease", which row 17 files as equipment rent.
bool car_and_truck(std::string_view name) {
  // The space after "car" keeps "credit card fees" out.
  if (has_any(name, {"car ", "truck", "mileage", "fuel", "gas"})) return true;
  return name.find("vehicle") != std::string_view::npos && name.find("vehicle lease") == std::string_view::npos;
}

// Lowers by code point, not by byte, so names outside ASCII are handled too. The result can be
// longer than the input, so the reserved size is a first estimate.
std::string full_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  unicode::Utf8Reader reader(text);
  while (const auto c = reader.next()) out += unicode::full_lower(*c);
  return out;
}

// The position serves both kForms and every Codes set. The match is exact, so "1120S" is unknown
// where "1120s" is position 1.
std::optional<std::size_t> form_index(std::string_view form) {
  for (std::size_t i = 0; i < kForms.size(); ++i)
    if (kForms[i].form == form) return i;
  return std::nullopt;
}

AppError unknown_form(std::string_view form) {
  return AppError::validation(
      fmt::format("Unknown tax form: {}", unicode::echoed(form)));
}

// The form is tested in the join and not in WHERE, so an account without a line for this return
// still comes back, with a null line. Numbers sort as text, byte by byte: "1000" comes before
// "200".
constexpr std::string_view kMappingsSql =
    "SELECT a.id AS account_id, a.account_number, a.name AS account_name, at.category, "
    "a.account_type_id, t.line"
    " FROM accounts a JOIN account_types at ON at.id = a.account_type_id"
    " LEFT JOIN account_tax_lines t ON t.account_id = a.id AND t.form = ?1"
    " WHERE at.category IN ('revenue', 'expense')"
    " ORDER BY a.account_number COLLATE BINARY";

// An account holds one line per return, so storing again replaces the earlier line. The conflict
// clause depends on a unique key over exactly these two columns.
constexpr std::string_view kStoreSql =
    "INSERT INTO account_tax_lines (account_id, form, line) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (account_id, form) DO UPDATE SET line = excluded.line";

// The line check and the write, for a key already known to be a return.
Status store_line(db::Connection& c, const TaxForm& form, std::int64_t account_id,
                  const std::optional<std::string>& line) {
  // No line, an empty one and one of white space alone all mean clearing. The view points into the
  // caller's string, which outlives the call.
  const std::string_view code = line ? unicode::trim_white_space(*line) : std::string_view{};
  if (code.empty()) {
    // Clearing removes the row, so the account is offered a proposal again. Storing "none" keeps a
    // row and stops that. Clearing an account that has no line deletes nothing and still succeeds.
    return db::execute(
        c, "DELETE FROM account_tax_lines WHERE account_id = ?1 AND form = ?2",
        account_id, form.form);
  }
  // Checked against this return alone: "27a" is a line of Schedule C and is refused for the 1120.
  if (!form.line(code))
    return fail(AppError::validation(
        fmt::format("{} isn't a line of this return", unicode::echoed(code))));
  return db::execute(c, kStoreSql, account_id, form.form, code);
}

}  // namespace tax_lines

using namespace tax_lines;

Result<TaxForm> describe_tax_form(std::string_view form) {
  const auto i = form_index(form);
  if (!i) return fail(unknown_form(form));
  return kForms[*i];
}

// Settings that can't be loaded give the same answer as an entity type not listed here, Schedule
// C; the caller sees no error.
std::string choose_default_tax_form(db::Database& db) {
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return "schedule_c";
  const std::string& e = settings->entity_type;
  if (e == "s_corp" || e == "llc_s_corp") return "1120s";
  if (e == "c_corp" || e == "llc_c_corp") return "1120";
  if (e == "partnership") return "1065";
  if (e == "nonprofit") return "990";
  return "schedule_c";
}

// Tries the account's type first, then its name, and takes the first match. For example, type 15
// with "Equipment Rent Expense" passes the rows above, meets "equipment rent" and gives 20a on
// Schedule C or 16 on the 1120. None means an unknown form or a type that has no proposal.
std::optional<std::string> suggest_tax_line(std::string_view form, std::int64_t account_type_id,
                                            std::string_view account_name) {
  const auto i = form_index(form);
  if (!i) return std::nullopt;
  const bool nonprofit = form == "990";
  const std::string name = full_lower(account_name);
  const auto pick = [&](const Codes& codes) { return std::optional<std::string>(codes[*i]); };

  if (account_type_id == kSalesRevenue) {
    // Tested before donations, so on the 990 "Donation Refunds" gives 9 and not 8.
    if (has_any(name, {"return", "allowance", "refund", "discount"})) return pick(kReturns);
    if (nonprofit && has_any(name, {"donation", "contribution", "grant", "tithe", "offering"})) return "8";
    return pick(kGrossReceipts);
  }
  if (account_type_id == kOtherRevenue) {
    if (has_any(name, {"gain", "sale of asset"})) return pick(kGain);
    if (has_any(name, {"interest"})) return pick(kInterestIncome);
    if (nonprofit && has_any(name, {"donation", "contribution", "grant"})) return "8";
    return pick(kOtherIncome);
  }
  if (account_type_id == kCostOfGoodsSold) return pick(kCostOfGoods);
  // Stands before the type check below, so a name like "COGS Adjustment" is placed even under a
  // type that otherwise gets no proposal.
  if (has_any(name, {"cost of goods", "cogs", "purchase discount"})) return pick(kCostOfGoods);
  if (account_type_id != kOperatingExpenses && account_type_id != kPayrollExpenses) return std::nullopt;
  for (const auto& row : kExpenseRows) {
    const bool matches = row.keywords.size() == 0 ? car_and_truck(name) : has_any(name, row.keywords);
    if (matches) return pick(row.codes);
  }
  return pick(kOtherExpense);
}

Result<std::vector<TaxLineMapping>> query_tax_line_mappings(db::Database& db, std::string_view form) {
  // An unknown form is refused here; without this the query would simply find no stored lines and
  // the list would look valid.
  const auto known = form_index(form);
  if (!known) return fail(unknown_form(form));
  auto c = db.lock();
  namespace rows = models::rows;
  return db::query_all(
      c, kMappingsSql,
      [&](const db::Statement& st) -> Result<TaxLineMapping> {
        auto m = models::map_row<TaxLineMapping>(st);
        if (!m) return m;
        std::int64_t type_id = 0;
        VQ_READ(type_id, rows::int64(st, "account_type_id"));
        // A proposal is made only where no line is stored, so the two are not both filled in from
        // here.
        if (!m->line) m->suggested = suggest_tax_line(form, type_id, m->account_name);
        return m;
      },
      form);
}

Status store_account_tax_line(db::Database& db, std::int64_t account_id, std::string_view form,
                              const std::optional<std::string>& line) {
  auto described = describe_tax_form(form);
  // The form is settled before the lock is taken, so an unknown one never reaches the database.
  if (!described) return fail(described.error());
  auto c = db.lock();
  return store_line(c, *described, account_id, line);
}

Result<std::uint64_t> apply_tax_line_suggestions(db::Database& db, std::string_view form) {
  auto described = describe_tax_form(form);
  if (!described) return fail(described.error());
  // One transaction over the list and the writes: the proposals taken are the ones the list
  // showed, and a failure part-way leaves every account as it was.
  std::uint64_t stored = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto mappings = query_tax_line_mappings(db, form);
    if (!mappings) return fail(mappings.error());
    for (const auto& m : *mappings) {
      // Stored lines stay as they are, "none" among them, and accounts without a proposal are
      // passed over. A second run straight after a successful one therefore stores nothing and
      // returns 0.
      if (m.line || !m.suggested) continue;
      if (auto r = store_line(c, *described, m.account_id, m.suggested); !r) return r;
      ++stored;
    }
    return {};
  });
  // The count is returned only once the transaction has succeeded; on failure the caller gets the
  // error and no partial number.
  if (!done) return fail(done.error());
  return stored;
}

}  // namespace velquorn::tax_line_service
