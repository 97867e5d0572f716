// Reading an IIF text: lines, fields, header lines, transactions and list sections; the field,
// amount and date readers; what each transaction type becomes and the key it is known by.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/dates.h"
#include "common/text.h"
#include "common/text_case.h"
#include "common/text_cut.h"
#include "common/text_limits.h"
#include "services/imports/iif_import_service.h"

namespace velquorn::iif_import_service {

namespace {

// The one trimming rule for this importer's fields, so a value counts as blank in iif_field
// exactly when parse_iif_text would call such a line blank.
std::string_view trim(std::string_view s) { return unicode::trim_white_space(s); }

std::string upper_trimmed(std::string_view s) { return unicode::full_upper(trim(s)); }

}  // namespace

// Both sides of a lookup have to pass through here: list records are indexed under this key and
// names from transactions are looked up by it, so " Acme Ltd " and "ACME LTD" meet as "ACME LTD".
std::string iif_name_key(std::string_view name) { return upper_trimmed(name); }

std::string_view kind_word(IifDocumentKind kind) {
  switch (kind) {
    case IifDocumentKind::Invoice: return "invoice";
    case IifDocumentKind::Bill: return "bill";
    case IifDocumentKind::VendorCredit: return "vendor_credit";
    case IifDocumentKind::CustomerCredit: return "customer_credit";
    case IifDocumentKind::PurchaseOrder: return "purchase_order";
    case IifDocumentKind::SalesOrder: return "sales_order";
    case IifDocumentKind::JournalEntry: return "journal_entry";
    case IifDocumentKind::Skip: break;
  }
  return "skip";
}

// From the last field the line has, so a column the header names twice reads its later field,
// or the earlier one when the line stops between them. Headers are short: a scan beats a map.
std::optional<std::string_view> IifRecord::find(std::string_view column) const {
  // A record without a header reads as one with no fields. The resolvers rely on this when they
  // pass an empty record for a name the file doesn't list.
  if (!header) return std::nullopt;
  for (std::size_t i = std::min(values.size(), header->columns.size()); i-- > 0;)
    if (header->columns[i] == column) return values[i];
  return std::nullopt;
}

namespace {

// Hands `each` every field of the line at `line` (its `size` bytes, the line's end left out), in
// order, as where it starts and how long it is: its trailing carriage returns dropped, and a field
// in quotes written over its own bytes without them, a doubled quote inside read as one.
template <class Each>
void unquote_fields(char* line, std::size_t size, Each each) {
  std::size_t start = 0;
  while (true) {
    // The test of `start` lets a line that ends in a tab yield its empty last field: for "A\t" the
    // second round starts at 2, equal to the size, and hands over a field of length 0. An empty
    // line still gives one field, so field 0 exists for every caller.
    const void* found = start < size ? std::memchr(line + start, '\t', size - start) : nullptr;
    // Tabs are looked for before quotes are considered, so a tab ends the field even between
    // quotes.
    const std::size_t tab = found ? static_cast<std::size_t>(static_cast<const char*>(found) - line) : size;
    char* f = line + start;
    std::size_t n = tab - start;
    while (n > 0 && f[n - 1] == '\r') --n;
    // At least two characters are needed, so a field that is a single quote mark stays as text
    // instead of serving as both its own opening and closing quote.
    if (n >= 2 && f[0] == '"' && f[n - 1] == '"') {
      // The kept text never gets ahead of what is read, so the field is rewritten where it stands.
      const char* inner = f + 1;
      const std::size_t inner_size = n - 2;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < inner_size; ++i) {
        f[kept++] = inner[i];
        // The first quote of a pair was just kept and this steps over the second: `"5"" pipe"`
        // becomes `5" pipe`. A quote standing alone inside the field is kept as it is.
        if (inner[i] == '"' && i + 1 < inner_size && inner[i + 1] == '"') ++i;
      }
      n = kept;
    }
    each(f, n);
    if (tab == size) break;
    start = tab + 1;
  }
}

}  // namespace

std::vector<std::string> split_iif_fields(std::string_view line) {
  std::vector<std::string> fields;
  fields.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1);
  // The fields are unquoted in place, so the work is done on a copy and the caller's view is left
  // unchanged.
  std::string text(line);
  unquote_fields(text.data(), text.size(), [&](const char* f, std::size_t n) { fields.emplace_back(f, n); });
  return fields;
}

namespace {

// The columns that hold a name of a list element: the accounts, items and classes a line names,
// and every "...NAME" column of the lists.
bool is_iif_name_column(std::string_view column) {
  // Column names are compared as written here, which works because parse_iif_text stores them
  // trimmed and in upper case. The suffix test also covers plain "NAME".
  return column == "ACCNT" || column == "INVITEM" || column == "CLASS" || column.ends_with("NAME");
}

// The refusal of a field longer than common/text_limits allows, or none.
std::optional<std::string> overlong_iif_field(std::string_view column, std::string_view value) {
  // The kind of column picks both the limit tested and the limit quoted in the message, so the two
  // must be chosen by the same flag. Only the first 20 characters of the value are shown.
  const bool name = is_iif_name_column(column);
  if (name ? text_limits::name_within(value) : text_limits::within(value, text_limits::kMaxTextChars))
    return std::nullopt;
  return fmt::format("the {} \"{}...\" is longer than {} characters.", column,
                     unicode::first_characters(value, 20),
                     name ? text_limits::kMaxNameChars : text_limits::kMaxTextChars);
}

}  // namespace

namespace {

constexpr std::string_view kTooLarge = "The file is larger than 16 MiB, too large to import.";

}  // namespace

Result<ParsedIifFile> parse_iif_file(std::string_view content) {
  // The size is tested before the text is copied, so an oversized file is refused without a second
  // copy of it being made.
  if (content.size() > kMaxIifBytes) return fail(AppError::validation(std::string(kTooLarge)));
  return parse_iif_text(std::string(content));
}

Result<ParsedIifFile> parse_iif_text(std::string content) {
  // Places in the text are 32-bit numbers, which the bound keeps well within.
  static_assert(kMaxIifBytes < std::numeric_limits<std::uint32_t>::max());
  // Tested here as well, because a caller that already owns the text comes straight to this
  // function. The casts of offsets to 32 bits below depend on it.
  if (content.size() > kMaxIifBytes) return fail(AppError::validation(std::string(kTooLarge)));
  // Records hold places in this text and pointers to these headers rather than strings of their
  // own, so the body is shared and handed to each record's values.
  auto body = std::make_shared<IifBody>();
  body->text = std::move(content);
  char* const text = body->text.data();
  const std::size_t size = body->text.size();
  // A record keeps at most a field for each tab of its line, so the file's tabs bound the fields
  // kept: room for them is asked for once rather than grown by doubling.
  body->fields.reserve(static_cast<std::size_t>(std::count(body->text.begin(), body->text.end(), '\t')));

  // The byte-order mark, U+FEFF, as UTF-8; any number of them at the start.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::size_t pos = 0;
  while (std::string_view(body->text).substr(pos).starts_with(kBom)) pos += kBom.size();

  ParsedIifFile out;
  // The header in force for each keyword, stored without its "!". It points into the body, where
  // the headers themselves live.
  std::unordered_map<std::string, const IifHeader*> headers;
  std::optional<IifTransaction> open;
  bool any_header = false;
  auto close_open = [&] {
    if (open) {
      out.transactions.push_back(std::move(*open));
      // Moving from an optional leaves it engaged, so without the reset the same, now emptied,
      // transaction would be added again at the next close.
      open.reset();
    }
  };

  std::vector<IifBody::Span> fields;  // the line's, reused from line to line
  std::size_t line_number = 0;
  while (pos < size) {
    const void* found = std::memchr(text + pos, '\n', size - pos);
    const std::size_t nl = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
    const std::size_t line_start = pos;
    std::size_t line_size = nl - pos;
    pos = found ? nl + 1 : size;
    // Counted before blank lines are skipped, so the numbers in warnings and refusals agree with
    // what a text editor shows.
    ++line_number;
    if (line_size > 0 && text[line_start + line_size - 1] == '\r') --line_size;
    if (trim(std::string_view(text + line_start, line_size)).empty()) continue;

    fields.clear();
    unquote_fields(text + line_start, line_size, [&](const char* f, std::size_t n) {
      // A place is kept as an offset from the start of the text. Unquoting only shortens a field
      // from its own first byte, so the offsets of other fields stay right.
      fields.push_back({static_cast<std::uint32_t>(f - text), static_cast<std::uint32_t>(n)});
    });
    const auto field = [&](std::size_t i) { return std::string_view(text + fields[i].at, fields[i].size); };
    std::string keyword = upper_trimmed(field(0));
    if (keyword.starts_with('!')) {
      // The map and the records keep this header's address, so body->headers has to be a container
      // whose elements stay where they are when it grows.
      IifHeader& header = body->headers.emplace_back();
      header.columns.reserve(fields.size() - 1);
      for (std::size_t i = 1; i < fields.size(); ++i) header.columns.push_back(upper_trimmed(field(i)));
      // A second header for the same keyword governs the lines below it, while records already
      // read go on pointing to the earlier header and keep their meaning.
      headers[keyword.substr(1)] = &header;
      any_header = true;
      continue;
    }
    // Handled before the header checks, so the closing line needs no header line of its own.
    if (keyword == "ENDTRNS") {
      close_open();
      continue;
    }
    // A data line before the first header refuses the whole file. Once some header has been seen,
    // a line whose own keyword has none is only warned about and skipped.
    if (!any_header) return fail(AppError::validation(std::string(kNoHeaders)));
    auto h = headers.find(keyword);
    if (h == headers.end()) {
      out.warnings.push_back(fmt::format("Line {}: \"{}\" has no header line, so it was ignored.",
                                         line_number, trim(field(0))));
      continue;
    }
    const IifHeader& header = *h->second;
    // Fields beyond the header's columns are dropped, and a short line keeps what it has: with 3
    // columns, a line with 5 fields after its keyword keeps 3 and one with 2 keeps 2. Dropped
    // fields aren't measured for length either.
    const std::size_t n = std::min(fields.size() - 1, header.columns.size());
    for (std::size_t i = 0; i < n; ++i)
      if (auto overlong = overlong_iif_field(header.columns[i], field(i + 1)))
        return fail(AppError::validation(fmt::format("Line {}: {}", line_number, *overlong)));
    // A record's fields lie side by side in the body's one list, so a start and a count describe
    // them. The start has to be taken before the insert.
    const auto first = static_cast<std::uint32_t>(body->fields.size());
    body->fields.insert(body->fields.end(), fields.begin() + 1, fields.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    IifRecord record{&header, IifValues(body, first, static_cast<std::uint32_t>(n))};

    if (keyword == "TRNS") {
      // A new transaction also ends the one before it, so a file that leaves out ENDTRNS still
      // parses into separate transactions.
      close_open();
      open.emplace();
      open->trns = std::move(record);
    } else if (keyword == "SPL") {
      if (open) {
        open->splits.push_back(std::move(record));
      } else {
        out.warnings.push_back(
            fmt::format("Line {}: a split line outside any transaction was ignored.", line_number));
      }
    } else {
      // Each other keyword that has a header is taken as a list section and kept under its
      // upper-case name. A section appears only with its first record, so a header alone leaves no
      // entry.
      auto section = out.lists.find(keyword);
      if (section == out.lists.end()) section = out.lists.emplace(keyword, std::vector<IifRecord>{}).first;
      section->second.push_back(std::move(record));
    }
  }
  // The last transaction may end with the text instead of an ENDTRNS line.
  close_open();
  // Reached without a header only when the text held nothing but blank lines and ENDTRNS lines, as
  // any other line would have returned above.
  if (!any_header) return fail(AppError::validation(std::string(kEmptyFile)));
  return out;
}

// A missing column, a line that stops before it and a blank value all give nothing, so callers
// test one condition. The result is a copy that doesn't depend on the file's text.
std::optional<std::string> iif_field(const IifRecord& record, std::string_view column) {
  const auto v = record.find(column);
  if (!v) return std::nullopt;
  auto t = trim(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<double> parse_iif_amount(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = trim(*text);
  // Noted before the loop below drops the parentheses along with currency signs, commas and
  // spaces.
  const bool parenthesised = t.size() >= 2 && t.front() == '(' && t.back() == ')';
  std::string kept;
  for (char c : t) {
    // One letter refuses the whole figure. Without this, "1e5" would lose its letter and read as
    // 15.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::nullopt;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
  }
  if (kept.empty()) return std::nullopt;
  // A decimal number: an optional minus, digits with at most one point, at least one digit.
  std::size_t i = 0;
  bool negative = false;
  if (kept[0] == '-') {
    negative = true;
    i = 1;
  }
  // Traced: "$1,234.50" is kept as "1234.50" and passes; "1.2.3" fails at its second point, "12-"
  // at a minus that isn't first, and "-" for want of a digit.
  bool point = false, digit = false;
  for (std::size_t k = i; k < kept.size(); ++k) {
    if (kept[k] == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (kept[k] == '-') {
      return std::nullopt;
    } else {
      digit = true;
    }
  }
  if (!digit) return std::nullopt;
  double magnitude = 0;
  auto body = std::string_view(kept).substr(i);
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
  // The number must use up the kept text and fit a double; a figure out of range gives nothing
  // rather than infinity.
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(magnitude))
    return std::nullopt;
  double value = negative ? -magnitude : magnitude;
  // Parentheses mean negative whatever the sign inside, so "(12.50)" and "(-12.50)" both give
  // -12.5.
  if (parenthesised) return -std::fabs(value);
  return value;
}

std::optional<std::string> unreadable_iif_figure(const IifTransaction& t) {
  const auto check = [](const IifRecord& r, std::string_view kind) -> std::optional<std::string> {
    for (const std::string_view column : {"AMOUNT", "PRICE", "QNTY"}) {
      const auto text = iif_field(r, column);
      if (text && !parse_iif_amount(text))
        return fmt::format("Its {} line's {} \"{}\" is not an amount: only digits with a sign and a point are "
                           "read (with $ and commas), so exponents, hex and words are refused.",
                           kind, column, unicode::echoed(*text));
    }
    return std::nullopt;
  };
  if (auto reason = check(t.trns, "TRNS")) return reason;
  for (const auto& s : t.splits)
    if (auto reason = check(s, "SPL")) return reason;
  return std::nullopt;
}

namespace {

// A decimal piece with at most one leading "+".
std::optional<long long> date_piece(std::string_view p) {
  p = trim(p);
  if (p.starts_with('+')) p.remove_prefix(1);
  // Nine digits at most, so the sum below can't overflow and the year still fits an int.
  if (p.empty() || p.size() > 9) return std::nullopt;
  long long v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<std::string> calendar_date(long long y, long long m, long long d) {
  // The ranges are checked before the narrowing casts; ok() then refuses days the month lacks,
  // such as 2023-02-29.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(y)),
                                  std::chrono::month(static_cast<unsigned>(m)),
                                  std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  return dates::format(ymd);
}

}  // namespace

std::optional<std::string> parse_iif_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = trim(*text);
  if (auto iso = dates::parse(t, dates::Form::Strict)) return dates::format(*iso);
  // Year first, as "%Y-%m-%d" also reads it without leading zeros: "2024-1-5".
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    // The end of the text counts as a separator, so the last piece is stored too: "3/4/24" gives
    // "3", "4" and "24".
    if (i == t.size() || t[i] == '/' || t[i] == '-' || t[i] == '.') {
      pieces.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() != 3) return std::nullopt;
  if (t.find('/') == std::string_view::npos && t.find('.') == std::string_view::npos &&
      pieces[0].size() == 4) {
    auto y = date_piece(pieces[0]), m = date_piece(pieces[1]), d = date_piece(pieces[2]);
    // Once the text looks year first it is read that way or refused; it doesn't fall through to
    // the month-first reading.
    if (y && m && d && pieces[1].size() <= 2 && pieces[2].size() <= 2) return calendar_date(*y, *m, *d);
    return std::nullopt;
  }
  auto m = date_piece(pieces[0]), d = date_piece(pieces[1]), y = date_piece(pieces[2]);
  if (!m || !d || !y) return std::nullopt;
  long long year = *y;
  // Years of one or two characters are placed between 1970 and 2069: 24 becomes 2024, 69 becomes
  // 2069 and 70 becomes 1970. Longer years are taken as written.
  if (trim(pieces[2]).size() < 3) year += year < 70 ? 2000 : 1900;
  return calendar_date(year, *m, *d);
}

namespace {

std::string trns_type(const IifRecord& trns) {
  auto t = iif_field(trns, "TRNSTYPE");
  return t ? unicode::full_upper(*t) : std::string();
}

}  // namespace

std::pair<IifDocumentKind, std::string_view> classify_iif_transaction(const IifTransaction& t) {
  using K = IifDocumentKind;
  const std::string type = trns_type(t.trns);
  if (type == "INVOICE") return {K::Invoice, {}};
  if (type == "BILL") {
    auto amount = parse_iif_amount(iif_field(t.trns, "AMOUNT"));
    // The sign decides: a BILL of -120.00 is a bill and one of 35.00 a vendor credit. A missing,
    // unreadable or zero amount stays a bill.
    return {amount && *amount > 0 ? K::VendorCredit : K::Bill, {}};
  }
  if (type == "BILL CRD" || type == "BILL CREDIT" || type == "VENDOR CREDIT") return {K::VendorCredit, {}};
  if (type == "CREDIT MEMO") return {K::CustomerCredit, {}};
  if (type == "PURCHORDER" || type == "PURCHASE ORDER") return {K::PurchaseOrder, {}};
  if (type == "SALESORDER" || type == "SALES ORDER") return {K::SalesOrder, {}};
  for (std::string_view journal : {"CHECK", "DEPOSIT", "TRANSFER", "CASH SALE", "CREDIT CARD",
                                   "CASH REFUND", "CCARD REFUND", "GENERAL JOURNAL"})
    if (type == journal) return {K::JournalEntry, {}};
  for (std::string_view payment : {"PAYMENT", "BILLPMT", "BILL PMT", "BILLPMT-CHECK", "BILLPMT-CCARD"})
    if (type == payment)
      return {K::Skip,
              "A payment belongs to the invoice or bill it settles, which IIF doesn't say. Record "
              "it on the invoice or bill here."};
  if (type == "ESTIMATE") return {K::Skip, "Estimates aren't imported."};
  // A transaction with no TRNSTYPE also ends here, since its type reads as empty text.
  return {K::Skip, "Not a transaction type this importer reads."};
}

// Documents are recognised by this key on a later import, so changing its form would make
// documents stamped earlier look new.
std::string IifKeyMaker::next(const IifTransaction& t) {
  const std::string type = trns_type(t.trns);
  if (auto docnum = iif_field(t.trns, "DOCNUM")) return fmt::format("iif:{}:{}", type, *docnum);
  auto amount = parse_iif_amount(iif_field(t.trns, "AMOUNT")).value_or(0.0);
  std::string base = fmt::format("iif:{}:{}:{}:{:.2f}", type, iif_field(t.trns, "DATE").value_or(""),
                                 iif_field(t.trns, "NAME").value_or(""), amount);
  // Transactions alike in type, date text, name and amount are told apart by their order: two such
  // checks end in ":1" and ":2". One maker therefore has to see the transactions in file order, or
  // the numbers shift.
  const std::size_t n = ++seen_[base];
  return fmt::format("{}:{}", base, n);
}

std::vector<std::string> iif_transaction_keys(const std::vector<IifTransaction>& transactions) {
  std::vector<std::string> keys;
  keys.reserve(transactions.size());
  IifKeyMaker maker;
  for (const auto& t : transactions) keys.push_back(maker.next(t));
  return keys;
}

IifPreviewTransaction summarize_iif_transaction(const IifTransaction& t, std::size_t position,
                                                IifDocumentKind kind) {
  IifPreviewTransaction row;
  row.index = position + 1;
  row.trns_type = trns_type(t.trns);
  if (row.trns_type.empty()) row.trns_type = "?";
  row.becomes = std::string(kind_word(kind));
  auto date = iif_field(t.trns, "DATE");
  // A date that can't be read is shown in the file's own words, so the user sees what was wrong
  // with it.
  row.date = parse_iif_date(date).value_or(date.value_or(""));
  row.number = iif_field(t.trns, "DOCNUM");
  row.name = iif_field(t.trns, "NAME");
  row.amount = std::fabs(parse_iif_amount(iif_field(t.trns, "AMOUNT")).value_or(0.0));
  row.lines = t.splits.size();
  return row;
}

std::string iif_transaction_label(const IifPreviewTransaction& row) {
  if (row.number) return fmt::format("{} {}", row.trns_type, *row.number);
  return fmt::format("{} #{}", row.trns_type, row.index);
}

}  // namespace velquorn::iif_import_service
