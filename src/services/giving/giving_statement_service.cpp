/*
 * Gathers gifts from two tables, sales receipts and invoice payments, and adds them up per donor
 * or for one customer. The two list queries join both sources with UNION ALL and leave out voided
 * rows; row readers then pick the columns by position, and the first failed read ends the call.
 * load_gift_receipt builds on load_giving_statement: it finds the gift's customer and day, loads
 * that day and drops the other gifts. Locks are held in short blocks that end before the next
 * function is handed the database.
 */
#include "services/giving/giving_statement_service.h"

#include <fmt/format.h>

#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/sales/customer_address_block.h"

namespace velquorn::giving {

namespace {

// The donor's name as the list shows and orders it; the statement's own name comes from the
// address block, which reads the same way.
#define VQ_GIVING_DISPLAY_NAME                                                           \
  "COALESCE(NULLIF(TRIM(c.company_name), ''), NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' " \
  "|| COALESCE(c.last_name, '')), ''), '')"

// UNION ALL keeps equal rows: two gifts of 50 from one customer count as 2 and total 100, where
// UNION would merge them into one. Dates compare as text, so a stored value with a time after the
// day sorts behind a plain end of that same day and is left out.
constexpr std::string_view kDonorsSql =
    "SELECT c.id, " VQ_GIVING_DISPLAY_NAME ", c.email, COUNT(*), COALESCE(SUM(g.amount), 0)\n"
    "FROM (\n"
    "SELECT r.customer_id AS customer_id, r.amount AS amount\n"
    "FROM sales_receipts r\n"
    "WHERE r.voided_at IS NULL AND r.receipt_date >= ?1 AND r.receipt_date <= ?2\n"
    "UNION ALL\n"
    "SELECT i.customer_id, p.amount\n"
    "FROM payments p JOIN invoices i ON i.id = p.invoice_id\n"
    "WHERE p.voided_at IS NULL AND p.payment_date >= ?1 AND p.payment_date <= ?2\n"
    ") g\n"
    "JOIN customers c ON c.id = g.customer_id\n"
    "GROUP BY c.id\n"
    "ORDER BY SUM(g.amount) DESC, " VQ_GIVING_DISPLAY_NAME;

#undef VQ_GIVING_DISPLAY_NAME

// A receipt whose income account has gone is left out here, though the donor list counts it.
constexpr std::string_view kGiftsSql =
    "SELECT 'sales_receipt', r.id, r.receipt_date, r.amount, r.receipt_number, r.reference_number, "
    "r.memo, a.name\n"
    "FROM sales_receipts r JOIN accounts a ON a.id = r.income_account_id\n"
    "WHERE r.customer_id = ?1 AND r.voided_at IS NULL AND r.receipt_date >= ?2 AND r.receipt_date "
    "<= ?3\n"
    "UNION ALL\n"
    "SELECT 'payment', p.id, p.payment_date, p.amount, i.invoice_number, p.reference_number,\n"
    "'Payment on invoice ' || i.invoice_number, NULL\n"
    "FROM payments p JOIN invoices i ON i.id = p.invoice_id\n"
    "WHERE i.customer_id = ?1 AND p.voided_at IS NULL AND p.payment_date >= ?2 AND p.payment_date "
    "<= ?3\n"
    "ORDER BY 3, 2";

// Reads by position, so the order must stay that of the select list in kDonorsSql. Only the email
// is read as optional: the name's COALESCE ends in an empty string and the total's in 0, so
// neither is NULL. The total is the plain sum, not rounded here.
Result<GivingDonor> donor_row(const db::Statement& st) {
  GivingDonor d;
  auto id = st.get_int64(0);
  if (!id) return fail(std::move(id.error()));
  auto name = st.get_text(1);
  if (!name) return fail(std::move(name.error()));
  auto email = st.get_opt_text(2);
  if (!email) return fail(std::move(email.error()));
  auto count = st.get_int64(3);
  if (!count) return fail(std::move(count.error()));
  auto total = st.get_real(4);
  if (!total) return fail(std::move(total.error()));
  return GivingDonor{*id, std::move(*name), std::move(*email), *count, *total};
}

// Serves both halves of kGiftsSql, so a column added to one half must be added to the other at the
// same position. The account is NULL for a payment, which is why it is read as optional.
Result<GivingGift> gift_row(const db::Statement& st) {
  GivingGift g;
  auto type = st.get_text(0);
  if (!type) return fail(std::move(type.error()));
  auto id = st.get_int64(1);
  if (!id) return fail(std::move(id.error()));
  auto date = st.get_text(2);
  if (!date) return fail(std::move(date.error()));
  auto amount = st.get_real(3);
  if (!amount) return fail(std::move(amount.error()));
  auto number = st.get_text(4);
  if (!number) return fail(std::move(number.error()));
  auto reference = st.get_opt_text(5);
  if (!reference) return fail(std::move(reference.error()));
  auto description = st.get_opt_text(6);
  if (!description) return fail(std::move(description.error()));
  auto account = st.get_opt_text(7);
  if (!account) return fail(std::move(account.error()));
  return GivingGift{std::move(*type),        *id,
                    std::move(*date),        *amount,
                    std::move(*number),      std::move(*reference),
                    std::move(*description), std::move(*account)};
}

// The customer and the day of one gift, which is all load_gift_receipt needs to load the statement
// around it.
struct GiftOwner {
  std::int64_t customer_id = 0;
  std::string date;
};

Result<GiftOwner> owner_row(const db::Statement& st) {
  auto id = st.get_int64(0);
  if (!id) return fail(std::move(id.error()));
  auto date = st.get_text(1);
  if (!date) return fail(std::move(date.error()));
  return GiftOwner{*id, std::move(*date)};
}

}  // namespace

Status validate_giving_period(std::string_view start, std::string_view end) {
  // Equal ends pass, which load_gift_receipt relies on for its one-day period. Comparing bytes
  // matches calendar order only while both ends are written year first with padded months and
  // days.
  if (start.size() < 10 || end.size() < 10 || start > end)
    return fail(AppError::validation("Choose a period with a start and an end, start first"));
  return {};
}

Result<std::vector<GivingDonor>> query_giving_donors(db::Database& db, std::string_view start,
                                                     std::string_view end) {
  if (auto r = validate_giving_period(start, end); !r) return fail(std::move(r.error()));
  auto c = db.lock();
  return db::query_all(c, kDonorsSql, donor_row, start, end);
}

Result<GivingStatement> load_giving_statement(db::Database& db, std::int64_t customer_id,
                                              std::string_view start, std::string_view end) {
  if (auto r = validate_giving_period(start, end); !r) return fail(std::move(r.error()));
  GivingStatement statement;
  {
    // The block gives the lock back before the address is loaded, since that call gets the
    // database and not this connection. The customer is bound first here, so the period is ?2 and
    // ?3, unlike in kDonorsSql.
    auto c = db.lock();
    auto gifts = db::query_all(c, kGiftsSql, gift_row, customer_id, start, end);
    if (!gifts) return fail(std::move(gifts.error()));
    statement.gifts = std::move(*gifts);
  }
  // The gift query answers an unknown customer with no rows and no error; it is this call that
  // turns one away.
  auto block = load_customer_address_block(db, customer_id);
  if (!block) return fail(std::move(block.error()));
  statement.customer_id = customer_id;
  statement.customer_name = std::move(block->name);
  statement.email = std::move(block->email);
  statement.address_lines = std::move(block->address_lines);
  statement.start_date = std::string(start);
  statement.end_date = std::string(end);
  double sum = 0;
  for (const auto& g : statement.gifts) sum += g.amount;
  // Rounded once, after adding: 0.1 + 0.2 in doubles is slightly above 0.3 and comes out as 0.30.
  // Without gifts the total is 0.
  statement.total = money::round_cents(sum);
  return statement;
}

Result<GivingStatement> load_gift_receipt(db::Database& db, std::string_view source_type,
                                          std::int64_t source_id) {
  // The type picks both the query and the word for the error, so a missing payment 7 reads
  // "payment 7 not found (or voided)". A payment has no customer of its own and takes the one of
  // its invoice.
  std::string_view sql;
  std::string_view noun;
  if (source_type == kSalesReceiptGift) {
    sql = "SELECT customer_id, receipt_date FROM sales_receipts WHERE id = ?1 AND voided_at IS NULL";
    noun = "receipt";
  } else if (source_type == kPaymentGift) {
    sql = "SELECT i.customer_id, p.payment_date FROM payments p JOIN invoices i ON i.id = "
          "p.invoice_id\nWHERE p.id = ?1 AND p.voided_at IS NULL";
    noun = "payment";
  } else {
    return fail(AppError::validation(fmt::format(
        "Unknown gift type '{}'", unicode::echoed(source_type))));
  }
  std::optional<GiftOwner> owner;
  {
    auto c = db.lock();
    // A failed read says no more than a missing row: the gift cannot be given a receipt.
    if (auto row = db::query_one(c, sql, owner_row, source_id); row && *row) owner = std::move(**row);
  }
  if (!owner)
    return fail(AppError::not_found(fmt::format("{} {} not found (or voided)", noun, source_id)));
  // load_giving_statement takes the lock itself, so the one above has ended by now. The gift's day
  // is both start and end, which brings in everything the customer gave that day.
  auto statement = load_giving_statement(db, owner->customer_id, owner->date, owner->date);
  if (!statement) return fail(std::move(statement.error()));
  // The id alone does not name a gift, because receipts and payments are numbered in separate
  // tables: receipt 7 and payment 7 can fall on the same day.
  std::erase_if(statement->gifts, [&](const GivingGift& g) {
    return g.source_type != source_type || g.source_id != source_id;
  });
  // The loaded total covers the whole day and has to be replaced: with gifts of 50 and 20, the
  // receipt for the first must show 50 and not 70.
  statement->total = 0;
  for (const auto& g : statement->gifts) statement->total += g.amount;
  return std::move(*statement);
}

}  // namespace velquorn::giving
