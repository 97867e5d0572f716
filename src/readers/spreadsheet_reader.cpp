#include "readers/spreadsheet_reader.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <zip.h>

#include "readers/reader_protocol.h"

namespace velquorn::spreadsheet {

namespace {

using Fail = std::unexpected<ReadError>;

Fail unreadable(std::string message) { return Fail(ReadError{false, std::move(message)}); }
// A refusal whose sentence tells the user why: a limit the file broke, or a reader that could
// not start.
Fail explained(std::string message) { return Fail(ReadError{true, std::move(message)}); }

Fail too_many_cells(const Limits& limits) {
  return explained(fmt::format("The worksheet has more than {} cells.", limits.max_cells));
}

// Cells as they are found, keyed by position; turned into the dense used range at the end, once
// the rectangle is known to fit the cell cap.
class CellSink {
 public:
  explicit CellSink(const Limits& limits) : limits_(limits) {}

  // False when the cap is reached.
  bool put(std::uint32_t row, std::uint32_t column, Cell cell) {
    if (cell.kind == CellKind::Empty) return true;
    if (cells_.size() >= limits_.max_cells) return false;
    cells_.emplace_back(key(row, column), std::move(cell));
    return true;
  }

  std::expected<CellRange, ReadError> finish() && {
    CellRange range;
    if (cells_.empty()) return range;
    // Row order; of two cells at one position (a damaged file) the later one wins.
    std::stable_sort(cells_.begin(), cells_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    range.first_row = row_of(cells_.begin()->first);
    range.last_row = row_of(cells_.rbegin()->first);
    range.first_column = UINT32_MAX;
    for (const auto& [k, c] : cells_) {
      range.first_column = std::min(range.first_column, column_of(k));
      range.last_column = std::max(range.last_column, column_of(k));
    }
    const std::uint64_t rows = std::uint64_t{range.last_row} - range.first_row + 1;
    const std::uint64_t columns = std::uint64_t{range.last_column} - range.first_column + 1;
    if (rows * columns > limits_.max_cells) return too_many_cells(limits_);
    range.cells.resize(rows * columns);
    for (auto& [k, c] : cells_)
      range.cells[(row_of(k) - range.first_row) * columns + (column_of(k) - range.first_column)] =
          std::move(c);
    return range;
  }

 private:
  static std::uint64_t key(std::uint32_t row, std::uint32_t column) {
    return (std::uint64_t{row} << 32) | column;
  }
  static std::uint32_t row_of(std::uint64_t k) { return static_cast<std::uint32_t>(k >> 32); }
  static std::uint32_t column_of(std::uint64_t k) { return static_cast<std::uint32_t>(k); }

  const Limits& limits_;
  std::vector<std::pair<std::uint64_t, Cell>> cells_;
};

Cell float_cell(double v) {
  Cell c;
  c.kind = CellKind::Float;
  c.number = v;
  return c;
}
Cell text_cell(std::string t) {
  Cell c;
  c.kind = CellKind::Text;
  c.text = std::move(t);
  return c;
}
Cell bool_cell(bool b) {
  Cell c;
  c.kind = CellKind::Boolean;
  c.boolean = b;
  return c;
}
Cell kind_cell(CellKind k) {
  Cell c;
  c.kind = k;
  return c;
}

std::optional<double> read_double(std::string_view s) {
  double v = 0;
  const auto* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

// --- ZIP parts -----------------------------------------------------------------------------------

class ZipArchive {
 public:
  static std::expected<ZipArchive, ReadError> open(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
      zip_error_fini(&error);
      return unreadable("not a ZIP archive");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
      zip_source_free(source);
      return unreadable("not a ZIP archive");
    }
    return ZipArchive(archive);
  }

  bool has(const char* name) const { return zip_name_locate(archive_.get(), name, 0) >= 0; }

  // The part's bytes handed to `take` a piece at a time, refused when they inflate beyond the
  // cap. The declared size is checked first, and the reading stops at the cap in any case.
  // `take(piece)` answers false to stop reading; then so does this, with no refusal.
  template <class Take>
  std::expected<bool, ReadError> each_piece(const std::string& name, const Limits& limits, Take take) const {
    const zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), 0);
    if (index < 0) return unreadable(fmt::format("the part {} is missing", name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
      return unreadable(fmt::format("the part {} cannot be read", name));
    const auto part_too_large = [&] {
      return explained(fmt::format("The part {} is larger than {} MiB once unpacked.", name,
                                   limits.max_part_bytes >> 20));
    };
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.max_part_bytes) return part_too_large();
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!file) return unreadable(fmt::format("the part {} cannot be read", name));
    std::size_t read = 0;
    char buffer[64 * 1024];
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
      if (n < 0) return unreadable(fmt::format("the part {} is damaged", name));
      if (n == 0) return true;
      read += static_cast<std::size_t>(n);
      if (read > limits.max_part_bytes) return part_too_large();
      if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    }
  }

  // The part's bytes whole, refused as each_piece refuses them.
  std::expected<std::string, ReadError> read(const std::string& name, const Limits& limits) const {
    std::string out;
    auto read = each_piece(name, limits, [&](std::string_view piece) {
      out.append(piece);
      return true;
    });
    if (!read) return Fail(read.error());
    return out;
  }

 private:
  explicit ZipArchive(zip_t* a) : archive_(a, &zip_discard) {}
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive_;
};

std::expected<pugi::xml_document, ReadError> parse_xml(const std::string& text,
                                                       const std::string& name) {
  pugi::xml_document doc;
  const auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
  if (!result) return unreadable(fmt::format("the part {} is not well-formed XML", name));
  return doc;
}

// The element's name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view local) {
  for (auto c : parent.children())
    if (c.type() == pugi::node_element && local_name(c) == local) return c;
  return {};
}

// All text inside the node, in document order.
void gather_text(const pugi::xml_node& node, std::string& out) {
  for (auto c : node.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      out += c.value();
    } else if (c.type() == pugi::node_element) {
      if (local_name(c) == "s") {
        // ODS writes runs of spaces as <text:s text:c="n"/>.
        const auto n = std::clamp(c.attribute("text:c").as_int(1), 1, 1024);
        out.append(static_cast<std::size_t>(n), ' ');
      } else if (local_name(c) == "tab") {
        out += '\t';
      } else if (local_name(c) == "rPh") {
        // Phonetic runs in XLSX shared strings are not part of the text.
      } else {
        gather_text(c, out);
      }
    }
  }
}

// Every other tag met between the elements each_element takes, as its text from '<' to '>'
// (an opening, closing or empty tag, a declaration or a processing instruction); false stops the
// reading there, with no refusal.
struct AnyTag {
  bool operator()(std::string_view) const { return true; }
};

// Calls `take(element)` for each element whose name without its prefix is `local`, in the order
// the part holds them, reading the part a piece at a time: only the element being read is held,
// as text and as a tree, whatever the part's size. Comments, CDATA sections and declarations
// are passed over whole; every other tag outside those elements goes to `other` (AnyTag), which
// may follow where in the part's tree the reading is. An element of that name inside one (a
// table inside a table's cell) stays part of the outer one. `take` answers false to stop
// reading (a limit reached); then so does this, with no refusal. An element that is not
// well-formed XML is refused.
template <class Take, class Other = AnyTag>
std::expected<bool, ReadError> each_element(const ZipArchive& zip, const std::string& part,
                                            std::string_view local, const Limits& limits, Take take,
                                            Other other = {}) {
  std::string pending;
  std::size_t at = 0;
  std::optional<ReadError> refused;
  std::size_t searched = 0;  // how far past its start the element being read was searched
  std::size_t nested = 0;    // how many elements of its name opened inside it so far, not yet closed
  constexpr std::size_t kWait = std::string::npos - 1;
  // Where the comment or CDATA section opening at `open` ends (just past it): npos when none opens
  // there, kWait when its end is not read yet.
  const auto past_unparsed = [&](std::size_t open) -> std::size_t {
    const std::string_view rest = std::string_view(pending).substr(open);
    for (const auto& [start, end] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                     {"<![CDATA[", "]]>"}}) {
      if (rest.size() < start.size() && start.starts_with(rest)) return kWait;
      if (!rest.starts_with(start)) continue;
      const std::size_t close = pending.find(end, open + start.size());
      return close == std::string::npos ? kWait : close + end.size();
    }
    return std::string::npos;
  };
  // Takes every whole element in `pending` from `at`; false when `take` stopped or one is broken.
  // Waiting for more of the part leaves `at` on the '<' to read again.
  const auto scan = [&]() -> bool {
    for (;;) {
      const std::size_t open = pending.find('<', at);
      if (open == std::string::npos) {
        at = pending.size();
        return true;
      }
      if (const auto past = past_unparsed(open); past != std::string::npos) {
        if (past == kWait) {
          at = open;
          return true;
        }
        at = past;
        continue;
      }
      const std::size_t gt = pending.find('>', open);
      if (gt == std::string::npos) {
        at = open;
        return true;
      }
      const std::size_t name_end = pending.find_first_of(" \t\r\n/>", open + 1);
      const std::string_view name = std::string_view(pending).substr(open + 1, name_end - open - 1);
      const auto colon = name.find(':');
      if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != local) {
        at = gt + 1;
        if (!other(std::string_view(pending).substr(open, gt + 1 - open))) return false;
        continue;
      }
      std::size_t end = gt + 1;
      if (pending[gt - 1] != '/') {
        // The element's closing tag, looked for past the comments and CDATA inside it and past
        // elements of its own name within it. A long element is searched once, not again from
        // its start with every piece.
        const std::string closing = fmt::format("</{}", name);
        const std::string opening = fmt::format("<{}", name);
        std::size_t from = searched > 0 ? open + searched : gt + 1;
        if (searched == 0) nested = 0;
        for (end = std::string::npos; end == std::string::npos;) {
          const std::size_t lt = pending.find('<', from);
          if (lt == std::string::npos) {
            from = pending.size();
            break;
          }
          if (const auto past = past_unparsed(lt); past != std::string::npos) {
            if (past == kWait) {
              from = lt;
              break;
            }
            from = past;
          } else if (const std::string_view rest = std::string_view(pending).substr(lt);
                     rest.size() <= closing.size() && std::string_view(closing).starts_with(rest)) {
            from = lt;  // a closing tag cut by the piece's end
            break;
          } else if (rest.size() <= opening.size() && std::string_view(opening).starts_with(rest)) {
            from = lt;  // an opening tag of the same name cut by the piece's end
            break;
          } else if (rest.starts_with(opening) &&
                     std::string_view(">/\t\r\n ").find(rest[opening.size()]) != std::string_view::npos) {
            const std::size_t open_gt = pending.find('>', lt);
            if (open_gt == std::string::npos) {
              from = lt;
              break;
            }
            if (pending[open_gt - 1] != '/') ++nested;
            from = open_gt + 1;
          } else if (rest.starts_with(closing) &&
                     std::string_view(">\t\r\n ").find(rest[closing.size()]) != std::string_view::npos) {
            const std::size_t close_gt = pending.find('>', lt);
            if (close_gt == std::string::npos) {
              from = lt;
              break;
            }
            if (nested > 0) {
              --nested;
              from = close_gt + 1;
            } else {
              end = close_gt + 1;
            }
          } else {
            from = lt + 1;
          }
        }
        if (end == std::string::npos) {
          at = open;
          searched = from - open;
          return true;
        }
        searched = 0;
      }
      pugi::xml_document doc;
      if (!doc.load_buffer(pending.data() + open, end - open, pugi::parse_default)) {
        refused = ReadError{false, fmt::format("the part {} is not well-formed XML", part)};
        return false;
      }
      at = end;
      if (!take(doc.first_child())) return false;
    }
  };
  auto read = zip.each_piece(part, limits, [&](std::string_view piece) {
    // What is taken is dropped, so the text held is one element and a piece.
    pending.erase(0, at);
    at = 0;
    pending.append(piece);
    return scan();
  });
  if (!read) return Fail(read.error());
  if (refused) return Fail(*refused);
  // A part that ends inside a tag was cut short.
  if (*read && at < pending.size()) return unreadable(fmt::format("the part {} is not well-formed XML", part));
  return *read;
}

// --- XLSX ----------------------------------------------------------------------------------------

// Whether a number format code shows a date or a time: a d, m, y, h or s outside quoted text,
// escapes and brackets (a bracket may hold an elapsed-time code such as [h], which counts).
bool is_date_format_code(std::string_view code) {
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const auto close = code.find(']', i);
      if (close == std::string_view::npos) return false;
      const std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty() && std::strchr("hHmMsS", inner.front()) != nullptr &&
          inner.find_first_not_of("hHmMsS") == std::string_view::npos)
        return true;
      i = close;
    } else if (std::strchr("dDmMyYhHsS", c) != nullptr) {
      return true;
    }
  }
  return false;
}

bool is_builtin_date_format(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

// For each cell style index (the "s" attribute of a cell), whether it shows a date.
std::expected<std::vector<bool>, ReadError> read_date_styles(const ZipArchive& zip,
                                                             const Limits& limits) {
  std::vector<bool> dates;
  if (!zip.has("xl/styles.xml")) return dates;
  auto text = zip.read("xl/styles.xml", limits);
  if (!text) return Fail(text.error());
  auto doc = parse_xml(*text, "xl/styles.xml");
  if (!doc) return Fail(doc.error());
  const auto sheet = child_named(*doc, "styleSheet");
  std::set<int> custom_dates;
  for (auto f : child_named(sheet, "numFmts").children())
    if (local_name(f) == "numFmt" && is_date_format_code(f.attribute("formatCode").value()))
      custom_dates.insert(f.attribute("numFmtId").as_int(-1));
  for (auto xf : child_named(sheet, "cellXfs").children()) {
    if (local_name(xf) != "xf") continue;
    const int id = xf.attribute("numFmtId").as_int(0);
    dates.push_back(is_builtin_date_format(id) || custom_dates.contains(id));
  }
  return dates;
}

std::expected<std::vector<std::string>, ReadError> read_shared_strings(const ZipArchive& zip,
                                                                       const Limits& limits) {
  std::vector<std::string> strings;
  if (!zip.has("xl/sharedStrings.xml")) return strings;
  auto read = each_element(zip, "xl/sharedStrings.xml", "si", limits, [&](const pugi::xml_node& si) {
    std::string s;
    gather_text(si, s);
    strings.push_back(std::move(s));
    return true;
  });
  if (!read) return Fail(read.error());
  return strings;
}

// "xl/worksheets/sheet1.xml" for the workbook's first sheet, through the workbook's relations.
std::expected<std::string, ReadError> first_sheet_part(const ZipArchive& zip,
                                                       const Limits& limits) {
  auto wb_text = zip.read("xl/workbook.xml", limits);
  if (!wb_text) return Fail(wb_text.error());
  auto wb = parse_xml(*wb_text, "xl/workbook.xml");
  if (!wb) return Fail(wb.error());
  const auto sheet = child_named(child_named(child_named(*wb, "workbook"), "sheets"), "sheet");
  if (!sheet) return unreadable("the workbook has no sheet");
  std::string rel_id;
  for (auto a : sheet.attributes()) {
    const std::string_view n = a.name();
    if (n.size() >= 3 && n.substr(n.size() - 3) == ":id") rel_id = a.value();
  }
  auto rel_text = zip.read("xl/_rels/workbook.xml.rels", limits);
  if (!rel_text) return Fail(rel_text.error());
  auto rels = parse_xml(*rel_text, "xl/_rels/workbook.xml.rels");
  if (!rels) return Fail(rels.error());
  for (auto r : child_named(*rels, "Relationships").children()) {
    if (local_name(r) != "Relationship" || rel_id != r.attribute("Id").value()) continue;
    std::string target = r.attribute("Target").value();
    if (target.starts_with("/")) return target.substr(1);
    return "xl/" + target;
  }
  return unreadable("the workbook's first sheet is not found");
}

// "C12" → row 11, column 2 (both from 0).
bool parse_cell_ref(std::string_view ref, std::uint32_t& row, std::uint32_t& column) {
  std::uint64_t col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    col = col * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
    if (col > 16384) return false;
  }
  if (i == 0 || i == ref.size()) return false;
  std::uint64_t r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    if (r > 1048576) return false;
  }
  if (r == 0) return false;
  row = static_cast<std::uint32_t>(r - 1);
  column = static_cast<std::uint32_t>(col - 1);
  return true;
}

std::expected<CellRange, ReadError> read_xlsx(const ZipArchive& zip, const Limits& limits) {
  auto part = first_sheet_part(zip, limits);
  if (!part) return Fail(part.error());
  auto strings = read_shared_strings(zip, limits);
  if (!strings) return Fail(strings.error());
  auto date_styles = read_date_styles(zip, limits);
  if (!date_styles) return Fail(date_styles.error());
  // The sheet is read a row at a time, and no further once the cells reach their cap.
  CellSink sink(limits);
  std::uint32_t row = 0;
  bool first_row = true;
  bool full = false;
  auto read = each_element(zip, *part, "row", limits, [&](const pugi::xml_node& r) {
    const auto row_number = r.attribute("r").as_uint(0);
    row = row_number > 0 ? row_number - 1 : (first_row ? 0 : row + 1);
    first_row = false;
    std::uint32_t column = 0;
    bool first_cell = true;
    for (auto c : r.children()) {
      if (local_name(c) != "c") continue;
      std::uint32_t ref_row = row, ref_column = 0;
      if (parse_cell_ref(c.attribute("r").value(), ref_row, ref_column)) {
        column = ref_column;
      } else if (!first_cell) {
        ++column;
      }
      first_cell = false;
      const std::string_view type = c.attribute("t").value();
      const std::string value = child_named(c, "v").text().get();
      Cell cell;
      if (type == "s") {
        std::size_t index = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
        if (ec == std::errc{} && index < strings->size()) cell = text_cell((*strings)[index]);
        else cell = kind_cell(CellKind::Error);
      } else if (type == "inlineStr") {
        std::string s;
        gather_text(child_named(c, "is"), s);
        cell = text_cell(std::move(s));
      } else if (type == "str") {
        cell = text_cell(value);
      } else if (type == "b") {
        cell = bool_cell(value == "1" || value == "true");
      } else if (type == "e") {
        cell = kind_cell(CellKind::Error);
      } else if (type == "d") {
        cell = kind_cell(CellKind::DateTime);
      } else if (!value.empty()) {
        const auto style = c.attribute("s").as_uint(0);
        if (style < date_styles->size() && (*date_styles)[style]) {
          cell = kind_cell(CellKind::DateTime);
        } else if (auto v = read_double(value)) {
          cell = float_cell(*v);
        } else {
          cell = kind_cell(CellKind::Error);
        }
      }
      if (!sink.put(ref_row, column, std::move(cell))) {
        full = true;
        return false;
      }
    }
    return true;
  });
  if (!read) return Fail(read.error());
  if (full) return too_many_cells(limits);
  return std::move(sink).finish();
}

// --- ODS -----------------------------------------------------------------------------------------

// How many times a row or cell repeats: at least 1, and at most what the sheet can hold, so a
// count of billions never becomes a loop of billions.
std::uint64_t repeat_count(const pugi::xml_node& n, const char* attribute) {
  const auto v = n.attribute(attribute).as_ullong(1);
  return std::clamp<std::uint64_t>(v, 1, std::uint64_t{1} << 32);
}

Cell ods_cell(const pugi::xml_node& c) {
  const std::string_view type = c.attribute("office:value-type").value();
  if (type.empty()) {
    std::string s;
    for (auto p : c.children())
      if (local_name(p) == "p") {
        if (!s.empty()) s += '\n';
        gather_text(p, s);
      }
    return s.empty() ? Cell{} : text_cell(std::move(s));
  }
  if (type == "float" || type == "percentage" || type == "currency") {
    if (auto v = read_double(c.attribute("office:value").value())) return float_cell(*v);
    return kind_cell(CellKind::Error);
  }
  if (type == "boolean") {
    const std::string_view b = c.attribute("office:boolean-value").value();
    return bool_cell(b == "true" || b == "1");
  }
  if (type == "date" || type == "time") return kind_cell(CellKind::DateTime);
  std::string s;
  for (auto p : c.children())
    if (local_name(p) == "p") {
      if (!s.empty()) s += '\n';
      gather_text(p, s);
    }
  return text_cell(std::move(s));
}

bool read_ods_row(const pugi::xml_node& r, std::uint32_t row, CellSink& sink,
                  std::size_t& cells_in_row) {
  std::uint64_t column = 0;
  cells_in_row = 0;
  for (auto c : r.children()) {
    const auto name = local_name(c);
    if (name != "table-cell" && name != "covered-table-cell") continue;
    const std::uint64_t repeat = repeat_count(c, "table:number-columns-repeated");
    Cell cell = ods_cell(c);
    if (cell.kind != CellKind::Empty) {
      // A repeated non-empty cell is expanded, but never beyond the cell cap.
      if (column + repeat > 16384 || repeat > 1'000'000) return false;
      for (std::uint64_t k = 0; k < repeat; ++k) {
        if (!sink.put(row, static_cast<std::uint32_t>(column + k), cell)) return false;
        ++cells_in_row;
      }
    }
    // Empty repeats only move the position; at the end of a row they are simply dropped.
    column += repeat;
  }
  return true;
}

// Where the reading of content.xml is in its tree, from the tags between the rows: only the rows
// of the first table of the spreadsheet are the sheet's, and the reading ends with that table.
class OdsPlace {
 public:
  // False once the first table has closed (or never opened, at the end).
  bool tag(std::string_view tag) {
    if (tag.size() < 2 || tag[1] == '?' || tag[1] == '!') return true;
    const bool closing = tag[1] == '/';
    const bool empty = !closing && tag[tag.size() - 2] == '/';
    const std::string_view name = local_name_of(tag.substr(closing ? 2 : 1));
    if (closing) {
      if (!open_.empty()) open_.pop_back();
      if (in_table_ && open_.size() == table_depth_) {
        in_table_ = false;
        done_ = true;
        return false;
      }
      return true;
    }
    if (!in_table_ && !done_ && name == "table" && open_.size() == 3 && open_[0] == "document-content" &&
        open_[1] == "body" && open_[2] == "spreadsheet") {
      found_ = true;
      if (empty) {
        done_ = true;
        return false;
      }
      in_table_ = true;
      table_depth_ = open_.size();
    }
    if (!empty) open_.emplace_back(name);
    return true;
  }

  bool in_table() const { return in_table_; }
  bool found() const { return found_; }
  // The part ended inside the first table: it was cut short.
  bool cut_short() const { return in_table_; }

 private:
  static std::string_view local_name_of(std::string_view after_lt) {
    const std::string_view name = after_lt.substr(0, after_lt.find_first_of(" \t\r\n/>"));
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  std::vector<std::string> open_;  // the local names of the elements open here, outermost first
  std::size_t table_depth_ = 0;
  bool in_table_ = false;
  bool found_ = false;
  bool done_ = false;
};

// The first sheet read a row at a time as content.xml inflates, as the XLSX reader reads its
// sheet, and no further once the cells reach their cap.
std::expected<CellRange, ReadError> read_ods(const ZipArchive& zip, const Limits& limits) {
  CellSink sink(limits);
  OdsPlace place;
  std::uint32_t row = 0;
  bool full = false;
  bool past_end = false;  // the rows went past the last row a sheet can have
  auto read = each_element(
      zip, "content.xml", "table-row", limits,
      [&](const pugi::xml_node& r) {
        if (!place.in_table()) return true;
        const std::uint64_t repeat = repeat_count(r, "table:number-rows-repeated");
        std::size_t cells = 0;
        if (!read_ods_row(r, row, sink, cells)) {
          full = true;
          return false;
        }
        if (cells > 0 && repeat > 1) {
          // Rows with content repeat only while the copies fit in the cap.
          if (repeat * cells > limits.max_cells) {
            full = true;
            return false;
          }
          for (std::uint64_t k = 1; k < repeat; ++k)
            if (!read_ods_row(r, static_cast<std::uint32_t>(row + k), sink, cells)) {
              full = true;
              return false;
            }
        }
        // Empty rows only move the position; trailing ones leave the used range untouched.
        const std::uint64_t next = std::uint64_t{row} + repeat;
        if (next > UINT32_MAX) {
          past_end = true;
          return false;
        }
        row = static_cast<std::uint32_t>(next);
        return true;
      },
      [&](std::string_view tag) { return place.tag(tag); });
  if (!read) return Fail(read.error());
  if (full) return too_many_cells(limits);
  if (*read && place.cut_short()) return unreadable("the part content.xml is not well-formed XML");
  if (!past_end && !place.found()) return unreadable("the workbook has no sheet");
  return std::move(sink).finish();
}

// --- XLS -----------------------------------------------------------------------------------------

// FreeXL 1.0.6 frees wild pointers, loses blocks and can loop on damaged workbooks, so it runs in
// the reader of outside files (reader_process.h), which sends the first sheet's cells back. The
// caps are kept on both sides.
namespace rp = reader_protocol;

// The cells of the reader's answer, or the refusal it carries.
std::expected<CellRange, ReadError> decode_xls_answer(std::string_view answer,
                                                      const Limits& limits) {
  CellSink sink(limits);
  reader_process::AnswerCursor in(answer);
  const auto damaged = [] { return unreadable("not a readable XLS workbook"); };
  char tag = 0;
  while (in.take(tag)) {
    if (tag == rp::kDone) return in.empty() ? std::move(sink).finish() : damaged();
    if (tag == rp::kRefused) {
      unsigned char code = 0;
      if (!in.take(code)) return damaged();
      switch (code) {
        case rp::kNoSheet: return unreadable("the workbook has no sheet");
        case rp::kSheetUnreadable: return unreadable("the workbook's first sheet cannot be read");
        case rp::kTooManyCells: return too_many_cells(limits);
        case rp::kOutOfMemory:
          return explained(fmt::format("Reading the workbook needed more than {} MiB of memory.",
                                       limits.process.memory_bytes >> 20));
        default: return damaged();
      }
    }
    std::uint32_t row = 0;
    std::uint16_t column = 0;
    std::uint8_t kind = 0;
    if (tag != rp::kCell || !in.take(row) || !in.take(column) || !in.take(kind)) return damaged();
    Cell cell;
    switch (kind) {
      case rp::kInteger:
        cell.kind = CellKind::Integer;
        if (!in.take(cell.integer)) return damaged();
        break;
      case rp::kFloat: {
        double v = 0;
        if (!in.take(v)) return damaged();
        cell = float_cell(v);
        break;
      }
      case rp::kText: {
        std::string_view text;
        if (!in.take_text(text)) return damaged();
        if (!text.empty()) cell = text_cell(std::string(text));
        break;
      }
      case rp::kDateTime: cell = kind_cell(CellKind::DateTime); break;
      default: return damaged();
    }
    if (!sink.put(row, column, std::move(cell))) return too_many_cells(limits);
  }
  // No end mark: the reader stopped half way.
  return damaged();
}

std::expected<CellRange, ReadError> read_xls(std::string_view bytes, const Limits& limits) {
  auto process = limits.process;
  // Text cells may repeat one shared string many times, so the answer gets the part cap.
  process.answer_bytes = std::min(process.answer_bytes, limits.max_part_bytes);
  const auto read = reader_process::run(rp::kXlsMode, limits.max_cells, bytes, process);
  using reader_process::Ending;
  switch (read.ending) {
    case Ending::Answered: return decode_xls_answer(read.answer, limits);
    case Ending::TooMuch:
      return explained(fmt::format("The worksheet is larger than {} MiB once read.",
                                   process.answer_bytes >> 20));
    case Ending::TooLong:
      return explained(fmt::format("Reading the workbook took longer than {} seconds.",
                                   process.time.count()));
    case Ending::Unstarted:
      return explained(fmt::format("The program's file reader ({}) could not be started.",
                                   rp::kProgram));
    case Ending::Crashed: break;
  }
  return unreadable("not a readable XLS workbook");
}

}  // namespace

Format detect_format(std::string_view bytes) {
  static constexpr std::string_view kOle = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (bytes.starts_with(kOle)) return Format::Xls;
  if (!bytes.starts_with("PK\x03\x04")) return Format::Unknown;
  auto zip = ZipArchive::open(bytes);
  if (!zip) return Format::Unknown;
  if (zip->has("xl/workbook.xml")) return Format::Xlsx;
  if (zip->has("content.xml")) return Format::Ods;
  return Format::Unknown;
}

std::expected<CellRange, ReadError> read_first_sheet(std::string_view bytes,
                                                     const Limits& limits) {
  if (bytes.size() > limits.max_file_bytes)
    return explained(
        fmt::format("The file is larger than {} MiB.", limits.max_file_bytes >> 20));
  switch (detect_format(bytes)) {
    case Format::Xls: return read_xls(bytes, limits);
    case Format::Xlsx:
    case Format::Ods: {
      auto zip = ZipArchive::open(bytes);
      if (!zip) return Fail(zip.error());
      return zip->has("xl/workbook.xml") ? read_xlsx(*zip, limits) : read_ods(*zip, limits);
    }
    case Format::Unknown: break;
  }
  return unreadable("not an XLSX, XLS or ODS workbook");
}

}  // namespace velquorn::spreadsheet
