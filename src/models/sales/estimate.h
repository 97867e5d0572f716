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
#include "models/record_fields.h"
#include "models/sales/invoice.h"

namespace velquorn::models {

enum class EstimateStatus { Draft, Sent, Accepted, Rejected, Converted, Expired };
inline constexpr std::array<std::string_view, 6> kEstimateStatusWords = {
    "draft", "sent", "accepted", "rejected", "converted", "expired"};

// The word people read: "Draft", "Sent", … (the audit values and the printed status use it).
std::string_view estimate_status_label(EstimateStatus s);
// A stored status: one of the six words exactly; any other text reads as draft.
VQ_ENUM(EstimateStatus, kEstimateStatusWords, EstimateStatus::Draft);
inline constexpr auto parse_estimate_status = record::stored_kind<EstimateStatus>;

struct EstimateLineItem : SoldLine {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> estimate_id;
  // What is sold: SoldLine.
  double tax_amount = 0;
  double line_total = 0;
};
// Any unreadable column but the service id fails the row.
VQ_RECORD(EstimateLineItem, table("estimate_line_items"),
          VQ_OPT(id), VQ_OPT(estimate_id), VQ_GROUP(SoldLine),
          VQ_DEF(tax_amount, 0.0), VQ_DEF(line_total, 0.0),
          skip_column("created_at"),
          skip_column("row_version"),
          skip_column("created_by"),
          skip_column("updated_by"));

struct Estimate : SalesDocumentTotals {
  std::optional<std::int64_t> id;
  std::string estimate_number;
  std::int64_t customer_id = 0;
  Date estimate_date;
  std::optional<Date> expiry_date;
  EstimateStatus status = EstimateStatus::Draft;
  // The totals: SalesDocumentTotals.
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
// `line_items` are kept in their own table.
VQ_RECORD(Estimate, table("estimates"),
          VQ_OPT(id), VQ_REQ(estimate_number), VQ_REQ(customer_id), VQ_REQ(estimate_date),
          VQ_OPT(expiry_date), VQ_DEF(status, EstimateStatus::Draft),
          VQ_GROUP(SalesDocumentTotals), VQ_OPT(notes), VQ_OPT(terms), VQ_OPT(footer),
          VQ_OPT(converted_to_invoice_id), VQ_OPT(converted_at), VQ_DEF(line_items, empty),
          VQ_OPT(created_at), VQ_OPT(updated_at), VQ_OUT(row_version),
          skip_column("sent_at"),
          skip_column("created_by"),
          skip_column("updated_by"));

// The list's filter. Only status, customer and paging narrow the list; the dates and the search
// are accepted and do nothing.
struct EstimateFilter {
  std::optional<std::string> status;
  std::optional<std::int64_t> customer_id;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
  std::optional<std::string> search;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(EstimateFilter, no_rows,
          VQ_OPT(status), VQ_OPT(customer_id), VQ_OPT(date_from), VQ_OPT(date_to), VQ_OPT(search),
          VQ_OPT(page), VQ_OPT(per_page));

struct EstimateSummary {
  std::int64_t id = 0;
  std::string estimate_number;
  std::int64_t customer_id = 0;
  std::string customer_name;  // "" for a customer without a name, or a missing customer
  Date estimate_date;
  std::optional<Date> expiry_date;
  EstimateStatus status = EstimateStatus::Draft;
  double total = 0;
};
// One list row by position. A customer without any name (or a row gone missing) lists with an
// empty name rather than failing the whole list.
VQ_REPLY(EstimateSummary, by_position,
         VQ_OUT(id), VQ_OUT(estimate_number), VQ_OUT(customer_id),
         VQ_OUT(customer_name).row_or(""), VQ_OUT(estimate_date), VQ_OUT(expiry_date),
         VQ_OUT(status), VQ_OUT(total));

}  // namespace velquorn::models
