/*
 * Turns CSV text into documents for a grouped import: rows that share a trimmed value in the
 * grouping column become one document, with its header details from the first row and its lines
 * from all of them. read_grouped_documents checks the text, filters and gathers the rows, then
 * hands each group to document_from_group, which finds cells through two MappedFields built once
 * per read. Trouble with the file as a whole fails the read, while trouble inside one document is
 * added to its problems list and the others are still returned. Nothing here touches a database.
 */
#include "services/imports/grouped_import.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/abandon.h"
#include "common/ascii.h"
#include "common/csv.h"
#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "services/imports/data_import_service.h"

namespace velquorn::data_import_service {

namespace {

// How much of the header a missing grouping column's refusal lists.
constexpr std::size_t kFoundColumnsBytes = 600;

bool is_blank(std::string_view text) { return unicode::trim_white_space(text).empty(); }

// Turns an empty mapped value into none, so an optional field shows whether the file gave it.
// Mapped cells are already trimmed, so a cell of spaces also ends up as none.
std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The discount is a percentage, not a fraction: 3 at 9.99 with 10 gives 0.9 * 29.97 = 26.973.
// Rounding is left to the caller.
double net_of_discount(double quantity, double unit_price, double discount_percent) {
  return (1 - discount_percent / 100) * (quantity * unit_price);
}

// The whole text must be the number: "12a", an empty text and a value too large for Int all give
// none. With an unsigned Int a leading minus is refused too.
template <class Int>
std::optional<Int> whole_number(std::string_view text) {
  Int value{};
  const auto* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || at != end) return std::nullopt;
  return value;
}

}  // namespace

// Drops spaces, underscores and hyphens, so "due date", "due_date" and "due-date" are one column.
// Header cells and mapped column names must both pass through here, or the look-ups in the header
// map miss.
std::string normalize_column_name(std::string_view name) {
  std::string lowered = normalise_header(name);
  std::string out;
  out.reserve(lowered.size());
  for (char c : lowered)
    if (c != ' ' && c != '_' && c != '-') out += c;
  return out;
}

// Gives YYYY-MM-DD where it recognises the form, otherwise the first word unchanged, so a result
// is not proof of a date. Callers still have to pass it to dates::parse.
std::string normalize_import_date(std::string_view text) {
  const auto trimmed = unicode::trim_white_space(text);
  if (trimmed.empty()) return {};
  std::size_t word_end = 0;
  // Only the first word counts, which drops a time of day: "3/5/2024 10:30" is read as "3/5/2024".
  while (word_end < trimmed.size() && !(trimmed[word_end] == ' ' || trimmed[word_end] == '\t' ||
                                        trimmed[word_end] == '\n' || trimmed[word_end] == '\r' ||
                                        trimmed[word_end] == '\f' || trimmed[word_end] == '\v'))
    ++word_end;
  const auto word = trimmed.substr(0, word_end);
  // A hyphen at the fifth character marks a year-first date, and the cut at ten also drops a time
  // joined on: "2024-03-05T10:30" gives "2024-03-05". The length test comes first so that word[4]
  // exists. "03-05-2024" has a digit there and goes on to the month-first reading.
  if (word.size() >= 10 && word[4] == '-') return std::string(word.substr(0, 10));
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final part, which has no separator
  // after it, is pushed as well.
  for (std::size_t i = 0; i <= word.size(); ++i) {
    if (i == word.size() || word[i] == '/' || word[i] == '-') {
      parts.push_back(word.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() == 3) {
    const auto month = whole_number<unsigned>(parts[0]);
    const auto day = whole_number<unsigned>(parts[1]);
    const auto year = whole_number<long long>(parts[2]);
    // The order is month, day, year. The day is checked against 31 only, not against the length of
    // its month.
    if (month && day && year && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31) {
      // A year below 100 belongs to the 2000s: "3/5/24" gives 2024-03-05, and 99 gives 2099. The
      // year cannot be negative, since a minus would have split the word into a fourth part.
      const long long y = *year < 100 ? *year + 2000 : *year;
      return fmt::format("{:04}-{:02}-{:02}", y, *month, *day);
    }
  }
  return std::string(word);
}

std::optional<std::string> read_import_date(std::string_view text) {
  auto date = normalize_import_date(text);
  if (!dates::parse(date)) return std::nullopt;
  return date;
}

std::string unreadable_date_problem(std::string_view what, std::string_view text) {
  return fmt::format("the {} \"{}\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)", what,
                     unicode::echoed(unicode::trim_white_space(text)));
}

// The earliest mapping wins when a field is mapped twice. The pointer leads into the caller's
// vector and lasts only as long as that vector is unchanged.
const FieldMapping* find_field_mapping(const std::vector<FieldMapping>& mappings, std::string_view field) {
  for (const auto& m : mappings)
    if (ascii::equal_ignoring_case(m.field, field)) return &m;
  return nullptr;
}

namespace {

// A mapping's fields with their columns found in one file's header. A column's name is
// normalised and looked up once per read rather than for every row and field; a column the
// header lacks is left out, as its cell would give nothing.
class MappedFields {
 public:
  struct Column {
    std::size_t at;
    const std::string* name;  // as the mapping spells it
  };
  // Holds pointers into the mappings it was built from, so those must outlive it; the header is
  // needed only during construction.
  struct Field {
    const FieldMapping* mapping;
    std::vector<Column> columns;
  };

  MappedFields(const std::vector<FieldMapping>& mappings, const HeaderMap& header) {
    fields_.reserve(mappings.size());
    for (const auto& m : mappings) {
      auto& f = fields_.emplace_back(Field{&m, {}});
      // Columns keep the order of the mapping, not of the file, and that order decides how value()
      // joins them.
      for (const auto& column : m.columns)
        if (const auto at = header.find(normalize_column_name(column)); at != header.end())
          f.columns.push_back({at->second, &column});
    }
  }

  // The first mapping of the field, as find_field_mapping finds it; none when it is not mapped.
  const Field* find(std::string_view field) const {
    for (const auto& f : fields_)
      if (ascii::equal_ignoring_case(f.mapping->field, field)) return &f;
    return nullptr;
  }

  // The trimmed cell of a mapped column, none when the row is short of it or the cell is blank.
  static std::optional<std::string_view> cell(const Column& column, const std::vector<std::string>& row) {
    // The single-field functions below accept rows of any length, and a document without rows uses
    // an empty one, so the index is checked here.
    if (column.at >= row.size()) return std::nullopt;
    const auto cell = unicode::trim_white_space(row[column.at]);
    if (cell.empty()) return std::nullopt;
    return cell;
  }

  // Joins the non-blank cells with the mapping's separator, and a blank cell adds no separator:
  // "12 Main St", "" and "Unit 4" with ", " give "12 Main St, Unit 4".
  static std::string value(const Field* f, const std::vector<std::string>& row) {
    if (!f) return {};
    std::string out;
    bool first = true;
    for (const auto& column : f->columns) {
      const auto c = cell(column, row);
      if (!c) continue;
      if (!first) out += f->mapping->separator;
      out += *c;
      first = false;
    }
    return out;
  }
  std::string value(std::string_view field, const std::vector<std::string>& row) const {
    return value(find(field), row);
  }

  // Strips everything but digits, minus and point before parsing, so "$1,234.50" reads as 1234.5.
  // What is left must parse whole: "1.2.3" and "5-3" give 0, as do an empty cell and an unmapped
  // field, so the caller cannot tell these from a written 0.
  static double number(const Field* f, const std::vector<std::string>& row) {
    std::string kept;
    for (char c : value(f, row))
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
    double v = 0;
    const auto* end = kept.data() + kept.size();
    auto [at, ec] = std::from_chars(kept.data(), end, v);
    if (kept.empty() || ec != std::errc{} || at != end || !std::isfinite(v)) return 0;
    return v;
  }

  // Gives one attribute per non-blank column, named as the mapping spells the column, and nothing
  // unless the mapping is marked as_attributes.
  static std::vector<models::LineAttribute> attributes(const Field* f, const std::vector<std::string>& row) {
    std::vector<models::LineAttribute> out;
    if (!f || !f->mapping->as_attributes) return out;
    for (const auto& column : f->columns)
      if (const auto c = cell(column, row)) out.push_back({*column.name, std::string(*c)});
    return out;
  }

 private:
  std::vector<Field> fields_;
};

}  // namespace

// Resolves all the mappings against the header on each call, which suits a single look-up;
// read_grouped_documents keeps one MappedFields for the whole file instead.
std::string mapped_field_value(const std::vector<FieldMapping>& mappings, std::string_view field,
                               const HeaderMap& header, const std::vector<std::string>& row) {
  return MappedFields(mappings, header).value(field, row);
}

double mapped_number(const std::vector<FieldMapping>& mappings, std::string_view field,
                     const HeaderMap& header, const std::vector<std::string>& row) {
  const MappedFields fields(mappings, header);
  return MappedFields::number(fields.find(field), row);
}

std::vector<models::LineAttribute> mapped_attributes(const std::vector<FieldMapping>& line_fields,
                                                     const HeaderMap& header,
                                                     const std::vector<std::string>& row) {
  const MappedFields fields(line_fields, header);
  return MappedFields::attributes(fields.find("attributes"), row);
}

namespace {

// Builds one document from its rows in file order. Problems are collected rather than returned at
// the first, so one pass reports every kind found, and the document comes back even when it has
// some.
GroupedDocument document_from_group(std::string_view group_key,
                                    const std::vector<std::vector<std::string>>& rows,
                                    const GroupedImportMapping& grouping, const MappedFields& head_fields,
                                    const MappedFields& line_fields) {
  GroupedDocument doc;
  doc.group_key = std::string(group_key);
  // Static because `first` is a reference that may bind to it; with no rows, every header field
  // then reads as empty.
  static const std::vector<std::string> kNoRow;
  const auto& first = rows.empty() ? kNoRow : rows.front();
  const auto head = [&](std::string_view field) { return head_fields.value(field, first); };
  const auto optional_head = [&](std::string_view field) { return present(head(field)); };
  const auto optional_date = [&](std::string_view field) -> std::optional<std::string> {
    auto v = head(field);
    if (v.empty()) return std::nullopt;
    return normalize_import_date(v);
  };

  doc.document_number = head("document_number");
  doc.customer_name = head("customer_name");
  doc.vendor_name = head("vendor_name");
  // An unreadable date is kept as text here and reported by the checks further down.
  doc.document_date = normalize_import_date(head("document_date"));
  doc.due_date = optional_date("due_date");
  doc.expected_date = optional_date("expected_date");
  doc.ship_via = optional_head("ship_via");
  doc.customer_po_number = optional_head("customer_po_number");
  doc.notes = optional_head("notes");
  doc.terms = optional_head("terms");

  auto& p = doc.party;
  p.party_number = optional_head("party_number");
  p.tax_rate = optional_head("tax_rate");
  if (const auto terms = head("payment_terms"); !terms.empty()) {
    // Only the digits count, so "Net 30" gives 30. Terms without digits leave the field alone, and
    // a number too large for 32 bits gives none.
    const auto digits = ascii::keep_ascii_digits(terms);
    if (!digits.empty()) p.payment_terms = whole_number<std::int32_t>(digits);
  }
  // A blank cell leaves tax_exempt untouched, while a word outside the list sets it to false, so
  // "no" and "n" are both a stated false.
  if (const auto exempt = head("tax_exempt"); !exempt.empty()) {
    const auto word = ascii::to_lower(unicode::trim_white_space(exempt));
    p.tax_exempt = word == "1" || word == "x" || word == "y" || word == "yes" || word == "true";
  }
  p.contact_name = optional_head("contact_name");
  p.email = optional_head("email");
  p.phone = optional_head("phone");
  p.billing_address_line1 = optional_head("billing_address_line1");
  p.billing_address_line2 = optional_head("billing_address_line2");
  p.billing_city = optional_head("billing_city");
  p.billing_state = optional_head("billing_state");
  p.billing_postal_code = optional_head("billing_postal_code");
  p.shipping_address_line1 = optional_head("shipping_address_line1");
  p.shipping_address_line2 = optional_head("shipping_address_line2");
  p.shipping_city = optional_head("shipping_city");
  p.shipping_state = optional_head("shipping_state");
  p.shipping_postal_code = optional_head("shipping_postal_code");
  p.shipping_company = optional_head("shipping_company");
  p.shipping_contact = optional_head("shipping_contact");
  p.shipping_phone = optional_head("shipping_phone");

  using F = MappedFields;
  // Looked up once, ahead of the loop, as the same mappings serve every row. An unmapped field
  // gives a null pointer, which the F functions read as empty or 0.
  const auto* description = line_fields.find("description");
  const auto* attributes = line_fields.find("attributes");
  const auto* quantity = line_fields.find("quantity");
  const auto* unit_price = line_fields.find("unit_price");
  const auto* discount_percent = line_fields.find("discount_percent");
  const auto* product_sku = line_fields.find("product_sku");
  const auto* vendor_item_number = line_fields.find("vendor_item_number");
  double total = 0;
  for (const auto& row : rows) {
    GroupedLine line;
    line.description = F::value(description, row);
    line.attributes = F::attributes(attributes, row);
    line.quantity = F::number(quantity, row);
    line.unit_price = F::number(unit_price, row);
    line.discount_percent = F::number(discount_percent, row);
    // A row with neither quantity nor description only carries the document's own details.
    if (line.quantity == 0 && line.description.empty()) continue;
    // Each line is rounded to cents before it is added, so the document total matches the sum of
    // the line totals shown: 26.973 counts as 26.97.
    line.line_total = money::round_cents(
        net_of_discount(line.quantity, line.unit_price, line.discount_percent));
    line.product_sku = present(F::value(product_sku, row));
    line.vendor_item_number = present(F::value(vendor_item_number, row));
    total += line.line_total;
    doc.lines.push_back(std::move(line));
  }
  // Rounded again because adding binary fractions can leave a tiny remainder even when each line
  // is in whole cents.
  doc.total = money::round_cents(total);

  // A party number can stand in for the name, so a missing name is a problem only when both are
  // blank.
  const bool no_party_number = !p.party_number || is_blank(*p.party_number);
  if (grouping.kind == GroupedKind::PurchaseOrder) {
    if (is_blank(doc.vendor_name) && no_party_number) doc.problems.emplace_back("no vendor name");
  } else if (is_blank(doc.customer_name) && no_party_number) {
    doc.problems.emplace_back("no customer name");
  }
  if (is_blank(doc.document_date)) doc.problems.emplace_back("no date");
  else if (!dates::parse(doc.document_date))
    doc.problems.push_back(unreadable_date_problem("date", head("document_date")));
  // The message reads the cell again through head(), so it quotes what the file held and not the
  // normalised text.
  for (const auto& [field, value] : {std::pair{"due_date", &doc.due_date}, {"expected_date", &doc.expected_date}})
    if (*value && !dates::parse(**value))
      doc.problems.push_back(unreadable_date_problem(field == std::string_view("due_date") ? "due date" : "expected date",
                                                     head(field)));
  if (doc.lines.empty()) doc.problems.emplace_back("no usable line items");
  // A line with a description but a quantity of 0 gets this far, and so does a negative quantity.
  // The break keeps it to one report per document.
  for (const auto& line : doc.lines) {
    if (!(line.quantity > 0)) {
      doc.problems.emplace_back("a line has no quantity");
      break;
    }
  }
  return doc;
}

}  // namespace

Result<GroupedPreview> read_grouped_documents(std::string_view content, const GroupedImportMapping& grouping) {
  auto text = prepared_content(content);
  if (!text) return fail(text.error());
  // Read through once first, so a file that cannot be read whole is refused as it stands; the
  // walk below then holds one record at a time.
  const auto records = count_records(*text);
  if (!records) return fail(records.error());
  if (*records == 0) return fail(AppError::validation("The file is empty"));
  csv::Reader reader(*text);
  std::vector<std::string> header_cells;
  if (auto read = reader.next(header_cells); !read) return fail(std::move(read.error()));
  if (header_cells.empty()) return fail(AppError::validation("No columns found in the header row"));
  const std::size_t width = header_cells.size();

  HeaderMap header;
  // When two headers normalise to the same name, the later column wins: with "due date" in column
  // 0 and "due_date" in column 1, the map holds 1.
  for (std::size_t i = 0; i < width; ++i) header[normalize_column_name(header_cells[i])] = i;

  const auto group_at = header.find(normalize_column_name(grouping.group_by));
  if (group_at == header.end()) {
    // A refusal quotes what it was sent cut short, so a file of one huge header cell (or a huge
    // header) does not come back whole in the message.
    std::string found;
    for (std::size_t i = 0; i < width; ++i) {
      if (i) found += ", ";
      found += unicode::echoed(header_cells[i]);
    }
    return fail(AppError::validation(fmt::format(
        "The grouping column \"{}\" is not in this file. Columns found: {}",
        unicode::echoed(grouping.group_by),
        unicode::clip_for_message(found, kFoundColumnsBytes))));
  }
  const std::size_t group_column = group_at->second;

  std::optional<std::size_t> kind_column;
  std::vector<std::string_view> kind_values;
  // The filter applies only when a column and at least one value are given and the file has that
  // column; otherwise rows of every kind pass.
  if (grouping.kind_column && !grouping.kind_values.empty()) {
    if (const auto at = header.find(normalize_column_name(*grouping.kind_column)); at != header.end()) {
      kind_column = at->second;
      for (const auto& v : grouping.kind_values) kind_values.push_back(unicode::trim_white_space(v));
    }
  }

  GroupedPreview out;
  // The map sorts by key, so this list is what keeps the documents in file order.
  std::vector<std::string> keys;  // in order of first occurrence
  std::map<std::string, std::vector<std::vector<std::string>>, std::less<>> groups;
  std::vector<std::string> cells;
  for (;;) {
    if (auto r = abandon::check(); !r) return fail(r.error());
    auto more = reader.next(cells);
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    // The unchecked indexing by kind_column and group_column below relies on the row having as
    // many cells as the header.
    fit_cells(cells, width);
    bool blank = true;
    // Only cells that are truly empty make a row blank. A row of spaces is counted, and unless the
    // kind filter skips it, ends among the unkeyed rows.
    for (const auto& c : cells) blank = blank && c.empty();
    if (blank) continue;
    // Counted ahead of the filters, so the total includes the skipped and the unkeyed rows.
    ++out.total_rows;
    if (kind_column) {
      const auto cell = unicode::trim_white_space(cells[*kind_column]);
      bool passes = false;
      // Compared exactly after trimming, so a difference in letter case makes a row skipped.
      for (auto v : kind_values) passes = passes || v == cell;
      if (!passes) {
        ++out.skipped;
        continue;
      }
    }
    // Rows of one document need not be adjacent: the key alone joins them. Trimming puts "1001 "
    // with "1001", but letter case still separates keys.
    std::string key(unicode::trim_white_space(cells[group_column]));
    if (key.empty()) {
      ++out.unkeyed_rows;
      continue;
    }
    auto at = groups.find(key);
    if (at == groups.end()) {
      // The key must be copied into the list before the next statement moves it into the map.
      keys.push_back(key);
      at = groups.emplace(std::move(key), std::vector<std::vector<std::string>>{}).first;
    }
    at->second.push_back(std::move(cells));  // the reader clears it before the next record
  }
  const MappedFields head_fields(grouping.header_fields, header);
  const MappedFields line_fields(grouping.line_fields, header);
  out.documents.reserve(keys.size());
  // Each key was listed together with its group, so the look-up always finds one, and that group
  // has at least one row.
  for (const auto& key : keys)
    out.documents.push_back(
        document_from_group(key, groups.find(key)->second, grouping, head_fields, line_fields));
  return out;
}

// The column name is used as the mapping spells it, trimmed but not normalised: " Order No" with
// "1001 " gives "Order No:1001". A respelled grouping column therefore yields a different key for
// the same document.
std::string external_ref_key(const GroupedImportMapping& grouping, std::string_view group_key) {
  return fmt::format("{}:{}", unicode::trim_white_space(grouping.group_by),
                     unicode::trim_white_space(group_key));
}

std::string_view grouped_kind_table(GroupedKind kind) {
  switch (kind) {
    case GroupedKind::Invoice: return "invoices";
    case GroupedKind::SalesOrder: return "sales_orders";
    case GroupedKind::PurchaseOrder: return "purchase_orders";
  }
  return "sales_orders";
}

// Blank parts leave no empty line behind, and a party with no shipping details at all gives none
// rather than an empty text.
std::optional<std::string> ship_to_block(const GroupedParty& party) {
  const auto part = [](const std::optional<std::string>& v) -> std::string_view {
    return v ? unicode::trim_white_space(*v) : std::string_view{};
  };
  std::vector<std::string> lines;
  if (auto v = part(party.shipping_company); !v.empty()) lines.emplace_back(v);
  if (auto v = part(party.shipping_contact); !v.empty()) lines.push_back(fmt::format("Attn: {}", v));
  if (auto v = part(party.shipping_address_line1); !v.empty()) lines.emplace_back(v);
  if (auto v = part(party.shipping_address_line2); !v.empty()) lines.emplace_back(v);
  {
    const auto city = part(party.shipping_city);
    const auto state = part(party.shipping_state);
    const auto zip = part(party.shipping_postal_code);
    std::string place(city);
    // The separators depend on what is already there: "Columbus", "OH" and "43004" give "Columbus,
    // OH 43004", while a missing city gives "OH 43004" with no leading comma.
    if (!state.empty()) place += place.empty() ? std::string(state) : fmt::format(", {}", state);
    if (!zip.empty()) place += place.empty() ? std::string(zip) : fmt::format(" {}", zip);
    if (!place.empty()) lines.push_back(std::move(place));
  }
  if (auto v = part(party.shipping_phone); !v.empty()) lines.push_back(fmt::format("Phone: {}", v));
  if (lines.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace velquorn::data_import_service
