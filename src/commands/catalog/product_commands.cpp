/*
 * Registers the commands for products, their stock and the inventory valuation, each bound
 * directly to a service function. What this code decides is the contract around each call: which
 * table is written, where the record's id is found, and whether a lease, a version or a field
 * check applies. Creating and updating a product share one field check, which is built from the
 * service's own validation function.
 */
#include "commands/catalog/product_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/catalog/product_service.h"
#include "services/catalog/stock_service.h"

namespace velquorn {

namespace product_commands {

// The product's own field checks, as the host runs them before leases and versions.
constexpr auto check_product_args =
    &app::record_check<models::Product, "product", &product_service::validate_product_input>;

}  // namespace product_commands

void register_product_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = product_commands;
  const auto db = state<db::Database>("db");

  // Both contracts are constant starting points; each chained call below yields a contract for one
  // command and leaves these unchanged for the next.
  constexpr app::Contract reads{Area::books, Effect::read};
  constexpr app::Contract writes{Area::books, Effect::write};
  table.add("get_products", reads.renamed("list_products").record("ProductListArgs"), CommandKind::Async,
            &product_service::query_products, db, app::dflt<models::ProductFilter>("filter"));
  table.add("get_product", reads.record("IdArgs"), CommandKind::Async, &product_service::load_product, db,
            arg<std::int64_t>("id"));
  // Has no id path, lease or version, since a product being created has no stored record yet to
  // hold or compare.
  table.add("create_product",
            writes.record("ProductArgs")
                .writes({.table = "products", .finish = Finish::create, .check = pc::check_product_args}),
            CommandKind::Async, &product_service::create_product, db, arg<models::Product>("product"));
  // The strictest contract here. The id sits inside the product argument, so its path is
  // "product.id"; when it is missing the call is answered with invalid_args and "Product ID
  // required". A lease, a version and the field check all apply as well.
  table.add("update_product",
            writes.record("ProductArgs")
                .writes({.table = "products",
                         .finish = Finish::update,
                         .id_path = "product.id",
                         .missing_id = {"invalid_args", "Product ID required"},
                         .lease = true,
                         .version = true,
                         .check = pc::check_product_args}),
            CommandKind::Async, &product_service::update_product, db, arg<models::Product>("product"));
  // Needs the lease but asks for no version: the call carries an id alone, with no product record
  // to take a version from.
  table.add("delete_product",
            writes.record("IdArgs").writes({.table = "products", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &product_service::delete_product, db, arg<std::int64_t>("id"));

  // A count of the shelf is not an edit of the product's record: no lease holds it back, and the
  // other screens are told the quantity moved.
  table.add("adjust_stock",
            writes.record("AdjustStockArgs").writes({.table = "products", .finish = Finish::light, .id_path = "productId"}),
            CommandKind::Async, &stock_service::adjust_stock, db, arg<std::int64_t>("productId"),
            arg<double>("quantityChange"),
            arg<std::string>("adjustmentType"), opt<std::string>("notes"));
  // Keyed by productId like adjust_stock, not by id as the product commands are.
  table.add("get_stock_history", reads.record("ProductIdArgs"), CommandKind::Async,
            &stock_service::query_stock_history, db,
            arg<std::int64_t>("productId"));

  // Declared a read, yet with stores_what_it_found: computing a valuation may leave its result in
  // the database, so it must not be treated as a plain look-up.
  table.add("get_inventory_valuation",
            app::Contract{Area::books, Effect::read, OnRead::stores_what_it_found}.record("AsOfArgs"),
            CommandKind::Async, &inventory_valuation_service::compute_valuation, db, arg<Date>("asOfDate"));
  // Takes the same date argument as the computation, but the table it declares is journal_entries,
  // not products.
  table.add("post_inventory_valuation", writes.record("AsOfArgs").writes({.table = "journal_entries", .finish = Finish::none}),
            CommandKind::Async, &inventory_valuation_service::post_valuation, db, arg<Date>("asOfDate"));
}

}  // namespace velquorn
