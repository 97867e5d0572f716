/*
 * Builds a one-line unpaid bill for a balance owed to a vendor and hands it to
 * bill_service::create_bill, whose result is returned as it is. The date, the amount, the equity
 * account and the bill number are settled in that order, and the first failure returns before a
 * bill is built.
 */
#include "services/purchases/opening_bill_service.h"

#include <string>
#include <string_view>

#include "common/text.h"
#include "models/purchases/bill.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/bill_service.h"

namespace velquorn::opening_bill_service {

Result<std::int64_t> create_opening_bill(db::Database& db, const opening_balance_service::OpeningBill& request) {
  if (auto r = ledger_service::check_book_date(request.date, "Bill date"); !r) return fail(r.error());
  auto amount = opening_balance_service::owed_amount(request.amount, "bill");
  if (!amount) return fail(amount.error());
  auto equity_id = account_service::find_system_account_id(db, opening_balance_service::kEquityNumber);
  if (!equity_id) return fail(equity_id.error());
  std::string number;
  // A number that non_blank rejects counts as not given, and the generator is asked only in that
  // case.
  if (auto given = opening_balance_service::non_blank(request.number)) {
    number = std::string(unicode::trim_white_space(*given));
  } else {
    auto next = bill_service::generate_bill_number(db);
    if (!next) return fail(next.error());
    number = std::move(*next);
  }
  models::Bill bill;
  bill.vendor_id = request.vendor_id;
  bill.bill_number = number;
  bill.bill_date = request.date;
  bill.due_date = opening_balance_service::non_blank(request.due_date).value_or(request.date);
  bill.status = models::BillStatus::Unpaid;
  bill.currency_code = "";
  bill.exchange_rate = 0;
  // One line and no payment make all three equal: owing 250 gives subtotal, total and balance due
  // 250, with a line of 1 at 250.
  bill.subtotal = *amount;
  bill.total = *amount;
  bill.balance_due = *amount;
  bill.notes = std::string(opening_balance_service::kOwedNote);
  models::BillLineItem line;
  line.account_id = *equity_id;
  line.description = request.memo ? *request.memo : std::string("Opening balance");
  line.quantity = 1;
  line.unit_price = *amount;
  line.line_total = *amount;
  line.line_order = 1;
  bill.line_items.push_back(std::move(line));
  return bill_service::create_bill(db, std::move(bill));
}

}  // namespace velquorn::opening_bill_service
