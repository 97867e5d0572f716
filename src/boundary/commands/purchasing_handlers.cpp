#include "boundary/commands/purchasing_handlers.h"

#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/commands/removal_with_lookup.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "models/purchases/bill.h"
#include "models/sales/payments.h"
#include "common/clock.h"
#include "services/purchases/recurring_bill_service.h"
#include "services/purchases/vendor_payment_service.h"

namespace velquorn::boundary::commands::purchasing {

namespace {

const args::Field kBillPaymentIdFields[] = {{.name = "payment_id"}};
const args::Schema kBillPaymentIdArgs{"PaymentIdArgs", kBillPaymentIdFields};
const args::Field kPayBillsFields[] = {{.name = "request", .type = args::Type::object, .object_name = "PayBills"}};
const args::Schema kPayBillsArgs{"PayBillsArgs", kPayBillsFields};

}  // namespace

BoundaryResult delete_bill_payment(RemoteSession& session, json given) {
  static const RemovalWithLookup kRemoval{
      .schema = &kBillPaymentIdArgs,
      .id_member = "payment_id",
      .lookup_sql = "SELECT bill_id FROM bill_payments WHERE id = ?1",
      .notice_table = "bills",
      .remove = &vendor_payment_service::delete_bill_payment,
  };
  return run_removal_with_lookup(kRemoval, session, given);
}

BoundaryResult delete_vendor_payment(RemoteSession& session, json given) {
  // The bills of the payment's lines that stand (not voided), as the payment is loaded.
  static const RemovalWithLookup kRemoval{
      .schema = &args::kIdArgs,
      .id_member = "id",
      .lookup_sql = "SELECT bill_id FROM bill_payments WHERE vendor_payment_id = ?1 AND voids_payment_id IS NULL "
                    "ORDER BY id",
      .notice_table = "bills",
      .remove = &vendor_payment_service::delete_vendor_payment,
  };
  return run_removal_with_lookup(kRemoval, session, given);
}

BoundaryResult pay_bills(RemoteSession& session, json given) {
  auto request = read_member<models::PayBills>(kPayBillsArgs, given, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto made = vendor_payment_service::pay_bills(write.database(), *request);
  if (!made) return std::unexpected(service_error(made.error()));
  for (const auto& payment : *made)
    for (const auto& line : payment.lines) write.announce("bills", line.bill_id);
  json reply = *made;
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult generate_due_recurring_bills(RemoteSession& session, json) {
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto raised = recurring_bill_service::catch_up_recurring_bills(write.database(), clock::today_text());
  if (!raised) return std::unexpected(service_error(raised.error()));
  for (const auto& bill : *raised) {
    write.announce("bills", bill.bill_id);
    write.announce("recurring_bills", bill.recurring_bill_id);
  }
  json reply = *raised;
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

}  // namespace velquorn::boundary::commands::purchasing
