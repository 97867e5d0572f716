/*
 * Turns an import file's text into a preview and a guess at what each column means, and supplies
 * the helpers that the row import shares. Parsing first bounds the text and drops its byte-order
 * mark, then streams the records through the CSV reader, keeping the header and the leading rows.
 * The normalised headers are then matched against the known export templates, and against a table
 * of usual header words only if no template fits. All results gather in one ParsedImportFile,
 * whose mappings refer to columns by their position in the header.
 */
#include "services/imports/data_import_service.h"

#include "common/text_case.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "common/csv.h"
#include "common/text.h"
#include "common/text_case.h"
#include "models/json_io.h"

namespace velquorn::data_import_service {

Result<std::string_view> prepared_content(std::string_view content) {
  // The bound is tested on the raw bytes, mark included. The size in the message is rounded up, so
  // a file one byte over the bound reads as 17 MB, never as the permitted 16.
  if (content.size() > kMaxContentBytes)
    return fail(AppError::validation(fmt::format(
        "The file is too large to import ({} MB). Import files can be at most 16 MB; split it "
        "into smaller files.",
        (content.size() + (1u << 20) - 1) >> 20)));
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first header's text and keep it from matching
  // any template or synonym. The answer is a view into the caller's buffer, which must outlive it.
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  return content;
}

// The header counts as a record too, so a header with three data lines answers 4, and 0 means
// there is not even a header.
Result<std::size_t> count_records(std::string_view content) {
  csv::Reader reader(content);
  std::vector<std::string> cells;
  std::size_t records = 0;
  for (;;) {
    auto more = reader.next(cells);
    if (!more) return fail(std::move(more.error()));
    if (!*more) return records;
    ++records;
  }
}

void fit_cells(std::vector<std::string>& cells, std::size_t width) { cells.resize(width); }

std::string normalise_header(std::string_view header) {
  const std::string lowered = unicode::full_lower(header);
  return std::string(unicode::trim_white_space(lowered));
}

namespace {

constexpr std::size_t kPreviewLines = 100;

// The words are compared for equality with normalised headers, so each must be written in lower
// case with no space at its ends.
struct Synonyms {
  std::string_view target;
  std::initializer_list<std::string_view> words;
};

// Tried in this order; a header takes the first row that lists it and whose field is still free.
const std::array<Synonyms, 22>& synonym_table() {
  // Row order matters where a word or a target appears twice. With the headers "Description" and
  // "Memo", the first takes description, so "Memo" passes that row and lands on notes.
  static const std::array<Synonyms, 22> table{{
      {"company_name",
       {"company", "company name", "organization", "customer", "vendor", "vendor name",
        "customer name"}},
      {"first_name", {"first name", "first", "given name"}},
      {"last_name", {"last name", "last", "surname", "family name"}},
      {"email", {"email", "email address", "e-mail"}},
      {"phone", {"phone", "telephone", "phone number", "work phone", "mobile"}},
      {"billing_address_line1",
       {"address", "street", "address line 1", "address 1", "billing address",
        "billing address line 1"}},
      {"billing_city", {"city", "billing city"}},
      {"billing_state", {"state", "province", "billing state", "province/state"}},
      {"billing_postal_code",
       {"zip", "postal code", "zip code", "billing zip", "billing code", "postal code/zip code"}},
      {"billing_country", {"country", "billing country"}},
      {"name", {"name", "item name", "product name", "service name"}},
      {"sku", {"sku", "item code", "product code"}},
      {"description", {"description", "item description", "memo"}},
      {"unit_price", {"price", "rate", "unit price", "sales price", "amount"}},
      {"cost_price", {"cost", "cost price", "purchase price", "purchase rate"}},
      {"quantity_on_hand", {"qty", "quantity", "quantity on hand", "stock on hand", "qty on hand"}},
      {"account_number", {"account number", "account no", "number", "acct no", "account no."}},
      {"name", {"account name", "account"}},
      {"account_type", {"account type", "type"}},
      {"notes", {"notes", "note", "memo", "comment"}},
      {"payment_terms", {"terms", "payment terms"}},
      {"contact_name", {"contact", "contact name"}},
  }};
  return table;
}

// The first header (lowest position) whose normalised text is `wanted`.
std::optional<std::size_t> header_position(const std::vector<std::string>& normalised,
                                           std::string_view wanted) {
  for (std::size_t i = 0; i < normalised.size(); ++i)
    if (normalised[i] == wanted) return i;
  return std::nullopt;
}

bool suggest_by_template(ParsedImportFile& file, const std::vector<std::string>& normalised) {
  const auto templates = import_templates();
  const ImportTemplate* best = nullptr;
  std::size_t best_count = 0;
  for (const auto& t : templates) {
    std::size_t count = 0;
    for (const auto& row : t.header_mappings)
      if (header_position(normalised, normalise_header(row.source_header))) ++count;
    // Strictly greater, so of two templates with equal counts the earlier one is kept.
    if (count > best_count) {
      best = &t;
      best_count = count;
    }
  }
  // A single shared header is too weak a sign of a known export. Nothing has been written to the
  // file yet, so the synonyms start from a clean slate.
  if (!best || best_count < 2) return false;
  for (const auto& row : best->header_mappings) {
    const auto at = header_position(normalised, normalise_header(row.source_header));
    if (at) file.suggested_mappings.push_back({*at, file.headers[*at], row.target_field});
  }
  file.suggested_entity = best->entity_type;
  file.suggested_source = best->vendor_name;
  return true;
}

void suggest_by_synonyms(ParsedImportFile& file, const std::vector<std::string>& normalised) {
  std::set<std::string_view> used;
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    for (const auto& row : synonym_table()) {
      bool listed = false;
      for (auto w : row.words) listed = listed || w == normalised[i];
      // A taken target does not end the search: a later row may list the same word for another
      // field. A header that finds no free field gets no mapping.
      if (!listed || used.contains(row.target)) continue;
      file.suggested_mappings.push_back({i, file.headers[i], std::string(row.target)});
      used.insert(row.target);
      break;
    }
  }
  // The tests run from people to products to accounts, and the first that holds decides. "Company"
  // with "Account No" suggests vendors, "Company" with "Phone" customers; when none holds, the
  // entity is left unset.
  const auto has = [&](std::string_view f) { return used.contains(f); };
  if (has("company_name") || has("first_name"))
    file.suggested_entity = has("account_number") || has("contact_name") ? "vendors" : "customers";
  else if (has("sku") || has("unit_price") || has("cost_price"))
    file.suggested_entity = "products";
  else if (has("account_type"))
    file.suggested_entity = "chart_of_accounts";
}

}  // namespace

Result<ParsedImportFile> parse_import_file(std::string_view content) {
  auto text = prepared_content(content);
  if (!text) return fail(text.error());
  // The records are read one at a time: only the header and the preview are kept.
  csv::Reader reader(*text);
  ParsedImportFile file;
  auto header = reader.next(file.headers);
  if (!header) return fail(std::move(header.error()));
  if (!*header) return fail(AppError::validation("File is empty"));
  const std::size_t width = file.headers.size();
  std::vector<std::string> cells;
  for (;;) {
    auto more = reader.next(cells);
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    // Records past the preview are still read, so that the total is complete and a malformed
    // record late in the file is reported. With 250 data records the total is 250, while only the
    // first 100 are considered for the preview.
    if (++file.total_rows > kPreviewLines) continue;
    // Fitting comes before the blank test, so a row whose only text lies beyond the header's last
    // column is dropped as blank.
    fit_cells(cells, width);
    bool blank = true;
    for (const auto& c : cells) blank = blank && c.empty();
    if (!blank) file.rows.push_back(cells);
  }
  // Kept in the same order as the headers, because the suggestion steps use one index for both
  // lists.
  std::vector<std::string> normalised;
  normalised.reserve(width);
  for (const auto& h : file.headers) normalised.push_back(normalise_header(h));
  if (!suggest_by_template(file, normalised)) suggest_by_synonyms(file, normalised);
  return file;
}

}  // namespace velquorn::data_import_service
