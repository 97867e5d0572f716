#include "commands/desktop/export_commands.h"

#include <array>
#include <charconv>

#include "app/command_table.h"
#include "common/file_io.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/zip_writer.h"

namespace velquorn {

namespace export_commands {

namespace {

std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/><manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/><manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/></manifest:manifest>)";

constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.2"><office:styles/></office:document-styles>)";

const std::string& meta_xml() {
  static const std::string meta =
      std::string(
          R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.2"><office:meta><meta:generator>Velquorn )") +
      VELQUORN_VERSION + "</meta:generator></office:meta></office:document-meta>";
  return meta;
}

constexpr std::string_view kContentHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"><office:automatic-styles><style:style style:name="bold" style:family="table-cell"><style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles><office:body><office:spreadsheet>)";

constexpr std::string_view kContentTail =
    "</table:table></office:spreadsheet></office:body></office:document-content>";

std::string_view trimmed(std::string_view text) { return unicode::trim_white_space(text); }

void append_cell(std::string& out, std::string_view raw, bool bold) {
  const std::string_view text = trimmed(raw);
  if (text.empty()) {
    out += "<table:table-cell/>";
    return;
  }
  const std::string_view style = bold ? R"( table:style-name="bold")" : "";
  if (const auto value = parse_cell_number(text)) {
    out += R"(<table:table-cell office:value-type="float" office:value=")";
    out += format_cell_value(*value);
    out += '"';
  } else {
    out += R"(<table:table-cell office:value-type="string")";
  }
  out += style;
  out += "><text:p>";
  out += escape_xml(text);
  out += "</text:p></table:table-cell>";
}

}  // namespace

void from_json(const nlohmann::json& j, OdsRow& row) {
  using nlohmann::detail::type_error;
  if (!j.is_object()) throw type_error::create(302, "a row must be an object", &j);
  const auto cells = j.find("cells");
  if (cells == j.end()) throw nlohmann::detail::out_of_range::create(403, "key 'cells' not found", &j);
  if (!cells->is_array()) throw type_error::create(302, "cells must be a list", &j);
  OdsRow out;
  out.cells.reserve(cells->size());
  for (const auto& cell : *cells) {
    if (!cell.is_string()) throw type_error::create(302, "every cell must be a string", &j);
    const auto& text = cell.get_ref<const std::string&>();
    if (!unicode::is_valid_utf8(text))
      throw type_error::create(316, "a cell is not valid UTF-8", &j);
    out.cells.push_back(text);
  }
  if (const auto bold = j.find("bold"); bold != j.end()) {
    if (!bold->is_boolean()) throw type_error::create(302, "bold must be true or false", &j);
    out.bold = bold->get<bool>();
  }
  row = std::move(out);
}

std::optional<double> parse_cell_number(std::string_view text) {
  if (text.empty() || text == "-" || text == "\u2014") return std::nullopt;
  bool negative = false;
  std::string_view body = text;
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
    const char32_t cp = c.well_formed ? c.code_point : 0xFFFD;
    if (cp == U' ' || cp == U'$' || cp == U'%' || cp == U',' || cp == U'\u00A0') continue;
    if (cp == U'+') {
      if (taken) return std::nullopt;
      continue;
    }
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
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t':
      case '\n':
      case '\r': out.push_back(ch); break;
      default:
        if (static_cast<unsigned char>(ch) >= 0x20) out.push_back(ch);
    }
  }
  return out;
}

std::string format_cell_value(double value) { return number_text::decimal_text(value); }

std::string ods_content_xml(std::string_view sheet_name, const std::vector<OdsRow>& rows) {
  std::size_t widest = 0;
  std::size_t text_size = 0;
  for (const OdsRow& row : rows) {
    widest = std::max(widest, row.cells.size());
    for (const auto& cell : row.cells) text_size += cell.size() + 96;
  }
  std::string out;
  out.reserve(kContentHead.size() + kContentTail.size() + text_size + rows.size() * 40 + 256);
  out += kContentHead;
  out += R"(<table:table table:name=")";
  out += escape_xml(sheet_name);
  out += R"(">)";
  out += R"(<table:table-column table:number-columns-repeated=")";
  out += std::to_string(widest == 0 ? 1 : widest);
  out += R"("/>)";
  for (const OdsRow& row : rows) {
    out += "<table:table-row>";
    if (row.cells.empty()) out += "<table:table-cell/>";
    for (const auto& cell : row.cells) append_cell(out, cell, row.bold);
    out += "</table:table-row>";
  }
  out += kContentTail;
  return out;
}

Result<std::string> build_ods(std::string_view sheet_name, const std::vector<OdsRow>& rows) {
  const std::string content = ods_content_xml(sheet_name, rows);
  // The format wants "mimetype" first and stored, so a reader can tell the file by its opening
  // bytes.
  const zip::Entry entries[] = {
      {"mimetype", kMimeType, zip::Method::Stored},
      {"META-INF/manifest.xml", kManifest},
      {"content.xml", content},
      {"styles.xml", kStyles},
      {"meta.xml", meta_xml()},
  };
  auto archive = zip::write_archive(entries);
  if (!archive) return plain("Could not build the spreadsheet: " + archive.error().message);
  return archive;
}

Status write_text_file(std::string path, std::string content) {
  return file_io::replace_file_contents(path, content);
}

Status write_ods_file(std::string path, std::string sheet_name, std::vector<OdsRow> rows) {
  auto archive = build_ods(sheet_name, rows);
  if (!archive) return fail(archive.error());
  return file_io::replace_file_contents(path, *archive);
}

}  // namespace export_commands

void register_export_commands(app::CommandTable& table) {
  using namespace export_commands;
  using app::arg;
  using app::Effect;
  // File writes wait on the disk: they run on the task pool, never on the page's thread.
  constexpr auto Async = app::CommandKind::Async;
  table.add("write_text_file", {Area::none, Effect::local}, Async, &write_text_file,
            arg<std::string>("path"), arg<std::string>("content"));
  table.add("write_ods_file", {Area::none, Effect::local}, Async, &write_ods_file,
            arg<std::string>("path"), arg<std::string>("sheetName"),
            arg<std::vector<OdsRow>>("rows"));
}

}  // namespace velquorn
