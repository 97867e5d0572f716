/*
 * Maps invoice rows and turns a line's label/value attributes into stored JSON text and back.
 * Reading text that holds no valid list gives no attributes, but a failed column read is passed on
 * as an error. Writing yields no text when no pair is left.
 */
#include "models/sales/invoice.h"

#include <fmt/format.h>

#include "common/text.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(InvoiceStatus)
VQ_RECORD_DEFINE(LineAttribute)
VQ_RECORD_DEFINE(InvoiceLineItem)

Result<Invoice> map_invoice_row(const db::Statement& st) { return map_row<Invoice>(st); }

std::vector<LineAttribute> parse_line_attributes(const std::optional<std::string>& stored) {
  if (!stored || unicode::trim_white_space(*stored).empty()) return {};
  const json j = json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  // Valid JSON that is not an array, such as {"label": "Size"}, also reads as none.
  if (j.is_discarded() || !j.is_array()) return {};
  std::vector<LineAttribute> out;
  // One bad element empties the whole list: pairs already read into out are not returned.
  if (!read_input(j, out)) return {};
  return out;
}

Result<std::vector<LineAttribute>> read_line_attributes(const db::Statement& st, const rows::Col& c) {
  auto stored = rows::opt_text(st, c);
  if (!stored) return fail(std::move(stored.error()));
  return parse_line_attributes(*stored);
}

std::optional<std::string> serialize_line_attributes(const std::vector<LineAttribute>& attributes) {
  json kept = json::array();
  for (const auto& a : attributes) {
    // Dropped only when both sides are blank: "Size" with an empty value is kept.
    if (unicode::trim_white_space(a.label).empty() && unicode::trim_white_space(a.value).empty()) continue;
    kept.push_back(a);
  }
  if (kept.empty()) return std::nullopt;
  try {
    return kept.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // text that is not UTF-8 cannot be written: store none
  }
}

VQ_RECORD_DEFINE(InvoiceFilter)
VQ_REPLY_DEFINE(InvoiceSummary);
VQ_RECORD_DEFINE(Invoice)

}  // namespace velquorn::models
