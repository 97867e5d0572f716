/*
 * Builds a one-sheet spreadsheet archive in memory: build_ods turns the rows into content.xml,
 * joins it with three fixed XML parts and a type marker, and zips the five entries. Each XML part
 * is a pugixml document that starts with declare, is filled through set, and is turned into text
 * by text_of. Cell text is trimmed and tested by parse_cell_number, and a figure is stored both as
 * a number and as the text shown. Nothing here reads a clock or a random source, so the same input
 * gives the same XML.
 */
#include "services/documents/ods_writer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>

#include "common/number_text.h"
#include "common/text.h"
#include "common/zip_writer.h"

namespace velquorn::ods_writer {

namespace {

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr const char* kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* kVersion = "1.2";

std::string_view trimmed(std::string_view text) { return unicode::trim_white_space(text); }

// Collects what pugixml saves: write is called with successive chunks, so each one is appended and
// none replaces the last.
struct TextWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// A document that opens with the XML declaration, UTF-8 stated.
void declare(pugi::xml_document& doc) {
  // This must be the document's first child, because an XML declaration may only stand at the very
  // start. Without it pugixml would write a default one that names no encoding.
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
}

// One line, no indentation: the archive's bytes depend on the rows alone.
std::string text_of(const pugi::xml_document& doc) {
  TextWriter w;
  doc.save(w, "", pugi::format_raw | pugi::format_skip_control_chars, pugi::encoding_utf8);
  // A member of a local is not moved on return by itself, so the explicit move spares a copy of
  // the whole text.
  return std::move(w.out);
}

// A text as pugixml takes it: a NUL, which XML cannot carry either, would end it early.
std::string without_nul(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

// The node is a light handle, so passing it by value still edits the document. Attributes are
// written in the order of the calls, which makes call order part of the output bytes.
void set(pugi::xml_node node, const char* name, std::string_view value) {
  node.append_attribute(name).set_value(without_nul(value).c_str());
}

std::string manifest_xml() {
  pugi::xml_document doc;
  declare(doc);
  auto root = doc.append_child("manifest:manifest");
  set(root, "xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
  set(root, "manifest:version", kVersion);
  // The entry for "/" describes the package as a whole, and its media type must agree with the
  // "mimetype" entry; both take it from kMimeType.
  auto whole = root.append_child("manifest:file-entry");
  set(whole, "manifest:full-path", "/");
  set(whole, "manifest:version", kVersion);
  set(whole, "manifest:media-type", kMimeType);
  // These names must match the entries build_ods puts in the archive. A part added there needs an
  // entry here too.
  for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) {
    auto entry = root.append_child("manifest:file-entry");
    set(entry, "manifest:full-path", part);
    set(entry, "manifest:media-type", "text/xml");
  }
  return text_of(doc);
}

std::string styles_xml() {
  pugi::xml_document doc;
  declare(doc);
  auto root = doc.append_child("office:document-styles");
  set(root, "xmlns:office", kOfficeNs);
  set(root, "office:version", kVersion);
  // Left empty because the one style in use, bold, is defined among the automatic styles of
  // content.xml.
  root.append_child("office:styles");
  return text_of(doc);
}

std::string meta_xml() {
  pugi::xml_document doc;
  declare(doc);
  auto root = doc.append_child("office:document-meta");
  set(root, "xmlns:office", kOfficeNs);
  set(root, "xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
  set(root, "office:version", kVersion);
  root.append_child("office:meta").append_child("meta:generator").text().set("Velquorn " VELQUORN_VERSION);
  return text_of(doc);
}

void append_cell(pugi::xml_node row, std::string_view raw, bool bold) {
  auto cell = row.append_child("table:table-cell");
  const std::string_view text = trimmed(raw);
  // A blank cell stays as an empty element, without type or style, so that the cells after it keep
  // their columns.
  if (text.empty()) return;
  if (const auto value = parse_cell_number(text)) {
    set(cell, "office:value-type", "float");
    set(cell, "office:value", format_cell_value(*value));
  } else {
    set(cell, "office:value-type", "string");
  }
  if (bold) set(cell, "table:style-name", "bold");
  // The trimmed text is written for figures too, so $1,234.50 keeps its look beside the stored
  // value 1234.5.
  cell.append_child("text:p").text().set(without_nul(text).c_str());
}

}  // namespace

// Copies digits and points into a plain string, skips the decoration around them and notes the
// sign, then converts the string as a whole. $1,234.50 becomes "1234.50" and then 1234.5. A
// character outside the accepted set makes the whole cell text.
std::optional<double> parse_cell_number(std::string_view text) {
  if (text.empty() || text == "-" || text == "\u2014") return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  // Accounting style: (12) reads as -12. The inside is trimmed again, so ( 12 ) gives the same.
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
    // Malformed UTF-8 becomes a code point that no test below accepts, so such a cell stays text.
    const char32_t cp = c.well_formed ? c.code_point : 0xFFFD;
    // These are skipped wherever they stand, and a percent sign does not scale the figure: 45%
    // gives 45, not 0.45.
    if (cp == U' ' || cp == U'$' || cp == U'%' || cp == U',' || cp == U'\u00A0') continue;
    if (cp == U'+') {
      if (taken) return std::nullopt;
      continue;
    }
    // A sign counts only before the first digit or point, so -$45 is a figure while the date
    // 2024-01-05 is text.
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
  if (!any_digit) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  // Requiring the whole string to be used rejects 1.2.3, where conversion stops at the second
  // point. A figure too large for a double also stays text.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string format_cell_value(double value) { return number_text::decimal_text(value); }

std::string ods_content_xml(std::string_view sheet_name, const std::vector<OdsRow>& rows) {
  // The widest row sets the declared column count, with a minimum of one because a repeat count of
  // zero isn't valid. Shorter rows are not padded.
  std::size_t widest = 0;
  for (const OdsRow& row : rows) widest = std::max(widest, row.cells.size());
  pugi::xml_document doc;
  declare(doc);
  auto root = doc.append_child("office:document-content");
  set(root, "xmlns:office", kOfficeNs);
  set(root, "xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0");
  set(root, "xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0");
  set(root, "xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0");
  set(root, "xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
  set(root, "office:version", kVersion);
  auto bold = root.append_child("office:automatic-styles").append_child("style:style");
  set(bold, "style:name", "bold");
  set(bold, "style:family", "table-cell");
  set(bold.append_child("style:text-properties"), "fo:font-weight", "bold");
  auto table = root.append_child("office:body").append_child("office:spreadsheet").append_child("table:table");
  set(table, "table:name", sheet_name);
  set(table.append_child("table:table-column"), "table:number-columns-repeated",
      std::to_string(widest == 0 ? 1 : widest));
  for (const OdsRow& row : rows) {
    auto line = table.append_child("table:table-row");
    // A table row needs at least one cell, so an empty line of the report gets a blank one.
    if (row.cells.empty()) line.append_child("table:table-cell");
    for (const auto& cell : row.cells) append_cell(line, cell, row.bold);
  }
  return text_of(doc);
}

Result<std::string> build_ods(std::string_view sheet_name, const std::vector<OdsRow>& rows) {
  // The fixed parts don't depend on the arguments, so they are built on the first call and reused;
  // initialising a local static is thread-safe.
  static const std::string manifest = manifest_xml();
  static const std::string styles = styles_xml();
  static const std::string meta = meta_xml();
  const std::string content = ods_content_xml(sheet_name, rows);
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
  if (!archive) return fail(AppError::other("Could not build the spreadsheet: " + archive.error().message));
  return archive;
}

}  // namespace velquorn::ods_writer
