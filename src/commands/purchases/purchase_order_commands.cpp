/*
 * Serves purchase orders from numbering to billing and puts their PDF in the caller's hands as
 * bytes, a saved file or a preview. Wrappers exist where a status word must be parsed, a result
 * turned into JSON null or a PDF passed on; the remaining commands are bound to the service
 * directly. Saving and previewing borrow the helpers of the estimate commands, so a change to
 * those helpers reaches purchase orders too.
 */
#include "commands/purchases/purchase_order_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "commands/sales/estimate_commands.h"
#include "db/database.h"
#include "platform/platform.h"
#include "services/documents/purchase_order_pdf.h"
#include "services/purchases/purchase_order_service.h"

namespace velquorn {

namespace purchase_order_commands {

namespace pos = purchase_order_service;

Result<json> update_purchase_order(db::Database& db, models::PurchaseOrder order) {
  if (auto r = pos::update_purchase_order_record(db, order); !r) return fail(r.error());
  return json(nullptr);
}

// The word is parsed before the database is touched, so an unknown one returns its error and
// leaves the order as it was.
Result<json> update_purchase_order_status(db::Database& db, std::int64_t id, std::string status) {
  auto word = models::read_purchase_order_status_word(status);
  if (!word) return fail(word.error());
  if (auto r = pos::set_purchase_order_status(db, id, *word); !r) return fail(r.error());
  return json(nullptr);
}

Result<std::string> get_next_po_number(db::Database& db) { return pos::next_po_number(db); }

Result<json> delete_purchase_order(db::Database& db, std::int64_t id) {
  if (auto r = pos::remove_purchase_order(db, id); !r) return fail(r.error());
  return json(nullptr);
}

// The drawing result is handed over whole, bytes or error, so there is no check here.
Result<file_bytes::Download> generate_purchase_order_pdf(db::Database& db, std::int64_t order_id) {
  return file_bytes::as_download(pdf_service::draw_purchase_order_pdf(db, order_id));
}

// The order is drawn while the arguments are evaluated, and the helper receives the outcome,
// including a failed drawing, together with the path.
Result<json> save_purchase_order_pdf(db::Database& db, std::int64_t order_id, std::string file_path) {
  auto saved = estimate_commands::save_drawn_pdf(file_path, pdf_service::draw_purchase_order_pdf(db, order_id));
  if (!saved) return fail(saved.error());
  return json(nullptr);
}

Result<json> preview_purchase_order_pdf(db::Database& db, platform::Platform& platform,
                                        std::int64_t order_id) {
  // The order is loaded only for its number, which names the preview: number 1007 gives `po-1007`.
  // The drawing works from the id on its own. Loading first also means that an order that can't be
  // read ends the call before anything is drawn.
  auto order = pos::load_purchase_order(db, order_id);
  if (!order) return fail(order.error());
  auto shown = estimate_commands::preview_drawn_pdf(platform, pdf_service::draw_purchase_order_pdf(db, order_id),
                                                    "po-" + order->po_number);
  if (!shown) return fail(shown.error());
  return json(nullptr);
}

}  // namespace purchase_order_commands

void register_purchase_order_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = purchase_order_commands;
  const auto db = state<db::Database>("db");
  // Only the preview needs the platform, which is obtained as a facility and not as state like the
  // database.
  const auto running_platform = app::facility<platform::Platform>("platform");
  constexpr auto Sync = CommandKind::Sync;

  // These two are constants that the entries below build on, so a record or write added for one
  // command can't leak into the next.
  constexpr app::Contract reads{Area::purchasing, Effect::read};
  constexpr app::Contract writes{Area::purchasing, Effect::write};
  // Shared by the commands that change an existing order without declaring a version; only the
  // place of the id differs. Callers pass string literals, which live as long as the program, so
  // the view can't dangle.
  const auto order_write = [&](std::string_view id_path) {
    return HostWrite{.table = "purchase_orders", .finish = Finish::write, .id_path = id_path, .lease = true};
  };
  // A bill made from an order: the order is held and announced, the bill is the new row.
  constexpr HostWrite kBillFromOrder{
      .table = "bills",
      .finish = Finish::create,
      .parent = {.table = "purchase_orders", .id_path = "request.purchase_order_id", .lease = true}};

  table.add("get_purchase_order", reads.record("IdArgs"), Sync, &purchase_order_service::load_purchase_order,
            db, arg<std::int64_t>("id"));
  // Creation declares neither id path nor lease, since there is no order to point at until the row
  // is inserted.
  table.add("create_purchase_order",
            writes.record("PurchaseOrderArgs").writes({.table = "purchase_orders", .finish = Finish::create}), Sync,
            &purchase_order_service::insert_purchase_order, db, arg<models::PurchaseOrder>("order"));
  // A full update replaces `order_write` with its own declaration because it also needs a version
  // and a refusal for a missing id. The path follows the argument name, so `{"order": {"id": 5}}`
  // means order 5.
  table.add("update_purchase_order",
            writes.record("PurchaseOrderArgs")
                .writes({.table = "purchase_orders",
                         .finish = Finish::update,
                         .id_path = "order.id",
                         .missing_id = {"validation", "Validation error: Purchase order ID required"},
                         .lease = true,
                         .version = true}),
            Sync, &pc::update_purchase_order, db, arg<models::PurchaseOrder>("order"));
  // Here the id sits at the top level of the arguments, not inside an `order` or `request` member.
  table.add("update_purchase_order_status", writes.record("PoStatusArgs").writes(order_write("id")), Sync,
            &pc::update_purchase_order_status, db, arg<std::int64_t>("id"), arg<std::string>("status"));
  table.add("get_purchase_orders", reads.renamed("list_purchase_orders").record("PurchaseOrderListArgs"), Sync,
            &purchase_order_service::query_purchase_orders, db,
            app::dflt<models::PurchaseOrderFilter>("filter"));
  table.add("get_open_purchase_orders", reads.renamed("list_open_purchase_orders"), Sync,
            &purchase_order_service::query_open_purchase_orders, db);
  table.add("get_next_po_number", reads.renamed("next_po_number"), Sync, &pc::get_next_po_number, db);
  table.add("delete_purchase_order", writes.record("IdArgs").writes(order_write("id")), Sync,
            &pc::delete_purchase_order, db, arg<std::int64_t>("id"));
  // The receipt is the reply; the order is the row changed.
  table.add("receive_purchase_order_items",
            writes.record("ReceiveItemsArgs").writes(order_write("request.purchase_order_id")), Sync,
            &purchase_order_service::receive_purchase_order_lines, db,
            arg<models::ReceiveItemsRequest>("request"));
  table.add("get_purchase_order_receipts", reads.renamed("list_purchase_order_receipts").record("PoIdArgs"), Sync,
            &purchase_order_service::query_purchase_order_receipts, db, arg<std::int64_t>("poId"));
  // The parent path reads the order from the request: `{"request": {"purchase_order_id": 12}}`
  // holds order 12 while the new row goes to `bills`. Renaming that member would break the path
  // without a compile error, as it is only text here.
  table.add("bill_purchase_order", writes.record("BillFromOrderArgs").writes(kBillFromOrder), Sync,
            &purchase_order_service::create_bill_from_purchase_order, db,
            arg<models::BillFromOrderRequest>("request"));
  // Same contract as `bill_purchase_order`; the two differ in record, request type and service
  // function. Both requests must therefore carry the order id under the same member name.
  table.add("convert_purchase_order_to_bill", writes.record("ConvertToBillArgs").writes(kBillFromOrder), Sync,
            &purchase_order_service::bill_received_purchase_order, db,
            arg<models::ConvertToBillRequest>("request"));
  // This name is repeated by the save and preview entries below, which differ from it by their
  // render mode. Keep the three spellings equal.
  table.add("generate_purchase_order_pdf",
            reads.renamed("render_purchase_order_pdf").record("OrderIdArgs"), Sync,
            &pc::generate_purchase_order_pdf, db, arg<std::int64_t>("orderId"));
  table.add("save_purchase_order_pdf",
            app::Contract{Area::purchasing, Effect::file}.renders("render_purchase_order_pdf", RenderMode::save),
            Sync,
            &pc::save_purchase_order_pdf, db, arg<std::int64_t>("orderId"),
            arg<std::string>("filePath"));
  // The platform is bound between the database and the id to match the parameter order of the
  // handler.
  table.add("preview_purchase_order_pdf",
            app::Contract{Area::purchasing, Effect::file}.renders("render_purchase_order_pdf", RenderMode::preview),
            Sync,
            &pc::preview_purchase_order_pdf, db, running_platform, arg<std::int64_t>("orderId"));
}

}  // namespace velquorn
