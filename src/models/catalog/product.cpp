#include "models/catalog/product.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<ProductColumns> ProductColumns::of(const db::Statement& st) {
  ProductColumns c{};
  struct Field {
    const char* name;
    int ProductColumns::*slot;
  };
  static constexpr Field fields[] = {
      {"id", &ProductColumns::id},
      {"sku", &ProductColumns::sku},
      {"name", &ProductColumns::name},
      {"description", &ProductColumns::description},
      {"category_id", &ProductColumns::category_id},
      {"unit_price", &ProductColumns::unit_price},
      {"cost_price", &ProductColumns::cost_price},
      {"track_inventory", &ProductColumns::track_inventory},
      {"quantity_on_hand", &ProductColumns::quantity_on_hand},
      {"reorder_point", &ProductColumns::reorder_point},
      {"reorder_quantity", &ProductColumns::reorder_quantity},
      {"unit_of_measure", &ProductColumns::unit_of_measure},
      {"income_account_id", &ProductColumns::income_account_id},
      {"expense_account_id", &ProductColumns::expense_account_id},
      {"asset_account_id", &ProductColumns::asset_account_id},
      {"tax_rate_id", &ProductColumns::tax_rate_id},
      {"vendor_id", &ProductColumns::vendor_id},
      {"is_taxable", &ProductColumns::is_taxable},
      {"is_service", &ProductColumns::is_service},
      {"is_active", &ProductColumns::is_active},
      {"created_at", &ProductColumns::created_at},
      {"updated_at", &ProductColumns::updated_at},
      {"row_version", &ProductColumns::row_version},
  };
  for (const auto& f : fields) {
    auto i = st.column_index(f.name);
    if (!i) return fail(i.error());
    c.*f.slot = *i;
  }
  return c;
}

Result<Product> map_product_row(const db::Statement& st) {
  auto cols = ProductColumns::of(st);
  if (!cols) return fail(cols.error());
  return map_product_row(st, *cols);
}

Result<Product> map_product_row(const db::Statement& st, const ProductColumns& c) {
  using namespace rows;
  Product p;
  VQ_READ(p.id, int64(st, c.id));
  VQ_READ(p.sku, opt_text(st, c.sku));
  VQ_READ(p.name, text(st, c.name));
  VQ_READ(p.description, opt_text(st, c.description));
  VQ_READ(p.category_id, opt_int64(st, c.category_id));
  VQ_READ(p.unit_price, amount_or(st, c.unit_price, 0));
  VQ_READ(p.cost_price, amount_or(st, c.cost_price, 0));
  VQ_READ(p.track_inventory, flag64_exact_or(st, c.track_inventory, false));
  VQ_READ(p.quantity_on_hand, amount_or(st, c.quantity_on_hand, 0));
  VQ_READ(p.reorder_point, amount_or(st, c.reorder_point, 0));
  VQ_READ(p.reorder_quantity, amount_or(st, c.reorder_quantity, 0));
  VQ_READ(p.unit_of_measure, text_or(st, c.unit_of_measure, "each"));
  VQ_READ(p.income_account_id, opt_int64(st, c.income_account_id));
  VQ_READ(p.expense_account_id, opt_int64(st, c.expense_account_id));
  VQ_READ(p.asset_account_id, opt_int64(st, c.asset_account_id));
  VQ_READ(p.tax_rate_id, opt_int64(st, c.tax_rate_id));
  VQ_READ(p.vendor_id, opt_int64(st, c.vendor_id));
  VQ_READ(p.is_taxable, flag64_exact_or(st, c.is_taxable, false));
  VQ_READ(p.is_service, flag64_exact_or(st, c.is_service, false));
  VQ_READ(p.is_active, flag64_exact_or(st, c.is_active, false));
  VQ_READ(p.created_at, opt_text(st, c.created_at));
  VQ_READ(p.updated_at, opt_text(st, c.updated_at));
  VQ_READ(p.row_version, int64(st, c.row_version));
  return p;
}

void to_json(json& nlohmann_json_j, const Product& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, sku, name, description, category_id, unit_price, cost_price, track_inventory,
              quantity_on_hand, reorder_point, reorder_quantity, unit_of_measure,
              income_account_id, expense_account_id, asset_account_id, tax_rate_id, vendor_id,
              is_taxable, is_service, is_active, created_at, updated_at, row_version)
}

Status read_input(const json& j, Product& p) {
  return FieldReader(j)
      .optional("id", p.id)
      .optional("sku", p.sku)
      .required("name", p.name)
      .optional("description", p.description)
      .optional("category_id", p.category_id)
      .defaulted("unit_price", p.unit_price, 0.0)
      .defaulted("cost_price", p.cost_price, 0.0)
      .defaulted("track_inventory", p.track_inventory, true)
      .defaulted("quantity_on_hand", p.quantity_on_hand, 0.0)
      .defaulted("reorder_point", p.reorder_point, 0.0)
      .defaulted("reorder_quantity", p.reorder_quantity, 0.0)
      .defaulted("unit_of_measure", p.unit_of_measure, "each")
      .optional("income_account_id", p.income_account_id)
      .optional("expense_account_id", p.expense_account_id)
      .optional("asset_account_id", p.asset_account_id)
      .optional("tax_rate_id", p.tax_rate_id)
      .optional("vendor_id", p.vendor_id)
      .defaulted("is_taxable", p.is_taxable, true)
      .defaulted("is_service", p.is_service, false)
      .defaulted("is_active", p.is_active, true)
      .optional("created_at", p.created_at)
      .optional("updated_at", p.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(Product)

void to_json(json& nlohmann_json_j, const ProductFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(search, category_id, is_active, low_stock, page, per_page)
}

Status read_input(const json& j, ProductFilter& f) {
  return FieldReader(j)
      .optional("search", f.search)
      .optional("category_id", f.category_id)
      .optional("is_active", f.is_active)
      .optional("low_stock", f.low_stock)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}

VQ_JSON_FROM_INPUT(ProductFilter)

}  // namespace velquorn::models
