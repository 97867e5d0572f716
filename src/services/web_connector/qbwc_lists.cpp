// The qbXML list requests: customer, vendor, item and account queries, their Ret elements, the
// references that name list rows, and the list adds and mods.
#include <fmt/format.h>

#include <charconv>

#include "common/text.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/catalog/product_service.h"
#include "services/catalog/service_item_service.h"
#include "services/web_connector/qbwc_handlers.h"
#include "services/ledger/account_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/customer_service.h"

namespace velquorn::qbwc {
namespace {

constexpr std::string_view kCustomerNameSql =
    "TRIM(COALESCE(NULLIF(TRIM(company_name), ''), TRIM(COALESCE(first_name, '') || ' ' || "
    "COALESCE(last_name, ''))))";
constexpr std::string_view kVendorNameSql = "TRIM(company_name)";

std::optional<std::int64_t> parse_signed(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

Result<std::optional<std::int64_t>> id_if_present(db::Database& db, std::string_view table,
                                                  std::int64_t id) {
  return first_id(db, fmt::format("SELECT id FROM {} WHERE id = ?1", table),
                  {std::to_string(id)});
}

std::string like_pattern(const XmlNode& filter) {
  const std::string name = child_text(filter, {"Name"}).value_or("");
  const auto criterion = child_text(filter, {"MatchCriterion"});
  if (criterion == "StartsWith") return name + "%";
  if (criterion == "EndsWith") return "%" + name;
  return "%" + name + "%";
}

struct ListIds {
  std::vector<std::int64_t> ids;
  bool explicit_names = false;
};

Result<ListIds> query_list_ids(db::Database& db, const XmlNode& request, std::string_view table,
                               std::string_view name_sql, std::string_view kind) {
  std::vector<std::int64_t> list_ids;
  std::vector<std::string> names;
  for (const auto& child : request.children) {
    if (ascii::equal_ignoring_case(child.name, "ListID")) {
      if (auto id = parse_synthetic_id(unicode::trim_white_space(child.text), kind))
        list_ids.push_back(*id);
    } else if (ascii::equal_ignoring_case(child.name, "FullName")) {
      auto text = unicode::trim_white_space(child.text);
      names.emplace_back(unicode::trim_white_space(text.substr(0, text.find(':'))));
    }
  }
  ListIds out;
  if (!list_ids.empty()) {
    out.explicit_names = true;
    for (auto id : list_ids) {
      auto found = id_if_present(db, table, id);
      if (!found) return fail(std::move(found.error()));
      if (*found) out.ids.push_back(**found);
    }
    return out;
  }
  if (!names.empty()) {
    out.explicit_names = true;
    const auto sql = fmt::format("SELECT id FROM {} WHERE LOWER({}) = LOWER(?1) ORDER BY id LIMIT 1",
                                 table, name_sql);
    for (const auto& n : names) {
      auto found = first_id(db, sql, {n});
      if (!found) return fail(std::move(found.error()));
      if (*found) out.ids.push_back(**found);
    }
    return out;
  }
  std::int64_t most = 1000;
  if (auto text = child_text(request, {"MaxReturned"}))
    most = parse_signed(*text).value_or(1000);
  const std::string active = child_text(request, {"ActiveStatus"}).value_or("ActiveOnly");
  std::string sql = fmt::format("SELECT id FROM {} WHERE 1=1", table);
  SqlValues params;
  if (const XmlNode* filter = find_child(request, "NameFilter")) {
    params.push_back(like_pattern(*filter));
    sql += fmt::format(" AND {} LIKE ?", name_sql);
  }
  if (auto from = child_text(request, {"FromModifiedDate"})) {
    std::replace(from->begin(), from->end(), 'T', ' ');
    params.push_back(*from);
    sql += " AND COALESCE(updated_at, created_at) >= ?";
  }
  if (active == "ActiveOnly") sql += " AND is_active = 1";
  else if (active == "InactiveOnly") sql += " AND is_active = 0";
  sql += " ORDER BY id LIMIT ?";
  params.push_back(most);
  auto ids = select_ids(db, sql, params);
  if (!ids) return fail(std::move(ids.error()));
  out.ids = std::move(*ids);
  return out;
}

// One Ret element a row, each written by `write(id, into)`.
template <class Write>
Result<XmlFragment> collect_rets(const std::vector<std::int64_t>& ids, Write write) {
  XmlFragment rets;
  for (auto id : ids)
    if (auto ret = write(id, rets.top()); !ret) return fail(std::move(ret.error()));
  return rets;
}

std::string customer_display_name(const models::Customer& c) {
  if (c.company_name && !unicode::trim_white_space(*c.company_name).empty()) return *c.company_name;
  return std::string(unicode::trim_white_space(c.first_name.value_or("") + " " +
                                               c.last_name.value_or("")));
}

struct RowStamps {
  std::int64_t row_version = 0;
  std::optional<std::string> created_at, updated_at;
  double balance = 0;
};

Result<RowStamps> row_stamps(db::Database& db, std::string_view sql, std::int64_t id,
                             bool with_balance) {
  auto c = db.lock();
  return db::one_row(db::query_one(
      c, sql,
      [&](const db::Statement& st) -> Result<RowStamps> {
        RowStamps out;
        auto v = st.get_int64(0);
        auto created = st.get_opt_text(1);
        auto updated = st.get_opt_text(2);
        if (!v) return fail(std::move(v.error()));
        if (!created) return fail(std::move(created.error()));
        if (!updated) return fail(std::move(updated.error()));
        out.row_version = *v;
        out.created_at = std::move(*created);
        out.updated_at = std::move(*updated);
        if (with_balance) {
          auto b = st.get_real(3);
          if (!b) return fail(std::move(b.error()));
          out.balance = *b;
        }
        return out;
      },
      id));
}

std::string account_type_text(const models::Account& a) {
  if (a.system_role == "accounts_payable") return "AccountsPayable";
  if (a.system_role == "accounts_receivable") return "AccountsReceivable";
  switch (a.account_type_id) {
    case 1: return "Bank";
    case 2: return "AccountsReceivable";
    case 3:
    case 5: return "OtherCurrentAsset";
    case 4: return "FixedAsset";
    case 6: return "AccountsPayable";
    case 7: return "CreditCard";
    case 8: return "OtherCurrentLiability";
    case 9: return "LongTermLiability";
    case 10:
    case 11: return "Equity";
    case 12: return "Income";
    case 13: return "OtherIncome";
    case 14: return "CostOfGoodsSold";
    default: return "Expense";
  }
}

std::string after_last_colon(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon != std::string_view::npos) text.remove_prefix(colon + 1);
  return std::string(unicode::trim_white_space(text));
}

}  // namespace

// --- References ---------------------------------------------------------------------------------

Result<std::optional<std::int64_t>> find_customer_by_ref(db::Database& db,
                                                         const std::optional<std::string>& list_id,
                                                         const std::optional<std::string>& name) {
  if (list_id)
    if (auto id = parse_synthetic_id(*list_id, "C")) return id_if_present(db, "customers", *id);
  if (!name) return std::optional<std::int64_t>{};
  const auto trimmed = unicode::trim_white_space(*name);
  const std::string before(unicode::trim_white_space(trimmed.substr(0, trimmed.find(':'))));
  return first_id(db,
                  "SELECT id FROM customers WHERE LOWER(TRIM(COALESCE(company_name, ''))) = "
                  "LOWER(?1) OR LOWER(TRIM(COALESCE(first_name, '') || ' ' || "
                  "COALESCE(last_name, ''))) = LOWER(?1) ORDER BY id LIMIT 1",
                  {before});
}

Result<std::optional<std::int64_t>> find_vendor_by_ref(db::Database& db,
                                                       const std::optional<std::string>& list_id,
                                                       const std::optional<std::string>& name) {
  if (list_id)
    if (auto id = parse_synthetic_id(*list_id, "V")) return id_if_present(db, "vendors", *id);
  if (!name) return std::optional<std::int64_t>{};
  return first_id(
      db, "SELECT id FROM vendors WHERE LOWER(TRIM(company_name)) = LOWER(?1) ORDER BY id LIMIT 1",
      {std::string(unicode::trim_white_space(*name))});
}

Result<std::optional<ItemId>> find_item_by_ref(db::Database& db,
                                               const std::optional<std::string>& list_id,
                                               const std::optional<std::string>& name) {
  using Found = std::optional<ItemId>;
  if (list_id) {
    if (auto id = parse_synthetic_id(*list_id, "P")) {
      auto found = id_if_present(db, "products", *id);
      if (!found) return fail(std::move(found.error()));
      return *found ? Found{ItemId{ItemKind::Product, **found}} : Found{};
    }
    if (auto id = parse_synthetic_id(*list_id, "S")) {
      auto found = id_if_present(db, "services", *id);
      if (!found) return fail(std::move(found.error()));
      return *found ? Found{ItemId{ItemKind::Service, **found}} : Found{};
    }
  }
  if (!name) return Found{};
  const std::string whole(unicode::trim_white_space(*name));
  for (const std::string& candidate : {whole, after_last_colon(whole)}) {
    auto product = first_id(db,
                            "SELECT id FROM products WHERE sku = ?1 OR "
                            "LOWER(TRIM(COALESCE(sku, ''))) = LOWER(?1) OR LOWER(TRIM(name)) = "
                            "LOWER(?1) ORDER BY (sku = ?1) DESC, id LIMIT 1",
                            {candidate});
    if (!product) return fail(std::move(product.error()));
    if (*product) return Found{ItemId{ItemKind::Product, **product}};
    auto service = first_id(db,
                            "SELECT id FROM services WHERE LOWER(TRIM(COALESCE(code, ''))) = "
                            "LOWER(?1) OR LOWER(TRIM(name)) = LOWER(?1) ORDER BY id LIMIT 1",
                            {candidate});
    if (!service) return fail(std::move(service.error()));
    if (*service) return Found{ItemId{ItemKind::Service, **service}};
  }
  return Found{};
}

Result<std::optional<std::int64_t>> find_account_by_ref(db::Database& db, const XmlNode& parent,
                                                        std::string_view name) {
  const auto ref = read_reference(parent, name);
  if (!ref) return std::optional<std::int64_t>{};
  if (ref->id)
    if (auto id = parse_synthetic_id(*ref->id, "A")) return id_if_present(db, "accounts", *id);
  if (!ref->full_name) return std::optional<std::int64_t>{};
  const std::string whole(unicode::trim_white_space(*ref->full_name));
  return first_id(db,
                  "SELECT id FROM accounts WHERE account_number = ?1 OR LOWER(name) = LOWER(?1) "
                  "OR LOWER(name) = LOWER(?2) ORDER BY is_active DESC, id LIMIT 1",
                  {whole, after_last_colon(whole)});
}

// --- Ret elements -------------------------------------------------------------------------------

Status write_customer_ret(db::Database& db, std::int64_t id, XmlOut into) {
  auto customer = customer_service::load_customer(db, id);
  if (!customer) return fail(std::move(customer.error()));
  auto stamps = row_stamps(db,
                           "SELECT row_version, created_at, updated_at, COALESCE((SELECT "
                           "SUM(balance_due) FROM invoices WHERE customer_id = ?1 AND status NOT "
                           "IN ('draft','void')), 0) FROM customers WHERE id = ?1",
                           id, true);
  if (!stamps) return fail(std::move(stamps.error()));
  const auto& c = *customer;
  const std::string name = customer_display_name(c);
  XmlOut out = into.element("CustomerRet");
  out.text("ListID", synthetic_id("C", id));
  out.text("TimeCreated", format_timestamp_text(stamps->created_at));
  out.text("TimeModified", format_timestamp_text(stamps->updated_at));
  out.text("EditSequence", std::to_string(stamps->row_version));
  out.text("Name", name);
  out.text("FullName", name);
  out.text("IsActive", truth_text(c.is_active));
  out.text("Sublevel", "0");
  out.text("CompanyName", c.company_name);
  out.text("FirstName", c.first_name);
  out.text("LastName", c.last_name);
  out.address("BillAddress", c.billing_address_line1, c.billing_address_line2, c.billing_city,
              c.billing_state, c.billing_postal_code);
  out.address("ShipAddress", c.shipping_address_line1, c.shipping_address_line2, c.shipping_city,
              c.shipping_state, c.shipping_postal_code);
  out.text("Phone", c.phone);
  out.text("Email", c.email);
  out.text("AccountNumber", c.customer_number);
  out.amount("Balance", stamps->balance);
  out.amount("TotalBalance", stamps->balance);
  return {};
}

Status write_vendor_ret(db::Database& db, std::int64_t id, XmlOut into) {
  auto vendor = vendor_service::load_vendor(db, id);
  if (!vendor) return fail(std::move(vendor.error()));
  auto stamps =
      row_stamps(db, "SELECT row_version, created_at, updated_at FROM vendors WHERE id = ?1", id,
                 false);
  if (!stamps) return fail(std::move(stamps.error()));
  const auto& v = *vendor;
  XmlOut out = into.element("VendorRet");
  out.text("ListID", synthetic_id("V", id));
  out.text("TimeCreated", format_timestamp_text(stamps->created_at));
  out.text("TimeModified", format_timestamp_text(stamps->updated_at));
  out.text("EditSequence", std::to_string(stamps->row_version));
  out.text("Name", v.company_name);
  out.text("IsActive", truth_text(v.is_active));
  out.text("CompanyName", v.company_name);
  out.address("VendorAddress", v.address_line1, v.address_line2, v.city, v.state, v.postal_code);
  out.text("Phone", v.phone);
  out.text("Email", v.email);
  out.text("Contact", v.contact_name);
  out.text("IsVendorEligibleFor1099", truth_text(v.is_1099_eligible));
  return {};
}

Status write_item_ret(db::Database& db, ItemId item, XmlOut into) {
  auto head = [&](XmlOut out, std::string_view kind, const std::optional<std::string>& created,
                  const std::optional<std::string>& updated, const std::string& name,
                  bool active) {
    out.text("ListID", synthetic_id(kind, item.id));
    out.text("TimeCreated", format_timestamp_text(created));
    out.text("TimeModified", format_timestamp_text(updated));
    out.text("EditSequence", "1");
    out.text("Name", name);
    out.text("FullName", name);
    out.text("IsActive", truth_text(active));
  };
  if (item.kind == ItemKind::Service) {
    auto s = service_item_service::load_service(db, item.id);
    if (!s) return fail(std::move(s.error()));
    const std::string name =
        s->code && !unicode::trim_white_space(*s->code).empty() ? *s->code : s->name;
    XmlOut out = into.element("ItemServiceRet");
    head(out, "S", s->created_at, s->updated_at, name, s->is_active);
    XmlOut sale = out.element("SalesOrPurchase");
    sale.text("Desc", s->name);
    sale.amount("Price", s->default_price);
    return {};
  }
  auto p = product_service::load_product(db, item.id);
  if (!p) return fail(std::move(p.error()));
  const std::string name = p->sku && !unicode::trim_white_space(*p->sku).empty() ? *p->sku : p->name;
  XmlOut out = into.element(p->track_inventory ? "ItemInventoryRet" : "ItemNonInventoryRet");
  head(out, "P", p->created_at, p->updated_at, name, p->is_active);
  // Goods kept in stock show their sale and purchase figures directly; others inside a block.
  XmlOut figures = p->track_inventory ? out : out.element("SalesAndPurchase");
  figures.text("SalesDesc", p->name);
  figures.amount("SalesPrice", p->unit_price);
  figures.text("PurchaseDesc", p->name);
  figures.amount("PurchaseCost", p->cost_price);
  if (p->track_inventory) out.text("QuantityOnHand", unicode::plain_number(p->quantity_on_hand));
  return {};
}

// --- Queries ------------------------------------------------------------------------------------

HandlerResult answer_customer_query(const XmlNode& request, ProcessorContext& context) {
  auto ids = query_list_ids(context.db, request, "customers", kCustomerNameSql, "C");
  if (!ids) return fail(std::move(ids.error()));
  auto rets = collect_rets(ids->ids, [&](std::int64_t id, XmlOut into) {
    return write_customer_ret(context.db, id, into);
  });
  if (!rets) return fail(std::move(rets.error()));
  return query_result_status(std::move(*rets), ids->explicit_names);
}

HandlerResult answer_vendor_query(const XmlNode& request, ProcessorContext& context) {
  auto ids = query_list_ids(context.db, request, "vendors", kVendorNameSql, "V");
  if (!ids) return fail(std::move(ids.error()));
  auto rets = collect_rets(ids->ids, [&](std::int64_t id, XmlOut into) {
    return write_vendor_ret(context.db, id, into);
  });
  if (!rets) return fail(std::move(rets.error()));
  return query_result_status(std::move(*rets), ids->explicit_names);
}

HandlerResult answer_item_query(const XmlNode& request, ProcessorContext& context,
                                std::string_view kind) {
  const bool products = kind != "ItemServiceQuery";
  const bool services = kind == "ItemQuery" || kind == "ItemServiceQuery";
  std::vector<ItemId> items;
  bool explicit_names = false;
  const bool has_list_id = find_child(request, "ListID") != nullptr;
  const bool has_full_name = find_child(request, "FullName") != nullptr;
  if (has_list_id || has_full_name) {
    explicit_names = true;
    for (std::string_view which : {"ListID", "FullName"})
      for (const auto& child : request.children) {
        if (!ascii::equal_ignoring_case(child.name, which)) continue;
        const auto text = trimmed_or_none(std::string(child.text));
        if (!text) continue;
        auto found = which == "ListID" ? find_item_by_ref(context.db, text, std::nullopt)
                                       : find_item_by_ref(context.db, std::nullopt, text);
        if (!found) return fail(std::move(found.error()));
        if (*found) items.push_back(**found);
      }
  } else {
    std::uint64_t most = 1000;
    if (auto text = child_text(request, {"MaxReturned"})) {
      std::uint64_t v = 0;
      const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
      if (ec == std::errc{} && end == text->data() + text->size()) most = v;
    }
    const XmlNode* filter = find_child(request, "NameFilter");
    const std::string pattern = filter ? like_pattern(*filter) : "%";
    if (products) {
      auto ids = select_ids(context.db,
                            "SELECT id FROM products WHERE is_active = 1 AND (COALESCE(sku, '') "
                            "LIKE ?1 OR name LIKE ?1) ORDER BY id",
                            {pattern});
      if (!ids) return fail(std::move(ids.error()));
      for (auto id : *ids) items.push_back({ItemKind::Product, id});
    }
    if (services) {
      auto ids = select_ids(context.db,
                            "SELECT id FROM services WHERE is_active = 1 AND (COALESCE(code, '') "
                            "LIKE ?1 OR name LIKE ?1) ORDER BY id",
                            {pattern});
      if (!ids) return fail(std::move(ids.error()));
      for (auto id : *ids) items.push_back({ItemKind::Service, id});
    }
    if (items.size() > most) items.resize(static_cast<std::size_t>(most));
  }
  XmlFragment rets;
  for (const auto& item : items) {
    if ((item.kind == ItemKind::Product && !products) ||
        (item.kind == ItemKind::Service && !services))
      continue;
    if (auto ret = write_item_ret(context.db, item, rets.top()); !ret)
      return fail(std::move(ret.error()));
  }
  return query_result_status(std::move(rets), explicit_names);
}

HandlerResult answer_account_query(const XmlNode& request, ProcessorContext& context) {
  std::vector<std::int64_t> ids;
  std::vector<std::string> names, types;
  for (const auto& child : request.children) {
    const std::string text(unicode::trim_white_space(child.text));
    if (ascii::equal_ignoring_case(child.name, "ListID")) {
      if (auto id = parse_synthetic_id(text, "A")) ids.push_back(*id);
    } else if (ascii::equal_ignoring_case(child.name, "FullName")) {
      if (!text.empty()) names.push_back(text);
    } else if (ascii::equal_ignoring_case(child.name, "AccountType")) {
      if (!text.empty()) types.push_back(text);
    }
  }
  const bool explicit_names = !ids.empty() || !names.empty();
  auto accounts = account_service::list_active_accounts(context.db);
  if (!accounts) return fail(std::move(accounts.error()));
  XmlFragment rets;
  for (const auto& a : *accounts) {
    if (!a.id) continue;
    const std::string type = account_type_text(a);
    if (explicit_names) {
      const bool named =
          std::find(ids.begin(), ids.end(), *a.id) != ids.end() ||
          std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return ascii::equal_ignoring_case(n, a.name) ||
                   ascii::equal_ignoring_case(after_last_colon(n), a.name) || n == a.account_number;
          });
      if (!named) continue;
    }
    if (!types.empty() && std::find(types.begin(), types.end(), type) == types.end()) continue;
    XmlOut out = rets.top().element("AccountRet");
    out.text("ListID", synthetic_id("A", *a.id));
    out.text("EditSequence", "1");
    out.text("Name", a.name);
    out.text("FullName", a.name);
    out.text("IsActive", truth_text(a.is_active));
    out.text("Sublevel", "0");
    out.text("AccountType", type);
    out.text("AccountNumber", a.account_number);
    out.amount("Balance", a.current_balance);
  }
  return query_result_status(std::move(rets), explicit_names);
}

// --- Adds and mods ------------------------------------------------------------------------------

namespace {

void apply_customer_elements(db::Database& db, const XmlNode& data, models::Customer& c) {
  const auto name = child_text(data, {"Name"});
  const auto first = child_text(data, {"FirstName"});
  const auto last = child_text(data, {"LastName"});
  const auto company = child_text(data, {"CompanyName"});
  if (company) {
    c.company_name = company;
  } else if (name) {
    const bool persons_name = first && last && (*first + " " + *last) == *name;
    if (!persons_name) c.company_name = name;
  }
  if (first) c.first_name = first;
  if (last) c.last_name = last;
  std::vector<std::string> skip;
  if (name) skip.push_back(*name);
  if (c.company_name) skip.push_back(*c.company_name);
  if (const XmlNode* bill = find_child(data, "BillAddress")) {
    auto a = read_address_lines(bill, skip);
    c.billing_address_line1 = a.line1;
    c.billing_address_line2 = a.line2;
    c.billing_city = a.city;
    c.billing_state = a.state;
    c.billing_postal_code = a.postal_code;
  }
  if (const XmlNode* ship = find_child(data, "ShipAddress")) {
    auto a = read_address_lines(ship, skip);
    c.shipping_same_as_billing = false;
    c.shipping_address_line1 = a.line1;
    c.shipping_address_line2 = a.line2;
    c.shipping_city = a.city;
    c.shipping_state = a.state;
    c.shipping_postal_code = a.postal_code;
  }
  if (auto v = child_text(data, {"Phone"})) c.phone = v;
  if (auto v = child_text(data, {"Email"})) c.email = v;
  if (auto v = child_text(data, {"AccountNumber"})) c.customer_number = v;
  if (auto v = child_text(data, {"Notes"})) c.notes = v;
  if (find_child(data, "IsActive")) c.is_active = child_text(data, {"IsActive"}) != "false";
  if (auto code = read_reference(data, "SalesTaxCodeRef"); code && code->full_name) {
    const std::string lower = ascii::to_lower(*code->full_name);
    c.tax_exempt = lower.size() > 2 && lower.starts_with("non");
  }
  if (auto rate = read_reference(data, "ItemSalesTaxRef"))
    c.tax_rate_id = resolve_tax_rate_reference(db, rate->id, rate->full_name);
}

void apply_vendor_elements(const XmlNode& data, models::Vendor& v) {
  if (auto company = child_text(data, {"CompanyName"})) v.company_name = *company;
  else if (auto name = child_text(data, {"Name"})) v.company_name = *name;
  if (const XmlNode* address = find_child(data, "VendorAddress")) {
    auto a = read_address_lines(address, {v.company_name});
    v.address_line1 = a.line1;
    v.address_line2 = a.line2;
    v.city = a.city;
    v.state = a.state;
    v.postal_code = a.postal_code;
  }
  if (auto x = child_text(data, {"Phone"})) v.phone = x;
  if (auto x = child_text(data, {"Email"})) v.email = x;
  if (auto x = child_text(data, {"Contact"})) v.contact_name = x;
  if (auto x = child_text(data, {"VendorTaxIdent"})) v.tax_id = x;
  if (find_child(data, "IsVendorEligibleFor1099"))
    v.is_1099_eligible = child_text(data, {"IsVendorEligibleFor1099"}) == "true";
  if (find_child(data, "IsActive")) v.is_active = child_text(data, {"IsActive"}) != "false";
}

RequestOutcome name_in_use(std::string_view name) {
  return status_result(3100, "Error",
                       fmt::format("The name \"{}\" of the list element is already in use.", name));
}

}  // namespace

HandlerResult add_customer(const XmlNode& request, ProcessorContext& context) {
  const XmlNode& data = data_element(request, "CustomerAdd");
  const auto name = child_text(data, {"Name"});
  if (!name) return status_result(3000, "Error", "A customer needs a Name.");
  auto existing = find_customer_by_ref(context.db, std::nullopt, name);
  if (!existing) return fail(std::move(existing.error()));
  if (*existing) return name_in_use(*name);
  models::Customer c;
  c.shipping_same_as_billing = true;
  c.tax_exempt = false;
  c.is_active = true;
  apply_customer_elements(context.db, data, c);
  auto id = customer_service::insert_customer(context.db, c);
  if (!id) return fail(std::move(id.error()));
  auto ret = one_ret([&](XmlOut to) { return write_customer_ret(context.db, *id, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("customer", *id, fmt::format("Customer {}", *name), std::move(*ret));
}

HandlerResult mod_customer(const XmlNode& request, ProcessorContext& context) {
  const XmlNode& data = data_element(request, "CustomerMod");
  auto found = find_customer_by_ref(context.db, child_text(data, {"ListID"}), std::nullopt);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return status_result(3120, "Error", "That customer can't be found in Velquorn.");
  auto c = customer_service::load_customer(context.db, **found);
  if (!c) return fail(std::move(c.error()));
  apply_customer_elements(context.db, data, *c);
  if (auto r = customer_service::update_customer_row(context.db, *c); !r)
    return fail(std::move(r.error()));
  auto ret = one_ret([&](XmlOut to) { return write_customer_ret(context.db, **found, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("customer", **found, fmt::format("Customer {}", customer_display_name(*c)),
                       std::move(*ret));
}

HandlerResult add_vendor(const XmlNode& request, ProcessorContext& context) {
  const XmlNode& data = data_element(request, "VendorAdd");
  const auto name = child_text(data, {"Name"});
  if (!name) return status_result(3000, "Error", "A vendor needs a Name.");
  auto existing = find_vendor_by_ref(context.db, std::nullopt, name);
  if (!existing) return fail(std::move(existing.error()));
  if (*existing) return name_in_use(*name);
  models::Vendor v;
  v.company_name = *name;
  v.tax_id_type = "ein";
  apply_vendor_elements(data, v);
  auto id = vendor_service::create_vendor(context.db, v);
  if (!id) return fail(std::move(id.error()));
  auto ret = one_ret([&](XmlOut to) { return write_vendor_ret(context.db, *id, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("vendor", *id, fmt::format("Vendor {}", *name), std::move(*ret));
}

HandlerResult mod_vendor(const XmlNode& request, ProcessorContext& context) {
  const XmlNode& data = data_element(request, "VendorMod");
  auto found = find_vendor_by_ref(context.db, child_text(data, {"ListID"}), std::nullopt);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return status_result(3120, "Error", "That vendor can't be found in Velquorn.");
  auto v = vendor_service::load_vendor(context.db, **found);
  if (!v) return fail(std::move(v.error()));
  apply_vendor_elements(data, *v);
  if (auto r = vendor_service::update_vendor_row(context.db, *v); !r)
    return fail(std::move(r.error()));
  auto ret = one_ret([&](XmlOut to) { return write_vendor_ret(context.db, **found, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("vendor", **found, fmt::format("Vendor {}", v->company_name),
                       std::move(*ret));
}

HandlerResult add_item(const XmlNode& request, ProcessorContext& context, std::string_view kind) {
  const XmlNode& data = data_element(request, kind);
  const auto name = child_text(data, {"Name"});
  if (!name) return status_result(3000, "Error", "An item needs a Name.");
  auto existing = find_item_by_ref(context.db, std::nullopt, name);
  if (!existing) return fail(std::move(existing.error()));
  if (*existing) return name_in_use(*name);

  const XmlNode* sale_and_purchase = find_child(data, "SalesAndPurchase");
  const XmlNode* sale_or_purchase = find_child(data, "SalesOrPurchase");
  std::optional<std::string> desc;
  if (sale_and_purchase) desc = child_text(*sale_and_purchase, {"SalesDesc"});
  if (!desc && sale_or_purchase) desc = child_text(*sale_or_purchase, {"Desc"});
  if (!desc) desc = child_text(data, {"SalesDesc"});
  std::optional<double> price;
  if (sale_and_purchase) price = child_number(*sale_and_purchase, "SalesPrice");
  if (!price && sale_or_purchase) price = child_number(*sale_or_purchase, "Price");
  if (!price) price = child_number(data, "SalesPrice");
  std::optional<double> cost;
  if (sale_and_purchase) cost = child_number(*sale_and_purchase, "PurchaseCost");
  if (!cost) cost = child_number(data, "PurchaseCost");

  std::optional<std::int64_t> income;
  if (const XmlNode* block = sale_and_purchase ? sale_and_purchase : sale_or_purchase) {
    auto a = find_account_by_ref(context.db, *block, "IncomeAccountRef");
    if (!a) return fail(std::move(a.error()));
    income = *a;
    if (!income) {
      auto b = find_account_by_ref(context.db, *block, "AccountRef");
      if (!b) return fail(std::move(b.error()));
      income = *b;
    }
  } else {
    auto a = find_account_by_ref(context.db, data, "IncomeAccountRef");
    if (!a) return fail(std::move(a.error()));
    income = *a;
  }
  auto expense = sale_and_purchase
                     ? find_account_by_ref(context.db, *sale_and_purchase, "ExpenseAccountRef")
                     : find_account_by_ref(context.db, data, "COGSAccountRef");
  if (!expense) return fail(std::move(expense.error()));

  ItemId item;
  if (kind == "ItemServiceAdd") {
    models::Service s;
    s.code = *name;
    s.name = desc ? *desc : *name;
    s.description = desc;
    s.default_price = price.value_or(0);
    s.income_account_id = income;
    s.is_taxable = true;
    s.is_active = true;
    auto id = service_item_service::insert_service(context.db, s);
    if (!id) return fail(std::move(id.error()));
    item = {ItemKind::Service, *id};
  } else {
    models::Product p;
    p.sku = *name;
    p.name = desc ? *desc : *name;
    p.description = desc;
    p.unit_price = price.value_or(0);
    p.cost_price = cost.value_or(0);
    p.track_inventory = kind == "ItemInventoryAdd";
    p.unit_of_measure = "each";
    p.income_account_id = income;
    p.expense_account_id = *expense;
    p.is_taxable = true;
    p.is_service = false;
    p.is_active = true;
    auto id = product_service::insert_product(context.db, p);
    if (!id) return fail(std::move(id.error()));
    item = {ItemKind::Product, *id};
  }
  auto ret = one_ret([&](XmlOut to) { return write_item_ret(context.db, item, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result(item.kind == ItemKind::Service ? "service" : "product", item.id,
                       fmt::format("Item {}", *name), std::move(*ret));
}

}  // namespace velquorn::qbwc
