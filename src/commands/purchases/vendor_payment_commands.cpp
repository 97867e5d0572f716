/*
 * Puts the vendor payment commands into the command table and supplies the drawing of vendor
 * checks for a host. Calls go to the vendor payment service, except that the discount offer comes
 * from the bill service and saved checks from the print run service. Since a payment changes the
 * bills it pays, the contracts of the writes on payments name those bills, taken from the
 * arguments, from the reply, or from a query run before the payment's rows are gone.
 */
#include "commands/purchases/vendor_payment_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/documents/print_run_service.h"
#include "services/documents/vendor_checks_pdf.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"

namespace velquorn {

namespace vendor_payment_commands {

namespace {
namespace vps = vendor_payment_service;
}  // namespace

// The null reply matches `ReplyKind::null` in this command's contract, so the two must change
// together.
Result<json> delete_bill_payment(db::Database& db, std::int64_t payment_id) {
  if (auto r = vps::delete_bill_payment(db, payment_id); !r) return fail(r.error());
  return json(nullptr);
}

// Works on a whole vendor payment, whose lines are the `bill_payments` rows that carry its id in
// `vendor_payment_id`; the function above takes the id of one such row.
Result<json> delete_vendor_payment(db::Database& db, std::int64_t id) {
  if (auto r = vps::delete_vendor_payment(db, id); !r) return fail(r.error());
  return json(nullptr);
}

Result<std::vector<models::VendorPayment>> get_vendor_payments(db::Database& db,
                                                               std::optional<std::int64_t> vendor_id,
                                                               std::optional<std::int64_t> limit) {
  // Without a limit the service is asked for 200 rows; a given limit replaces that, so 500 asks
  // for 500. An absent vendor is passed on as absent.
  return vps::list_vendor_payment_rows(db, vendor_id, limit.value_or(200));
}

// A payment's own field check, for a host to run before anything else.
constexpr auto check_bill_payment_args =
    &app::record_check<models::BillPayment, "payment", &vps::check_bill_payment>;

namespace {

// The payments are stamped printed in the write that draws their checks.
Result<DrawnDocument> draw_vendor_checks(const DrawCall& call) {
  // Read once, so the drawing and the stamping work on the same ids in the same order.
  const auto ids = call.at("ids").get<std::vector<std::int64_t>>();
  // Drawing comes first: if it fails, the function returns before any payment is stamped, and none
  // is marked printed for a check that was never drawn.
  auto pdf = pdf_service::generate_vendor_checks_pdf(call.db, ids);
  if (!pdf) return fail(std::move(pdf.error()));
  // When the stamping fails, the finished PDF is dropped and the error returned, so no checks are
  // handed out without their payments being marked.
  if (auto r = vps::mark_vendor_payments_printed(call.db, ids); !r) return fail(std::move(r.error()));
  return DrawnDocument{std::move(*pdf)};
}

}  // namespace

// A write although it yields a document, because the drawing also stamps payments. The announced
// path `ids` is the key the draw function reads: {"ids": [4, 9]} announces vendor payments 4 and
// 9.
constexpr HostDocument kVendorChecks{
    .effect = Effect::write,
    .write = HostWrite{.measures_reply = true, .announces = {{{.table = "vendor_payments", .path = "ids"}}}},
    .draw = &draw_vendor_checks,
    .args_record = "IdsArgs"};

}  // namespace vendor_payment_commands

void register_vendor_payment_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = vendor_payment_commands;
  const auto db = state<db::Database>("db");
  constexpr app::Contract reads{Area::purchasing, Effect::read};
  constexpr app::Contract writes{Area::purchasing, Effect::write};
  // A payment changes its bill without looking at the bill's leases.
  table.add("record_bill_payment",
            writes.record("BillPaymentArgs")
                .writes({.table = "bills",
                         .finish = Finish::light,
                         .id_path = "payment.bill_id",
                         .check = pc::check_bill_payment_args}),
            CommandKind::Sync, &vendor_payment_service::record_bill_payment, db,
            arg<models::BillPayment>("payment"));
  // Bare arguments such as `billId` are in camel case, while fields inside a record, such as
  // `payment.bill_id`, use underscores. Both spellings are part of what callers send.
  table.add("get_bill_payments", reads.renamed("list_bill_payments").record("BillIdArgs"), CommandKind::Sync,
            &vendor_payment_service::list_bill_payments_for_bill, db, arg<std::int64_t>("billId"));
  table.add("get_bill_discount_offer", reads.renamed("bill_discount_offer").record("BillIdArgs"), CommandKind::Sync,
            &bill_service::compute_bill_discount_offer, db, arg<std::int64_t>("billId"));
  // The bill the payment paid, read before the payment is gone.
  table.add("delete_bill_payment",
            writes.record("PaymentIdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "bill_payments",
                         .id_path = "paymentId",
                         .announces = {{{.table = "bills", .lookup = "SELECT bill_id FROM bill_payments WHERE id = ?1"}}}}),
            CommandKind::Sync, &pc::delete_bill_payment, db,
            arg<std::int64_t>("paymentId"));
  // One request can pay several bills. `in_reply` makes the path apply to the answer and not to
  // the arguments, so a reply whose lines name bills 3 and 8 announces both.
  table.add("pay_bills",
            writes.record("PayBillsArgs")
                .writes({.table = "bills", .announces = {{{.table = "bills", .path = "lines.bill_id", .in_reply = true}}}}),
            CommandKind::Async, &vendor_payment_service::pay_bills, db,
            arg<models::PayBills>("request"));
  // The bills of the payment's lines that stand (not voided), read before it is removed.
  table.add("delete_vendor_payment",
            writes.record("IdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "vendor_payments",
                         .id_path = "id",
                         .announces = {{{.table = "bills",
                                         .lookup = "SELECT bill_id FROM bill_payments WHERE vendor_payment_id = ?1 "
                                                   "AND voids_payment_id IS NULL ORDER BY id"}}}}),
            CommandKind::Async, &pc::delete_vendor_payment, db,
            arg<std::int64_t>("id"));
  table.add("get_vendor_payment", reads.record("IdArgs"), CommandKind::Async,
            &vendor_payment_service::load_vendor_payment, db,
            arg<std::int64_t>("id"));
  // Both optional arguments are 64-bit integers, so swapping the two descriptors would still
  // compile and would filter by the limit. Keep them in the handler's order.
  table.add("get_vendor_payments", reads.record("VendorFilterArgs"), CommandKind::Async, &pc::get_vendor_payments,
            db, opt<std::int64_t>("vendorId"), opt<std::int64_t>("limit"));
  // Shares its argument record with the command above but reads only the vendor from it.
  table.add("get_bills_to_pay", reads.record("VendorFilterArgs"), CommandKind::Async,
            &vendor_payment_service::list_bills_to_pay, db,
            opt<std::int64_t>("vendorId"));
  // Joins two ways to the same checks: the local command takes a `filePath` and goes through the
  // print run service, while the contract names the host's rendering, drawn by `kVendorChecks`
  // from the ids alone.
  table.add("save_vendor_checks_pdf",
            app::Contract{Area::purchasing, Effect::write}.renders("render_vendor_checks_pdf", RenderMode::save)
                .draws(pc::kVendorChecks),
            CommandKind::Async,
            &print_run_service::print_vendor_checks, db, arg<std::vector<std::int64_t>>("ids"),
            arg<std::string>("filePath"));
}

}  // namespace velquorn
