/*
 * Records, numbers, reads, lists and voids sales receipts, posting each as a journal entry that
 * debits a cash account and credits income and collected tax. Recording runs in two stages:
 * checked_receipt validates, prices and resolves accounts into a PreparedReceipt, then
 * insert_sales_receipt writes it inside write_audited's transaction. That transaction covers the
 * receipt row, its journal entry, its lines, its tax rows and the stock movements. Voiding
 * reverses the entry and the stock and deletes the tax rows, but keeps the receipt row, marked
 * with voided_at. The receipt is read back from the database after recording, so the caller gets
 * the stored form.
 */
#include "services/sales/sales_receipt_service.h"
#include "common/text_cut.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "services/banking/bank_account_service.h"
#include "services/catalog/stock_service.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/money_in_lines.h"
#include "services/security/audit_service.h"

namespace velquorn::sales_receipt_service {

using models::SalesReceipt;
using models::SalesReceiptLine;

namespace {

using money_in::entry_line;

// Blank text becomes no value, so the column is stored as NULL and the memo adds no empty brackets
// to the entry description. Text that isn't blank is returned as given, with its outer spaces.
std::optional<std::string> keep_if_not_blank(const std::optional<std::string>& v) {
  if (!v || unicode::trim_white_space(*v).empty()) return std::nullopt;
  return v;
}

// One income line of the journal entry to come. Account, class and location together form the key;
// amount is a running sum that is rounded to cents only when the entry is built.
struct CreditGroup {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::int64_t account_id = 0;
  double amount = 0;
};

// Everything the transaction needs, worked out before it opens.
struct PreparedReceipt {
  SalesReceipt receipt;
  std::string customer_name;
  bool tax_exempt = false;
  // The rates the lines were priced with, kept so that the tax rows written later use the same
  // list. Stays empty for a receipt without lines.
  std::vector<tax_rate_service::TaxRate> rates;
  std::int64_t cash_account = 0;
  // Set only when the receipt's tax is positive; without it the entry gets no tax line.
  std::optional<std::int64_t> tax_account;
  std::vector<CreditGroup> groups;
};

// The result points into the rates vector, so it is valid only while that vector is neither
// changed nor destroyed. Null means the line names no rate or its rate is not in the active list,
// and callers then charge no tax and write no tax row.
const tax_rate_service::TaxRate* active_rate(const std::vector<tax_rate_service::TaxRate>& rates,
                                             const std::optional<std::int64_t>& id) {
  if (!id) return nullptr;
  for (const auto& r : rates)
    if (r.id && *r.id == *id) return &r;
  return nullptr;
}

// The item's own income account when the account still exists; none otherwise.
Result<std::optional<std::int64_t>> item_income_account(db::Database& db, std::string_view table,
                                                        std::int64_t item_id) {
  // A table name can't be bound as a parameter, so it is formatted into the SQL. It must stay one
  // of the fixed names passed by group_receipt_income, never text from a user. The inner join
  // drops an item whose account row is gone.
  auto c = db.lock();
  return db::query_int64(c,
                         fmt::format("SELECT i.income_account_id FROM {} i JOIN accounts a ON "
                                     "a.id = i.income_account_id WHERE i.id = ?1",
                                     table),
                         item_id);
}

// Who the money came from: the customer's name as the receipt shows it, and whether it pays tax.
Status read_receipt_customer(db::Database& db, std::int64_t customer_id, PreparedReceipt& p) {
  auto c = db.lock();
  // The name is the company name, else first and last name joined, else empty. NULLIF turns a
  // blank into NULL so that COALESCE moves on to the next choice, and the outer TRIM removes the
  // joining space when one of the two names is missing.
  auto row = db::query_one(
      c,
      "SELECT COALESCE(NULLIF(TRIM(company_name), ''), NULLIF(TRIM(COALESCE(first_name, '') || "
      "' ' || COALESCE(last_name, '')), ''), ''), COALESCE(tax_exempt, 0) FROM customers "
      "WHERE id = ?1",
      [](const db::Statement& st) -> Result<std::pair<std::string, std::int64_t>> {
        auto name = st.get_text(0);
        auto exempt = st.get_int64(1);
        if (!name || !exempt) return fail(AppError::database("Could not read the customer"));
        return std::pair{std::move(*name), *exempt};
      },
      customer_id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("customer {} not found", customer_id)));
  p.customer_name = (*row)->first;
  p.tax_exempt = (*row)->second != 0;
  return {};
}

// Each line checked and priced, its tax at its active rate unless the customer is exempt; the
// receipt's tax and amount are the lines' sums.
Status price_receipt_lines(db::Database& db, SalesReceipt& r, PreparedReceipt& p) {
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  p.rates = std::move(*rates);
  double tax = 0;
  double subtotal = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    auto& l = r.lines[i];
    // Written as a negated comparison so that a NaN quantity is refused along with zero and
    // negative ones.
    if (!(l.quantity > 0) || !std::isfinite(l.unit_price))
      return fail(AppError::validation(
          fmt::format("Line {} needs a quantity above zero and a price.", i + 1)));
    if (auto ok = money::check_quantity(l.quantity, fmt::format("Line {} quantity", i + 1)); !ok)
      return fail(ok.error());
    if (auto ok = money::check_amount(l.unit_price, fmt::format("Line {} price", i + 1)); !ok)
      return fail(ok.error());
    auto desc = unicode::trim_white_space(l.description);
    if (desc.empty())
      return fail(AppError::validation(fmt::format("Line {} needs a description.", i + 1)));
    l.description = std::string(desc);
    // Each line is rounded to cents before anything is summed, so the total agrees with the
    // amounts stored on the lines. For example, 3 at 19.99 gives 59.97; any amount the caller sent
    // for the line is overwritten.
    l.amount = money::round_cents(l.quantity * l.unit_price);
    const auto* rate = active_rate(p.rates, l.tax_rate_id);
    // The rate is a percentage: 59.97 at 8.25 gives 4.947525, stored as 4.95. Tax is rounded per
    // line, so the receipt's tax can differ by a cent or so from the rate applied to the subtotal.
    l.tax_amount = rate && !p.tax_exempt ? money::round_cents(l.amount * rate->rate / 100.0) : 0.0;
    tax += l.tax_amount;
    subtotal += l.amount;
  }
  // The addends are already in cents; rounding the sums only removes the binary drift of adding
  // doubles. The receipt's amount includes tax, so the single line above comes to 4.95 + 59.97 =
  // 64.92.
  r.tax_amount = money::round_cents(tax);
  r.amount = money::round_cents(r.tax_amount + subtotal);
  return {};
}

// The income the receipt credits, one group per account, class and location: a line's own
// account, else its service's or product's, else the receipt's.
Status group_receipt_income(db::Database& db, const SalesReceipt& r, PreparedReceipt& p) {
  // Two empty optionals compare equal, so lines without a class or location share a group instead
  // of each opening its own. Groups keep the order in which they first appear, which becomes their
  // order in the journal entry.
  auto add_to_group = [&](std::optional<std::int64_t> cls, std::optional<std::int64_t> loc,
                          std::int64_t account, double amount) {
    for (auto& g : p.groups)
      if (g.account_id == account && g.class_id == cls && g.location_id == loc) {
        g.amount += amount;
        return;
      }
    p.groups.push_back({cls, loc, account, amount});
  };
  if (r.lines.empty()) {
    // Without lines the tax has been set to 0, so the whole amount is income and a single group
    // balances the cash debit.
    add_to_group(r.class_id, r.location_id, r.income_account_id, r.amount);
    return {};
  }
  for (const auto& l : r.lines) {
    std::int64_t account = r.income_account_id;
    if (l.income_account_id && *l.income_account_id > 0) {
      account = *l.income_account_id;
    } else if (l.service_id || l.product_id) {
      // A service named on the line wins over a product named on the same line.
      auto own = l.service_id ? item_income_account(db, "services", *l.service_id)
                              : item_income_account(db, "products", *l.product_id);
      if (!own) return fail(own.error());
      // An item without a usable income account leaves the receipt's own account in place, which
      // checked_receipt has already filled in.
      if (*own) account = **own;
    }
    // The receipt's class is a fallback for the posting only; the stored line keeps its empty
    // class. Location needs no fallback here because checked_receipt has already copied the
    // receipt's location into lines without one.
    add_to_group(l.class_id ? l.class_id : r.class_id, l.location_id, account, l.amount);
  }
  return {};
}

// Takes the receipt by value because it edits it on the way. The order matters: pricing comes
// before the amount check because it sets the amount, and the default account and locations must
// be in place before the income is grouped.
Result<PreparedReceipt> checked_receipt(db::Database& db, SalesReceipt r) {
  if (r.customer_id < 1) return fail(AppError::validation("Choose who the money came from"));
  if (r.receipt_date.size() < 10) return fail(AppError::validation("A valid date is required"));
  PreparedReceipt p;
  if (auto ok = read_receipt_customer(db, r.customer_id, p); !ok) return fail(ok.error());
  if (!r.lines.empty()) {
    if (auto ok = price_receipt_lines(db, r, p); !ok) return fail(ok.error());
  } else {
    // Tax is worked out only from lines, so a receipt without them carries none, and the caller's
    // amount stands as the total. No line or item can supply an income account either, so one must
    // be chosen.
    r.tax_amount = 0;
    if (r.income_account_id <= 0)
      return fail(AppError::validation("Choose the income account this belongs to"));
  }
  // Applies to the priced total as well as to an amount entered by hand. The negated comparison
  // also refuses NaN, and isfinite refuses infinity.
  if (!(r.amount > 0) || !std::isfinite(r.amount))
    return fail(AppError::validation("Amount must be greater than zero"));
  r.amount = money::round_cents(r.amount);
  if (auto ok = money::check_amount(r.amount, "Amount"); !ok) return fail(ok.error());
  // Only a receipt with lines can get here without an account. The default is looked up even if
  // every line has its own, because it is also stored on the receipt row.
  if (r.income_account_id <= 0) {
    auto income = account_service::find_role_account_id(db, "sales_revenue");
    if (!income) return fail(income.error());
    r.income_account_id = *income;
  }
  r.payment_method = keep_if_not_blank(r.payment_method);
  r.reference_number = keep_if_not_blank(r.reference_number);
  r.memo = keep_if_not_blank(r.memo);
  // Money goes to the ledger account behind the chosen bank account, or to undeposited funds when
  // none was chosen.
  auto cash = r.bank_account_id ? bank_account_service::resolve_bank_ledger_account(db, *r.bank_account_id)
                                : account_service::find_role_account_id(db, "undeposited_funds");
  if (!cash) return fail(cash.error());
  p.cash_account = *cash;
  for (auto& l : r.lines)
    if (!l.location_id) l.location_id = r.location_id;
  if (auto ok = group_receipt_income(db, r, p); !ok) return fail(ok.error());
  if (money::is_positive(r.tax_amount)) {
    auto tax = account_service::find_role_account_id(db, "sales_tax_payable");
    if (!tax) return fail(tax.error());
    p.tax_account = *tax;
  }
  // Moved last, since the grouping and tax steps above still read r. The groups hold their own
  // copies of ids and amounts and don't refer to it.
  p.receipt = std::move(r);
  return p;
}

// The receipt's collected-tax rows: one per jurisdiction of its lines' active rates, with the
// lines' amounts and taxes summed to cents. A line whose rate names no jurisdiction writes none.
Status write_tax_rows(db::Connection& c, std::int64_t id, const std::string& date,
                      const std::vector<SalesReceiptLine>& lines,
                      const std::vector<tax_rate_service::TaxRate>& rates) {
  struct JurisdictionSum {
    std::int64_t jurisdiction_id = 0;
    double taxable = 0;
    double tax = 0;
  };
  std::vector<JurisdictionSum> per_jurisdiction;
  for (const auto& l : lines) {
    const auto* rate = active_rate(rates, l.tax_rate_id);
    if (!rate || !rate->jurisdiction_id) continue;
    // A plain search is enough for the few jurisdictions a receipt has. Different rates of one
    // jurisdiction are added together: 100.00 with tax 6.00 and 50.00 with tax 1.50 become one row
    // of 150.00 and 7.50.
    auto it = std::find_if(per_jurisdiction.begin(), per_jurisdiction.end(),
                           [&](const auto& s) { return s.jurisdiction_id == *rate->jurisdiction_id; });
    // The iterator is taken from insert's result because growing the vector may move its elements
    // and invalidate the old one.
    if (it == per_jurisdiction.end())
      it = per_jurisdiction.insert(per_jurisdiction.end(), {*rate->jurisdiction_id, 0, 0});
    it->taxable += l.amount;
    it->tax += l.tax_amount;
  }
  for (const auto& s : per_jurisdiction)
    if (auto ok = db::execute(c,
                              "INSERT INTO sales_receipt_tax (receipt_id, jurisdiction_id, "
                              "taxable_amount, tax_amount, receipt_date) VALUES (?1, ?2, ?3, ?4, ?5)",
                              id, s.jurisdiction_id, money::round_cents(s.taxable), money::round_cents(s.tax), date);
        !ok)
      return ok;
  return {};
}

Result<std::int64_t> insert_sales_receipt(db::Database& db, db::Connection& c,
                                          const PreparedReceipt& p) {
  const SalesReceipt& r = p.receipt;
  // The number is drawn inside the recording transaction, next to the insert that uses it, and not
  // during the checks made beforehand.
  auto number = generate_sales_receipt_number(db);
  if (!number) return fail(number.error());
  std::string description = *number + " \u2014 " + p.customer_name;
  if (r.memo) description += " (" + *r.memo + ")";

  // The receipt first, so that its entry is posted whole, carrying the receipt and its customer.
  auto run = [&](std::string_view sql, const auto&... args) { return db::execute(c, sql, args...); };
  if (auto ok = run("INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
                    "income_account_id, class_id, payment_method, reference_number, memo, "
                    "bank_account_id, tax_amount, location_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                    "?8, ?9, ?10, ?11, ?12)",
                    *number, r.customer_id, r.receipt_date, r.amount, r.income_account_id,
                    r.class_id, r.payment_method, r.reference_number, r.memo, r.bank_account_id,
                    r.tax_amount, r.location_id);
      !ok)
    return fail(ok.error());
  // Read straight after the insert: posting the entry adds rows of its own, after which this call
  // would no longer give the receipt's id.
  const std::int64_t id = c.last_insert_rowid();

  models::JournalEntry e;
  e.entry_date = r.receipt_date;
  e.description = description;
  e.source_type = "sales_receipt";
  e.source_id = id;
  e.customer_id = r.customer_id;
  e.is_posted = true;
  // Cash is debited with the full amount, tax included, and the lines after it credit the same
  // sum. Two lines of 100.00 and 50.00 to one account at 6 percent give a debit of 159.00 against
  // credits of 150.00 income and 9.00 tax.
  e.lines.push_back(entry_line(p.cash_account, r.amount, 0, description, 1));
  std::int32_t order = 2;
  for (const auto& g : p.groups) {
    const double v = money::round_cents(g.amount);
    // A group whose sum is below zero is debited with its absolute value, so neither side of a
    // journal line is ever negative. For example, -20.00 becomes a debit of 20.00 and a credit of
    // 0.
    auto line = entry_line(g.account_id, v < 0 ? -v : 0, v > 0 ? v : 0, description, order++);
    line.class_id = g.class_id;
    line.location_id = g.location_id;
    e.lines.push_back(std::move(line));
  }
  if (p.tax_account)
    e.lines.push_back(entry_line(*p.tax_account, 0, r.tax_amount, description + " tax", order++));
  // Removes lines with nothing on either side, such as a group whose amounts cancel out. The
  // remaining lines keep the order numbers they were given, so gaps are possible.
  std::erase_if(e.lines, [](const models::JournalEntryLine& l) {
    return l.debit_amount <= 0 && l.credit_amount <= 0;
  });
  auto entry = ledger_service::post(db, std::move(e), ledger_service::kDocumentEntry);
  if (!entry) return fail(entry.error());
  // The receipt and its entry refer to each other. The entry needed the receipt's id as its
  // source, so the link back can be set only once the entry exists.
  if (auto ok = run("UPDATE sales_receipts SET journal_entry_id = ?1 WHERE id = ?2", *entry, id); !ok)
    return fail(ok.error());
  std::int64_t line_order = 1;
  for (const auto& l : r.lines)
    if (auto ok = run("INSERT INTO sales_receipt_lines (receipt_id, line_order, product_id, "
                      "service_id, description, quantity, unit_price, amount, income_account_id, "
                      "class_id, tax_rate_id, tax_amount, location_id) VALUES (?1, ?2, ?3, ?4, ?5, "
                      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                      id, line_order++, l.product_id, l.service_id, l.description, l.quantity,
                      l.unit_price, l.amount, l.income_account_id, l.class_id, l.tax_rate_id,
                      l.tax_amount, l.location_id);
        !ok)
      return fail(ok.error());

  // An exempt customer's lines may still name a rate. Without this test they would write rows with
  // a taxable amount and zero tax.
  if (!p.tax_exempt)
    if (auto ok = write_tax_rows(c, id, r.receipt_date, r.lines, p.rates); !ok) return fail(ok.error());
  // Sold quantities leave stock as negative adjustments tied to this receipt; voiding later
  // records the same quantities as positive ones. Lines without a product move no stock.
  for (const auto& l : r.lines)
    if (l.product_id)
      if (auto ok = stock_service::record_stock_adjustment(db, *l.product_id, -l.quantity, "sale",
                                                           "sales_receipt", id, std::nullopt);
          !ok)
        return fail(ok.error());
  return id;
}

// Lines come back in the order they were entered, by the line_order numbered from 1 at insert,
// with id settling ties.
Result<std::vector<SalesReceiptLine>> load_lines(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  std::vector<SalesReceiptLine> out;
  auto walked = db::query_each(
      c,
      "SELECT id, product_id, service_id, description, quantity, unit_price, income_account_id, "
      "class_id, tax_rate_id, amount, tax_amount, location_id FROM sales_receipt_lines WHERE "
      "receipt_id = ?1 ORDER BY line_order, id",
      [&](const db::Statement& row) -> Status {
        auto lid = row.get_int64(0);
        auto product = row.get_opt_int64(1);
        auto service = row.get_opt_int64(2);
        auto desc = row.get_text(3);
        auto qty = row.get_real(4);
        auto price = row.get_real(5);
        auto account = row.get_opt_int64(6);
        auto cls = row.get_opt_int64(7);
        auto rate = row.get_opt_int64(8);
        auto amount = row.get_real(9);
        auto tax = row.get_real(10);
        auto loc = row.get_opt_int64(11);
        // All twelve reads are checked before any is dereferenced, so one bad column fails the
        // whole load and no half-filled line is returned.
        if (!lid || !product || !service || !desc || !qty || !price || !account || !cls || !rate ||
            !amount || !tax || !loc)
          return fail(AppError::database("Could not read a sales receipt line"));
        SalesReceiptLine l;
        l.id = *lid;
        l.product_id = *product;
        l.service_id = *service;
        l.description = std::move(*desc);
        l.quantity = *qty;
        l.unit_price = *price;
        l.income_account_id = *account;
        l.class_id = *cls;
        l.tax_rate_id = *rate;
        l.amount = *amount;
        l.tax_amount = *tax;
        l.location_id = *loc;
        out.push_back(std::move(l));
        return {};
      },
      id);
  if (!walked) return fail(walked.error());
  return out;
}

}  // namespace

// SUBSTR counts from 1, so position 4 is the first character after "SR-". The cast makes MAX
// compare numbers, not text, so SR-1000 ranks above SR-999 and the next is SR-1001. With no
// matching receipt MAX is NULL and numbering starts at SR-1000. Voided receipts still count, as
// their rows remain.
Result<std::string> generate_sales_receipt_number(db::Database& db) {
  auto c = db.lock();
  auto top = db::one_row(db::query_one(
      c,
      "SELECT MAX(CAST(SUBSTR(receipt_number, 4) AS INTEGER)) FROM sales_receipts WHERE "
      "receipt_number LIKE 'SR-%'",
      [](const db::Statement& st) { return st.get_opt_int64(0); }));
  if (!top) return fail(top.error());
  return fmt::format("SR-{}", *top ? **top + 1 : 1000);
}

Result<SalesReceipt> load_sales_receipt(db::Database& db, std::int64_t id) {
  Result<std::optional<SalesReceipt>> row = std::optional<SalesReceipt>{};
  {
    // The inner block ends this use of the connection before load_lines asks for its own; row is
    // declared outside so that it outlives the block.
    auto c = db.lock();
    row = db::query_one(c, models::kSalesReceiptById, models::map_sales_receipt_row, id);
  }
  if (!row || !*row) return fail(AppError::not_found(fmt::format("sales receipt {} not found", id)));
  auto lines = load_lines(db, id);
  if (!lines) return fail(lines.error());
  (*row)->lines = std::move(*lines);
  return std::move(**row);
}

// Rewrites the collected-tax rows from the stored receipt. Amounts and taxes are those saved on
// the lines, while the jurisdictions come from the rates active now and the exemption from the
// customer's present setting.
Status rebuild_receipt_sales_tax(db::Database& db, std::int64_t id) {
  auto receipt = load_sales_receipt(db, id);
  if (!receipt) return fail(receipt.error());
  auto c = db.lock();
  if (auto ok = db::execute(c, "DELETE FROM sales_receipt_tax WHERE receipt_id = ?1", id); !ok) return ok;
  // The old rows are already deleted here, so a voided receipt, or one without a journal entry,
  // ends up with none. That is also the state run_sales_receipt_void leaves behind.
  if (receipt->voided_at || !receipt->journal_entry_id) return {};
  auto exempt = db::query_int64(c, "SELECT COALESCE(tax_exempt, 0) FROM customers WHERE id = ?1",
                                receipt->customer_id);
  if (!exempt) return fail(exempt.error());
  if (*exempt && **exempt != 0) return {};
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  return write_tax_rows(c, id, receipt->receipt_date, receipt->lines, *rates);
}

Result<SalesReceipt> record_sales_receipt(db::Database& db, SalesReceipt receipt) {
  // Bad input is refused here, before a transaction is opened or a number drawn.
  auto prepared = checked_receipt(db, std::move(receipt));
  if (!prepared) return fail(prepared.error());
  auto id = audit_service::write_audited(
      db,
      [&]() -> Result<std::int64_t> {
        auto c = db.lock();
        return insert_sales_receipt(db, c, *prepared);
      },
      [&](std::int64_t made) -> std::optional<audit_service::AuditRow> {
        json values = json::object();
        values["amount"] = prepared->receipt.amount;
        values["customer_id"] = prepared->receipt.customer_id;
        return audit_service::AuditRow{"sales_receipts", made, "INSERT", std::nullopt,
                                       values.dump()};
      });
  if (!id) return fail(id.error());
  return load_sales_receipt(db, *id);
}

Status run_sales_receipt_void(db::Database& db, std::int64_t id) {
  // Set by the work function and read by the audit function after it. Voiding a receipt that is
  // already void succeeds without changing anything, and this flag keeps that case from writing an
  // audit row.
  bool voided_now = false;
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        // Read inside the void's transaction: a deposit that takes the receipt meanwhile is seen.
        auto r = load_sales_receipt(db, id);
        if (!r) return fail(r.error());
        if (r->voided_at) return {};
        // Checked before anything is reversed: a receipt that is part of a deposit must first be
        // released by deleting that deposit.
        if (r->deposit_number)
          return fail(AppError::validation(fmt::format(
              "This receipt was taken to the bank in deposit {}. Delete that deposit first, then "
              "void the receipt.",
              unicode::echoed(*r->deposit_number))));
        // The original entry is kept and offset by a reversing one. A receipt without an entry
        // skips this step but still gets its stock returned and its void mark.
        if (r->journal_entry_id)
          if (auto rev = ledger_service::reverse_entry_for_correction(db, *r->journal_entry_id,
                                                                      "Void " + r->receipt_number);
              !rev)
            return fail(rev.error());
        for (const auto& l : r->lines)
          if (l.product_id)
            if (auto ok = stock_service::record_stock_adjustment(
                    db, *l.product_id, l.quantity, "void", "sales_receipt", id, std::nullopt);
                !ok)
              return ok;
        auto c = db.lock();
        if (auto ok = db::execute(c, "DELETE FROM sales_receipt_tax WHERE receipt_id = ?1", id); !ok)
          return ok;
        // The row stays, so its number is not reused and it can still be listed when the filter
        // includes voided receipts.
        if (auto ok = db::execute(
                c,
                "UPDATE sales_receipts SET voided_at = datetime('now'), updated_at = datetime('now') "
                "WHERE id = ?1",
                id);
            !ok)
          return ok;
        voided_now = true;
        return {};
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        if (!voided_now) return std::nullopt;
        return audit_service::AuditRow{"sales_receipts", id, "UPDATE", std::string("{}"),
                                       std::string(R"({"action":"void"})")};
      });
}

Result<std::vector<SalesReceipt>> query_sales_receipts(db::Database& db,
                                                       const models::SalesReceiptFilter& filter) {
  db::ParamQuery q;
  // The always-true condition lets each filter below append its own " AND ..." without checking
  // whether it is the first.
  q.sql = std::string(models::kSalesReceiptSelect) + " WHERE 1=1";
  if (filter.customer_id) q.add(" AND r.customer_id = ?", *filter.customer_id);
  // An empty date string counts as no limit. Both limits are inclusive, so the same start and end
  // date selects that one day.
  if (filter.start_date && !filter.start_date->empty())
    q.add(" AND r.receipt_date >= ?", *filter.start_date);
  if (filter.end_date && !filter.end_date->empty())
    q.add(" AND r.receipt_date <= ?", *filter.end_date);
  if (!filter.include_void) q.sql += " AND r.voided_at IS NULL";
  // The id settles the order of receipts with the same date, so that paging, added after the sort,
  // neither repeats nor skips one between pages of unchanged data.
  q.sql += " ORDER BY r.receipt_date DESC, r.id DESC";
  q.paging(filter.page, filter.per_page);
  auto c = db.lock();
  return db::query_all(c, q, models::map_sales_receipt_row);
}

}  // namespace velquorn::sales_receipt_service
