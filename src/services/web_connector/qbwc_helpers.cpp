// Helpers shared by the qbXML handlers.
#include <fmt/format.h>

#include <charconv>

#include "common/clock.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/param_query.h"
#include "services/catalog/product_service.h"
#include "services/catalog/service_item_service.h"
#include "services/web_connector/qbwc_handlers.h"
#include "services/sales_tax/tax_rate_service.h"

namespace velquorn::qbwc {

std::string synthetic_id(std::string_view kind, std::int64_t id) {
  return fmt::format("VQ-{}-{}", kind, id);
}

std::optional<std::int64_t> parse_synthetic_id(std::string_view text, std::string_view kind) {
  const std::string prefix = fmt::format("VQ-{}-", kind);
  if (!text.starts_with(prefix)) return std::nullopt;
  auto rest = text.substr(prefix.size());
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  // Read with the sign so that the most negative id still fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(rest);
  std::int64_t value = 0;
  const auto [end, ec] =
      std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc{} || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

std::optional<Reference> read_reference(const XmlNode& parent, std::string_view name) {
  const XmlNode* ref = find_child(parent, name);
  if (!ref) return std::nullopt;
  Reference out;
  out.id = child_text(*ref, {"ListID"});
  if (!out.id) out.id = child_text(*ref, {"TxnID"});
  out.full_name = child_text(*ref, {"FullName"});
  if (!out.id && !out.full_name) return std::nullopt;
  return out;
}

std::string date_or_today(const std::optional<std::string>& date) {
  return date ? *date : clock::today_text();
}

std::string format_timestamp_text(const std::optional<std::string>& stored) {
  if (!stored) return clock::local_timestamp_text(clock::now());
  std::string out = *stored;
  std::replace(out.begin(), out.end(), ' ', 'T');
  return out;
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = unicode::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> child_text_before_colon(const XmlNode& parent, std::string_view name) {
  const XmlNode* child = find_child(parent, name);
  if (!child) return std::nullopt;
  auto text = unicode::trim_white_space(child->text);
  text = text.substr(0, text.find(':'));
  return std::string(unicode::trim_white_space(text));
}

// One id column of a statement with any number of text parameters.
Result<std::vector<std::int64_t>> select_ids(db::Database& db, std::string_view sql,
                                             const SqlValues& params) {
  db::ParamQuery q{std::string(sql), params};
  auto c = db.lock();
  return db::query_all(c, q, [](const db::Statement& row) { return row.get_int64(0); });
}

Result<std::optional<std::int64_t>> first_id(db::Database& db, std::string_view sql,
                                             const SqlValues& params) {
  auto ids = select_ids(db, sql, params);
  if (!ids) return fail(std::move(ids.error()));
  if (ids->empty()) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{ids->front()};
}

std::string external_ref(std::int64_t connection_id, std::string_view kind, std::string_view ref) {
  return fmt::format("qbwc:{}:{}:{}", connection_id, kind, ref);
}

namespace {
// The tables that carry an external reference; the name is pasted into the statement, so it
// comes from this list alone.
bool carries_external_ref(std::string_view table) {
  for (std::string_view t : {"invoices", "sales_orders", "purchase_orders", "bills", "payments"})
    if (t == table) return true;
  return false;
}
}  // namespace

Result<std::optional<std::int64_t>> find_by_external_ref(db::Database& db, std::string_view table,
                                                         std::string_view ref) {
  if (!carries_external_ref(table)) std::abort();
  return first_id(db, fmt::format("SELECT id FROM {} WHERE external_ref = ?1", table),
                  {std::string(ref)});
}

Status set_external_ref(db::Database& db, std::string_view table, std::int64_t id,
                        std::string_view ref) {
  if (!carries_external_ref(table)) std::abort();
  auto c = db.lock();
  return db::execute(c, fmt::format("UPDATE {} SET external_ref = ?1 WHERE id = ?2", table), ref,
                     id);
}

std::optional<std::int64_t> resolve_tax_rate_reference(db::Database& db,
                                                       const std::optional<std::string>& list_id,
                                                       const std::optional<std::string>& name) {
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return std::nullopt;
  if (list_id) {
    if (const auto id = parse_synthetic_id(*list_id, "T")) {
      for (const auto& r : *rates)
        if (r.id == *id) return *id;
      return std::nullopt;
    }
  }
  if (name) {
    const auto wanted = unicode::trim_white_space(*name);
    for (const auto& r : *rates)
      if (r.id && ascii::equal_ignoring_case(r.name, wanted)) return *r.id;
  }
  return std::nullopt;
}

Result<double> item_default_rate(db::Database& db, const std::optional<ItemId>& item) {
  if (!item) return 0.0;
  if (item->kind == ItemKind::Product) {
    auto p = product_service::load_product(db, item->id);
    if (!p) return fail(std::move(p.error()));
    return p->unit_price;
  }
  auto s = service_item_service::load_service(db, item->id);
  if (!s) return fail(std::move(s.error()));
  return s->default_price;
}

AddressLines read_address_lines(const XmlNode* address, const std::vector<std::string>& skip) {
  AddressLines out;
  if (!address) return out;
  for (int n = 1; n <= 5; ++n) {
    auto line = child_text(*address, {fmt::format("Addr{}", n)});
    if (!line) continue;
    const bool repeats_name = std::any_of(skip.begin(), skip.end(), [&](const std::string& s) {
      return ascii::equal_ignoring_case(*line, s);
    });
    if (repeats_name) continue;
    if (!out.line1) out.line1 = std::move(line);
    else if (!out.line2) out.line2 = std::move(line);
  }
  out.city = child_text(*address, {"City"});
  out.state = child_text(*address, {"State"});
  out.postal_code = child_text(*address, {"PostalCode"});
  return out;
}

const XmlNode& data_element(const XmlNode& request, std::string_view kind) {
  const XmlNode* data = find_child(request, kind);
  return data ? *data : request;
}

}  // namespace velquorn::qbwc
