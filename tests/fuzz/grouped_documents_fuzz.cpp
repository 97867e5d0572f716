// The grouped order import's reader on any text with a mapping drawn from the same bytes: the
// first line names the grouping column, the kind column and its words; every field then takes
// the header cell at a position the bytes choose, so mappings hit real, missing and repeated
// columns alike.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "fuzz/fuzz_target.h"
#include "services/imports/data_import_service.h"
#include "services/imports/grouped_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dis = velquorn::data_import_service;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cut = text.find('\n');
  const auto spec_line = text.substr(0, cut);
  const auto content = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);

  // The first record of a text, or one empty cell when it cannot be read.
  const auto first_record = [](std::string_view line) {
    std::vector<std::string> cells;
    velquorn::csv::Reader reader(line);
    if (!reader.next(cells).value_or(false)) cells.assign(1, std::string());
    return cells;
  };
  const auto words = first_record(spec_line);
  dis::GroupedImportMapping grouping;
  grouping.group_by = words[0];
  grouping.kind = static_cast<dis::GroupedKind>(size % 3);
  if (words.size() > 1) grouping.kind_column = words[1];
  for (std::size_t i = 2; i < words.size(); ++i) grouping.kind_values.push_back(words[i]);
  const auto header = first_record(content.substr(0, content.find('\n')));
  static const char* const kHead[] = {"document_number", "document_date", "due_date",   "customer_name",
                                      "vendor_name",     "party_number",  "tax_exempt", "payment_terms",
                                      "shipping_city",   "shipping_postal_code"};
  static const char* const kLine[] = {"description", "quantity", "unit_price", "discount_percent",
                                      "product_sku", "attributes"};
  std::size_t pick = size;
  const auto column = [&] { return header[(pick = pick * 31 + 7) % header.size()]; };
  for (const auto* f : kHead) grouping.header_fields.push_back({f, {column(), column()}, ", ", false});
  for (const auto* f : kLine)
    grouping.line_fields.push_back({f, {column()}, " ", std::string_view(f) == "attributes"});

  const auto read = dis::read_grouped_documents(content, grouping);
  if (!read) return 0;
  // Every kept row lands in one document or one count, and every document is whole.
  std::size_t lines = 0;
  for (const auto& d : read->documents) {
    if (d.group_key.empty() || d.already_imported) std::abort();
    if (d.lines.empty() && d.problems.empty()) std::abort();
    for (const auto& l : d.lines)
      if (l.quantity == 0 && l.description.empty()) std::abort();
    lines += d.lines.size();
  }
  if (read->skipped + read->unkeyed_rows > read->total_rows || lines > read->total_rows) std::abort();
  for (const auto& d : read->documents) (void)dis::ship_to_block(d.party);
  return 0;
}
