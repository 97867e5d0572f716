#include "services/imports/entity_import.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/abandon.h"
#include "common/clock.h"
#include "common/csv.h"
#include "common/dates.h"
#include "common/money.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "services/catalog/product_service.h"
#include "services/catalog/service_item_service.h"
#include "services/imports/data_import_service.h"
#include "services/imports/grouped_import.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/ledger/opening_balance_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/estimate_service.h"
#include "services/sales/invoice_service.h"

namespace velquorn::data_import_service {

namespace {

// Each non-empty cell stored under its mapping's field (a later mapping of the same field wins
// when its cell has text).
MappedRow map_cells(const std::vector<std::string>& cells, const std::vector<ColumnMapping>& mappings) {
  MappedRow row;
  for (const auto& m : mappings)
    if (m.source_index < cells.size() && !cells[m.source_index].empty())
      row.insert_or_assign(m.target_field, cells[m.source_index]);
  return row;
}

}  // namespace

namespace {

std::optional<std::string> value_of(const MappedRow& row, std::string_view key) {
  auto it = row.find(key);
  if (it == row.end()) return std::nullopt;
  return it->second;
}

bool lower_contains(std::string_view lowered, std::string_view word) {
  return lowered.find(word) != std::string_view::npos;
}

std::string full_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = unicode::decode_utf8_at(text, at);
    if (c.well_formed) out += unicode::full_lower(c.code_point);
    else out.append(text.substr(at, c.size));
    at += c.size;
  }
  return out;
}

// A count above 0, or false when the query fails (a duplicate test never refuses by failing).
template <class... A>
bool any_row(db::Database& db, std::string_view sql, const A&... args) {
  auto c = db.lock();
  auto n = db::query_int64(c, sql, args...);
  return n && *n && **n > 0;
}

// A whole number of days: an optional sign and digits within 32 bits; anything else is none.
std::optional<std::int32_t> read_terms(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  if (t.starts_with('+')) {
    t.remove_prefix(1);
    if (t.starts_with('-')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || p != t.data() + t.size()) return std::nullopt;
  return v;
}

double amount_or_zero(std::optional<std::string> text) {
  if (!text) return 0;
  return number_text::parse_amount_text(*text).value_or(0);
}

double number_or_zero(std::optional<std::string> text) {
  if (!text) return 0;
  return number_text::read_plain_number(*text).value_or(0);
}

// --- one record per line -----------------------------------------------------------------------

Status import_customer_row(db::Database& db, const MappedRow& row) {
  const auto company = value_of(row, "company_name");
  const auto first = value_of(row, "first_name");
  const auto last = value_of(row, "last_name");
  if (!company && !first && !last) return fail(AppError::validation("Customer name is required"));
  const std::string shown = company ? *company : first ? *first : std::string("Unknown");
  const auto email = value_of(row, "email");
  const auto duplicate = fail(AppError::validation(fmt::format("Duplicate: customer '{}' already exists", unicode::echoed(shown))));
  if (company && any_row(db, "SELECT COUNT(*) FROM customers WHERE LOWER(company_name) = LOWER(?1)", *company))
    return duplicate;
  if (email && any_row(db, "SELECT COUNT(*) FROM customers WHERE LOWER(email) = LOWER(?1)", *email))
    return duplicate;
  models::Customer c;
  c.company_name = company;
  c.first_name = first;
  c.last_name = last;
  c.email = email;
  c.phone = value_of(row, "phone");
  c.billing_address_line1 = value_of(row, "billing_address_line1");
  c.billing_city = value_of(row, "billing_city");
  c.billing_state = value_of(row, "billing_state");
  c.billing_postal_code = value_of(row, "billing_postal_code");
  c.billing_country = value_of(row, "billing_country");
  c.payment_terms = read_terms(value_of(row, "payment_terms"));
  c.notes = value_of(row, "notes");
  c.shipping_same_as_billing = true;
  c.tax_exempt = false;
  c.is_active = true;
  // A line of the file is held to what the page's form would be: a date, a text within its bound.
  if (auto checked = models::check_fields(c); !checked) return checked;
  if (auto id = customer_service::insert_customer(db, c); !id) return fail(id.error());
  return {};
}

Status import_vendor_row(db::Database& db, const MappedRow& row) {
  const auto company = value_of(row, "company_name");
  if (!company) return fail(AppError::validation("Vendor name is required"));
  const auto email = value_of(row, "email");
  const auto duplicate = fail(AppError::validation(fmt::format("Duplicate: vendor '{}' already exists", unicode::echoed(*company))));
  if (any_row(db, "SELECT COUNT(*) FROM vendors WHERE LOWER(company_name) = LOWER(?1)", *company))
    return duplicate;
  if (email && any_row(db, "SELECT COUNT(*) FROM vendors WHERE LOWER(email) = LOWER(?1)", *email))
    return duplicate;
  models::Vendor v;
  v.company_name = *company;
  v.contact_name = value_of(row, "contact_name");
  v.email = email;
  v.phone = value_of(row, "phone");
  v.address_line1 = value_of(row, "address_line1");
  v.city = value_of(row, "city");
  v.state = value_of(row, "state");
  v.postal_code = value_of(row, "postal_code");
  v.country = value_of(row, "country");
  v.payment_terms = read_terms(value_of(row, "payment_terms"));
  v.notes = value_of(row, "notes");
  v.tax_id_type = "ein";
  // A line of the file is held to what the page's form would be: a date, a text within its bound.
  if (auto checked = models::check_fields(v); !checked) return checked;
  if (auto id = vendor_service::create_vendor(db, v); !id) return fail(id.error());
  return {};
}

Status import_product_row(db::Database& db, const MappedRow& row) {
  const auto name = value_of(row, "name");
  if (!name) return fail(AppError::validation("Product name is required"));
  const auto sku = value_of(row, "sku");
  const bool duplicate =
      sku ? any_row(db,
                    "SELECT COUNT(*) FROM products WHERE LOWER(name) = LOWER(?1) "
                    "OR (sku IS NOT NULL AND LOWER(sku) = LOWER(?2))",
                    *name, *sku)
          : any_row(db, "SELECT COUNT(*) FROM products WHERE LOWER(name) = LOWER(?1)", *name);
  if (duplicate)
    return fail(AppError::validation(fmt::format("Duplicate: product '{}' already exists", unicode::echoed(*name))));
  models::Product p;
  p.name = *name;
  p.sku = sku;
  p.description = value_of(row, "description");
  p.unit_price = amount_or_zero(value_of(row, "unit_price"));
  p.cost_price = amount_or_zero(value_of(row, "cost_price"));
  const auto on_hand = value_of(row, "quantity_on_hand");
  p.track_inventory = on_hand.has_value();
  p.quantity_on_hand = number_or_zero(on_hand);
  p.reorder_point = number_or_zero(value_of(row, "reorder_point"));
  p.reorder_quantity = 0;
  p.unit_of_measure = value_of(row, "unit_of_measure").value_or("each");
  p.is_taxable = true;
  p.is_service = false;
  p.is_active = true;
  // A line of the file is held to what the page's form would be: a date, a text within its bound.
  if (auto checked = models::check_fields(p); !checked) return checked;
  if (auto id = product_service::insert_product(db, p); !id) return fail(id.error());
  return {};
}

Status import_service_row(db::Database& db, const MappedRow& row) {
  const auto name = value_of(row, "name");
  if (!name) return fail(AppError::validation("Service name is required"));
  if (any_row(db, "SELECT COUNT(*) FROM services WHERE LOWER(name) = LOWER(?1)", *name))
    return fail(AppError::validation(fmt::format("Duplicate: service '{}' already exists", unicode::echoed(*name))));
  models::Service s;
  s.name = *name;
  s.code = value_of(row, "code");
  s.description = value_of(row, "description");
  s.default_price = amount_or_zero(value_of(row, "default_price"));
  s.is_taxable = true;
  s.is_active = true;
  // A line of the file is held to what the page's form would be: a date, a text within its bound.
  if (auto checked = models::check_fields(s); !checked) return checked;
  if (auto id = service_item_service::insert_service(db, s); !id) return fail(id.error());
  return {};
}

Status import_account_row(db::Database& db, const MappedRow& row) {
  const auto name = value_of(row, "name");
  const auto number = value_of(row, "account_number");
  if (!name || !number) return fail(AppError::validation("Account name and number are required"));
  if (any_row(db, "SELECT COUNT(*) FROM accounts WHERE account_number = ?1", *number))
    return fail(AppError::validation(
        fmt::format("Duplicate: account number '{}' already exists", unicode::echoed(*number))));
  models::Account a;
  a.account_number = *number;
  a.name = *name;
  a.account_type_id = account_type_from_text(value_of(row, "account_type").value_or(""));
  a.description = value_of(row, "description");
  a.is_system_account = false;
  a.is_active = true;
  if (auto checked = models::check_fields(a); !checked) return checked;
  const double opening = amount_or_zero(value_of(row, "opening_balance"));
  // The account and its opening balance stand or fall together: a refused balance must not
  // leave an account that makes the corrected file a duplicate.
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    auto id = account_service::insert_account(db, a);
    if (!id) return fail(id.error());
    if (money::is_positive(std::fabs(opening)))
      return opening_balance_service::post_opening_balance(db, *id, opening_balance_date_for_row(row),
                                                           opening);
    return {};
  });
}

using RowStep = Status (*)(db::Database&, const MappedRow&);

// Calls `take(cells, line)` for each record after the header, in file order, with the header's
// width; the records are read one at a time, never held together. The content has been read
// through once already (count_records), so no record is refused here.
template <class Take>
Status each_data_record(std::string_view text, Take take) {
  csv::Reader reader(text);
  std::vector<std::string> cells;
  std::size_t width = 0;
  for (bool header = true;; header = false) {
    auto more = reader.next(cells);
    if (!more) return fail(std::move(more.error()));
    if (!*more) return {};
    if (header) {
      width = cells.size();
      continue;
    }
    fit_cells(cells, width);
    if (auto r = take(cells, reader.line()); !r) return r;
  }
}

// Rows go to the file in batches: a commit of its own for each row has a large file's import wait
// on the disk once a row (a hundred rows a second on a plain disk). A batch is committed after a
// few hundred rows or a fraction of a second, and lets go of the company between batches, so other
// work on it waits no longer than that. Inside a caller's transaction (a hosted import) a batch is
// a savepoint of it, and the caller commits.
class RowBatch {
 public:
  explicit RowBatch(db::Database& db) : db_(db) {}

  Status open() {
    if (tx_) return {};
    conn_.emplace(db_.lock());
    auto tx = db::Transaction::begin(*conn_, "BEGIN IMMEDIATE");
    if (!tx) {
      conn_.reset();
      return fail(std::move(tx.error()));
    }
    tx_.emplace(std::move(*tx));
    rows_ = 0;
    began_ = std::chrono::steady_clock::now();
    return {};
  }

  // After a row. A failure of the file itself (a full disk) can take the whole transaction back
  // with it: then the rows of this batch counted as imported are not in the file, and the import
  // stops rather than answer them as imported.
  Status row_done() {
    if (!conn_->in_transaction())
      return fail(AppError::database(
          "The import stopped: the company's file refused a write, and the rows read since the last save were not kept."));
    if (++rows_ < kRows && std::chrono::steady_clock::now() - began_ < kTime) return {};
    return commit();
  }

  Status commit() {
    if (!tx_) return {};
    auto r = tx_->commit();
    tx_.reset();
    conn_.reset();
    return r;
  }

 private:
  static constexpr std::size_t kRows = 500;
  static constexpr auto kTime = std::chrono::milliseconds(250);
  db::Database& db_;
  std::optional<db::Connection> conn_;  // before the transaction, which is taken back first
  std::optional<db::Transaction> tx_;
  std::size_t rows_ = 0;
  std::chrono::steady_clock::time_point began_{};
};

Result<DataImportResult> import_list(db::Database& db, std::string_view entity_type, RowStep step,
                                     std::string_view text, std::size_t records,
                                     const std::vector<ColumnMapping>& mappings) {
  DataImportResult result;
  result.entity_type = std::string(entity_type);
  result.total_rows = records - 1;
  RowBatch batch(db);
  auto read = each_data_record(text, [&](const std::vector<std::string>& cells, std::size_t line) -> Status {
    // Rows imported so far stay: each is a record of its own, whole.
    if (auto r = abandon::check(); !r) {
      if (auto saved = batch.commit(); !saved) return saved;
      return r;
    }
    bool blank = true;
    for (const auto& c : cells) blank = blank && c.empty();
    if (blank) {
      ++result.skipped;
      return {};
    }
    if (auto r = batch.open(); !r) return r;
    // Each row is a unit of its own inside the batch: a refused row leaves nothing of itself behind.
    if (auto r = db::in_transaction(db, [&](db::Connection&) { return step(db, map_cells(cells, mappings)); }); !r) {
      result.errors.push_back({line, r.error().to_string()});
      ++result.skipped;
    } else {
      ++result.imported;
    }
    return batch.row_done();
  });
  if (!read) return fail(std::move(read.error()));
  if (auto saved = batch.commit(); !saved) return fail(std::move(saved.error()));
  return result;
}

// --- documents grouped from lines --------------------------------------------------------------

enum class DocKind { Bill, Invoice, Estimate };

struct DocKeys {
  std::string_view number, party, date, second_date, label, date_words, second_date_words;
};

DocKeys keys_of(DocKind kind) {
  switch (kind) {
    case DocKind::Bill:
      return {"bill_number", "vendor_name", "bill_date", "due_date", "Bill", "bill date", "due date"};
    case DocKind::Invoice:
      return {"invoice_number", "customer_name", "invoice_date", "due_date", "Invoice", "invoice date", "due date"};
    case DocKind::Estimate:
      return {"estimate_number", "customer_name", "estimate_date", "expiry_date", "Estimate", "estimate date",
              "expiry date"};
  }
  return {};
}

struct Group {
  std::string key;
  std::vector<MappedRow> rows;
  std::size_t first_line = 0;  // the file line of the row the document's own details come from
};

// The row's date cells as the books store them: ISO and M/D/YYYY both become YYYY-MM-DD, so two
// rows of one document written either way group together. A cell that is no date stays as written.
void read_row_dates(MappedRow& row, const DocKeys& k) {
  for (const auto field : {k.date, k.second_date}) {
    auto it = row.find(field);
    if (it == row.end()) continue;
    if (auto iso = read_import_date(it->second)) it->second = std::move(*iso);
  }
}

// A refusal naming the file's line when a date cell of the document's first row is no date.
std::optional<ImportRowError> unreadable_date(const Group& g, const DocKeys& k) {
  const auto& first = g.rows.front();
  for (const auto& [field, words] : {std::pair{k.date, k.date_words}, {k.second_date, k.second_date_words}}) {
    const auto cell = value_of(first, field);
    if (cell && !dates::parse(*cell))
      return ImportRowError{g.first_line, fmt::format("{} '{}' (line {}): {}", k.label, unicode::echoed(g.key), g.first_line,
                                                      unreadable_date_problem(words, *cell))};
  }
  return std::nullopt;
}

std::vector<Group> group_rows(DocKind kind, std::string_view text, const std::vector<ColumnMapping>& mappings) {
  const auto k = keys_of(kind);
  std::vector<Group> groups;
  std::map<std::string, std::size_t, std::less<>> index;
  // The text was read through once already, so the walk cannot be refused.
  (void)each_data_record(text, [&](std::vector<std::string>& cells, std::size_t line) -> Status {
    auto row = map_cells(cells, mappings);
    if (row.empty()) return {};
    read_row_dates(row, k);
    std::string key;
    if (auto n = value_of(row, k.number)) key = *n;
    else key = value_of(row, k.party).value_or("") + "|" + value_of(row, k.date).value_or("");
    auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back({key, {}, line});
    groups[it->second].rows.push_back(std::move(row));
    return {};
  });
  return groups;
}

struct Line {
  std::string description;
  double quantity = 1;
  double unit_price = 0;
  double amount = 0;
  double tax = 0;
};

Line line_of(const MappedRow& row, std::size_t position, bool with_tax) {
  Line l;
  l.description = value_of(row, "item_description")
                      .value_or(value_of(row, "description").value_or(fmt::format("Line item {}", position)));
  const auto q = value_of(row, "quantity");
  l.quantity = q ? number_text::read_plain_number(*q).value_or(1) : 1;
  const auto price = value_of(row, "unit_price");
  const double read_price = price ? number_text::parse_amount_text(*price).value_or(0) : 0;
  const auto amount_cell = value_of(row, "amount");
  const auto amount = amount_cell ? number_text::parse_amount_text(*amount_cell) : std::nullopt;
  l.amount = amount ? *amount : l.quantity * read_price;
  l.unit_price = l.quantity > 0 && amount ? *amount / l.quantity : read_price;
  if (with_tax) l.tax = amount_or_zero(value_of(row, "tax_amount"));
  return l;
}

// The second date when the file gives none: 30 days after a date that reads, else the date itself.
std::string due_after(std::string_view date) {
  if (auto d = dates::parse(date))
    if (auto due = dates::add_days(*d, 30)) return dates::format(*due);
  return std::string(date);
}

std::string first_word(std::optional<std::string_view> cell,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> words,
                       std::string_view fallback) {
  if (!cell) return std::string(fallback);
  const auto lowered = full_lower(*cell);
  for (const auto& [word, status] : words)
    if (lower_contains(lowered, word)) return std::string(status);
  return std::string(fallback);
}

// The account a bill line is charged to: the vendor's default expense account, else cost of
// goods sold.
Result<std::int64_t> bill_line_account(db::Database& db, std::int64_t vendor_id) {
  auto vendor = vendor_service::load_vendor(db, vendor_id);
  if (!vendor) return fail(vendor.error());
  if (vendor->default_expense_account_id) return *vendor->default_expense_account_id;
  return account_service::find_role_account_id(db, "cost_of_goods_sold");
}

}  // namespace

std::optional<std::int64_t> find_vendor_by_company_name(db::Database& db, std::string_view name) {
  auto c = db.lock();
  auto id = db::query_int64(c, "SELECT id FROM vendors WHERE company_name = ?1 LIMIT 1", name);
  if (!id || !*id) return std::nullopt;
  return **id;
}

std::optional<std::int64_t> find_customer_by_name(db::Database& db, std::string_view name) {
  auto c = db.lock();
  auto id = db::query_int64(c,
                            "SELECT id FROM customers WHERE company_name = ?1 "
                            "OR (first_name || ' ' || last_name) = ?1 LIMIT 1",
                            name);
  if (!id || !*id) return std::nullopt;
  return **id;
}

namespace {

// The line that takes off what was paid before the document came here. The books bring in what
// is still owed: an open document posts in full, a paid one stays history without an entry, and
// a part-paid one posts its lines less this line, so its receivable or payable is its open
// balance, the aging (its total less the payments recorded here) agrees with it, and a payment
// recorded later lowers both alike.
constexpr std::string_view kPaidBeforeImport = "Paid before it was brought in";

// What a document's first row says was paid: its total when the status is paid, else the
// "amount_paid" cell (0 when there is none). A part-paid status without the cell, or a paid
// figure below 0 or above the total, is refused: the open balance would be a guess.
Result<double> paid_before_import(const MappedRow& first, std::string_view status, double total) {
  if (status == "paid") return total;
  const auto cell = value_of(first, "amount_paid");
  if (!cell) {
    if (status == "partial")
      return fail(AppError::other("the status says part paid, but no amount paid is given (map the file's "
                                  "column to Amount Paid)"));
    return 0.0;
  }
  const auto paid = number_text::parse_amount_text(*cell);
  if (!paid || !std::isfinite(*paid))
    return fail(AppError::other(fmt::format("the amount paid \"{}\" is not an amount",
                                            unicode::echoed(*cell))));
  const double cents = money::round_cents(*paid);
  if (cents < 0 || money::exceeds(cents, total))
    return fail(AppError::other(
        fmt::format("the amount paid {:.2f} is not between 0 and the total {:.2f}", cents, total)));
  return cents;
}

Status import_bill(db::Database& db, const Group& g) {
  const auto& first = g.rows.front();
  const auto vendor_name = value_of(first, "vendor_name");
  if (!vendor_name) return fail(AppError::other(fmt::format("Bill '{}': vendor name is required", unicode::echoed(g.key))));
  const auto vendor_id = find_vendor_by_company_name(db, *vendor_name);
  if (!vendor_id)
    return fail(AppError::other(fmt::format("Bill '{}': vendor '{}' not found (import vendors first)", unicode::echoed(g.key),
                                            unicode::echoed(*vendor_name))));
  models::Bill bill;
  bill.bill_number = value_of(first, "bill_number").value_or("");
  bill.vendor_id = *vendor_id;
  bill.bill_date = value_of(first, "bill_date").value_or(clock::today_text());
  bill.due_date = value_of(first, "due_date").value_or(due_after(bill.bill_date));
  if (!bill.bill_number.empty() &&
      any_row(db, "SELECT COUNT(*) FROM bills WHERE bill_number = ?1", bill.bill_number))
    return fail(AppError::other(fmt::format("Duplicate: bill '{}' already exists", unicode::echoed(bill.bill_number))));
  auto account = bill_line_account(db, *vendor_id);
  if (!account) return fail(AppError::other(fmt::format("Bill '{}': {}", unicode::echoed(g.key), account.error().to_string())));
  double total = 0;
  std::int32_t order = 0;
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    const auto l = line_of(g.rows[i], i + 1, false);
    models::BillLineItem item;
    item.account_id = *account;
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_price = l.unit_price;
    item.line_total = money::round_cents(l.amount);
    item.line_order = order++;
    total += item.line_total;
    bill.line_items.push_back(std::move(item));
  }
  bill.subtotal = bill.total = money::round_cents(total);
  bill.tax_amount = 0;
  bill.notes = value_of(first, "notes");
  bill.currency_code = "";
  bill.exchange_rate = 0;
  const auto refused = [&](const AppError& e) {
    return fail(AppError::other(fmt::format("Bill '{}': {}", unicode::echoed(g.key), e.to_string())));
  };
  if (auto checked = models::check_fields(bill); !checked) return refused(checked.error());
  const auto status = bill_status_word(value_of(first, "status"));
  auto paid = paid_before_import(first, status, bill.total);
  if (!paid) return fail(AppError::other(fmt::format("Bill '{}': {}", unicode::echoed(g.key), paid.error().message)));
  if (money::round_cents(bill.total - *paid) <= 0) {
    // Paid in full in the other program's books: kept as history, with no entry.
    bill.status = models::BillStatus::Paid;
    bill.amount_paid = bill.total;
    bill.balance_due = 0;
    auto r = bill_service::create_bill_history(db, std::move(bill));
    if (!r) return refused(r.error());
    return {};
  }
  if (*paid > 0) {
    models::BillLineItem item;
    item.account_id = *account;
    item.description = std::string(kPaidBeforeImport);
    item.quantity = 1;
    item.unit_price = item.line_total = -*paid;
    item.line_order = order++;
    bill.line_items.push_back(std::move(item));
  }
  bill.status = models::BillStatus::Unpaid;
  if (bill.bill_number.empty()) {
    auto number = bill_service::generate_bill_number(db);
    if (!number) return refused(number.error());
    bill.bill_number = std::move(*number);
  }
  // Still owed: posted to payables as a bill entered here would be.
  auto r = bill_service::create_bill(db, std::move(bill));
  if (!r) return refused(r.error());
  return {};
}

Status import_invoice(db::Database& db, const Group& g) {
  const auto& first = g.rows.front();
  const auto customer_name = value_of(first, "customer_name");
  if (!customer_name)
    return fail(AppError::other(fmt::format("Invoice '{}': customer name is required", unicode::echoed(g.key))));
  const auto customer_id = find_customer_by_name(db, *customer_name);
  if (!customer_id)
    return fail(AppError::other(fmt::format("Invoice '{}': customer '{}' not found (import customers first)",
                                            unicode::echoed(g.key), unicode::echoed(*customer_name))));
  models::Invoice inv;
  inv.invoice_number = value_of(first, "invoice_number").value_or("");
  inv.customer_id = *customer_id;
  inv.invoice_date = value_of(first, "invoice_date").value_or(clock::today_text());
  inv.due_date = value_of(first, "due_date").value_or(due_after(inv.invoice_date));
  if (!inv.invoice_number.empty() &&
      any_row(db, "SELECT COUNT(*) FROM invoices WHERE invoice_number = ?1", inv.invoice_number))
    return fail(AppError::other(fmt::format("Duplicate: invoice '{}' already exists", unicode::echoed(inv.invoice_number))));
  double total = 0;
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    const auto l = line_of(g.rows[i], i + 1, true);
    models::InvoiceLineItem item;
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_price = l.unit_price;
    item.tax_amount = l.tax;
    item.line_total = l.amount + l.tax;
    item.line_order = static_cast<std::int32_t>(i + 1);
    total += item.line_total;
    inv.line_items.push_back(std::move(item));
  }
  total = money::round_cents(total);
  const auto refused = [&](const AppError& e) {
    return fail(AppError::other(fmt::format("Invoice '{}': {}", unicode::echoed(g.key), e.to_string())));
  };
  const auto status = invoice_status_word(value_of(first, "status"));
  inv.status = models::match_word(status, models::kInvoiceStatusWords, models::InvoiceStatus::Draft);
  inv.notes = value_of(first, "notes");
  if (auto checked = models::check_fields(inv); !checked) return refused(checked.error());
  inv.currency_code = "";
  inv.exchange_rate = 0;
  const bool open = inv.status != models::InvoiceStatus::Draft && inv.status != models::InvoiceStatus::Void;
  auto paid = open ? paid_before_import(first, status, total) : Result<double>(0.0);
  if (!paid) return fail(AppError::other(fmt::format("Invoice '{}': {}", unicode::echoed(g.key), paid.error().message)));
  if (!open || money::round_cents(total - *paid) <= 0) {
    // A draft, a void one, or one paid in full in the other program's books: kept as history,
    // with no entry.
    if (open) inv.status = models::InvoiceStatus::Paid;
    if (auto made = invoice_service::create_invoice_history(db, std::move(inv)); !made) return refused(made.error());
    return {};
  }
  if (*paid > 0) {
    models::InvoiceLineItem item;
    item.description = std::string(kPaidBeforeImport);
    item.quantity = 1;
    item.unit_price = item.line_total = -*paid;
    item.line_order = static_cast<std::int32_t>(inv.line_items.size() + 1);
    inv.line_items.push_back(std::move(item));
  }
  // Still owed: posted to receivables as an invoice entered here would be.
  inv.status = models::InvoiceStatus::Sent;
  if (auto made = invoice_service::create_invoice(db, std::move(inv)); !made) return refused(made.error());
  return {};
}

Status import_estimate(db::Database& db, const Group& g) {
  const auto& first = g.rows.front();
  const auto customer_name = value_of(first, "customer_name");
  if (!customer_name)
    return fail(AppError::other(fmt::format("Estimate '{}': customer name is required", unicode::echoed(g.key))));
  const auto customer_id = find_customer_by_name(db, *customer_name);
  if (!customer_id)
    return fail(AppError::other(fmt::format(
        "Estimate '{}': customer '{}' not found (import customers first)", unicode::echoed(g.key), unicode::echoed(*customer_name))));
  models::Estimate est;
  est.estimate_number = value_of(first, "estimate_number").value_or("");
  est.customer_id = *customer_id;
  est.estimate_date = value_of(first, "estimate_date").value_or(clock::today_text());
  est.expiry_date = value_of(first, "expiry_date");
  if (!est.estimate_number.empty() &&
      any_row(db, "SELECT COUNT(*) FROM estimates WHERE estimate_number = ?1", est.estimate_number))
    return fail(AppError::other(fmt::format("Duplicate: estimate '{}' already exists", unicode::echoed(est.estimate_number))));
  double subtotal = 0, tax = 0;
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    const auto l = line_of(g.rows[i], i + 1, true);
    models::EstimateLineItem item;
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_price = l.unit_price;
    item.tax_amount = l.tax;
    item.line_total = l.amount + l.tax;
    item.line_order = static_cast<std::int32_t>(i + 1);
    subtotal += l.amount;
    tax += l.tax;
    est.line_items.push_back(std::move(item));
  }
  est.subtotal = subtotal;
  est.tax_amount = tax;
  est.total = subtotal + tax;
  est.status = models::match_word(estimate_status_word(value_of(first, "status")),
                                  models::kEstimateStatusWords, models::EstimateStatus::Draft);
  est.notes = value_of(first, "notes");
  if (auto checked = models::check_fields(est); !checked)
    return fail(AppError::other(fmt::format("Estimate '{}': {}", g.key, checked.error().to_string())));
  if (auto made = estimate_service::create_estimate(db, std::move(est)); !made)
    return fail(AppError::other(fmt::format("Estimate '{}': {}", unicode::echoed(g.key), made.error().to_string())));
  return {};
}

Result<DataImportResult> import_documents(db::Database& db, std::string_view entity_type, DocKind kind,
                                  std::string_view text,
                                  const std::vector<ColumnMapping>& mappings) {
  DataImportResult result;
  result.entity_type = std::string(entity_type);
  const auto groups = group_rows(kind, text, mappings);
  result.total_rows = groups.size();
  for (const auto& g : groups) {
    if (auto r = abandon::check(); !r) return fail(r.error());
    if (auto refused = unreadable_date(g, keys_of(kind))) {
      ++result.skipped;
      result.errors.push_back(std::move(*refused));
      continue;
    }
    // A document and what it brings with it stand or fall together, inside a caller's
    // transaction too.
    Status r = db::in_transaction(db, [&](db::Connection&) {
      return kind == DocKind::Bill      ? import_bill(db, g)
             : kind == DocKind::Invoice ? import_invoice(db, g)
                                        : import_estimate(db, g);
    });
    if (r) {
      ++result.imported;
    } else {
      ++result.skipped;
      result.errors.push_back({0, r.error().message});
    }
  }
  return result;
}

}  // namespace

std::int64_t account_type_from_text(std::string_view text) {
  const auto t = full_lower(text);
  const auto has = [&](std::string_view w) { return lower_contains(t, w); };
  if (has("bank") || has("cash")) return 1;
  if (has("receivable")) return 2;
  if (has("inventory")) return 3;
  if (has("fixed asset") || has("property")) return 4;
  if (has("other current asset") || has("prepaid")) return 5;
  if (has("payable") && !has("long")) return 6;
  if (has("credit card")) return 7;
  if (has("current liab") || has("tax payable")) return 8;
  if (has("payroll expense")) return 16;
  if (has("payroll")) return 8;
  if (has("long term") || has("loan") || has("mortgage")) return 9;
  if (has("equity") || has("owner") || has("capital")) return 10;
  if (has("retained")) return 11;
  if (has("other income") || has("interest income")) return 13;
  if (has("income") || has("revenue") || has("sales")) return 12;
  if (has("cost of") || has("cogs")) return 14;
  return 15;  // "expense", "overhead" and everything else
}

std::string opening_balance_date_for_row(const MappedRow& row) {
  if (auto d = value_of(row, "opening_balance_date")) {
    const std::string trimmed(unicode::trim_white_space(*d));
    if (!trimmed.empty() && dates::validate_date(trimmed, "Balance date")) return trimmed;
  }
  return fmt::format("{}-12-31", static_cast<int>(clock::today().year()) - 1);
}

// "Unpaid" and "partially paid" hold the word "paid", so they are tested first.
std::string invoice_status_word(std::optional<std::string_view> cell) {
  return first_word(cell,
                    {{"unpaid", "sent"},
                     {"partial", "partial"},
                     {"part paid", "partial"},
                     {"part-paid", "partial"},
                     {"paid", "paid"},
                     {"sent", "sent"},
                     {"overdue", "sent"},
                     {"void", "void"}},
                    "draft");
}

std::string estimate_status_word(std::optional<std::string_view> cell) {
  return first_word(cell,
                    {{"accept", "accepted"},
                     {"reject", "rejected"},
                     {"convert", "converted"},
                     {"expire", "expired"},
                     {"sent", "sent"}},
                    "draft");
}

std::string bill_status_word(std::optional<std::string_view> cell) {
  return first_word(cell,
                    {{"unpaid", "unpaid"}, {"partial", "partial"}, {"part paid", "partial"}, {"part-paid", "partial"},
                     {"paid", "paid"}},
                    "unpaid");
}

Result<DataImportResult> import_rows(db::Database& db, std::string_view entity_type,
                                     std::string_view content,
                                     const std::vector<ColumnMapping>& mappings) {
  auto text = prepared_content(content);
  if (!text) return fail(text.error());
  struct Kind {
    std::string_view id;
    RowStep step;
    std::optional<DocKind> doc;
  };
  static constexpr std::array<Kind, 8> kKinds{{{"bills", nullptr, DocKind::Bill},
                                               {"invoices", nullptr, DocKind::Invoice},
                                               {"estimates", nullptr, DocKind::Estimate},
                                               {"customers", &import_customer_row, std::nullopt},
                                               {"vendors", &import_vendor_row, std::nullopt},
                                               {"products", &import_product_row, std::nullopt},
                                               {"services", &import_service_row, std::nullopt},
                                               {"chart_of_accounts", &import_account_row, std::nullopt}}};
  const Kind* kind = nullptr;
  for (const auto& k : kKinds)
    if (k.id == entity_type) kind = &k;
  if (!kind)
    return fail(AppError::validation(fmt::format(
        "Unsupported import type: {}", unicode::echoed(entity_type))));
  // Read through once before anything is written, so a file that cannot be read whole (a quote
  // never closed) is refused as it stands.
  const auto records = count_records(*text);
  if (!records) return fail(records.error());
  if (*records == 0) return fail(AppError::validation("File is empty"));
  if (kind->doc) return import_documents(db, entity_type, *kind->doc, *text, mappings);
  return import_list(db, entity_type, kind->step, *text, *records, mappings);
}

}  // namespace velquorn::data_import_service
