/*
 * Enters the commands for invoices and their payments in the command table. Thin functions here
 * fit the services to what a command needs: an optional list made plain, or a bare success turned
 * into a JSON null. Invoices are handled by invoice_service and payments by
 * invoice_payment_service, yet recording or deleting a payment also concerns an invoice, which its
 * contract names through the arguments or through a query.
 */
#include "commands/sales/invoice_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"

namespace velquorn {

namespace invoice_commands {

// An absent list of time entries and an empty one mean the same to the service: no argument gives
// {}, [] gives {}, and [4, 9] stays [4, 9].
Result<models::Invoice> create_invoice(db::Database& db, models::Invoice invoice,
                                       std::optional<std::vector<std::int64_t>> time_entry_ids) {
  return invoice_service::create_invoice(db, std::move(invoice),
                                         time_entry_ids.value_or(std::vector<std::int64_t>{}));
}

// Replaces the service's success value with a JSON null, so the caller learns only that it worked.
// On failure the service's own error is returned.
Result<json> void_invoice(db::Database& db, std::int64_t id) {
  if (auto r = invoice_service::void_invoice(db, id); !r) return fail(r.error());
  return json(nullptr);
}

// Passes the service's error on unaltered. That matters because the contract of this command sets
// own_words_are_rules, so the wording of a refusal counts.
Result<json> delete_invoice(db::Database& db, std::int64_t id) {
  if (auto r = invoice_service::delete_invoice(db, id); !r) return fail(r.error());
  return json(nullptr);
}

// The payment's invoice is not looked up in this function. The command's contract finds it with a
// query on the payment's row, which works only while that row still exists.
Result<json> delete_payment(db::Database& db, std::int64_t payment_id) {
  if (auto r = invoice_payment_service::delete_invoice_payment(db, payment_id); !r)
    return fail(r.error());
  return json(nullptr);
}

// The invoice's own field check, as the host runs it before leases and versions: the number
// may be left for a new invoice, never for a changed one.
std::optional<CheckRefusal> check_new_invoice_args(const json& args) {
  // The false lets a new invoice come without a number; check_record passes only the invoice, so
  // the lambda has to add the flag.
  return app::check_record<models::Invoice>(
      args, "invoice", [](const models::Invoice& inv) { return invoice_service::check_invoice(inv, false); });
}
std::optional<CheckRefusal> check_changed_invoice_args(const json& args) {
  return app::check_record<models::Invoice>(
      args, "invoice", [](const models::Invoice& inv) { return invoice_service::check_invoice(inv, true); });
}
// check_payment needs no such flag, so it can be a template argument directly, and no lambda is
// needed. The text "payment" must match the argument name used when record_payment is added.
constexpr auto check_payment_args =
    &app::record_check<models::Payment, "payment", &invoice_payment_service::check_payment>;

}  // namespace invoice_commands

// Sources are listed in parameter order after each function. Here the wrappers of this file stand
// beside service functions used directly, so check which of the two a command calls before
// changing a signature.
void register_invoice_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ic = invoice_commands;
  const auto db = state<db::Database>("db");

  const app::Contract writes{Area::sales, Effect::write};
  // The time entries are bound with opt, matching the std::optional parameter, so a call may leave
  // them out. The invoice itself is bound with arg.
  table.add("create_invoice",
            writes.record("InvoiceArgs")
                .writes({.table = "invoices", .finish = Finish::create, .check = &ic::check_new_invoice_args}),
            CommandKind::Async, &ic::create_invoice, db, arg<models::Invoice>("invoice"),
            opt<std::vector<std::int64_t>>("timeEntryIds"));
  // Asks for both lease and version, where voiding and deleting ask for the lease alone: this
  // command brings a whole invoice record, and those two bring only an id.
  table.add("update_invoice",
            writes.record("InvoiceArgs")
                .writes({.table = "invoices",
                         .finish = Finish::update,
                         .id_path = "invoice.id",
                         .missing_id = {"validation", "Validation error: Invoice ID required"},
                         .lease = true,
                         .version = true,
                         .check = &ic::check_changed_invoice_args}),
            CommandKind::Async, &invoice_service::update_invoice, db, arg<models::Invoice>("invoice"));
  table.add("void_invoice",
            writes.record("IdArgs").writes({.table = "invoices", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &ic::void_invoice, db, arg<std::int64_t>("id"));
  // An issued or void invoice is refused in the service's own words, a rule of the books.
  table.add("delete_invoice",
            writes.record("IdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "invoices",
                         .finish = Finish::write,
                         .id_path = "id",
                         .lease = true,
                         .own_words_are_rules = true}),
            CommandKind::Async, &ic::delete_invoice, db,
            arg<std::int64_t>("id"));
  // Marked as storing what it found, as get_invoices is; the two payment lists below are plain
  // reads.
  table.add("get_invoice",
            app::Contract{Area::sales, Effect::read, OnRead::stores_what_it_found}.record("IdArgs"),
            CommandKind::Async, &invoice_service::read_invoice, db,
            arg<std::int64_t>("id"));
  table.add("get_invoices",
            app::Contract{Area::sales, Effect::read, OnRead::stores_what_it_found}
                .renamed("list_invoices")
                .record("InvoiceListArgs"),
            CommandKind::Async, &invoice_service::query_invoices, db,
            app::dflt<models::InvoiceFilter>("filter"));

  // A payment changes its invoice without looking at the invoice's leases.
  table.add("record_payment",
            writes.record("PaymentArgs")
                .writes({.table = "invoices",
                         .finish = Finish::light,
                         .id_path = "payment.invoice_id",
                         .check = ic::check_payment_args}),
            CommandKind::Async, &invoice_payment_service::record_payment, db,
            arg<models::Payment>("payment"));
  table.add("get_invoice_payments",
            app::Contract{Area::sales, Effect::read}.renamed("list_invoice_payments").record("InvoiceIdArgs"),
            CommandKind::Async,
            &invoice_payment_service::query_invoice_payments, db, arg<std::int64_t>("invoiceId"));
  // Collects by customer and not by invoice, so the id here is a customer's. Both lists take one
  // std::int64_t, and swapping their ids would still compile.
  table.add("get_customer_payments",
            app::Contract{Area::sales, Effect::read}.renamed("list_customer_payments").record("CustomerIdArgs"),
            CommandKind::Async,
            &invoice_payment_service::query_customer_payments, db, arg<std::int64_t>("customerId"));
  // Its invoice, read before the payment is gone.
  table.add("delete_payment",
            writes.record("PaymentIdArgs")
                .replies(ReplyKind::null)
                .writes({.table = "payments",
                         .id_path = "paymentId",
                         .announces = {{{.table = "invoices", .lookup = "SELECT invoice_id FROM payments WHERE id = ?1"}}}}),
            CommandKind::Sync, &ic::delete_payment, db,
            arg<std::int64_t>("paymentId"));
}

}  // namespace velquorn
