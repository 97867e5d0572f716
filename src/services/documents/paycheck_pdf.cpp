/*
 * Prints paychecks, one page for each employee, with the check face above two identical stubs.
 * load_paycheck_sheets gathers and checks everything first, and draw_paychecks then works from
 * that data alone, so a refused check stops the batch before a page is drawn.
 * store_paycheck_copies draws each sheet again as its own PDF and keeps it in the database.
 * load_printed_paycheck_pdf returns the newest kept copy, or draws the check afresh when there is
 * none.
 */
#include "services/documents/paycheck_pdf.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/company/company_settings_service.h"
#include "services/documents/check_pdf.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::pdf_service {

namespace paycheck_page {

// The step between stub rows, which sets how much of a stub's height the lines use: ten rows take
// 34 units.
constexpr float kRow = 3.4f;
constexpr float kSmall = 7.5f;

// Formats the size of the amount and puts the minus in front, so money::is_negative alone decides
// whether a sign appears. In dollars -12.5 becomes -$12.50.
std::string stub_money(double amount, std::string_view currency_code) {
  const std::string text = format_money(std::abs(amount), currency_code);
  return money::is_negative(amount) ? "-" + text : text;
}

std::string payee_of(const models::Employee& e) { return e.first_name + " " + e.last_name; }

// Gives at most two lines, the street and then the city, state and postal code, with a line break
// between them and none at the end. A blank part is left out, so the check face gets no empty
// line, and with neither part the block is empty.
std::string address_block(const models::Employee& e) {
  std::vector<std::string> lines;
  if (e.address_line1) {
    const std::string_view street = unicode::trim_white_space(*e.address_line1);
    if (!street.empty()) lines.emplace_back(street);
  }
  std::string place = format_city_state_zip(e.city, e.state, e.postal_code);
  if (!place.empty()) lines.push_back(std::move(place));
  std::string block;
  for (const auto& l : lines) {
    if (!block.empty()) block += '\n';
    block += l;
  }
  return block;
}

// Rows from `y` down, then the total row in bold; answers where a next row would go.
float draw_section(PdfLayer layer, const PaycheckSheets& all, const StubColumns& columns, float y,
                   const std::vector<paycheck_service::StubLine>& rows,
                   const paycheck_service::StubLine& total, PdfFont regular, PdfFont bold) {
  // With no rows the total is drawn at `y` itself. Three rows from 100 fall at 100, 96.6 and 93.2,
  // the total at 89.8, and the answer is 86.4.
  const std::string& currency = all.settings.currency_code;
  for (const auto& row : rows) {
    draw_stub_line(layer, kSmall, currency, columns, y, row, regular);
    y -= kRow;
  }
  draw_stub_line(layer, kSmall, currency, columns, y, total, bold);
  return y - kRow;
}

// Every height is taken relative to y0, which lets draw_page use the same code for both stubs. The
// earnings fill the left half and the deductions the right, both starting at y0 - 17, and what
// follows is placed under the longer of the two.
void draw_stub(PdfLayer layer, const PaycheckSheets& all, const PaycheckSheet& sheet, float y0,
               PdfFont regular, PdfFont bold) {
  const models::PayRun& run = all.run;
  const std::string& currency = all.settings.currency_code;
  const auto& f = sheet.figures;
  draw_hline(layer, 18, 198, y0 + 3);
  draw_text(layer, payee_of(sheet.employee), 10, 18, y0 - 2, bold);
  draw_text(layer, all.settings.company_name, 8, 18, y0 - 6, regular);
  draw_text_right(layer, "Check No. " + sheet.check_number, 10, 198, y0 - 2, bold);
  draw_text_right(layer,
                  fmt::format("Pay date {}   Period {} to {}   Pay run {}", dates::display(run.pay_date),
                              dates::display(run.pay_period_start),
                              dates::display(run.pay_period_end), run.pay_run_number),
                  kSmall, 198, y0 - 6, regular);

  draw_text(layer, "EARNINGS", kSmall, 18, y0 - 13, bold);
  draw_text_right(layer, "Hours", kSmall, 62, y0 - 13, bold);
  draw_text_right(layer, "Current", kSmall, 82, y0 - 13, bold);
  draw_text_right(layer, "YTD", kSmall, 102, y0 - 13, bold);
  const float ye = draw_section(layer, all, kEarningsColumns, y0 - 17, f.earnings, f.gross_total,
                                regular, bold);

  draw_text(layer, "TAXES & DEDUCTIONS", kSmall, 110, y0 - 13, bold);
  draw_text_right(layer, "Current", kSmall, 176, y0 - 13, bold);
  draw_text_right(layer, "YTD", kSmall, 198, y0 - 13, bold);
  const float yd = draw_section(layer, all, kDeductionColumns, y0 - 17, f.deductions,
                                f.deductions_total, regular, bold);

  // Heights grow upwards, so the smaller value belongs to the longer column. With columns ending
  // at 60 and 53.2, this gives 51.7, and net pay goes to 50.7 when there are no adjustments.
  const float ya = std::min(ye, yd) - 1.5f;
  float yn = ya - 1;
  // The heading appears only when there are rows for it. One row under a heading at 51.7 is drawn
  // at 47.7 and moves net pay down to 42.3.
  if (!f.adjustments.empty()) {
    draw_text(layer, "ADJUSTMENTS TO NET PAY", kSmall, 18, ya, bold);
    draw_text_right(layer, "Current", kSmall, 82, ya, bold);
    draw_text_right(layer, "YTD", kSmall, 102, ya, bold);
    float y = ya - 4;
    for (const auto& row : f.adjustments) {
      draw_stub_line(layer, kSmall, currency, kEarningsColumns, y, row, regular);
      y -= kRow;
    }
    yn = y - 2;
  }
  draw_text(layer, "NET PAY", 10, 110, yn, bold);
  draw_text_right(layer, stub_money(f.net_total.current, currency), 10, 176, yn, bold);
  draw_text_right(layer, stub_money(f.net_total.ytd, currency), 8, 198, yn, regular);
  // The leave summary shares the net pay baseline, on the left half that the net pay line leaves
  // free, so it needs no height of its own.
  if (f.pto) draw_text(layer, paycheck_service::format_pto_summary(*f.pto), kSmall, 18, yn, regular);
}

void draw_page(PdfLayer layer, const PaycheckSheets& all, const PaycheckSheet& sheet,
               PdfFont regular, PdfFont bold) {
  const models::PayRun& run = all.run;
  // The face and both stubs are drawn between this call and end_offset_block so that they shift
  // together. Anything drawn outside the pair would not follow the offset.
  begin_offset_block(layer, all.offset_points.first, all.offset_points.second);
  draw_check_face(layer, regular, bold, all.settings, payee_of(sheet.employee),
                  address_block(sheet.employee), sheet.net_pay, run.pay_date,
                  fmt::format("Pay period {} to {}", dates::display(run.pay_period_start),
                              dates::display(run.pay_period_end)),
                  sheet.check_number, all.labels);
  draw_stub(layer, all, sheet, kUpperStubBase, regular, bold);
  draw_stub(layer, all, sheet, kLowerStubBase, regular, bold);
  end_offset_block(layer);
}

}  // namespace paycheck_page

// The label is aligned left at its column and the figures right at theirs, so decimals line up
// down the stub. Hours are drawn only when the line has them, with two decimals: 7.5 prints as
// 7.50.
void draw_stub_line(PdfLayer layer, float size_pt, std::string_view currency_code,
                    const StubColumns& columns, float y, const paycheck_service::StubLine& line,
                    PdfFont font) {
  draw_text(layer, line.label, size_pt, columns.label, y, font);
  if (line.hours) draw_text_right(layer, fmt::format("{:.2f}", *line.hours), size_pt, columns.hours, y, font);
  draw_text_right(layer, paycheck_page::stub_money(line.current, currency_code), size_pt,
                  columns.current, y, font);
  draw_text_right(layer, paycheck_page::stub_money(line.ytd, currency_code), size_pt, columns.ytd,
                  y, font);
}

// Gives one sheet for each id, in the order given, and a repeated id gives a repeated sheet. It is
// all or nothing: the first employee who can't be printed ends the call with an error, and no
// partial batch is returned.
Result<PaycheckSheets> load_paycheck_sheets(db::Database& db, std::int64_t pay_run_id,
                                            const std::vector<std::int64_t>& employee_ids) {
  PaycheckSheets all;
  auto run = payroll_loaders::load_pay_run_with_items(db, pay_run_id);
  if (!run) return fail(run.error());
  // The run is moved into the result before the loop, because the item pointers below refer to its
  // items and must not be left pointing into a moved-from run.
  all.run = std::move(*run);
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  all.settings = std::move(*settings);
  all.offset_points = check_offset_points(db);
  all.labels = check_labels_enabled(db);
  all.sheets.reserve(employee_ids.size());
  for (const std::int64_t employee_id : employee_ids) {
    const models::PayrollItem* item = nullptr;
    for (const auto& i : all.run.items)
      if (i.employee_id == employee_id) {
        item = &i;
        break;
      }
    if (!item)
      return fail(AppError::not_found("One of the chosen employees isn't paid on this pay run."));
    // The number is read through the optional from here on, in the amount check and in the sheet,
    // so this test has to come first.
    if (!item->check_number)
      return fail(AppError::business_rule("A paycheck must be numbered before it's printed."));
    // The words on the face state whole cents up to a trillion; a check beyond them is refused
    // before anything is drawn rather than printed with words that disagree with its figures.
    if (auto r = check_amount_printable(item->net_pay, fmt::format("Check {}", *item->check_number)); !r)
      return fail(r.error());
    auto employee = payroll_loaders::load_employee(db, employee_id);
    if (!employee) return fail(employee.error());
    auto figures = paycheck_service::build_stub_figures(db, all.run, *item);
    if (!figures) return fail(figures.error());
    // The sheet takes its own copy of the number and net pay, so drawing needs no pointer back to
    // the item.
    all.sheets.push_back(
        {employee_id, *item->check_number, item->net_pay, std::move(*employee), std::move(*figures)});
  }
  return all;
}

// Draws the sheets from `first` to `first + count - 1`. The range isn't checked here, so the
// caller must keep it within all.sheets; with three sheets, first 1 and count 2 draw the second
// and third.
Result<std::string> draw_paychecks(const PaycheckSheets& all, std::size_t first, std::size_t count) {
  PdfContext doc = start_check_pdf(fmt::format("Paychecks {}", all.run.pay_run_number));
  for (std::size_t i = 0; i < count; ++i) {
    // The new document already has its first page, so one is added only before the second sheet
    // and later ones. Adding it each time would leave a blank page in front.
    if (i > 0) add_letter_page(doc);
    paycheck_page::draw_page(current_layer(doc), all, all.sheets[first + i], doc.font, doc.font_bold);
  }
  auto bytes = document_bytes(std::move(doc));
  if (!bytes) return fail(AppError::validation(bytes.error().message));
  return bytes;
}

Result<std::string> build_paychecks_pdf(db::Database& db, std::int64_t pay_run_id,
                                        const std::vector<std::int64_t>& employee_ids) {
  auto all = load_paycheck_sheets(db, pay_run_id, employee_ids);
  if (!all) return fail(all.error());
  // Draws the whole batch as one document and stores no copy.
  return draw_paychecks(*all, 0, all->sheets.size());
}

Status store_paycheck_copies(db::Database& db, const PaycheckSheets& all) {
  // Copies hang on saved payroll items, so a run without an id has nothing to attach them to, and
  // the call succeeds without storing.
  if (!all.run.id) return {};
  for (std::size_t i = 0; i < all.sheets.size(); ++i) {
    // Each copy is a document of one page, so a single employee's check can be shown later without
    // the rest of the batch. It is drawn before the lock is taken, which keeps the database free
    // meanwhile.
    auto pdf = draw_paychecks(all, i, 1);
    if (!pdf) return fail(pdf.error());
    auto c = db.lock();
    // The item's id and check number come from the database row at the time of storing, not from
    // the sheet. Each call adds rows and replaces none, so a reprint leaves the earlier copy in
    // place. Copies stored before a failure are not undone here.
    if (auto r = db::execute(
            c,
            "INSERT INTO paycheck_copies (payroll_item_id, check_number, printed_at, pdf) SELECT id, "
            "check_number, datetime('now'), ?3 FROM payroll_items WHERE pay_run_id = ?1 AND "
            "employee_id = ?2",
            *all.run.id, all.sheets[i].employee_id, db::Blob{*pdf});
        !r)
      return r;
  }
  return {};
}

Status save_paycheck_copies(db::Database& db, std::int64_t pay_run_id,
                            const std::vector<std::int64_t>& employee_ids) {
  auto all = load_paycheck_sheets(db, pay_run_id, employee_ids);
  if (!all) return fail(all.error());
  return store_paycheck_copies(db, *all);
}

// There are four outcomes: an employee not on the run is not found, a paycheck without a number is
// refused, a stored copy is returned as it was kept, and a numbered check without a copy is drawn
// again.
Result<PrintedPaycheckPdf> load_printed_paycheck_pdf(db::Database& db, std::int64_t pay_run_id,
                                                     std::int64_t employee_id) {
  std::optional<std::string> number;
  std::optional<std::string> copy;
  {
    // The block ends the lock's scope before build_paychecks_pdf goes back to the database.
    auto c = db.lock();
    // Two kinds of absence are kept apart: no row means the employee isn't on the run, while a row
    // with a null number means the check hasn't been printed.
    auto row = db::found_or(
        db::query_one(
            c, "SELECT check_number FROM payroll_items WHERE pay_run_id = ?1 AND employee_id = ?2",
            [](const db::Statement& st) { return st.get_opt_text(0); }, pay_run_id, employee_id),
        AppError::not_found("That employee isn't paid on this run."));
    if (!row) return fail(row.error());
    number = std::move(*row);
    // A paycheck can have several copies; the highest id is the one stored last.
    auto stored = db::query_one(
        c,
        "SELECT c.pdf FROM paycheck_copies c JOIN payroll_items i ON i.id = c.payroll_item_id "
        "WHERE i.pay_run_id = ?1 AND i.employee_id = ?2 ORDER BY c.id DESC LIMIT 1",
        [](const db::Statement& st) { return st.get_blob(0); }, pay_run_id, employee_id);
    if (!stored) return fail(stored.error());
    copy = std::move(*stored);
  }
  if (!number || unicode::trim_white_space(*number).empty())
    return fail(AppError::business_rule(
        "This paycheck hasn't been printed, so there's no check to show."));
  if (copy) return PrintedPaycheckPdf{*number, std::move(*copy)};
  // This drawing uses the run, settings and employee as they stand now, and it is not stored, so a
  // later call draws it again.
  auto fresh = build_paychecks_pdf(db, pay_run_id, {employee_id});
  if (!fresh) return fail(fresh.error());
  return PrintedPaycheckPdf{*number, std::move(*fresh)};
}

}  // namespace velquorn::pdf_service
