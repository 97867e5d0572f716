/*
 * Offers sales orders as commands: list, read and write them, draw their PDF and invoice their
 * lines. Most names go directly to the service; the wrappers here exist where a reply must be
 * reshaped, such as dropping a value, turning pairs into named records, or passing a drawn PDF to
 * the save and preview helpers shared with estimates. One drawing function serves all three PDF
 * commands, so bytes, saved file and preview come from the same layout.
 */
#include "commands/sales/sales_order_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "commands/sales/estimate_commands.h"
#include "db/database.h"
#include "platform/platform.h"
#include "services/documents/estimate_pdf.h"
#include "services/sales/sales_order_service.h"

namespace velquorn {

namespace sales_order_commands {

Status cancel_sales_order(db::Database& db, std::int64_t id) {
  // The service's success value is dropped: the caller learns that it worked, or gets the error.
  if (auto r = sales_order_service::run_sales_order_cancel(db, id); !r) return fail(r.error());
  return {};
}

Status close_sales_order_short(db::Database& db, std::int64_t id) {
  // Closing short is its own service call, separate from cancelling, although both reply in the
  // same way.
  if (auto r = sales_order_service::run_sales_order_close(db, id); !r) return fail(r.error());
  return {};
}

Status delete_sales_order(db::Database& db, std::int64_t id) {
  if (auto r = sales_order_service::remove_sales_order(db, id); !r) return fail(r.error());
  return {};
}

Result<file_bytes::Download> generate_sales_order_pdf(db::Database& db, std::int64_t order_id) {
  // The drawing result, error included, is handed to the helper whole, so there is no separate
  // check here.
  return file_bytes::as_download(pdf_service::draw_sales_order_pdf(db, order_id));
}

Status save_sales_order_pdf(db::Database& db, std::int64_t order_id, std::string file_path) {
  // The PDF is drawn before the helper runs, and its result, failed or not, is passed in for the
  // helper to deal with.
  return estimate_commands::save_drawn_pdf(file_path, pdf_service::draw_sales_order_pdf(db, order_id));
}

Status preview_sales_order_pdf(db::Database& db, platform::Platform& platform,
                               std::int64_t order_id) {
  // Loaded just for its number, which names the preview; a missing order therefore fails here,
  // before any drawing.
  auto order = sales_order_service::load_sales_order(db, order_id);
  if (!order) return fail(order.error());
  // The name is the prefix plus the order number, so an order numbered 1042 is previewed as
  // so-1042.
  return estimate_commands::preview_drawn_pdf(platform, pdf_service::draw_sales_order_pdf(db, order_id),
                                              "so-" + order->order_number);
}

Result<std::vector<models::SalesOrderInvoiceRef>> get_sales_order_invoice_refs(db::Database& db,
                                                                                 std::int64_t id) {
  auto refs = sales_order_service::query_sales_order_invoice_refs(db, id);
  if (!refs) return fail(refs.error());
  std::vector<models::SalesOrderInvoiceRef> out;
  out.reserve(refs->size());
  // Binding by reference lets each number be moved out of the service's list, which is discarded
  // afterwards. Order is kept, and an order without invoices gives an empty list, not an error.
  for (auto& [invoice_id, number] : *refs) out.push_back({invoice_id, std::move(number)});
  return out;
}

}  // namespace sales_order_commands

void register_sales_order_commands(app::CommandTable& table) {
  using namespace registering;
  namespace sc = sales_order_commands;
  const auto db = state<db::Database>("db");
  // Used by the preview command alone; saving and fetching the bytes need no platform.
  const auto running_platform = app::facility<platform::Platform>("platform");
  constexpr auto Sync = CommandKind::Sync;

  constexpr app::Contract writes{Area::sales, Effect::write};
  // Common contract for commands that take a bare order id and change that order under a lease. It
  // captures the base contract by reference, which is fine because it is called just during this
  // registration.
  const auto order_write = [&](Finish finish) {
    return writes.record("IdArgs").writes({.table = "sales_orders", .finish = finish, .id_path = "id", .lease = true});
  };
  table.add("get_sales_orders",
            app::Contract{Area::sales, Effect::read}.renamed("list_sales_orders").record("SalesOrderListArgs"),
            Sync, &sales_order_service::query_sales_orders, db,
            app::dflt<models::SalesOrderFilter>("filter"));
  table.add("get_sales_order", app::Contract{Area::sales, Effect::read}.record("IdArgs"), Sync,
            &sales_order_service::load_sales_order, db, arg<std::int64_t>("id"));
  table.add("create_sales_order",
            writes.record("SalesOrderArgs").writes({.table = "sales_orders", .finish = Finish::create}), Sync,
            &sales_order_service::record_sales_order, db, arg<models::SalesOrder>("order"));
  // Unlike the id-only writes, this one carries the whole order, so the id is looked up inside it
  // and the version is checked as well as the lease.
  table.add("update_sales_order",
            writes.record("SalesOrderArgs")
                .writes({.table = "sales_orders",
                         .finish = Finish::update,
                         .id_path = "order.id",
                         .missing_id = {"validation", "Validation error: Sales order ID required"},
                         .lease = true,
                         .version = true}),
            Sync, &sales_order_service::update_sales_order_record, db, arg<models::SalesOrder>("order"));
  // Cancel, close and delete share one contract and differ just in the function they run; none of
  // them asks for a version.
  table.add("cancel_sales_order", order_write(Finish::write), Sync, &sc::cancel_sales_order, db,
            arg<std::int64_t>("id"));
  table.add("close_sales_order_short", order_write(Finish::write), Sync, &sc::close_sales_order_short, db,
            arg<std::int64_t>("id"));
  table.add("delete_sales_order", order_write(Finish::write), Sync, &sc::delete_sales_order, db,
            arg<std::int64_t>("id"));
  // The renamed contract is what the save and preview commands below refer to by name, so the
  // three strings must stay equal.
  table.add("generate_sales_order_pdf",
            app::Contract{Area::sales, Effect::read}
                .renamed("render_sales_order_pdf")
                .record("OrderIdArgs"),
            CommandKind::Sync,
            &sc::generate_sales_order_pdf, db, arg<std::int64_t>("orderId"));
  // Marked as a file effect rather than a read, because the result is written to the path the
  // caller gives instead of being returned.
  table.add("save_sales_order_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_sales_order_pdf", RenderMode::save),
            CommandKind::Sync,
            &sc::save_sales_order_pdf, db, arg<std::int64_t>("orderId"),
            arg<std::string>("filePath"));
  table.add("preview_sales_order_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_sales_order_pdf", RenderMode::preview),
            CommandKind::Sync,
            &sc::preview_sales_order_pdf, db, running_platform, arg<std::int64_t>("orderId"));
  // The order is held and announced; the invoice made from it is the new row.
  table.add("create_invoice_from_sales_order",
            writes.record("InvoiceFromOrderArgs")
                .writes({.table = "invoices",
                         .finish = Finish::create,
                         .parent = {.table = "sales_orders", .id_path = "request.sales_order_id", .lease = true}}),
            Sync,
            &sales_order_service::invoice_sales_order_lines, db,
            arg<models::InvoiceFromOrderRequest>("request"));
  // Yields what the service's id query returns, without the reshaping done for the refs command
  // below.
  table.add("get_sales_order_invoices", app::Contract{Area::sales, Effect::read}.unrouted(), Sync,
            &sales_order_service::query_sales_order_invoice_ids, db, arg<std::int64_t>("id"));
  // Pairs each invoice id with its number, so a caller can show the invoices without reading each
  // one.
  table.add("get_sales_order_invoice_refs",
            app::Contract{Area::sales, Effect::read}.renamed("list_sales_order_invoice_refs").record("IdArgs"),
            Sync,
            &sc::get_sales_order_invoice_refs, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
