/*
 * Turns a receipt's stored file into a vendor name, a total and a date. scan_receipt_file reads
 * the bytes, picks the PDF reader or the outside OCR program by what the bytes are, and passes the
 * resulting text to scan_text. That runs three extractors, each working line by line on the text
 * alone; one that finds nothing leaves its field empty, which is no error. The only state kept
 * between calls is the answer of the tesseract probe, held under a mutex.
 */
#include "services/purchases/receipt_ocr_service.h"
#include "common/text_cut.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "readers/outside_program.h"
#include "readers/pdf_text.h"
#include "services/storage/stored_files.h"

namespace velquorn::receipt_ocr_service {

namespace {

// The lines of a text: cut at each line feed, a carriage return before it dropped, and no empty
// last line after a final line feed.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  // The visitor answers true to stop and false to go on. "a\r\nb\n" gives "a" and "b": after the
  // last feed `at` equals the size and the loop ends. A last line without a feed keeps its
  // carriage return.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (visit(line)) return;
    at = end + 1;
  }
}

// The views point into `text`, so the caller must keep that string alive and unchanged while it
// uses them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) {
    lines.push_back(line);
    return false;
  });
  return lines;
}

// Unicode's lower-case mapping of every character (a character may become several).
std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = unicode::decode_utf8_at(text, at);
    // ASCII takes the short path. A character that grows in lower case shifts what follows, so
    // positions in the result do not match positions in the input; malformed bytes are copied as
    // they are.
    if (c.code_point < 0x80 && c.well_formed) {
      const char b = static_cast<char>(c.code_point);
      out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b;
    } else if (c.well_formed) {
      out += unicode::full_lower(c.code_point);
    } else {
      out.append(text.substr(at, c.size));
    }
    at += c.size;
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of ASCII digits as an unsigned 32-bit value, or none when it does not fit.
std::optional<std::uint32_t> u32_of(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t v = 0;
  // A run over 4294967295 is reported as out of range and gives none, so a long reference number
  // never wraps into a plausible day or year.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::optional<std::string> calendar_date(std::uint32_t month, std::uint32_t day, std::uint32_t year) {
  // A year below 100 is put in this century: 24 becomes 2024. Years from 100 to 1999 stay as they
  // are and fail the range check below.
  if (year < 100) year += 2000;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 2000 || year > 2099)
    return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

// Month/day/year with `sep` between the parts, within pieces cut at every other character.
std::optional<std::string> separated_date(std::string_view line, char sep) {
  std::size_t at = 0;
  while (at < line.size()) {
    if (!is_digit(line[at]) && line[at] != sep) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && (is_digit(line[end]) || line[end] == sep)) ++end;
    const std::string_view piece = line.substr(at, end - at);
    // Moved on before the piece is examined, so that every `continue` below goes to the next
    // piece. With '/', "03/15/24 10:30" is cut into "03/15/24", "10" and "30", and only the first
    // has three parts.
    at = end;
    std::array<std::string_view, 3> parts;
    std::size_t count = 0, from = 0;
    bool too_many = false;
    while (true) {
      const std::size_t cut = piece.find(sep, from);
      const std::string_view part =
          piece.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
      // Checked before storing, so a fourth part never writes past the array; "1/2/3/4" is dropped
      // whole.
      if (count == 3) {
        too_many = true;
        break;
      }
      parts[count++] = part;
      if (cut == std::string_view::npos) break;
      from = cut + 1;
    }
    if (too_many || count != 3) continue;
    const auto m = u32_of(parts[0]), d = u32_of(parts[1]), y = u32_of(parts[2]);
    if (!m || !d || !y) continue;
    // Three numbers that make no date, such as a month of 13, do not end the search: a later piece
    // of the line may still match.
    if (auto date = calendar_date(*m, *d, *y)) return date;
  }
  return std::nullopt;
}

// The order matters: the index plus one is the month's number. Three letters also find the full
// names.
constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};

std::optional<std::string> month_name_date(std::string_view trimmed) {
  const std::string lower = lower_text(trimmed);
  const std::string_view line(lower);
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    // Months are tried in calendar order, not in the order they stand in the line, and only digits
    // after the name are read. "Mar 5, 2024" gives 3, 5 and 2024, hence "2024-03-05".
    const std::size_t found = line.find(kMonthNames[m]);
    if (found == std::string_view::npos) continue;
    const std::string_view rest = line.substr(found + kMonthNames[m].size());
    std::optional<std::uint32_t> numbers[2];
    int taken = 0;
    std::size_t at = 0;
    while (at < rest.size() && taken < 2) {
      if (!is_digit(rest[at])) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < rest.size() && is_digit(rest[end])) ++end;
      // A run too long for 32 bits is skipped without using up one of the two places.
      if (auto v = u32_of(rest.substr(at, end - at))) numbers[taken++] = v;
      at = end;
    }
    if (taken < 2) continue;
    if (auto date = calendar_date(static_cast<std::uint32_t>(m + 1), *numbers[0], *numbers[1]))
      return date;
  }
  return std::nullopt;
}

// Whether `keyword` occurs in the line where a word begins: "total" counts in "Total:" but not
// inside "Subtotal", which has a keyword of its own. A byte of a character beyond ASCII before it
// counts as a letter.
bool has_word_starting(std::string_view line, std::string_view keyword) {
  // The line must already be lower case, since only 'a' to 'z' count as letters here. The search
  // goes on after a hit inside a word, so "subtotal, total" still counts for "total".
  for (std::size_t at = line.find(keyword); at != std::string_view::npos; at = line.find(keyword, at + 1)) {
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(line[at - 1]);
    const bool in_word = before >= 0x80 || (before >= 'a' && before <= 'z') || is_digit(line[at - 1]);
    if (!in_word) return true;
  }
  return false;
}

// The flag separates two empty results: true for a PDF that gave no text, false when the OCR
// program could not be used.
models::ReceiptScan empty_scan(bool available) {
  models::ReceiptScan scan;
  scan.is_available = available;
  return scan;
}

models::ReceiptScan scan_text(std::string text) {
  models::ReceiptScan scan;
  scan.vendor_name = extract_vendor_name(text);
  scan.amount = extract_total_amount(text);
  scan.date = extract_receipt_date(text);
  // Moved last, because the extractors above read views of the same string.
  scan.raw_text = std::move(text);
  return scan;
}

// Used for the version probe as well as for scans, so a probe that hangs is also ended.
outside_program::Limits tesseract_limits() {
  outside_program::Limits limits;
  limits.time = std::chrono::seconds(kTesseractSeconds);
  // One thread per run: a receipt is small, and its own threads only contend with each other and
  // with the program's (several scans may run at once) for the same cores.
  limits.environment_defaults = {"OMP_THREAD_LIMIT=1"};
  return limits;
}

// Held while the probe runs, so scans that start together wait for one answer instead of each
// starting the program.
std::mutex g_probe_mutex;
std::optional<bool> g_probe;

}  // namespace

std::optional<std::string> extract_vendor_name(std::string_view text) {
  std::optional<std::string> vendor;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view trimmed = unicode::trim_white_space(line);
    if (trimmed.size() < 3) return false;
    std::size_t letters = 0, marks = 0;
    std::string kept;
    kept.reserve(trimmed.size());
    std::size_t at = 0;
    while (at < trimmed.size()) {
      const auto c = unicode::decode_utf8_at(trimmed, at);
      if (!unicode::is_white_space(c.code_point)) ++marks;
      if (c.well_formed && u_isUAlphabetic(static_cast<UChar32>(c.code_point))) ++letters;
      if (c.code_point != U'|' && c.code_point != U'\\') kept.append(trimmed.substr(at, c.size));
      at += c.size;
    }
    // Counted over the whole line, before "|" and "\" are dropped. "ACME #12" has 4 letters among
    // 7 marks and 8 > 7, so it is taken; "Tel 555-1234" has 3 among 11 and is passed over.
    if (letters * 2 <= marks) return false;
    const std::string_view name = unicode::trim_white_space(kept);
    if (name.size() <= 2) return false;
    vendor = std::string(name);
    return true;
  });
  return vendor;
}

std::optional<double> find_amount_in_line(std::string_view line) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  std::string kept;
  while (i < n) {
    const char c = line[i];
    if (c == '$') {
      ++i;
      while (i < n) {
        const auto w = unicode::decode_utf8_at(line, i);
        if (!w.well_formed || !unicode::is_white_space(w.code_point)) break;
        i += w.size;
      }
      if (i >= n) return std::nullopt;
      continue;
    }
    if (c != '-' && !is_digit(c)) {
      ++i;
      continue;
    }
    const bool negative = c == '-';
    std::size_t j = negative ? i + 1 : i;
    kept.clear();
    bool point = false;
    for (; j < n; ++j) {
      const char d = line[j];
      if (is_digit(d)) kept += d;
      else if (d == '.' && !point) {
        kept += d;
        point = true;
      } else if (d != ',') break;
    }
    // A point and at least two digits are required, so quantities and "5." are ignored. In "2 x
    // $1,234.50" the 2 has no point; the next run is kept as "1234.50" and answers 1234.5.
    if (point && kept.size() >= 3) {
      double value = 0;
      // Digits beyond a million's can only fail the bound; reading them all would not change that.
      const auto [end, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), value);
      const bool read = ec == std::errc() || ec == std::errc::result_out_of_range;
      // A number outside the bounds, such as 0.00, does not end the search; the next one in the
      // line is tried.
      if (read && ec == std::errc() && value > 0 && value < 1000000)
        return negative ? -value : value;
      (void)end;
    }
    // At least the sign or first digit has been consumed, so the loop always advances.
    i = j;
  }
  return std::nullopt;
}

std::optional<double> extract_total_amount(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kKeywords = {
      "grand total", "amount due", "balance due", "total due", "total:", "total ", "subtotal"};
  // Must outlive `lines`, whose views point into it.
  const std::string lower = lower_text(text);
  const auto lines = lines_of(lower);
  // Keywords are the outer loop so that rank beats position: with "Subtotal 10.00" above "Total
  // 10.80", "total " is tried first and answers 10.80. A matching line without an amount is passed
  // over.
  for (const auto keyword : kKeywords)
    for (const auto line : lines)
      if (has_word_starting(line, keyword))
        if (auto amount = find_amount_in_line(line)) return amount;
  std::optional<double> largest;
  for (const auto line : lines)
    if (auto amount = find_amount_in_line(line); amount && (!largest || *amount > *largest))
      largest = amount;
  return largest;
}

std::optional<std::string> extract_receipt_date(std::string_view text) {
  std::optional<std::string> date;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view trimmed = unicode::trim_white_space(line);
    // The order of the formats holds only within one line: a dashed date on an earlier line wins
    // over a slashed one further down.
    date = separated_date(trimmed, '/');
    if (!date) date = separated_date(trimmed, '-');
    if (!date) date = month_name_date(trimmed);
    return date.has_value();
  });
  return date;
}

bool tesseract_available() {
  const std::lock_guard lock(g_probe_mutex);
  if (!g_probe) {
    const std::string args[] = {"--version"};
    const auto run = outside_program::run("tesseract", args, tesseract_limits());
    // Failure is remembered too, so a program installed later goes unnoticed until
    // forget_tesseract_probe is called or the process restarts.
    g_probe = run.ending == outside_program::Ending::Exited && run.exit_status == 0;
  }
  return *g_probe;
}

void forget_tesseract_probe() {
  const std::lock_guard lock(g_probe_mutex);
  g_probe.reset();
}

Result<models::ReceiptScan> scan_receipt_file(const std::filesystem::path& receipts_folder,
                                              const models::Receipt& receipt) {
  // No path means the stored name was not accepted as a file of this folder; that answers the same
  // NotFound as a file that is gone.
  const auto path = stored_files::file_in(receipts_folder, receipt.file_name);
  auto bytes = stored_files::read_stored(receipts_folder, receipt.file_name);
  if (!path || (!bytes && bytes.error() == ENOENT))
    return fail(AppError::not_found(fmt::format("Receipt file not found: {}", unicode::echoed(receipt.file_path))));
  if (!bytes)
    return fail(AppError::other("Failed to read receipt file: " + stored_files::failure_text(bytes.error())));

  // The content decides, never the name: the OCR program takes any file that is not an image for
  // a list of other files to read, so nothing else is handed to it.
  const auto kind = stored_files::content_media_type(*bytes);
  if (kind == "application/pdf") {
    auto text = pdf_text::extract(*bytes);
    // A PDF that cannot be extracted gives an empty scan, not an error, so the user can still fill
    // in the receipt by hand.
    if (!text || unicode::trim_white_space(*text).empty()) return empty_scan(true);
    return scan_text(unicode::repair_utf8(*text));
  }
  if (!kind || !kind->starts_with("image/"))
    return fail(AppError::validation(
        "The receipt's file is not an image or a PDF by its content, so it cannot be read"));

  // Asked only once the content is known to be an image, so PDFs are read even where the program
  // is not installed.
  if (!tesseract_available()) return empty_scan(false);
  // "stdout" makes the program write the text to its output, which arrives in run.out, instead of
  // to a file; page segmentation mode 6 treats the image as one uniform block of text.
  const std::string args[] = {path->string(), "stdout", "--psm", "6"};
  const auto run = outside_program::run("tesseract", args, tesseract_limits());
  switch (run.ending) {
    case outside_program::Ending::Unstarted:
      return fail(AppError::other(fmt::format("Failed to run Tesseract: {}", run.start_failure)));
    case outside_program::Ending::TimedOut:
      return fail(AppError::other("Tesseract OCR failed: timed out"));
    case outside_program::Ending::Exited: break;
  }
  // The program's own messages name files and folders of this machine: only its text is shown.
  if (run.exit_status != 0)
    return fail(AppError::other("Tesseract OCR failed: the image could not be read"));
  return scan_text(unicode::repair_utf8(run.out));
}

}  // namespace velquorn::receipt_ocr_service
