/*
 * Builds a one-sheet OpenDocument spreadsheet from rows of text cells and returns it as a zip
 * archive. build_ods makes the four XML parts in memory, each from its own pugixml document, and
 * packs them after the mimetype entry. The data is in the content part, where add_cell asks
 * parse_cell_number whether a text is stored as a number or as a string. The parts depend on each
 * other by name: the manifest lists the paths that build_ods packs, and bold cells refer to a
 * style declared in the content part.
 */
#include "services/documents/ods_file.h"

#include <charconv>
#include <sstream>

#include <pugixml.hpp>

#include "common/number_text.h"
#include "common/text.h"
#include "common/zip_writer.h"

namespace velquorn::ods {

namespace {

// Used both as the content of the "mimetype" entry and as the manifest's type for "/", which have
// to agree.
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

constexpr const char* kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

std::string_view trimmed(std::string_view text) { return unicode::trim_white_space(text); }

// A document whose top element is `name`, under the usual declaration.
pugi::xml_node start_document(pugi::xml_document& doc, const char* name) {
  auto declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  // The node is a handle into doc, so callers may use it only while doc is alive.
  return doc.append_child(name);
}

void set_attributes(pugi::xml_node node,
                    std::initializer_list<std::pair<const char*, const char*>> attributes) {
  for (const auto& [name, value] : attributes) node.append_attribute(name) = value;
}

// One line, no indentation: the files are read by programs, and the tests compare their bytes.
std::string document_text(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return std::move(out).str();
}

// The paths must match the entry names in build_ods, so a part added there needs an entry here
// too. The format does not want "mimetype" or the manifest itself listed.
std::string manifest_xml() {
  pugi::xml_document doc;
  auto manifest = start_document(doc, "manifest:manifest");
  set_attributes(manifest, {{"xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
                            {"manifest:version", "1.2"}});
  auto entry = [&](const char* path, const char* type, bool versioned) {
    auto e = manifest.append_child("manifest:file-entry");
    e.append_attribute("manifest:full-path") = path;
    if (versioned) e.append_attribute("manifest:version") = "1.2";
    e.append_attribute("manifest:media-type") = type;
  };
  // data() is passed as a C string, which works because the view covers a whole literal and its
  // terminating zero follows.
  entry("/", kMimeType.data(), true);
  entry("content.xml", "text/xml", false);
  entry("styles.xml", "text/xml", false);
  entry("meta.xml", "text/xml", false);
  return document_text(doc);
}

// An empty style sheet: the one style in use, bold, is declared in the content part beside the
// cells that refer to it.
std::string styles_xml() {
  pugi::xml_document doc;
  auto styles = start_document(doc, "office:document-styles");
  set_attributes(styles, {{"xmlns:office", kOffice}, {"office:version", "1.2"}});
  styles.append_child("office:styles");
  return document_text(doc);
}

std::string meta_xml() {
  pugi::xml_document doc;
  auto meta = start_document(doc, "office:document-meta");
  set_attributes(meta, {{"xmlns:office", kOffice},
                        {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
                        {"office:version", "1.2"}});
  // The generator text carries the program version, so the bytes of this part change with it.
  meta.append_child("office:meta")
      .append_child("meta:generator")
      .text()
      .set((std::string("Velquorn ") + VELQUORN_VERSION).c_str());
  return document_text(doc);
}

// The cell element is added before the blank test, so an empty cell still holds its column: in
// "A", "", "C" the last stays third.
void add_cell(pugi::xml_node row, std::string_view raw, bool bold) {
  auto cell = row.append_child("table:table-cell");
  const std::string_view text = trimmed(raw);
  if (text.empty()) return;
  // A number is stored as a value while the paragraph keeps the text as written: "(1,250.00)" is
  // stored as minus 1250 and still shows its brackets and comma.
  if (const auto value = parse_cell_number(text)) {
    cell.append_attribute("office:value-type") = "float";
    cell.append_attribute("office:value") = format_cell_value(*value).c_str();
  } else {
    cell.append_attribute("office:value-type") = "string";
  }
  // The name must match the style declared in ods_content_xml. Blank cells of a bold row have
  // already returned and carry no style.
  if (bold) cell.append_attribute("table:style-name") = "bold";
  // Control characters are dropped here; pugixml escapes markup characters such as & and < when
  // the document is saved.
  cell.append_child("text:p").text().set(xml_safe_text(text).c_str());
}

}  // namespace

// Reads a number as people write it, and gives nullopt for whatever should stay text, including a
// lone dash used as a placeholder. "-$1,234.50" collects the digits "1234.50" and returns -1234.5.
// Brackets are looked for at the very ends, so the text should arrive trimmed, as add_cell passes
// it.
std::optional<double> parse_cell_number(std::string_view text) {
  if (text.empty() || text == "-" || text == "\u2014") return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  // Accounting style: "(45)" is -45. A minus inside the brackets flips the sign again, so "(-45)"
  // reads as 45.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    body = trimmed(text.substr(1, text.size() - 2));
    negative = true;
  }
  if (body.empty()) return std::nullopt;

  std::string digits;
  bool taken = false;  // a digit or a decimal point
  bool any_digit = false;
  std::size_t at = 0;
  while (at < body.size()) {
    const unicode::Utf8Char c = unicode::decode_utf8_at(body, at);
    at += c.size;
    // A malformed byte becomes U+FFFD, which matches none of the cases below, so the cell stays
    // text.
    const char32_t cp = c.well_formed ? c.code_point : 0xFFFD;
    // These are skipped wherever they stand. The percent sign does not scale the number: "15%"
    // gives 15.
    if (cp == U' ' || cp == U'$' || cp == U'%' || cp == U',' || cp == U'\u00A0') continue;
    if (cp == U'+') {
      if (taken) return std::nullopt;
      continue;
    }
    // A sign counts only before the first digit or point. That keeps a date such as "2024-01-15"
    // as text instead of joining its digits.
    if (cp == U'-' || cp == U'\u2212') {
      if (taken) return std::nullopt;
      negative = !negative;
      continue;
    }
    if ((cp >= U'0' && cp <= U'9') || cp == U'.') {
      digits.push_back(static_cast<char>(cp));
      taken = true;
      any_digit = any_digit || cp != U'.';
      continue;
    }
    return std::nullopt;
  }
  // Texts such as "$", "+" or "." reach this point without a digit and are not numbers.
  if (!any_digit) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  // The whole text must be consumed: "1.2.3" passes the loop, but parsing stops at the second
  // point, so it stays text. A number out of double's range is refused too.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string xml_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage return. The
  // unsigned cast matters: where char is signed, the bytes of non-ASCII UTF-8 letters are negative
  // and would be dropped.
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r')
      out.push_back(ch);
  return out;
}

std::string format_cell_value(double value) { return number_text::decimal_text(value); }

std::string ods_content_xml(std::string_view sheet_name, std::span<const OdsRow> rows) {
  pugi::xml_document doc;
  auto content = start_document(doc, "office:document-content");
  set_attributes(content,
                 {{"xmlns:office", kOffice},
                  {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
                  {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
                  {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
                  {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
                  {"office:version", "1.2"}});
  auto bold = content.append_child("office:automatic-styles").append_child("style:style");
  set_attributes(bold, {{"style:name", "bold"}, {"style:family", "table-cell"}});
  bold.append_child("style:text-properties").append_attribute("fo:font-weight") = "bold";

  auto table = content.append_child("office:body")
                   .append_child("office:spreadsheet")
                   .append_child("table:table");
  table.append_attribute("table:name") = xml_safe_text(sheet_name).c_str();
  // One column element covers the widest row: rows of 3, 5 and 2 cells give a repeat count of 5.
  // With no cells at all it is 1, because the count must be positive.
  std::size_t widest = 0;
  for (const OdsRow& row : rows) widest = std::max(widest, row.cells.size());
  table.append_child("table:table-column").append_attribute("table:number-columns-repeated") =
      std::to_string(widest == 0 ? 1 : widest).c_str();
  for (const OdsRow& row : rows) {
    auto line = table.append_child("table:table-row");
    // A table row must hold at least one cell, so an empty row gets a blank one and still takes up
    // its line in the sheet.
    if (row.cells.empty()) line.append_child("table:table-cell");
    for (const auto& cell : row.cells) add_cell(line, cell, row.bold);
  }
  return document_text(doc);
}

Result<std::string> build_ods(std::string_view sheet_name, std::span<const OdsRow> rows) {
  const std::string content = ods_content_xml(sheet_name, rows);
  const std::string manifest = manifest_xml();
  const std::string styles = styles_xml();
  const std::string meta = meta_xml();
  // The format wants "mimetype" first and stored, so a reader can tell the file by its opening
  // bytes.
  const zip::Entry entries[] = {
      {"mimetype", kMimeType, zip::Method::Stored},
      {"META-INF/manifest.xml", manifest},
      {"content.xml", content},
      {"styles.xml", styles},
      {"meta.xml", meta},
  };
  auto archive = zip::write_archive(entries);
  // Packing is the one step here that reports failure; its message is kept behind a prefix that
  // says what was being built.
  if (!archive) return fail(AppError::other("Could not build the spreadsheet: " + archive.error().message));
  return archive;
}

}  // namespace velquorn::ods
