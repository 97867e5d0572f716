#include "db/books_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "db/outside_statement.h"

namespace velquorn::db {

namespace {

std::optional<std::int64_t> whole(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return v;
}

// Cents as the user reads an amount: "1,881.00", "-899.00"; "no amount" for none.
std::string amount_text(std::optional<std::int64_t> cents) {
  if (!cents) return "no amount";
  const bool negative = *cents < 0;
  const std::uint64_t all = negative ? 0 - static_cast<std::uint64_t>(*cents) : static_cast<std::uint64_t>(*cents);
  std::string units = std::to_string(all / 100);
  for (std::size_t at = units.size(); at > 3; at -= 3) units.insert(at - 3, ",");
  return fmt::format("{}{}.{:02}", negative ? "-" : "", units, all % 100);
}

// A row's column as the cents it holds.
std::string amount_at(const OutsideRow& row, int col) { return amount_text(whole(row.text(col))); }
// A row's column as text the user reads; a name from the file is quoted in a bounded form.
std::string name_at(const OutsideRow& row, int col) {
  const auto text = row.text(col);
  return text ? unicode::echoed(*text) : std::string("(none)");
}

// What a stored value that should be an amount holds instead.
std::string kind_text(std::string_view type) {
  if (type == "text") return "text";
  if (type == "blob") return "binary data";
  if (type == "null") return "nothing (NULL)";
  return std::string(type);
}

using Said = std::function<std::string(const OutsideRow&)>;

// A document's figure that is not what its parts make: its number, the figure and what it should be.
Said figure_said(std::string_view kind, std::string_view figure, std::string_view made) {
  return [kind, figure, made](const OutsideRow& r) {
    return fmt::format("{} {} has {} of {}, but {} {}.", kind, name_at(r, 0), figure, amount_at(r, 1), made,
                       amount_at(r, 2));
  };
}

// A void document that still shows money or names its entry: its number, paid, owing and entry.
Said void_document_said(std::string_view kind) {
  return [kind](const OutsideRow& r) {
    if (r.text(3))
      return fmt::format("{} {} is void but is still posted as journal entry {}.", kind, name_at(r, 0), name_at(r, 3));
    return fmt::format("{} {} is void but still shows {} paid and {} owing.", kind, name_at(r, 0), amount_at(r, 1),
                       amount_at(r, 2));
  };
}

// A document whose paid or owing figure is not what its payments and credits make: its number,
// paid, payments, owing, and total less payments and credits.
Said paid_and_owing_said(std::string_view kind, std::string_view payments) {
  return [kind, payments](const OutsideRow& r) {
    const auto paid = whole(r.text(1));
    const auto paid_in = whole(r.text(2));
    if (!paid || !paid_in || (*paid > *paid_in ? *paid - *paid_in : *paid_in - *paid) > 1)
      return fmt::format("{} {} shows {} paid, but its {} add up to {}.", kind, name_at(r, 0), amount_at(r, 1),
                         payments, amount_at(r, 2));
    return fmt::format("{} {} shows {} owing, but its total less payments and credits is {}.", kind, name_at(r, 0),
                       amount_at(r, 3), amount_at(r, 4));
  };
}

struct Rule {
  // ?1 is the most rows wanted, ?2 the largest amount in cents.
  std::string_view sql;
  Said said;
};

// A journal line `l` whose entry is there: the kept balances leave out a line whose entry is gone.
#define VQ_LINE_OF_AN_ENTRY "EXISTS (SELECT 1 FROM journal_entries je WHERE je.id = l.journal_entry_id)"
#define VQ_NOT_NUMBER(x) "typeof(" x ") NOT IN ('integer', 'real')"

// Invoices and bills that are written documents: those with a priced line. Rows made by hand
// with unpriced placeholder lines (opening balances, lists of history) are not judged.
#define VQ_PRICED_INVOICE "EXISTS (SELECT 1 FROM invoice_line_items x WHERE x.invoice_id = i.id AND x.line_total <> 0)"
#define VQ_PRICED_BILL "EXISTS (SELECT 1 FROM bill_line_items x WHERE x.bill_id = b.id AND x.line_total <> 0)"

// Paid or owing more than a cent away from what the payments and credits make: a payment may be
// taken up to a cent over the balance, and a balance may be left at a fraction of a cent.
#define VQ_PAID_OR_OWING_OFF \
  "(paid IS NULL OR owing IS NULL OR abs(paid - payments) > 1 OR abs(owing - (total - payments - credits)) > 1)"

const std::vector<Rule>& rules() {
  static const std::vector<Rule> kRules = {
      {"SELECT journal_entry_id, CASE WHEN " VQ_NOT_NUMBER("debit_amount") " THEN 'debit' ELSE 'credit' END, "
       "CASE WHEN " VQ_NOT_NUMBER("debit_amount") " THEN typeof(debit_amount) ELSE typeof(credit_amount) END "
       "FROM journal_entry_lines WHERE " VQ_NOT_NUMBER("debit_amount") " OR " VQ_NOT_NUMBER("credit_amount")
       " ORDER BY journal_entry_id, id LIMIT ?1",
       [](const OutsideRow& r) {
         return fmt::format("Journal entry {} has a {} that is not an amount: it holds {}.", name_at(r, 0),
                            name_at(r, 1), kind_text(r.text(2).value_or("")));
       }},
      {"SELECT journal_entry_id, side, vq_cents(amount), amount < 0 FROM (SELECT journal_entry_id, id, 'debit' "
       "AS side, debit_amount AS amount FROM journal_entry_lines UNION ALL SELECT journal_entry_id, id, 'credit', "
       "credit_amount FROM journal_entry_lines) WHERE typeof(amount) IN ('integer', 'real') AND (amount < 0 OR "
       "NOT (abs(amount) <= ?2 / 100.0) OR vq_cents(amount) IS NULL) ORDER BY journal_entry_id, id LIMIT ?1",
       [](const OutsideRow& r) {
         if (r.text(3) == std::optional<std::string_view>("1") && whole(r.text(2)))
           return fmt::format("Journal entry {} has a negative {} ({}): a line's amounts are never below zero.",
                              name_at(r, 0), name_at(r, 1), amount_at(r, 2));
         return fmt::format("Journal entry {} has a {} beyond the largest amount the books take ({}).",
                            name_at(r, 0), name_at(r, 1), amount_text(money::kMaxCents));
       }},
      {"SELECT je.id, SUM(vq_cents(l.debit_amount)) AS d, SUM(vq_cents(l.credit_amount)) AS c FROM journal_entries je "
       "JOIN journal_entry_lines l ON l.journal_entry_id = je.id WHERE je.is_posted = 1 GROUP BY je.id "
       "HAVING d IS NOT c ORDER BY je.id LIMIT ?1",
       [](const OutsideRow& r) {
         return fmt::format("Journal entry {} does not balance: debits {}, credits {}.", name_at(r, 0),
                            amount_at(r, 1), amount_at(r, 2));
       }},
      {"SELECT a.account_number, a.name, typeof(a.current_balance), vq_cents(a.current_balance), "
       "COALESCE(s.cents, 0) FROM accounts a LEFT JOIN (SELECT l.account_id, COALESCE(SUM(vq_cents(l.debit_amount)), 0) "
       "- COALESCE(SUM(vq_cents(l.credit_amount)), 0) AS cents FROM journal_entry_lines l WHERE " VQ_LINE_OF_AN_ENTRY
       // Compared as the double the balance is: beyond 2^53 cents a running balance no longer
       // holds every cent, and its own cents would differ from the lines' by rounding alone.
       " GROUP BY l.account_id) s ON s.account_id = a.id WHERE " VQ_NOT_NUMBER("a.current_balance")
       " OR vq_cents(a.current_balance) IS NULL OR NOT (abs(a.current_balance - vq_amount(COALESCE(s.cents, 0))) "
       "< 0.005) ORDER BY a.id LIMIT ?1",
       [](const OutsideRow& r) {
         const auto type = r.text(2).value_or("");
         if (type != "integer" && type != "real")
           return fmt::format("Account {} ({}) holds a balance that is not an amount: it holds {}.", name_at(r, 0),
                              name_at(r, 1), kind_text(type));
         return fmt::format("Account {} ({}) holds a balance of {}, but its lines add up to {}.", name_at(r, 0),
                            name_at(r, 1), amount_at(r, 3), amount_at(r, 4));
       }},

      // --- invoices ---
      {"SELECT i.invoice_number, vq_cents(i.subtotal), vq_cents((SELECT SUM(x.line_total - x.tax_amount) FROM "
       "invoice_line_items x WHERE x.invoice_id = i.id)) AS lines FROM invoices i WHERE " VQ_PRICED_INVOICE
       " AND vq_cents(i.subtotal) IS NOT lines ORDER BY i.id LIMIT ?1",
       figure_said("Invoice", "a subtotal", "its lines add up to")},
      {"SELECT i.invoice_number, vq_cents(i.total), vq_cents(i.subtotal) - vq_cents(i.discount_amount) + "
       "vq_cents(i.freight_amount) + vq_cents(i.tax_amount) + vq_cents(COALESCE(i.late_fee_amount, 0)) AS made "
       "FROM invoices i WHERE " VQ_PRICED_INVOICE " AND vq_cents(i.total) IS NOT made ORDER BY i.id LIMIT ?1",
       figure_said("Invoice", "a total", "its subtotal less discount plus freight, tax and late fees is")},
      {"SELECT i.invoice_number, vq_cents(i.amount_paid), vq_cents(i.balance_due), i.journal_entry_id FROM invoices i "
       "WHERE i.status = 'void' AND " VQ_PRICED_INVOICE " AND (vq_cents(i.amount_paid) IS NOT 0 OR "
       "vq_cents(i.balance_due) IS NOT 0 OR i.journal_entry_id IS NOT NULL) ORDER BY i.id LIMIT ?1",
       void_document_said("Invoice")},
      {"SELECT invoice_number, paid, payments, owing, total - payments - credits AS left FROM (SELECT i.id, "
       "i.invoice_number, i.journal_entry_id, vq_cents(i.amount_paid) AS paid, vq_cents(i.balance_due) AS owing, "
       "vq_cents(i.total) AS total, vq_cents((SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE p.invoice_id = "
       "i.id)) AS payments, vq_cents((SELECT COALESCE(SUM(a.amount), 0) FROM customer_credit_applications a WHERE "
       "a.invoice_id = i.id)) AS credits FROM invoices i WHERE i.status IS NOT 'void' AND " VQ_PRICED_INVOICE ") "
       // Imported history (no entry, payments or credits) carries the other program's paid figure.
       "WHERE NOT (journal_entry_id IS NULL AND payments = 0 AND credits = 0) AND " VQ_PAID_OR_OWING_OFF
       " ORDER BY id LIMIT ?1",
       paid_and_owing_said("Invoice", "payments")},
      {"SELECT i.invoice_number, je.id FROM invoices i JOIN journal_entries je ON je.source_id = i.id AND "
       "je.source_type IN ('invoice', 'late_fee') WHERE i.status = 'void' AND NOT EXISTS (SELECT 1 FROM "
       "journal_entries r WHERE r.reverses_entry_id = je.id) ORDER BY i.id, je.id LIMIT ?1",
       [](const OutsideRow& r) {
         return fmt::format("Invoice {} is void but its journal entry {} still stands.", name_at(r, 0),
                            name_at(r, 1));
       }},

      // --- bills ---
      {"SELECT b.bill_number, vq_cents(b.subtotal), vq_cents((SELECT SUM(x.line_total) FROM bill_line_items x "
       "WHERE x.bill_id = b.id)) AS lines FROM bills b WHERE " VQ_PRICED_BILL
       " AND vq_cents(b.subtotal) IS NOT lines ORDER BY b.id LIMIT ?1",
       figure_said("Bill", "a subtotal", "its lines add up to")},
      {"SELECT b.bill_number, vq_cents(b.total), vq_cents(b.subtotal) + vq_cents(b.tax_amount) AS made FROM bills b "
       "WHERE " VQ_PRICED_BILL " AND vq_cents(b.total) IS NOT made ORDER BY b.id LIMIT ?1",
       figure_said("Bill", "a total", "its subtotal plus tax is")},
      {"SELECT b.bill_number, vq_cents(b.amount_paid), vq_cents(b.balance_due), b.journal_entry_id FROM bills b "
       "WHERE b.status = 'void' AND " VQ_PRICED_BILL " AND (vq_cents(b.amount_paid) IS NOT 0 OR "
       "vq_cents(b.balance_due) IS NOT 0 OR b.journal_entry_id IS NOT NULL) ORDER BY b.id LIMIT ?1",
       void_document_said("Bill")},
      {"SELECT bill_number, paid, payments, owing, total - payments - credits AS left FROM (SELECT b.id, "
       "b.bill_number, b.journal_entry_id, vq_cents(b.amount_paid) AS paid, vq_cents(b.balance_due) AS owing, "
       "vq_cents(b.total) AS total, vq_cents((SELECT COALESCE(SUM(p.amount + p.discount_amount), 0) FROM "
       "bill_payments p WHERE p.bill_id = b.id)) AS payments, vq_cents((SELECT COALESCE(SUM(a.amount), 0) FROM "
       "vendor_credit_applications a WHERE a.bill_id = b.id)) AS credits FROM bills b WHERE b.status IS NOT 'void' "
       "AND " VQ_PRICED_BILL ") WHERE NOT (journal_entry_id IS NULL AND payments = 0 AND credits = 0) AND "
       VQ_PAID_OR_OWING_OFF " ORDER BY id LIMIT ?1",
       paid_and_owing_said("Bill", "payments and discounts")},

      // --- the audit log ---
      {"SELECT s.seq, (SELECT MAX(id) FROM audit_log), (SELECT MIN(id) FROM audit_log), (SELECT COUNT(*) FROM "
       "audit_log) FROM sqlite_sequence s WHERE s.name = 'audit_log' AND (s.seq > COALESCE((SELECT MAX(id) FROM "
       "audit_log), 0) OR (SELECT COUNT(*) FROM audit_log) < (SELECT MAX(id) - MIN(id) + 1 FROM audit_log)) "
       "LIMIT ?1",
       [](const OutsideRow& r) {
         const auto recorded = whole(r.text(0)).value_or(0);
         const auto last = whole(r.text(1));
         if (!last)
           return fmt::format("The audit log is empty, but it recorded {} change{}: its rows were removed.",
                              recorded, recorded == 1 ? "" : "s");
         if (recorded > *last)
           return fmt::format(
               "The audit log ends at entry {}, but it recorded entries up to {}: its latest rows were removed.",
               *last, recorded);
         const auto first = whole(r.text(2)).value_or(0);
         const auto held = whole(r.text(3)).value_or(0);
         return fmt::format("The audit log is missing {} of its entries between {} and {}: rows were removed.",
                            *last - first + 1 - held, first, *last);
       }},
  };
  return kRules;
}

#undef VQ_LINE_OF_AN_ENTRY
#undef VQ_NOT_NUMBER
#undef VQ_PRICED_INVOICE
#undef VQ_PRICED_BILL
#undef VQ_PAID_OR_OWING_OFF

}  // namespace

Result<std::vector<std::string>> books_faults(sqlite3* conn, std::size_t most) {
  std::vector<std::string> faults;
  for (const auto& rule : rules()) {
    if (faults.size() >= most) break;
    const OutsideValue values[] = {static_cast<std::int64_t>(std::min<std::size_t>(most - faults.size(), INT64_MAX)),
                                   money::kMaxCents};
    // The largest amount only to the rules that ask for it: a value bound to no parameter fails.
    const std::span<const OutsideValue> bound(values, rule.sql.find("?2") == std::string_view::npos ? 1 : 2);
    auto failed = run_outside(conn, rule.sql, bound, [&](const OutsideRow& row) { faults.push_back(rule.said(row)); });
    if (!failed) continue;
    // A table or column an older file does not have yet: the rule has nothing to judge there.
    if ((failed->code & 0xff) == SQLITE_ERROR && (failed->message.starts_with("no such table") ||
                                                  failed->message.starts_with("no such column")))
      continue;
    return fail(from_db_error(*failed));
  }
  return faults;
}

Result<std::vector<std::string>> books_faults(Database& db, std::size_t most) {
  auto conn = db.lock();
  return books_faults(conn.raw(), most);
}

}  // namespace velquorn::db
