// Reading an IIF text: lines, fields, header lines, transactions and list sections; the field,
// amount and date readers; what each transaction type becomes and the key it is known by.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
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

std::string_view trim(std::string_view s) { return unicode::trim_white_space(s); }

std::string upper_trimmed(std::string_view s) { return unicode::full_upper(trim(s)); }

}  // namespace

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
const std::string* IifRecord::find(std::string_view column) const {
  if (!header) return nullptr;
  for (std::size_t i = std::min(values.size(), header->columns.size()); i-- > 0;)
    if (header->columns[i] == column) return &values[i];
  return nullptr;
}

std::vector<std::string> split_iif_fields(std::string_view line) {
  std::vector<std::string> fields;
  // Room for exactly the line's fields: a file's records are most of what reading it holds.
  fields.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1);
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    std::string_view f = line.substr(start, tab == std::string_view::npos ? line.npos : tab - start);
    while (!f.empty() && f.back() == '\r') f.remove_suffix(1);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') {
      std::string_view inner = f.substr(1, f.size() - 2);
      std::string out;
      out.reserve(inner.size());
      for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
      }
      fields.push_back(std::move(out));
    } else {
      fields.emplace_back(f);
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

namespace {

// The columns that hold a name of a list element: the accounts, items and classes a line names,
// and every "...NAME" column of the lists.
bool is_iif_name_column(std::string_view column) {
  return column == "ACCNT" || column == "INVITEM" || column == "CLASS" || column.ends_with("NAME");
}

// The refusal of a field longer than common/text_limits allows, or none.
std::optional<std::string> overlong_iif_field(std::string_view column, std::string_view value) {
  const bool name = is_iif_name_column(column);
  if (name ? text_limits::name_within(value) : text_limits::within(value, text_limits::kMaxTextChars))
    return std::nullopt;
  return fmt::format("the {} \"{}...\" is longer than {} characters.", column,
                     unicode::first_characters(value, 20),
                     name ? text_limits::kMaxNameChars : text_limits::kMaxTextChars);
}

}  // namespace

Result<ParsedIifFile> parse_iif_file(std::string_view content) {
  // The byte-order mark, U+FEFF, as UTF-8; any number of them at the start.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (content.starts_with(kBom)) content.remove_prefix(kBom.size());

  ParsedIifFile out;
  std::unordered_map<std::string, std::shared_ptr<const IifHeader>> headers;
  std::optional<IifTransaction> open;
  bool any_header = false;
  auto close_open = [&] {
    if (open) {
      out.transactions.push_back(std::move(*open));
      open.reset();
    }
  };

  std::size_t line_number = 0;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    std::string_view line =
        content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? content.size() : nl + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trim(line).empty()) continue;

    auto fields = split_iif_fields(line);
    std::string keyword = upper_trimmed(fields[0]);
    if (keyword.starts_with('!')) {
      auto header = std::make_shared<IifHeader>();
      for (std::size_t i = 1; i < fields.size(); ++i) {
        header->columns.push_back(upper_trimmed(fields[i]));
      }
      headers[keyword.substr(1)] = std::move(header);
      any_header = true;
      continue;
    }
    if (keyword == "ENDTRNS") {
      close_open();
      continue;
    }
    if (!any_header) return fail(AppError::validation(std::string(kNoHeaders)));
    auto h = headers.find(keyword);
    if (h == headers.end()) {
      out.warnings.push_back(fmt::format("Line {}: \"{}\" has no header line, so it was ignored.",
                                         line_number, trim(fields[0])));
      continue;
    }
    IifRecord record{h->second, {}};
    const std::size_t n = std::min(fields.size() - 1, h->second->columns.size());
    record.values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (auto overlong = overlong_iif_field(h->second->columns[i], fields[i + 1]))
        return fail(AppError::validation(fmt::format("Line {}: {}", line_number, *overlong)));
      record.values.push_back(std::move(fields[i + 1]));
    }

    if (keyword == "TRNS") {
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
      auto section = out.lists.find(keyword);
      if (section == out.lists.end()) section = out.lists.emplace(keyword, std::vector<IifRecord>{}).first;
      section->second.push_back(std::move(record));
    }
  }
  close_open();
  if (!any_header) return fail(AppError::validation(std::string(kEmptyFile)));
  return out;
}

std::optional<std::string> iif_field(const IifRecord& record, std::string_view column) {
  const std::string* v = record.find(column);
  if (!v) return std::nullopt;
  auto t = trim(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<double> parse_iif_amount(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = trim(*text);
  const bool parenthesised = t.size() >= 2 && t.front() == '(' && t.back() == ')';
  std::string kept;
  for (char c : t) {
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
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(magnitude))
    return std::nullopt;
  double value = negative ? -magnitude : magnitude;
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
  if (p.empty() || p.size() > 9) return std::nullopt;
  long long v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<std::string> calendar_date(long long y, long long m, long long d) {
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
    if (i == t.size() || t[i] == '/' || t[i] == '-' || t[i] == '.') {
      pieces.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() != 3) return std::nullopt;
  if (t.find('/') == std::string_view::npos && t.find('.') == std::string_view::npos &&
      pieces[0].size() == 4) {
    auto y = date_piece(pieces[0]), m = date_piece(pieces[1]), d = date_piece(pieces[2]);
    if (y && m && d && pieces[1].size() <= 2 && pieces[2].size() <= 2) return calendar_date(*y, *m, *d);
    return std::nullopt;
  }
  auto m = date_piece(pieces[0]), d = date_piece(pieces[1]), y = date_piece(pieces[2]);
  if (!m || !d || !y) return std::nullopt;
  long long year = *y;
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
  return {K::Skip, "Not a transaction type this importer reads."};
}

std::string IifKeyMaker::next(const IifTransaction& t) {
  const std::string type = trns_type(t.trns);
  if (auto docnum = iif_field(t.trns, "DOCNUM")) return fmt::format("iif:{}:{}", type, *docnum);
  auto amount = parse_iif_amount(iif_field(t.trns, "AMOUNT")).value_or(0.0);
  std::string base = fmt::format("iif:{}:{}:{}:{:.2f}", type, iif_field(t.trns, "DATE").value_or(""),
                                 iif_field(t.trns, "NAME").value_or(""), amount);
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
