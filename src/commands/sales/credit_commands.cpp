/*
 * Registers the commands for customer credits, write-offs and vendor credits, and holds the few
 * functions that draw a credit memo. Most commands are bound straight to a service function; the
 * code here mainly states, for each one, its area, the rows it writes and where in the arguments
 * their ids are found. Those paths are plain strings that must match the bound argument names and
 * the fields inside them. The credit memo has one PDF builder behind its preview, its save and its
 * hosted drawing, so the three show the same document.
 */
#include "commands/sales/credit_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/registering.h"
#include "commands/sales/estimate_commands.h"
#include "db/database.h"
#include "models/purchases/vendor_credit.h"
#include "models/sales/customer_credit.h"
#include "models/sales/money_in.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/invoice_pdf.h"
#include "services/sales/credit_service.h"
#include "services/sales/received_payment_service.h"
#include "services/sales/write_off_service.h"

namespace velquorn {

namespace credit_commands {
namespace {

// --- customer credits ---

Status preview_credit_memo_pdf(platform::Platform& platform, db::Database& db, std::int64_t credit_id) {
  // Loaded only for the credit number used in the preview's name. Coming first, it also ends the
  // command on a failed load before any PDF is drawn.
  auto credit = credit_service::load_customer_credit_lines(db, credit_id);
  if (!credit) return fail(std::move(credit.error()));
  auto pdf = pdf_service::build_credit_memo_pdf(db, credit_id);
  if (!pdf) return fail(std::move(pdf.error()));
  // A credit numbered CM-7 is shown as "credit-memo-CM-7". The print service has its own error
  // type, so only its message is carried over into an AppError.
  if (auto shown = print_service::open_pdf_preview(platform, *pdf, "credit-memo-" + credit->credit_number);
      !shown)
    return fail(AppError::other(shown.error().message));
  return {};
}

Status save_credit_memo_pdf(db::Database& db, std::int64_t credit_id, std::string file_path) {
  // The PDF is drawn before save_drawn_pdf is entered, and its result is passed on unchecked, so a
  // failed drawing is handled there together with the writing of the file.
  return estimate_commands::save_drawn_pdf(file_path, pdf_service::build_credit_memo_pdf(db, credit_id));
}

// --- write-offs ---

// --- vendor credits ---

Result<DrawnDocument> draw_credit_memo(const DrawCall& call) {
  // Reads the id under "creditId", the same name the save command binds, because the two answer
  // for the same arguments. A rename has to be made in both.
  return drawn_bytes(pdf_service::build_credit_memo_pdf(call.db, call.whole("creditId")));
}

}  // namespace

// Ties the drawing function to its argument record; the save command below attaches it to its
// contract with draws().
constexpr HostDocument kCreditMemo{.draw = &draw_credit_memo, .args_record = "CreditIdArgs"};

}  // namespace credit_commands

namespace credit_commands {
namespace {

// Customer credits, their uses and refunds, and their printed memo.
void register_customer_credits(app::CommandTable& table) {
  using namespace registering;
  namespace cc = credit_commands;
  const auto db = app::state<db::Database>("db");
  // Called while the preview command is being registered; what it returns serves as the binding
  // for that function's platform argument.
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };
  // A shared starting point for the write contracts. It is constant, so each chain of record() and
  // writes() builds its own contract and leaves this one as it was.
  constexpr app::Contract sales_writes{Area::sales, Effect::write};
  // Credits are applied and refunded without looking at leases; the rows they change are
  // announced, the credit first.
  table.add("issue_customer_credit",
            sales_writes.record("IssueCustomerCreditArgs").writes({.table = "customer_credits", .finish = Finish::create}),
            CommandKind::Async,
            &credit_service::create_customer_credit, db, arg<models::CustomerCredit>("credit"));
  // customerId may be left out, and the service then gets an empty optional instead of an id.
  table.add("list_customer_credits", app::Contract{Area::sales, Effect::read}.record("CustomerCreditListArgs"),
            CommandKind::Async,
            &credit_service::load_customer_credits, db, opt<std::int64_t>("customerId"));
  // Uses the same loader as preview_credit_memo_pdf, so a change to what it returns touches the
  // preview's name as well.
  table.add("get_customer_credit", app::Contract{Area::sales, Effect::read}.unrouted(), CommandKind::Async,
            &credit_service::load_customer_credit_lines, db, arg<std::int64_t>("creditId"));
  // The invoice is the row written and the credit its parent: applying credit 4 to invoice 9
  // announces credit 4, then invoice 9. Both ids are plain integers, so swapping their bindings
  // would still compile and would treat an invoice's id as a credit's.
  table.add("apply_customer_credit",
            sales_writes.record("ApplyCustomerCreditArgs")
                .replies(ReplyKind::null)
                .writes({.table = "invoices",
                         .finish = Finish::light,
                         .id_path = "invoiceId",
                         .parent = {.table = "customer_credits", .id_path = "creditId"}}),
            CommandKind::Async,
            &received_payment_service::apply_credit_to_invoice, db, arg<std::int64_t>("creditId"),
            arg<std::int64_t>("invoiceId"), arg<double>("amount"));
  // The invoices the credits went to, then the credits.
  table.add("apply_customer_credits",
            sales_writes.record("ApplyCreditsArgs")
                .replies(ReplyKind::null)
                .writes({.table = "invoices",
                         .announces = {{{.table = "invoices", .path = "uses.invoice_id"},
                                        {.table = "customer_credits", .path = "uses.credit_id"}}}}),
            CommandKind::Async,
            &received_payment_service::apply_credit_uses, db, arg<std::int64_t>("customerId"),
            arg<std::vector<models::CreditUse>>("uses"));
  // The credit's id sits inside the refund object, hence the path "refund.credit_id". Renaming the
  // "refund" argument means changing the path too.
  table.add("refund_customer_credit",
            sales_writes.record("RefundCustomerCreditArgs")
                .replies(ReplyKind::null)
                .writes({.table = "customer_credits", .finish = Finish::light, .id_path = "refund.credit_id"}),
            CommandKind::Async,
            &credit_service::refund_customer_credit_balance, db, arg<models::CustomerCreditRefund>("refund"));
  // Unlike applying and refunding, voiding sets lease in its contract, so it is the customer
  // credit command here that takes leases into account.
  table.add("void_customer_credit",
            app::Contract{Area::sales, Effect::write}
                .record("CreditIdArgs")
                .writes({.table = "customer_credits", .finish = Finish::update, .id_path = "creditId", .lease = true}),
            CommandKind::Async, &credit_service::void_customer_credit_memo, db,
            arg<std::int64_t>("creditId"));
  // Previewing and saving have the file effect and declare no table writes. Both name the same
  // render command and differ in the mode.
  table.add("preview_credit_memo_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_credit_memo_pdf", RenderMode::preview),
            CommandKind::Async,
            &cc::preview_credit_memo_pdf, running_platform(), db, arg<std::int64_t>("creditId"));
  table.add("save_credit_memo_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_credit_memo_pdf", RenderMode::save)
                .draws(cc::kCreditMemo),
            CommandKind::Async,
            &cc::save_credit_memo_pdf, db, arg<std::int64_t>("creditId"),
            arg<std::string>("filePath"));
}

// Writing off an invoice's balance as a credit, and undoing it.
void register_write_offs(app::CommandTable& table) {
  using namespace registering;
  const auto db = app::state<db::Database>("db");
  // Writing off and reversing both act on customer_credits: a write-off is kept as a credit, which
  // is why reversing it takes a creditId and not an invoice id.
  constexpr app::Contract sales_writes{Area::sales, Effect::write};
  // The invoice, then the write-off credit made for it.
  table.add("write_off_invoice",
            sales_writes.record("WriteOffArgs")
                .writes({.table = "customer_credits",
                         .finish = Finish::light,
                         .parent = {.table = "invoices", .id_path = "request.invoice_id"}}),
            CommandKind::Async,
            &write_off_service::write_off_invoice_balance, db, arg<models::WriteOff>("request"));
  // The invoice the write-off was applied to, read before it is reversed.
  table.add("reverse_write_off",
            sales_writes.record("CreditIdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "customer_credits",
                         .id_path = "creditId",
                         .announces = {{{.table = "invoices",
                                         .lookup = "SELECT invoice_id FROM customer_credit_applications "
                                                   "WHERE credit_id = ?1 LIMIT 1"}}}}),
            CommandKind::Async,
            &write_off_service::undo_write_off, db, arg<std::int64_t>("creditId"));
  // Looks from the invoice's side, so it takes an invoiceId where the reversal above takes the
  // credit's id.
  table.add("get_invoice_credits", app::Contract{Area::sales, Effect::read}.record("InvoiceIdArgs"),
            CommandKind::Async,
            &write_off_service::list_invoice_credits, db, arg<std::int64_t>("invoiceId"));
}

// Vendor credits and prepayments, their refunds and their uses against bills.
void register_vendor_credits(app::CommandTable& table) {
  using namespace registering;
  const auto db = app::state<db::Database>("db");
  // The counterpart of sales_writes for the buying side; using the wrong one would put a vendor
  // command in the sales area.
  constexpr app::Contract buying_writes{Area::purchasing, Effect::write};
  // No id path is given because the credit has no id until the row is created; the other commands
  // that finish with create leave it out for the same reason.
  table.add("issue_vendor_credit",
            buying_writes.record("IssueVendorCreditArgs").writes({.table = "vendor_credits", .finish = Finish::create}),
            CommandKind::Async,
            &credit_service::create_vendor_credit, db, arg<models::VendorCredit>("credit"));
  // The new credit, then the bank account it was paid from.
  table.add("record_vendor_prepayment",
            app::Contract{Area::purchasing, Effect::write}
                .record("PrepaymentArgs")
                .writes({.table = "vendor_credits",
                         .finish = Finish::create,
                         .announces = {{{.table = "bank_accounts", .path = "prepayment.bank_account_id"}}}}),
            CommandKind::Async, &credit_service::record_prepayment, db,
            arg<models::VendorPrepayment>("prepayment"));
  // Shares the CreditIdArgs record with void_customer_credit, but here the id belongs to
  // vendor_credits. The same number in the two commands means two different credits.
  table.add("void_vendor_prepayment",
            app::Contract{Area::purchasing, Effect::write}
                .record("CreditIdArgs")
                .writes({.table = "vendor_credits", .finish = Finish::update, .id_path = "creditId", .lease = true}),
            CommandKind::Async, &credit_service::void_prepayment_credit, db, arg<std::int64_t>("creditId"));
  table.add("list_vendor_credits", app::Contract{Area::purchasing, Effect::read}.record("VendorCreditListArgs"),
            CommandKind::Async,
            &credit_service::list_vendor_credit_rows, db, opt<std::int64_t>("vendorId"));
  // The values are sent as separate arguments, not inside an object as for a customer refund, so
  // the id path is plain "creditId". The bank account may be left out, and the service then
  // receives an empty optional.
  table.add("refund_vendor_credit",
            buying_writes.record("RefundVendorCreditArgs")
                .replies(ReplyKind::null)
                .writes({.table = "vendor_credits", .finish = Finish::light, .id_path = "creditId"}),
            CommandKind::Async,
            &credit_service::refund_vendor_credit_balance, db, arg<std::int64_t>("creditId"),
            arg<double>("amount"),
            arg<Date>("refundDate"), opt<std::int64_t>("bankAccountId"));
  // Mirrors apply_customer_credit, with the bill as the row written and the vendor credit as its
  // parent. The credit's id is bound before the bill's because the service takes them in that
  // order.
  table.add("apply_vendor_credit",
            buying_writes.record("ApplyVendorCreditArgs")
                .replies(ReplyKind::null)
                .writes({.table = "bills",
                         .finish = Finish::light,
                         .id_path = "billId",
                         .parent = {.table = "vendor_credits", .id_path = "creditId"}}),
            CommandKind::Async,
            &credit_service::apply_vendor_credit_to_bill, db, arg<std::int64_t>("creditId"),
            arg<std::int64_t>("billId"), arg<double>("amount"));
}

}  // namespace
}  // namespace credit_commands

// The one function here meant for callers elsewhere; the three it calls are local to this source
// file, so a new group of credit commands takes effect only once it is called from here.
void register_credit_commands(app::CommandTable& table) {
  credit_commands::register_customer_credits(table);
  credit_commands::register_write_offs(table);
  credit_commands::register_vendor_credits(table);
}

}  // namespace velquorn
