#pragma once
// An estimate (one row of `estimates`) with its lines, the list's filter and its rows. An
// estimate never posts: it lapses by date and becomes a draft invoice when converted.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/sales/invoice.h"

namespace velquorn::models {

enum class EstimateStatus { Draft, Sent, Accepted, Rejected, Converted, Expired };
inline constexpr std::array<std::string_view, 6> kEstimateStatusWords = {
    "draft", "sent", "accepted", "rejected", "converted", "expired"};

std::string_view as_str(EstimateStatus s);
// The word people read: "Draft", "Sent", … (the audit values and the printed status use it).
std::string_view estimate_status_label(EstimateStatus s);
// A stored status: one of the six words exactly; any other text reads as draft.
EstimateStatus parse_estimate_status(std::string_view stored);
void to_json(json& j, EstimateStatus s);
Status read_input(const json& j, EstimateStatus& out);
void from_json(const json& j, EstimateStatus& out);

struct EstimateLineItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> estimate_id;
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> service_id;
  std::int32_t line_order = 0;
  std::string description;
  double quantity = 1.0;
  double unit_price = 0;
  double discount_percent = 0;
  std::optional<std::int64_t> tax_rate_id;
  std::vector<LineAttribute> attributes;
  double tax_amount = 0;
  double line_total = 0;
};
void to_json(json& j, const EstimateLineItem& l);
// `description` is required; quantity defaults to one unit, the other amounts to 0.
Status read_input(const json& j, EstimateLineItem& out);
void from_json(const json& j, EstimateLineItem& out);

struct Estimate {
  std::optional<std::int64_t> id;
  std::string estimate_number;
  std::int64_t customer_id = 0;
  std::string estimate_date;
  std::optional<std::string> expiry_date;
  EstimateStatus status = EstimateStatus::Draft;
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  double discount_percent = 0;
  double total = 0;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> footer;
  std::optional<std::int64_t> converted_to_invoice_id;
  std::optional<std::string> converted_at;
  std::vector<EstimateLineItem> line_items;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};
void to_json(json& j, const Estimate& e);
// Requires estimate_number, customer_id and estimate_date; a status outside the six words is
// refused; everything else has its default.
Status read_input(const json& j, Estimate& out);
void from_json(const json& j, Estimate& out);

// One row of `estimates` (SELECT *), by column name; `line_items` is left empty.
Result<Estimate> map_estimate_row(const db::Statement& st);
// One row of `estimate_line_items` (SELECT *), by column name. A service id that cannot be read
// gives none; any other unreadable column fails the row.
Result<EstimateLineItem> map_estimate_line_row(const db::Statement& st);

// The list's filter. Only status, customer and paging narrow the list; the dates and the search
// are accepted and do nothing.
struct EstimateFilter {
  std::optional<std::string> status;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::string> search;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
void to_json(json& j, const EstimateFilter& f);
Status read_input(const json& j, EstimateFilter& out);
void from_json(const json& j, EstimateFilter& out);

struct EstimateSummary {
  std::int64_t id = 0;
  std::string estimate_number;
  std::int64_t customer_id = 0;
  std::string customer_name;  // "" for a customer without a name, or a missing customer
  std::string estimate_date;
  std::optional<std::string> expiry_date;
  EstimateStatus status = EstimateStatus::Draft;
  double total = 0;
};
void to_json(json& j, const EstimateSummary& s);
// One list row by position: id, number, customer id, name, date, expiry, status, total.
Result<EstimateSummary> map_estimate_summary_row(const db::Statement& st);

}  // namespace velquorn::models
