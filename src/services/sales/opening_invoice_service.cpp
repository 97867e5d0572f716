/*
 * Turns what a customer owed at the start of the books into an ordinary sent invoice with a single
 * line. The request's date and amount are checked and the equity account is found first; then one
 * transaction prepares the service item, settles the due date and number, and hands the invoice to
 * invoice_service. That service item is what steers the line's income to Opening Balance Equity,
 * so it must be right before the invoice is created.
 */
#include "services/sales/opening_invoice_service.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "common/text.h"
#include "common/text_cut.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/catalog/service.h"
#include "models/sales/invoice.h"
#include "services/catalog/service_item_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/invoice_service.h"

namespace velquorn::opening_invoice_service {

namespace {

constexpr std::string_view kOpeningService = "OPENING-BALANCE";

// The service item every opening invoice's line names: income to 3900, never taxed, and kept
// inactive so that ordinary invoices cannot post income to Opening Balance Equity.
Result<std::int64_t> opening_service_item(db::Database& db, std::int64_t equity_id) {
  // The item is found by its code alone, so the code must not change once books contain it; a
  // second item would be made under the new one.
  auto found = service_item_service::find_service_by_code(db, kOpeningService);
  if (!found) return fail(found.error());
  if (*found) {
    auto c = db.lock();
    // Runs for each further opening invoice as well, so edits made to the item in between cannot
    // send this income to another account or add tax.
    if (auto r = db::execute(c, "UPDATE services SET income_account_id = ?1, is_taxable = 0, is_active = 0 WHERE id = ?2", equity_id, *(*found)->id); !r) return fail(r.error());
    return *(*found)->id;
  }
  models::Service item;
  item.code = std::string(kOpeningService);
  item.name = "Opening balance";
  item.description = "What a customer owed when the books started here";
  item.default_price = 0;
  item.income_account_id = equity_id;
  item.is_taxable = false;
  item.is_active = false;
  return service_item_service::insert_service(db, item);
}

}  // namespace

Result<std::int64_t> create_opening_invoice(db::Database& db, const opening_balance_service::OpeningInvoice& request) {
  if (auto r = ledger_service::check_book_date(request.date, "Invoice date"); !r) return fail(r.error());
  auto amount = opening_balance_service::owed_amount(request.amount, "invoice");
  if (!amount) return fail(amount.error());
  auto equity_id = account_service::find_system_account_id(db, opening_balance_service::kEquityNumber);
  if (!equity_id) return fail(equity_id.error());
  // The service item, the number check and the invoice stand or fall together: a refused
  // invoice leaves no service item behind.
  std::int64_t invoice_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto service_id = opening_service_item(db, *equity_id);
    if (!service_id) return fail(service_id.error());
    std::string due;
    // A due date of only white space counts as not given and falls back to the customer's terms,
    // reckoned from the invoice date.
    if (auto given = opening_balance_service::non_blank(request.due_date)) {
      due = *given;
    } else {
      auto computed = invoice_service::compute_due_date(db, request.customer_id, request.date);
      if (!computed) return fail(computed.error());
      due = std::move(*computed);
    }
    std::string number;
    if (auto given = opening_balance_service::non_blank(request.number)) {
      // Trimmed before the lookup, so " 1001 " collides with a stored "1001". When no number is
      // given it stays empty and the lookup is skipped.
      number = std::string(unicode::trim_white_space(*given));
      auto c = db.lock();
      auto used = db::query_int64(c, "SELECT 1 FROM invoices WHERE invoice_number = ?1", number);
      if (!used) return fail(used.error());
      // Tests whether a row came back, not the value in it.
      if (*used)
        return fail(AppError::validation(
            fmt::format("Invoice number {} is already used", unicode::echoed(number))));
    }
    models::Invoice inv;
    inv.customer_id = request.customer_id;
    inv.invoice_number = number;
    inv.invoice_date = request.date;
    inv.due_date = due;
    inv.status = models::InvoiceStatus::Sent;
    // The blank code and the zero rate stand for the home currency; create_invoice gets no other
    // hint of it.
    inv.currency_code = "";
    inv.exchange_rate = 0;
    inv.notes = request.memo ? *request.memo : std::string(opening_balance_service::kOwedNote);
    models::InvoiceLineItem line;
    line.service_id = *service_id;
    line.description = request.memo ? *request.memo : std::string("Opening balance");
    // One unit at the full amount: 250 owed becomes 1 x 250, so the line needs no rounding.
    line.quantity = 1;
    line.unit_price = *amount;
    line.line_order = 1;
    inv.line_items.push_back(std::move(line));
    auto stored = invoice_service::create_invoice(db, std::move(inv));
    if (!stored) return fail(stored.error());
    if (!stored->id) return fail(AppError::not_found("invoice"));
    // Set last, and returned only once the transaction has succeeded, so the initial 0 never
    // reaches the caller.
    invoice_id = *stored->id;
    return {};
  });
  if (!done) return fail(done.error());
  return invoice_id;
}

}  // namespace velquorn::opening_invoice_service
