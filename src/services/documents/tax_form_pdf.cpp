/*
 * Draws draft federal payroll returns as PDFs: the quarterly 941, the annual 94x forms and the
 * 940. Each builder gets its figures from payroll_form_service, opens a document, writes rows at
 * set heights and finishes through one function that gives failures a common wording. No tax is
 * calculated here; the figures arrive ready, apart from one sum of three monthly amounts. Heights
 * are measured upward from the foot of the page, so moving down means subtracting. The closing
 * text follows a cursor, because an optional note of any length may come before it.
 */
#include "services/documents/tax_form_pdf.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "models/payroll/federal_returns.h"
#include "services/payroll/payroll_form_service.h"

namespace velquorn::pdf_service {

namespace {

// The longest note line, counted in code points with the spaces between words included.
constexpr std::size_t kNoteLine = 105;

// The returns are filed in US dollars, so the company's own currency setting plays no part.
std::string form_money(double amount) { return format_money(amount, "USD"); }

// Bundles one page's layer with the two fonts. It stays bound to the page that was current when it
// was made, so a new page needs a new one.
struct FormPage {
  PdfLayer layer;
  PdfFont bold;
  PdfFont regular;

  // Centres on 105, the middle of a sheet 210 mm wide.
  void centred(std::string_view text, float size, float y, bool heavy) const {
    draw_text_centred(layer, text, size, 105.0f, y, heavy ? bold : regular);
  }
  // An estimated right alignment on x 190 that never starts left of the label column's end.
  void value(std::string_view text, float y) const {
    // Allows 2.1 mm for each character: a ten-character amount starts at 190 - 21 = 169. From 20
    // characters on, the limit of 150 applies.
    const float x = std::max(190.0f - 2.1f * static_cast<float>(text.size()), 150.0f);
    draw_text(layer, text, 10, x, y, regular);
  }
  // A numbered form line: number, label and value on one baseline.
  void line(std::string_view number, std::string_view label, std::optional<std::string> v,
            float y, float label_x = 30.0f) const {
    draw_text(layer, number, 10, 20, y, bold);
    draw_text(layer, label, 10, label_x, y, regular);
    if (v) value(*v, y);
  }
  void header(std::string_view company, std::string_view ein) const {
    draw_text(layer, "Name:", 10, 20, 250, bold);
    draw_text(layer, company, 10, 40, 250, regular);
    draw_text(layer, "EIN:", 10, 140, 250, bold);
    // An empty EIN is shown as a dash, so the gap is visible on the draft.
    draw_text(layer, ein.empty() ? "\u2014" : ein, 10, 155, 250, regular);
  }
};

FormPage form_page(const PdfContext& doc) { return {current_layer(doc), doc.font_bold, doc.font}; }

// The writer's own failure to produce bytes is the validation error the save commands pass on.
Result<std::string> form_pdf_bytes(PdfContext&& doc) {
  auto bytes = document_bytes(std::move(doc));
  if (!bytes) {
    // The prefix is added only when it is not there yet, so a message that already begins with it
    // does not show it twice.
    auto message = bytes.error().message;
    if (!message.starts_with("Failed to save PDF: ")) message = "Failed to save PDF: " + message;
    return fail(AppError::validation(std::move(message)));
  }
  return bytes;
}

// Indexed from 0, so calendar month 1 is at position 0.
constexpr const char* kFormMonths[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

// Lists the daily liabilities of the quarter's three months on a page of its own. It starts that
// page itself, so whatever belongs on the first page of the return must be drawn before the call.
void draw_schedule_b(PdfContext& doc, const models::Form941Data& f, const models::ScheduleB& b) {
  new_page(doc);
  // Made after new_page, so that it holds the layer of the Schedule B page and not that of the
  // return.
  const FormPage p = form_page(doc);
  p.centred("Schedule B (Form 941)", 16, 275, true);
  p.centred("Report of Tax Liability for Semiweekly Schedule Depositors", 11, 268, true);
  p.centred(fmt::format("{} \u00b7 EIN {} \u00b7 Quarter {}, {}", f.company_name, f.ein, f.quarter,
                        f.year),
            10, 262, false);
  float y = 252;
  for (int n = 0; n < 3; ++n) {
    // Quarter 2 gives 6 - 3 + 0 + 1 = 4 for the first month, April, and quarter 4 ends at 12. The
    // range check on the next line gives a blank name instead of reading outside the table.
    const int month = 3 * f.quarter - 3 + n + 1;
    const char* name = month >= 1 && month <= 12 ? kFormMonths[month - 1] : "";
    draw_text(p.layer, fmt::format("Month {} ({})", n + 1, name), 10, 20, y, p.bold);
    y -= 6;
    // One amount for each day, with position 0 being the first of the month; hence d + 1 in the
    // text.
    const auto& days = b.months[static_cast<std::size_t>(n)];
    // Only days with an amount are listed, negative ones included. Single-digit days are padded to
    // two places so that the entries line up.
    std::vector<std::string> entries;
    for (std::size_t d = 0; d < days.size(); ++d)
      if (days[d] != 0) entries.push_back(fmt::format("{:>2}: {}", d + 1, form_money(days[d])));
    if (entries.empty()) {
      draw_text(p.layer, "No tax liability this month.", 9, 25, y, p.regular);
      y -= 5;
    }
    // Four entries to a row, at x 25, 67, 109 and 151. Nine entries take three rows of 4, 4 and 1
    // and lower y by 15.
    for (std::size_t i = 0; i < entries.size(); i += 4) {
      for (std::size_t k = 0; k < 4 && i + k < entries.size(); ++k)
        draw_text(p.layer, entries[i + k], 9, 25.0f + 42.0f * static_cast<float>(k), y, p.regular);
      y -= 5;
    }
    // The month's total comes from the data and is not added up from the entries listed above it.
    p.line("", fmt::format("Tax liability for Month {}", n + 1), form_money(b.month_totals[n]), y);
    y -= 9;
  }
  p.line("", "Total liability for the quarter (must equal Form 941 line 12)", form_money(b.total), y);
  y -= 10;
  draw_text(p.layer,
            "Each amount is the liability on that pay date: federal income tax withheld and both "
            "shares of Social Security and Medicare.",
            8, 20, y, p.regular);
  draw_text(p.layer, "Copy the amounts onto the official Schedule B, by day, and file it with Form 941.",
            8, 20, y - 4.5f, p.regular);
}

}  // namespace

// Fills lines greedily, word by word, and returns the height for the next line of text. An empty
// note draws nothing and returns y unchanged. Two lines starting at 88 stand at 88 and 84, and the
// answer is 80.
float draw_wrapped_note(PdfLayer layer, std::string_view note, float y, PdfFont font) {
  std::string line;
  // Counted apart from the string, because line.size() would give bytes and make accented text or
  // dashes wrap too early.
  std::size_t length = 0;
  // Draws at the current y and then steps down, so y always names the next free line.
  const auto flush = [&] {
    draw_text(layer, line, 8, 20, y, font);
    y -= 4;
  };
  for (auto& w : words_of(note)) {
    const std::size_t n = unicode::code_point_count(w);
    // The 1 is the joining space. At length 100 a four-character word makes exactly 105 and still
    // fits, while one of five starts a new line.
    if (!line.empty() && length + 1 + n <= kNoteLine) {
      line += ' ';
      line += w;
      length += 1 + n;
      continue;
    }
    // A single word longer than the limit is not split: it starts on an empty line and is drawn
    // whole.
    if (!line.empty()) flush();
    line = std::move(w);
    length = n;
  }
  // The loop draws a line only when the next word does not fit, so the last one is still waiting
  // here.
  if (!line.empty()) flush();
  return y;
}

// Part 1 is a table of fixed rows, Part 2 depends on the depositor status, and the optional
// Schedule B goes last on its own page.
Result<std::string> build_form_941_pdf(db::Database& db, std::int32_t year, std::int32_t quarter) {
  auto data = payroll_form_service::build_form_941_summary(db, year, quarter);
  if (!data) return fail(data.error());
  const auto& f = *data;
  PdfContext doc = new_document(fmt::format("Form 941 {} Q{}", f.year, f.quarter));
  const FormPage p = form_page(doc);
  p.centred("Form 941", 20, 275, true);
  p.centred("Employer's QUARTERLY Federal Tax Return", 12, 268, true);
  p.centred(fmt::format("Quarter {}, {}", f.quarter, f.year), 11, 262, false);
  p.header(f.company_name, f.ein);
  p.centred("Part 1: Taxes for this quarter", 11, 240, true);

  // The label and value own their text, because several are built on the spot by fmt::format and
  // must last until the drawing loop.
  struct Row {
    const char* number;
    std::string label;
    std::string value;
  };
  const Row rows[] = {
      {"1", "Number of employees who received wages this quarter", std::to_string(f.employee_count)},
      {"2", "Wages, tips, and other compensation", form_money(f.wages)},
      {"3", "Federal income tax withheld", form_money(f.federal_income_tax)},
      {"5a", fmt::format("Taxable social security wages {} x 0.124", form_money(f.ss_wages)), form_money(f.ss_tax)},
      {"5b", fmt::format("Taxable social security tips {} x 0.124", form_money(f.ss_tips_wages)),
       form_money(f.ss_tips_tax)},
      {"5c", fmt::format("Taxable Medicare wages {} x 0.029", form_money(f.medicare_wages)),
       form_money(f.medicare_tax)},
      {"5d", fmt::format("Wages subject to Additional Medicare {} x 0.009", form_money(f.addl_medicare_wages)),
       form_money(f.addl_medicare_tax)},
      {"5e", "Total social security and Medicare taxes (5a + 5b + 5c + 5d)", form_money(f.total_ss_medicare)},
      {"6", "Total taxes before adjustments (line 3 + 5e)", form_money(f.total_taxes_before)},
      {"7", "Current quarter's adjustment for fractions of cents", form_money(f.fractions_adjustment)},
      {"8", "Current quarter's adjustment for sick pay", form_money(f.sick_pay_adjustment)},
      {"9", "Current quarter's adjustments for tips and group-term life insurance",
       form_money(f.tips_gtl_adjustment)},
      {"10", "Total taxes after adjustments (lines 6 through 9)", form_money(f.total_taxes_after)},
      {"12", "Total taxes after adjustments and nonrefundable credits", form_money(f.total_taxes_after)},
      {"13", "Total deposits for this quarter", form_money(f.total_deposits)},
      {"14", "Balance due", form_money(f.balance_due)},
      {"15", "Overpayment", form_money(f.overpayment)},
  };
  // Seventeen rows from 232 in steps of 7 put the last at 120. The Part 2 heading stands at a
  // fixed 108, so each row added above narrows that gap by 7.
  float y = 232;
  for (const auto& r : rows) {
    p.line(r.number, r.label, r.value, y);
    y -= 7;
  }

  p.centred("Part 2: Deposit schedule and tax liability", 11, 108, true);
  // A missing status becomes empty text and, like any value not named below, ends in the branch
  // that asks for the setting to be chosen.
  const std::string status = f.depositor_status.value_or("");
  // The start of the closing text when Part 2 is only the single line at 100; the monthly branch
  // needs more room and lowers it.
  float cursor = 88;
  if (status == "monthly") {
    // The three months stand at 93, 86 and 79, directly above the total at 72.
    p.line("16", "Monthly schedule depositor \u2014 tax liability by month:", std::nullopt, 100);
    for (int m = 0; m < 3; ++m)
      p.line("", fmt::format("Month {}", m + 1), form_money(f.monthly_liabilities[m]),
             93.0f - 7.0f * static_cast<float>(m));
    p.line("", "Total liability for quarter (must equal line 12)",
           form_money(f.monthly_liabilities[0] + f.monthly_liabilities[1] + f.monthly_liabilities[2]), 72);
    cursor = 60;
  } else if (status == "semiweekly") {
    p.line("16", "Semiweekly schedule depositor \u2014 Schedule B (Form 941) follows on the next page",
           std::nullopt, 100);
  } else if (status == "under_2500") {
    p.line("16", "Line 12 is less than $2,500 (or was less than $2,500 last quarter)", std::nullopt,
           100);
  } else {
    p.line("16", "Deposit schedule not set \u2014 choose your depositor status in Settings before filing",
           std::nullopt, 100);
  }
  // The note pushes the closing text down by its own length plus 1. Without a note the cursor
  // stays where Part 2 left it.
  if (f.prior_payroll_note)
    cursor = draw_wrapped_note(p.layer, *f.prior_payroll_note, cursor, p.bold) - 1;
  draw_text(p.layer, "Prepared draft from your recorded payroll \u2014 review each line before filing.",
            9, 20, cursor, p.regular);
  draw_text(p.layer,
            "Lines 11-12 detail and signature are not included here. Complete on the official "
            "Form 941 before filing.",
            8, 20, cursor - 5, p.regular);
  // Comes after all drawing on the first page, since it adds a page to the document.
  if (f.schedule_b) draw_schedule_b(doc, f, *f.schedule_b);
  return form_pdf_bytes(std::move(doc));
}

// One layout for several annual forms: form_name goes into the headings and picks the title, while
// the figures are loaded by year alone.
Result<std::string> build_form_94x_pdf(db::Database& db, std::int32_t year,
                                       std::string_view form_name) {
  auto data = payroll_form_service::build_form_94x_summary(db, year);
  if (!data) return fail(data.error());
  const auto& f = *data;
  // Only "943" gets the agricultural title; every other name falls to the general one.
  const char* title = form_name == "943"
                          ? "Employer's Annual Federal Tax Return for Agricultural Employees"
                          : "Employer's ANNUAL Federal Tax Return";
  PdfContext doc = new_document(fmt::format("Form {} {}", form_name, year));
  const FormPage p = form_page(doc);
  p.centred(fmt::format("Form {}", form_name), 20, 275, true);
  p.centred(title, 11, 268, true);
  p.centred(fmt::format("Tax year {}", year), 11, 262, false);
  p.header(f.company_name, f.ein);
  // These rows carry no line numbers, so they are drawn with a plain label at x 25 instead of
  // through line().
  const std::pair<const char*, std::string> rows[] = {
      {"Number of employees", std::to_string(f.employee_count)},
      {"Total wages, tips, and other compensation", form_money(f.wages)},
      {"Federal income tax withheld", form_money(f.federal_income_tax)},
      {"Taxable social security & Medicare taxes", form_money(f.total_ss_medicare)},
      {"Total taxes before adjustments", form_money(f.total_taxes_before)},
      {"Total deposits for the year", form_money(f.total_deposits)},
      {"Balance due", form_money(f.balance_due)},
      {"Overpayment", form_money(f.overpayment)},
  };
  float y = 238;
  for (const auto& [label, value] : rows) {
    draw_text(p.layer, label, 10, 25, y, p.regular);
    p.value(value, y);
    y -= 7;
  }
  // Eight rows from 238 end at 189, so 177 leaves 12 between the table and the text. The value is
  // fixed and has to move if a row is added.
  float cursor = 177;
  if (f.prior_payroll_note) cursor = draw_wrapped_note(p.layer, *f.prior_payroll_note, cursor, p.bold) - 1;
  draw_text(p.layer, "Prepared draft from your recorded payroll \u2014 review before filing.", 9, 20,
            cursor, p.regular);
  return form_pdf_bytes(std::move(doc));
}

// Two exemption rows are optional, so from there on every height is derived from the row before it
// and not fixed, as it is on the 941.
Result<std::string> build_form_940_pdf(db::Database& db, std::int32_t year) {
  auto data = payroll_form_service::build_form_940_summary(db, year);
  if (!data) return fail(data.error());
  const auto& f = *data;
  PdfContext doc = new_document(fmt::format("Form 940 {}", year));
  const FormPage p = form_page(doc);
  p.centred("Form 940", 20, 275, true);
  p.centred("Employer's Annual Federal Unemployment (FUTA) Tax Return", 11, 268, true);
  p.centred(fmt::format("Tax year {}", year), 11, 262, false);
  p.header(f.company_name, f.ein);
  p.centred("Part 2: FUTA tax before adjustments", 11, 238, true);
  float y = 230;
  // Draws at the shared y and then lowers it by 7. The captured y is also reset by hand between
  // the parts of the form.
  const auto row = [&](std::string_view number, std::string_view label, double value) {
    p.line(number, label, form_money(value), y);
    y -= 7;
  };
  row("3", "Total payments to all employees", f.total_payments);
  row("4", "Payments exempt from FUTA", f.exempt_payments);
  // Each detail row appears only for a positive amount and moves everything after it down by 7.
  if (f.exempt_fringe_benefits > 0)
    row("", "4a Fringe benefits (Sec. 125 health, dental, vision, HSA)", f.exempt_fringe_benefits);
  if (f.exempt_other > 0) row("", "4e Other (employees exempt from FUTA)", f.exempt_other);
  row("5", "Total payments over $7,000", f.excess_payments);
  row("6", "Subtotal (line 4 + line 5)", f.subtotal);
  row("7", "Total taxable FUTA wages (line 3 - line 6)", f.taxable_futa_wages);
  const float y8 = y;
  row("8", "FUTA tax before adjustments (line 7 x 0.006)", f.futa_tax);
  p.centred("Part 4: FUTA tax and balance due", 11, y8 - 10, true);
  y = y8 - 18;
  row("12", "Total FUTA tax after adjustments", f.total_futa_after);
  row("13", "FUTA tax deposited for the year", f.deposits);
  row("14", "Balance due", f.balance_due);
  const float y15 = y;
  row("15", "Overpayment", f.overpayment);
  p.centred("Part 5: FUTA tax liability by quarter", 11, y15 - 10, true);
  y = y15 - 18;
  // Builds the numbers 16a to 16d from k, beside the quarters 1 to 4.
  for (int k = 0; k < 4; ++k)
    row(fmt::format("16{}", static_cast<char>('a' + k)), fmt::format("Quarter {} FUTA liability", k + 1),
        f.quarterly_futa[static_cast<std::size_t>(k)]);
  // y is now 7 below line 16d; the text below starts 13 under it.
  float cursor = y + 7 - 13;
  if (f.prior_payroll_note) cursor = draw_wrapped_note(p.layer, *f.prior_payroll_note, cursor, p.bold) - 1;
  draw_text(p.layer, "Prepared draft from your recorded payroll \u2014 review each line before filing.",
            9, 20, cursor, p.regular);
  return form_pdf_bytes(std::move(doc));
}

}  // namespace velquorn::pdf_service
