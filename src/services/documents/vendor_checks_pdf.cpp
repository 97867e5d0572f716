/*
 * Draws a run of vendor checks into one PDF, a page per payment id, and answers the bytes.
 * generate_vendor_checks_pdf loads and vets each payment, then draws the check face and the same
 * stub twice from one set of rows, so both stubs agree. Memo and stub rows are worked out from the
 * payment's data alone, without the database. A page's drawing has to sit between
 * begin_offset_block and end_offset_block, and the first payment that fails ends the run with no
 * document.
 */
#include "services/documents/vendor_checks_pdf.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "models/company/company_settings.h"
#include "models/purchases/vendor.h"
#include "services/company/company_settings_service.h"
#include "services/documents/check_pdf.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/purchases/vendor_service.h"

namespace velquorn::pdf_service {

namespace vendor_checks {

// Counts the summary row too, which limits the stub's height: 15 rows of 3.8 mm put the check
// total 75.7 mm below the stub's base.
constexpr std::size_t kStubRowsAtMost = 15;
// Missing and white-space-only count alike, so a value that is not blank can be dereferenced.
bool blank(const std::optional<std::string>& s) { return !s || unicode::trim_white_space(*s).empty(); }

// Joins the lines with newlines and puts none at either end; blank parts are skipped, and when
// nothing is left the answer is empty.
std::string payee_address(const models::Vendor& v) {
  std::string out;
  const auto add = [&](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += line;
  };
  if (!blank(v.address_line1)) add(unicode::trim_white_space(*v.address_line1));
  if (!blank(v.address_line2)) add(unicode::trim_white_space(*v.address_line2));
  const auto place = format_city_state_zip(v.city, v.state, v.postal_code);
  if (!place.empty()) add(place);
  return out;
}

// Positions are in millimetres measured from `b`, the stub's base, so one routine serves both
// stubs. y steps down per row, and the total follows the last row rather than sitting at a fixed
// height.
void draw_vendor_stub(PdfLayer layer, PdfFont regular, PdfFont bold, float b, const models::VendorPayment& p,
                      std::string_view company, std::string_view currency, const VendorStubRows& rows) {
  draw_hline(layer, 18, 198, b + 3);
  draw_text(layer, p.vendor_name, 10, 18, b - 2, bold);
  draw_text_right(layer, fmt::format("Check No. {}", p.check_number.value_or("")), 10, 198, b - 2, bold);
  draw_text(layer, company, 8, 18, b - 6, regular);
  draw_text_right(layer, dates::display(p.payment_date), 8, 198, b - 6, regular);
  const float h = b - 13;
  draw_text(layer, "Bill", 8, 18, h, bold);
  draw_text(layer, "Their invoice", 8, 48, h, bold);
  draw_text(layer, "Date", 8, 92, h, bold);
  draw_text_right(layer, "Discount", 8, 160, h, bold);
  draw_text_right(layer, "Paid", 8, 198, h, bold);
  float y = h - 4.2f;
  for (const auto& line : rows.shown) {
    draw_text(layer, line.bill_number, 8, 18, y, regular);
    if (line.vendor_reference) draw_text(layer, *line.vendor_reference, 8, 48, y, regular);
    draw_text(layer, dates::display(line.bill_date), 8, 92, y, regular);
    // Without a positive discount the column stays empty instead of showing a zero amount.
    if (money::is_positive(line.discount)) draw_text_right(layer, format_money(line.discount, currency), 8, 160, y, regular);
    draw_text_right(layer, format_money(line.amount, currency), 8, 198, y, regular);
    y -= 3.8f;
  }
  if (rows.more) {
    draw_text(layer, fmt::format("{} more bills", rows.more->count), 8, 18, y, regular);
    if (money::is_positive(rows.more->discount))
      draw_text_right(layer, format_money(rows.more->discount, currency), 8, 160, y, regular);
    draw_text_right(layer, format_money(rows.more->amount, currency), 8, 198, y, regular);
    y -= 3.8f;
  }
  draw_hline(layer, 130, 198, y + 1.6f);
  draw_text(layer, "Check total", 9, 110, y - 1.5f, bold);
  if (money::is_positive(p.discount_total))
    draw_text_right(layer, format_money(p.discount_total, currency), 9, 160, y - 1.5f, regular);
  draw_text_right(layer, format_money(p.amount, currency), 9, 198, y - 1.5f, bold);
}

}  // namespace vendor_checks

std::string vendor_check_memo(const models::VendorPayment& payment) {
  if (!vendor_checks::blank(payment.memo)) return *payment.memo;
  const auto& lines = payment.lines;
  const auto ref = [](const models::VendorPaymentLine& l) { return l.vendor_reference.value_or(l.bill_number); };
  // Four references are listed in full; five give three and "and 2 more", so the tail never stands
  // for a single bill. No lines give an empty memo.
  const std::size_t listed = lines.size() <= 4 ? lines.size() : 3;
  std::string memo;
  for (std::size_t i = 0; i < listed; ++i) {
    if (i) memo += ", ";
    memo += ref(lines[i]);
  }
  if (lines.size() > 4) memo += fmt::format(" and {} more", lines.size() - 3);
  return memo;
}

VendorStubRows vendor_stub_rows(const std::vector<models::VendorPaymentLine>& lines) {
  VendorStubRows rows;
  if (lines.size() <= vendor_checks::kStubRowsAtMost) {
    rows.shown = lines;
    return rows;
  }
  // One row is given up to the summary: 16 lines show 14 and the summary counts 2, so its plural
  // "more bills" always fits.
  const std::size_t shown = vendor_checks::kStubRowsAtMost - 1;
  rows.shown.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shown));
  VendorStubRows::More more;
  more.count = lines.size() - shown;
  for (std::size_t i = shown; i < lines.size(); ++i) {
    more.discount += lines[i].discount;
    more.amount += lines[i].amount;
  }
  rows.more = more;
  return rows;
}

Result<std::string> generate_vendor_checks_pdf(db::Database& db, const std::vector<std::int64_t>& ids) {
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  PdfContext doc = start_check_pdf("Vendor checks");
  const auto [dx, dy] = check_offset_points(db);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto payment = vendor_payment_service::load_vendor_payment(db, ids[i]);
    if (!payment) return fail(payment.error());
    const auto& p = *payment;
    // Voided is tested before the check number, so a voided payment without a number is reported
    // as voided. These tests all come before the payment's page is added.
    if (p.voided_at)
      return fail(AppError::business_rule(fmt::format("{} was voided, so it can't be printed.", unicode::echoed(p.payment_number))));
    if (!p.check_number)
      return fail(AppError::business_rule(
          fmt::format("{} wasn't paid by a numbered check, so there's no check to print.", unicode::echoed(p.payment_number))));
    if (auto r = check_amount_printable(p.amount, p.payment_number); !r) return fail(r.error());
    auto vendor = vendor_service::load_vendor(db, p.vendor_id);
    if (!vendor) return fail(vendor.error());
    // The document already starts with a page, so only the second and later payments add one; the
    // layer is fetched afterwards so that it belongs to the new page.
    if (i > 0) add_letter_page(doc);
    const PdfLayer layer = current_layer(doc);
    begin_offset_block(layer, dx, dy);
    draw_check_face(layer, doc.font, doc.font_bold, *settings, p.vendor_name, vendor_checks::payee_address(*vendor),
                    p.amount, p.payment_date, vendor_check_memo(p), *p.check_number, check_labels_enabled(db));
    const auto rows = vendor_stub_rows(p.lines);
    for (const float base : {kUpperStubBase, kLowerStubBase})
      vendor_checks::draw_vendor_stub(layer, doc.font, doc.font_bold, base, p, settings->company_name,
                                      settings->currency_code, rows);
    end_offset_block(layer);
  }
  auto bytes = document_bytes(std::move(doc));
  if (!bytes) return fail(AppError::validation(bytes.error().message));
  return bytes;
}

}  // namespace velquorn::pdf_service
