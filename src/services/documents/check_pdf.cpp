/*
 * Draws checks on letter pages, each with a check face at the top and two stubs below it, and
 * returns the finished PDF as bytes. The three generate functions share one course: refuse what
 * cannot be printed, load the company settings, open a document, shift the drawing by the stored
 * alignment, draw face and stubs, end the shift and serialize. Register checks use a stub that
 * lists account rows, while the single check and the alignment test use a shorter one with only
 * the total. Positions on the face are in inches from the top left, and stub positions are in
 * millimetres from the bottom of the page.
 */
#include "services/documents/check_pdf.h"

#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/company/company_settings.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"

namespace velquorn::pdf_service {

namespace {

constexpr float kMmPerInch = 25.4f;
// Positions on the face are given in inches from the page's top-left corner.
float x_in(float inches) { return inches * kMmPerInch; }
float y_in(float inches) { return kLetterHeight - inches * kMmPerInch; }

bool is_blank_text(std::string_view s) { return unicode::trim_white_space(s).empty(); }

constexpr std::array<std::string_view, 20> kOnes{
    "Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
// The first two entries are placeholders that keep the index equal to the tens digit; values below
// 20 are taken from kOnes.
constexpr std::array<std::string_view, 10> kTens{"",      "",      "Twenty",  "Thirty", "Forty",
                                                 "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
// One entry for each group of three digits, lowest first, with the leading space included. The
// length of this table also limits how many groups check_amount_words takes.
constexpr std::array<std::string_view, 4> kScales{"", " Thousand", " Million", " Billion"};

// Words for one group of three digits, 0 to 999. 342 gives "Three Hundred Forty-Two", 115 gives
// "One Hundred Fifteen" and 300 gives "Three Hundred" without a space at the end. Zero gives an
// empty text, so the caller has to skip such a group or its scale word would stand alone.
std::string group_words(std::int64_t g) {
  std::string out;
  if (g >= 100) {
    out += std::string(kOnes[static_cast<std::size_t>(g / 100)]) + " Hundred";
    if (g % 100 != 0) out += " ";
  }
  const std::int64_t r = g % 100;
  if (r >= 20) {
    out += kTens[static_cast<std::size_t>(r / 10)];
    if (r % 10 != 0) out += "-" + std::string(kOnes[static_cast<std::size_t>(r % 10)]);
  } else if (r >= 1) {
    out += kOnes[static_cast<std::size_t>(r)];
  }
  return out;
}

// Splits at line feeds, trims each piece and drops the blank ones. Trimming also takes off the
// carriage return of a Windows line end. A block of nothing but white space gives an empty list,
// which the callers read as "no address".
std::vector<std::string> address_lines(std::string_view block) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes the size itself: a text that ends in a line feed has one more, empty piece,
  // which is then dropped.
  while (start <= block.size()) {
    const auto end = block.find('\n', start);
    const auto piece = block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const auto t = unicode::trim_white_space(piece);
    if (!t.empty()) out.emplace_back(t);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The vendor's printed address when the check has none of its own; empty when it cannot be read.
std::vector<std::string> vendor_address(db::Database& db, std::int64_t vendor_id) {
  struct Address {
    std::optional<std::string> line1, line2, city, state, postal;
  };
  auto c = db.lock();
  auto row = db::query_one(
      c, "SELECT address_line1, address_line2, city, state, postal_code FROM vendors WHERE id = ?1",
      [](const db::Statement& st) -> Result<Address> {
        Address a;
        VQ_READ(a.line1, models::rows::opt_text(st, 0));
        VQ_READ(a.line2, models::rows::opt_text(st, 1));
        VQ_READ(a.city, models::rows::opt_text(st, 2));
        VQ_READ(a.state, models::rows::opt_text(st, 3));
        VQ_READ(a.postal, models::rows::opt_text(st, 4));
        return a;
      },
      vendor_id);
  std::vector<std::string> out;
  // A failed query and an unknown vendor look the same to the caller: the check is then drawn
  // without an address instead of being refused.
  if (!row || !*row) return out;
  const Address& a = **row;
  for (const auto* line : {&a.line1, &a.line2})
    if (*line && !is_blank_text(**line)) out.emplace_back(unicode::trim_white_space(**line));
  auto place = format_city_state_zip(a.city, a.state, a.postal);
  if (!place.empty()) out.push_back(std::move(place));
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// Stub of a register check, drawn downward from `top` in millimetres. The lines below the heading
// have no fixed place: a memo moves them down by 5 mm, and the total follows the last row.
void draw_stub(PdfLayer layer, PdfFont regular, PdfFont bold, float top,
               const models::RegisterEntryDetail& check, std::string_view company,
               const std::vector<CheckStub>& rows, std::string_view currency) {
  const auto& e = check.entry;
  draw_hline(layer, 18, 198, top + 3);
  draw_text(layer, e.payee.value_or(""), 10, 18, top - 2, bold);
  draw_text(layer, company, 8, 18, top - 6, regular);
  draw_text_right(layer, fmt::format("Check No. {}", e.reference.value_or("")), 10, 198, top - 2, bold);
  draw_text_right(layer, dates::display(e.date), 8, 198, top - 6, regular);
  float header = top - 13;
  if (e.memo && !e.memo->empty()) {
    draw_text(layer, fmt::format("Memo: {}", *e.memo), 8, 18, top - 13, regular);
    header = top - 18;
  }
  draw_text(layer, "Account", 8, 18, header, bold);
  draw_text(layer, "Memo", 8, 92, header, bold);
  draw_text_right(layer, "Amount", 8, 198, header, bold);
  // Limiting the rows keeps the stub inside its third of the page. With a memo and the full 14
  // rows, a stub at 182 has its heading at 164 and its total at 105.1, still above the perforation
  // that lies 7 inches from the top.
  const auto drawn = stub_rows_to_draw(rows);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const float y = header - 4.2f - 3.8f * static_cast<float>(i);
    draw_text(layer, drawn[i].account, 8, 18, y, regular);
    draw_text(layer, drawn[i].memo, 8, 92, y, regular);
    draw_text_right(layer, format_money(drawn[i].amount, currency), 8, 198, y, regular);
  }
  const float below = header - 4.2f - 3.8f * static_cast<float>(drawn.size());
  draw_hline(layer, 130, 198, below + 1.6f);
  draw_text(layer, "Check amount", 9, 110, below - 1.5f, bold);
  // The total is the entry's own amount, not a sum of the rows above it.
  draw_text_right(layer, format_money(e.amount, currency), 9, 198, below - 1.5f, bold);
}

}  // namespace

Result<CheckAlignment> load_check_alignment(db::Database& db) {
  auto c = db.lock();
  auto row = db::query_one(
      c, "SELECT offset_right, offset_down, print_labels FROM check_print_settings WHERE id = 1",
      [](const db::Statement& st) -> Result<CheckAlignment> {
        CheckAlignment a;
        VQ_READ(a.offset_right, models::rows::amount(st, 0));
        VQ_READ(a.offset_down, models::rows::amount(st, 1));
        VQ_READ(a.print_labels, models::rows::flag_nonzero(st, 2));
        return a;
      });
  if (!row) return fail(row.error());
  // No saved row is not an error: the defaults of CheckAlignment apply until something is stored.
  // Only a query or a value that cannot be read fails.
  return row->value_or(CheckAlignment{});
}

// The stored inches turned into PDF points, 72 to the inch. Down becomes negative because the
// page's heights grow upward: 0.25 right and 0.10 down give 18 and -7.2. Settings that cannot be
// read mean no shift, so a check can still be made.
std::pair<float, float> check_offset_points(db::Database& db) {
  auto a = load_check_alignment(db);
  if (!a) return {0.0f, 0.0f};
  return {static_cast<float>(a->offset_right * 72.0), static_cast<float>(a->offset_down * -72.0)};
}

bool check_labels_enabled(db::Database& db) {
  auto a = load_check_alignment(db);
  // False as well when the settings cannot be read, in which case only the variable fields are
  // drawn.
  return a && a->print_labels;
}

Result<CheckAlignment> store_check_alignment(db::Database& db, const CheckAlignment& alignment) {
  constexpr double kLimitInches = 1.0;
  const auto check = [&](double value, std::string_view direction) -> Status {
    // The allowance keeps a value typed as 1.00 from failing on its binary representation.
    if (!std::isfinite(value) || std::abs(value) > kLimitInches + 1e-9)
      return fail(AppError::validation(
          fmt::format("Move the printing {} by at most {:.2f} inch either way.", direction, kLimitInches)));
    return {};
  };
  if (auto r = check(alignment.offset_right, "right"); !r) return fail(r.error());
  if (auto r = check(alignment.offset_down, "down"); !r) return fail(r.error());
  // 0.125 is stored as 0.13 and -0.125 as -0.13.
  const auto hundredths = [](double v) { return std::round(v * 100.0) / 100.0; };  // halves away from zero
  CheckAlignment stored{hundredths(alignment.offset_right), hundredths(alignment.offset_down),
                        alignment.print_labels};
  auto c = db.lock();
  // The table is used as a single row with id 1: the first save inserts it and later saves update
  // it in place.
  if (auto r = db::execute(c, "INSERT INTO check_print_settings (id, offset_right, offset_down, print_labels, updated_at) "
      "VALUES (1, ?1, ?2, ?3, datetime('now')) "
      "ON CONFLICT(id) DO UPDATE SET offset_right = excluded.offset_right, offset_down = excluded.offset_down, "
      "print_labels = excluded.print_labels, updated_at = datetime('now')", stored.offset_right, stored.offset_down, stored.print_labels ? 1 : 0); !r) return fail(r.error());
  // The rounded values go back to the caller, so what is shown matches what later prints will use.
  return stored;
}

PdfContext start_check_pdf(std::string_view title) { return new_letter_document(title); }

// Everything drawn until end_offset_block is moved by this many points. Each begin needs its end
// on the same page, because a PDF page must close the graphics states it opens.
void begin_offset_block(PdfLayer layer, float dx_pt, float dy_pt) { save_graphics_state(layer, dx_pt, dy_pt); }
void end_offset_block(PdfLayer layer) { restore_graphics_state(layer); }

// Separators appear only between parts that exist: "Anytown, ST 12345", "Anytown 12345" without a
// state, "ST 12345" without a city. With all three missing or empty the line is empty, and callers
// leave it out.
std::string format_city_state_zip(const std::optional<std::string>& city,
                                  const std::optional<std::string>& state,
                                  const std::optional<std::string>& postal_code) {
  const bool has_city = city && !city->empty();
  const bool has_state = state && !state->empty();
  std::string line = has_city ? *city : std::string();
  if (has_state) line += (has_city ? ", " : "") + *state;
  if (postal_code && !postal_code->empty()) line += (line.empty() ? "" : " ") + *postal_code;
  return line;
}

std::string check_amount_figures(double amount) {
  // The sign is put on separately, so the grouping sees digits and the decimal point only. 1234.56
  // becomes "**1,234.56"; the stars leave no room for a digit written in front.
  return "**" + std::string(amount < 0 ? "-" : "") + group_thousands(fmt::format("{:.2f}", std::abs(amount)));
}

std::string check_amount_words(double amount) {
  // Amounts a check cannot state are refused before printing (check_amount_printable).
  const std::int64_t all_cents = amount < 0 ? 0 : money::to_cents(amount).value_or(0);
  const std::int64_t dollars = all_cents / 100;
  const std::int64_t c = all_cents % 100;
  // Needed because zero dollars make no groups at all, which would leave the text without a word
  // before "and".
  if (dollars == 0) return fmt::format("Zero and {:02}/100", c);
  std::vector<std::int64_t> groups;
  // Groups are collected lowest first, so a group's index is also its index in kScales. 1,000,005
  // gives 5, 0, 1.
  for (std::int64_t d = dollars; d > 0 && groups.size() < kScales.size(); d /= 1000) groups.push_back(d % 1000);
  std::string words;
  // Runs from the highest group down; the test comes before the decrement because an unsigned
  // index cannot go below zero. Groups of zero are skipped, so 1,000,005 reads "One Million Five"
  // with no "Thousand".
  for (std::size_t i = groups.size(); i-- > 0;) {
    if (groups[i] == 0) continue;
    if (!words.empty()) words += ' ';
    words += group_words(groups[i]) + std::string(kScales[i]);
  }
  return fmt::format("{} and {:02}/100", words, c);
}

// Fills the rest of the line with stars so that nothing can be written in after the words. The
// width is measured at 10 points, the size draw_check_face uses for this line; a change to one
// needs the same change to the other.
std::string check_amount_words_line(double amount) {
  std::string line = check_amount_words(amount) + " ";
  // 6.05 inches. The line starts 1.25 inches from the left edge, so the stars stop before 7.30,
  // just short of the end of the printed rule at 7.35.
  constexpr float kLimitMm = 153.67f;
  while (text_width_em(line + "*") * 10.0f * kMmPerPoint < kLimitMm) line += '*';
  return line;
}

// Callers run this before drawing, because check_amount_words turns an amount it cannot convert
// into zero instead of failing. `what` opens the sentence shown to the user, such as "Check 1042".
Status check_amount_printable(double amount, std::string_view what) {
  const auto cents = money::to_cents(amount);
  if (!cents || *cents <= 0)
    return fail(AppError::validation(fmt::format(
        "{} can't be printed: a check's amount must be from 0.01 to 999,999,999,999.99, so that its words "
        "can state it.",
        what)));
  return {};
}

// Draws the variable fields first and then, if asked, the captions, rules and company block around
// them. The two parts share their coordinates: each rule under a field lies 0.05 inch below that
// field's baseline, so a field and its rule must be moved together.
void draw_check_face(PdfLayer layer, PdfFont regular, PdfFont bold,
                     const models::CompanySettings& settings, std::string_view payee,
                     std::string_view address_block, double amount, std::string_view date,
                     std::string_view memo, std::string_view check_number, bool print_labels) {
  draw_text(layer, dates::display(date), 10, x_in(6.94f), y_in(0.94f), regular);
  draw_text(layer, payee, 11, x_in(1.25f), y_in(1.43f), bold);
  draw_text(layer, check_amount_figures(amount), 11, x_in(6.94f), y_in(1.43f), bold);
  draw_text(layer, check_amount_words_line(amount), 10, x_in(1.25f), y_in(1.85f), regular);
  const auto lines = address_lines(address_block);
  if (!lines.empty()) {
    // Holds views into `lines` and the payee, so both must stay alive until the block has been
    // drawn.
    std::vector<std::string_view> block{payee};
    for (const auto& l : lines) block.push_back(l);
    const std::size_t n = block.size();
    // The block grows upward from a fixed last line at 2.68 inches, 0.16 inch a line. With the
    // payee and two address lines the heights are 2.36, 2.52 and 2.68, so a longer address never
    // runs down into the memo.
    for (std::size_t i = 0; i < n; ++i)
      draw_text(layer, block[i], 9, x_in(1.25f), y_in(2.68f - 0.16f * static_cast<float>(n - 1 - i)), regular);
  }
  if (!is_blank_text(memo)) draw_text(layer, memo, 9, x_in(0.69f), y_in(2.96f), regular);
  // Everything after this is the form itself; without labels the sheet is expected to carry it
  // already.
  if (!print_labels) return;

  draw_text(layer, settings.company_name, 11, x_in(0.25f), y_in(0.40f), bold);
  // At most two lines, the street and the place. A missing street lets the place move up to the
  // first position.
  std::vector<std::string> company_lines;
  if (settings.address_line1 && !is_blank_text(*settings.address_line1)) company_lines.push_back(*settings.address_line1);
  auto place = format_city_state_zip(settings.city, settings.state, settings.postal_code);
  if (!is_blank_text(place)) company_lines.push_back(std::move(place));
  for (std::size_t i = 0; i < company_lines.size(); ++i)
    draw_text(layer, company_lines[i], 8, x_in(0.25f), y_in(i == 0 ? 0.56f : 0.70f), regular);
  draw_text_right(layer, fmt::format("No. {}", check_number), 11, x_in(7.90f), y_in(0.42f), bold);
  draw_text(layer, "DATE", 7, x_in(6.45f), y_in(0.94f), regular);
  draw_hline(layer, x_in(6.90f), x_in(7.90f), y_in(0.99f));
  draw_text(layer, "PAY TO THE", 7, x_in(0.25f), y_in(1.33f), regular);
  draw_text(layer, "ORDER OF", 7, x_in(0.25f), y_in(1.44f), regular);
  draw_hline(layer, x_in(1.20f), x_in(6.60f), y_in(1.48f));
  draw_text(layer, "$", 11, x_in(6.78f), y_in(1.43f), bold);
  draw_hline(layer, x_in(6.90f), x_in(7.90f), y_in(1.48f));
  draw_hline(layer, x_in(0.25f), x_in(7.35f), y_in(1.90f));
  draw_text(layer, "DOLLARS", 7, x_in(7.40f), y_in(1.85f), regular);
  draw_text(layer, "MEMO", 7, x_in(0.25f), y_in(2.96f), regular);
  draw_hline(layer, x_in(0.65f), x_in(4.20f), y_in(3.01f));
  draw_hline(layer, x_in(4.90f), x_in(7.90f), y_in(3.01f));
  draw_text(layer, "AUTHORIZED SIGNATURE", 7, x_in(5.85f), y_in(3.13f), regular);
}

// The short stub, with no account rows. `base` is a height in millimetres from the bottom of the
// page, and a memo pushes the total down by 6 mm to make room for its line.
void draw_check_stub(PdfLayer layer, PdfFont regular, PdfFont bold,
                     const models::CompanySettings& settings, std::string_view payee, double amount,
                     std::string_view currency, std::string_view date, std::string_view memo,
                     std::string_view check_number, float base) {
  draw_hline(layer, 18, 198, base + 3);
  draw_text(layer, payee, 10, 18, base - 2, bold);
  draw_text_right(layer, fmt::format("Check No. {}", check_number), 10, 198, base - 2, bold);
  draw_text(layer, settings.company_name, 8, 18, base - 6, regular);
  draw_text_right(layer, dates::display(date), 8, 198, base - 6, regular);
  float total_y = base - 14;
  if (!memo.empty()) {
    draw_text(layer, fmt::format("Memo: {}", memo), 9, 18, base - 14, regular);
    total_y = base - 20;
  }
  draw_hline(layer, 130, 198, total_y + 4);
  draw_text(layer, "Check amount", 9, 110, total_y, bold);
  draw_text_right(layer, format_money(amount, currency), 9, 198, total_y, bold);
}

namespace {

// Serializes the document, which is used up by this. A failure keeps its message but becomes a
// validation error, the kind the other refusals here have.
Result<std::string> finished_check_bytes(PdfContext&& doc) {
  auto bytes = document_bytes(std::move(doc));
  if (!bytes) return fail(AppError::validation(bytes.error().message));
  return bytes;
}

}  // namespace

Result<std::string> generate_check_alignment_test_pdf(db::Database& db) {
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  auto alignment = load_check_alignment(db);
  if (!alignment) return fail(alignment.error());
  PdfContext doc = start_check_pdf("Check alignment test");
  const PdfLayer layer = current_layer(doc);
  // The perforations in millimetres from the top: 3.5 inches is 88.9 and 7 inches is 177.8. They
  // are drawn before the offset block begins, so they stay at their true place on the sheet and
  // only the sample check moves against them.
  for (const auto& [mm, label] : {std::pair{88.9f, "3.5"}, std::pair{177.8f, "7"}}) {
    const float y = kLetterHeight - mm;
    draw_hline(layer, 6, 210, y);
    draw_text(layer, fmt::format("Perforation {}\" from the top", label), 7, 150, y + 1.2f, doc.font);
  }
  draw_text(layer,
            "Check alignment test: print on plain paper at 100% / actual size, then hold it against a sheet of "
            "checks in front of a light.",
            7, 8, 274, doc.font);
  draw_text(layer,
            fmt::format("Printing moved {:.2f}\" right and {:.2f}\" down (Settings, Check Printing). Each field "
                        "should sit in its box on the check.",
                        alignment->offset_right, alignment->offset_down),
            7, 8, 6, doc.font);
  constexpr std::string_view kPayee = "Sample Payee";
  constexpr double kAmount = 1234.56;
  constexpr std::string_view kMemo = "Alignment test";
  constexpr std::string_view kNumber = "0000";
  const std::string today = clock::today_text();
  const auto [dx, dy] = check_offset_points(db);
  begin_offset_block(layer, dx, dy);
  // The same drawing function and label setting as a real check, so the sheet shows where the
  // fields of a real one will land.
  draw_check_face(layer, doc.font, doc.font_bold, *settings, kPayee, "123 Main Street, Anytown, ST 12345", kAmount,
                  today, kMemo, kNumber, check_labels_enabled(db));
  for (const float base : {kUpperStubBase, kLowerStubBase})
    draw_check_stub(layer, doc.font, doc.font_bold, *settings, kPayee, kAmount, settings->currency_code, today, kMemo,
                    kNumber, base);
  end_offset_block(layer);
  return finished_check_bytes(std::move(doc));
}

Result<std::string> generate_single_check_pdf(db::Database& db, std::string_view payee,
                                              std::string_view payee_address, double amount,
                                              std::string_view date, std::string_view memo,
                                              std::string_view check_number, std::string_view currency) {
  // The number names the document too, and a check's number box holds a short one.
  constexpr std::size_t kCheckNumberAtMost = 20;
  // The number and the amount are checked before the settings are read or a document is opened.
  if (check_number.size() > kCheckNumberAtMost)
    return fail(AppError::validation(fmt::format("A check number has at most {} characters.", kCheckNumberAtMost)));
  if (auto r = check_amount_printable(amount, fmt::format("Check {}", check_number)); !r) return fail(r.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  PdfContext doc = start_check_pdf(fmt::format("Check {}", check_number));
  const PdfLayer layer = current_layer(doc);
  const auto [dx, dy] = check_offset_points(db);
  begin_offset_block(layer, dx, dy);
  draw_check_face(layer, doc.font, doc.font_bold, *settings, payee, payee_address, amount, date, memo,
                  check_number, check_labels_enabled(db));
  // Both stubs carry the same content at two heights. An empty currency falls back to the
  // company's own.
  for (const float base : {kUpperStubBase, kLowerStubBase})
    draw_check_stub(layer, doc.font, doc.font_bold, *settings, payee, amount,
                    currency.empty() ? std::string_view(settings->currency_code) : currency, date, memo, check_number,
                    base);
  end_offset_block(layer);
  return finished_check_bytes(std::move(doc));
}

std::vector<CheckStub> register_check_stub_rows(const models::RegisterEntryDetail& check) {
  const auto& e = check.entry;
  std::vector<CheckStub> rows;
  // An entry without splits still gets one row, made from its category account, its memo and its
  // full amount.
  if (e.splits.empty()) {
    rows.push_back({check.category_account_name.value_or(""), e.memo.value_or(""), e.amount});
    return rows;
  }
  for (std::size_t i = 0; i < e.splits.size(); ++i) {
    const auto& s = e.splits[i];
    // Account names come in a list parallel to the splits. If that list is shorter, the row keeps
    // its memo and amount and has an empty account.
    std::string account =
        i < check.split_account_names.size() ? check.split_account_names[i].value_or("") : std::string();
    rows.push_back({std::move(account), s.memo.value_or(""), s.amount});
  }
  return rows;
}

// Never returns more than 14 rows, the number draw_stub has room for. Longer lists keep their
// first 13 and fold the rest into one: 20 rows become 13 and "7 more lines" with the sum of those
// seven. The smallest fold is 15 rows, which gives "2 more lines", so the plural is right every
// time.
std::vector<CheckStub> stub_rows_to_draw(const std::vector<CheckStub>& rows) {
  if (rows.size() <= 14) return rows;
  std::vector<CheckStub> out(rows.begin(), rows.begin() + 13);
  double rest = 0;
  for (std::size_t i = 13; i < rows.size(); ++i) rest += rows[i].amount;
  // Rounded because adding up doubles can leave a tiny remainder beyond the cents.
  out.push_back({fmt::format("{} more lines", rows.size() - 13), "", money::round_cents(rest)});
  return out;
}

Result<std::string> generate_register_checks_pdf(db::Database& db,
                                                 const std::vector<models::RegisterEntryDetail>& checks) {
  // All amounts are checked before the first page is drawn, so one check that cannot be printed
  // refuses the whole batch and names itself, by its number or else by its payee.
  for (const auto& check : checks) {
    const auto& e = check.entry;
    const std::string what = e.reference && !e.reference->empty() ? fmt::format("Check {}", *e.reference)
                                                                   : fmt::format("The check to {}", e.payee.value_or(""));
    if (auto r = check_amount_printable(e.amount, what); !r) return fail(r.error());
  }
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  PdfContext doc = start_check_pdf("Checks");
  // Offset and labels are read once, so every check of the batch is printed with the same
  // settings.
  const auto [dx, dy] = check_offset_points(db);
  const bool labels = check_labels_enabled(db);
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // A new document already has its first page, so one is added only from the second check on.
    // The layer has to be fetched after that, or the check would be drawn on the page before.
    if (i > 0) add_letter_page(doc);
    const PdfLayer layer = current_layer(doc);
    const auto& check = checks[i];
    const auto& e = check.entry;
    begin_offset_block(layer, dx, dy);
    auto lines = address_lines(e.payee_address.value_or(""));
    // The entry's own address wins; the vendor's is looked up only when that one has no line with
    // text and the entry names a vendor.
    if (lines.empty() && e.vendor_id) lines = vendor_address(db, *e.vendor_id);
    draw_check_face(layer, doc.font, doc.font_bold, *settings, e.payee.value_or(""), join_lines(lines),
                    e.amount, e.date, e.memo.value_or(""), e.reference.value_or(""), labels);
    const auto rows = register_check_stub_rows(check);
    // Heights of the two stubs from the bottom of the page. The rule each one starts with lies 3
    // mm higher, at 185 and 92, below the perforations at 3.5 and 7 inches from the top.
    for (const float top : {182.0f, 89.0f})
      draw_stub(layer, doc.font, doc.font_bold, top, check, settings->company_name, rows,
                settings->currency_code);
    end_offset_block(layer);
  }
  return finished_check_bytes(std::move(doc));
}

}  // namespace velquorn::pdf_service
