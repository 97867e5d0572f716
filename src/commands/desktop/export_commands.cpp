#include "commands/desktop/export_commands.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "app/command_table.h"
#include "common/file_io.h"
#include "common/text.h"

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

// --- a minimal ZIP writer: stored and raw-deflated entries, fixed time stamps, no ZIP64 --------
// Written here rather than taken from a library so that the bytes depend on nothing but the input:
// two exports of the same rows are byte-equal.

constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint16_t kDosTime = 0;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

class ZipWriter {
 public:
  Status add(std::string_view name, std::string_view data, bool deflate) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    if (data.size() >= kMax || archive_.size() >= kMax)
      return plain("Could not build the spreadsheet: the sheet is too large for a ZIP archive");
    ZipEntry entry;
    entry.name = std::string(name);
    entry.method = deflate ? 8 : 0;
    entry.size = static_cast<std::uint32_t>(data.size());
    entry.crc = static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uInt>(data.size())));
    std::string body;
    if (deflate) {
      auto packed = deflate_raw(data);
      if (!packed) return fail(packed.error());
      body = std::move(*packed);
    } else {
      body = std::string(data);
    }
    if (body.size() >= kMax)
      return plain("Could not build the spreadsheet: the sheet is too large for a ZIP archive");
    entry.compressed = static_cast<std::uint32_t>(body.size());
    entry.offset = static_cast<std::uint32_t>(archive_.size());

    put32(archive_, 0x04034b50);
    put16(archive_, version_needed(entry));
    put16(archive_, 0);  // flags
    put16(archive_, entry.method);
    put16(archive_, kDosTime);
    put16(archive_, kDosDate);
    put32(archive_, entry.crc);
    put32(archive_, entry.compressed);
    put32(archive_, entry.size);
    put16(archive_, static_cast<std::uint16_t>(entry.name.size()));
    put16(archive_, 0);  // no extra field
    archive_ += entry.name;
    archive_ += body;
    entries_.push_back(std::move(entry));
    return {};
  }

  Result<std::string> finish() && {
    const std::size_t directory_start = archive_.size();
    for (const ZipEntry& e : entries_) {
      put32(archive_, 0x02014b50);
      put16(archive_, 20);  // made by: MS-DOS attributes, format 2.0
      put16(archive_, version_needed(e));
      put16(archive_, 0);
      put16(archive_, e.method);
      put16(archive_, kDosTime);
      put16(archive_, kDosDate);
      put32(archive_, e.crc);
      put32(archive_, e.compressed);
      put32(archive_, e.size);
      put16(archive_, static_cast<std::uint16_t>(e.name.size()));
      put16(archive_, 0);  // extra
      put16(archive_, 0);  // comment
      put16(archive_, 0);  // disk
      put16(archive_, 0);  // internal attributes
      put32(archive_, 0);  // external attributes
      put32(archive_, e.offset);
      archive_ += e.name;
    }
    const std::size_t directory_size = archive_.size() - directory_start;
    if (archive_.size() >= std::numeric_limits<std::uint32_t>::max())
      return plain("Could not build the spreadsheet: the sheet is too large for a ZIP archive");
    put32(archive_, 0x06054b50);
    put16(archive_, 0);
    put16(archive_, 0);
    put16(archive_, static_cast<std::uint16_t>(entries_.size()));
    put16(archive_, static_cast<std::uint16_t>(entries_.size()));
    put32(archive_, static_cast<std::uint32_t>(directory_size));
    put32(archive_, static_cast<std::uint32_t>(directory_start));
    put16(archive_, 0);  // comment
    return std::move(archive_);
  }

 private:
  static std::uint16_t version_needed(const ZipEntry& e) { return e.method == 8 ? 20 : 10; }

  static Result<std::string> deflate_raw(std::string_view data) {
    z_stream z{};
    // Negative window bits: a raw deflate stream, as a ZIP entry holds it (no zlib header).
    const int started = ::deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (started != Z_OK)
      return plain(std::string("Could not build the spreadsheet: ") +
                   (z.msg ? z.msg : ::zError(started)));
    std::string out(::deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = ::deflate(&z, Z_FINISH);
    const std::string reason = z.msg ? z.msg : ::zError(done);
    const uLong produced = z.total_out;
    ::deflateEnd(&z);
    if (done != Z_STREAM_END) return plain(reason);
    out.resize(produced);
    return out;
  }

  std::string archive_;
  std::vector<ZipEntry> entries_;
};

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

std::string format_cell_value(double value) {
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (error != std::errc{}) return "0";
  return std::string(buffer.data(), end);
}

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
  ZipWriter zip;
  if (auto s = zip.add("mimetype", kMimeType, false); !s) return fail(s.error());
  if (auto s = zip.add("META-INF/manifest.xml", kManifest, true); !s) return fail(s.error());
  if (auto s = zip.add("content.xml", ods_content_xml(sheet_name, rows), true); !s)
    return fail(s.error());
  if (auto s = zip.add("styles.xml", kStyles, true); !s) return fail(s.error());
  if (auto s = zip.add("meta.xml", meta_xml(), true); !s) return fail(s.error());
  return std::move(zip).finish();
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
  // File writes wait on the disk: they run on the task pool, never on the page's thread.
  constexpr auto Async = app::CommandKind::Async;
  table.add("write_text_file", Async, &write_text_file, arg<std::string>("path"),
            arg<std::string>("content"));
  table.add("write_ods_file", Async, &write_ods_file, arg<std::string>("path"),
            arg<std::string>("sheetName"), arg<std::vector<OdsRow>>("rows"));
}

}  // namespace velquorn
