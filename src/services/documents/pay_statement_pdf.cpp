/*
 * Draws an employee's pay statement for one run and mails it. build_pay_stub_pdf loads the run,
 * the employee, the company settings and the year to date, then passes a falling height `y`
 * through the draw functions, each of which starts from what the one before returned, so their
 * order is the order on the page. The current figures are printed as stored on the payroll item,
 * not recomputed. send_pay_stub_email makes the same PDF, attaches it and records the outcome of
 * the sending.
 */
#include "services/documents/pay_statement_pdf.h"

#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/dates.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/company/company_settings_service.h"
#include "services/documents/pdf_service.h"
#include "services/mail/handlebars.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/payroll/pay_stub_figures.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::pdf_service {

namespace pay_statement {

// The statement always shows dollars, in the one printed money form: $1,234.50, -$12.50.
std::string amount_text(double amount) { return format_money(amount, "USD"); }

// The page is 210 mm wide, so its middle is at 105 and the text starts half its width to the left.
// A text 10 em wide at 20 points measures about 70.6 mm and starts near 69.7.
void draw_centered_text(PdfLayer layer, std::string_view text, float size, float y, PdfFont font) {
  const float x = 105.0f - text_width_em(text) * size * kMmPerPoint * 0.5f;
  draw_text(layer, text, size, x, y, font);
}

// Three left-aligned columns start at 20, 95 and 160. An empty year-to-date text leaves the third
// column blank, which is how rows without such a total are drawn.
void draw_statement_row(PdfLayer layer, std::string_view label, std::string_view current,
                        std::string_view ytd, float y, PdfFont font) {
  draw_text(layer, label, 10, 20, y, font);
  draw_text(layer, current, 10, 95, y, font);
  if (!ytd.empty()) draw_text(layer, ytd, 10, 160, y, font);
}

// The order of the fields matters: load_ytd fills them by position from the columns of its query.
struct Ytd {
  double gross_pay = 0, federal_tax = 0, state_tax = 0, social_security = 0, medicare = 0,
         total_deductions = 0, net_pay = 0;
};

// Sums the employee's items over the runs of the same calendar year, up to and including this pay
// date. Dates are compared as text, which gives calendar order for year-month-day strings. Draft
// and void runs are left out, so the statement of a draft run shows a year to date without its own
// amounts. The COALESCE calls turn the sums into zeros when no run matches.
Result<Ytd> load_ytd(db::Database& db, std::int64_t employee_id, const std::string& pay_date) {
  const std::string year = pay_date.size() >= 4 ? pay_date.substr(0, 4) : std::string();
  auto c = db.lock();
  return db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(pi.gross_pay),0), COALESCE(SUM(pi.federal_tax),0), "
      "COALESCE(SUM(pi.state_tax),0), COALESCE(SUM(pi.social_security),0), "
      "COALESCE(SUM(pi.medicare),0), COALESCE(SUM(pi.total_deductions),0), "
      "COALESCE(SUM(pi.net_pay),0) FROM payroll_items pi JOIN pay_runs pr ON pr.id = "
      "pi.pay_run_id WHERE pi.employee_id = ?1 AND pr.status NOT IN ('draft', 'void') AND "
      "substr(pr.pay_date,1,4) = ?2 AND pr.pay_date <= ?3",
      [](const db::Statement& st) -> Result<Ytd> {
        // The values are read in SELECT order and handed on in field order. A column added to the
        // query needs the same place in Ytd, in this array and in the braces below.
        double v[7];
        for (int i = 0; i < 7; ++i) {
          auto r = st.get_real(i);
          if (!r) return fail(r.error());
          v[i] = *r;
        }
        return Ytd{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
      },
      employee_id, year, pay_date));
}

// The statement's drawing, top to bottom: each step draws below `y` and returns where the next
// one starts.
struct Page {
  // The drawing layer and the two fonts that every step needs, bundled so that only the figures
  // and `y` vary between calls.
  PdfLayer layer;
  PdfFont bold;
  PdfFont regular;
};

// A deposit changes the heading and adds a line naming the account by its type and last four
// digits. That line takes 7 more units: from 250 the next step gets 228 without a deposit and 221
// with one.
float draw_title(const Page& p, const std::optional<models::PaycheckDeposit>& deposit, float y) {
  y -= 10;
  draw_centered_text(p.layer, deposit ? "DIRECT DEPOSIT ADVICE" : "PAY STATEMENT", 20, y, p.bold);
  if (deposit) {
    y -= 7;
    draw_centered_text(p.layer,
                       fmt::format("NON-NEGOTIABLE \u2014 deposited to {} account ending {} on {}",
                                   deposit->account_type, deposit->account_last_four,
                                   dates::display(deposit->effective_date)),
                       9, y, p.regular);
  }
  return y - 12;
}

// The employee and the run.
float draw_employee_and_run(const Page& p, const models::Employee& employee,
                            const models::PayRun& run, float y) {
  // Two blocks share their baselines, the employee at 20 and the run at 130. A missing street or
  // place leaves its line blank on the left, so the right-hand block doesn't shift.
  draw_text(p.layer, "Employee", 9, 20, y, p.bold);
  draw_text(p.layer, "Pay Date", 9, 130, y, p.bold);
  y -= 5;
  draw_text(p.layer, employee.first_name + " " + employee.last_name, 11, 20, y, p.regular);
  draw_text(p.layer, dates::display(run.pay_date), 11, 130, y, p.regular);
  y -= 5;
  if (employee.address_line1 && !employee.address_line1->empty())
    draw_text(p.layer, *employee.address_line1, 9, 20, y, p.regular);
  draw_text(p.layer, fmt::format("Pay Period: {} - {}", dates::display(run.pay_period_start),
                                 dates::display(run.pay_period_end)),
            9, 130, y, p.regular);
  y -= 4.5f;
  std::vector<std::string> place;
  // Absent parts are skipped before joining, so an employee with only a state and a postal code
  // gets no leading space.
  for (const auto* part : {&employee.city, &employee.state, &employee.postal_code})
    if (*part) place.push_back(**part);
  const std::string place_text = fmt::format("{}", fmt::join(place, " "));
  if (!place_text.empty()) draw_text(p.layer, place_text, 9, 20, y, p.regular);
  draw_text(p.layer, fmt::format("Pay Run: {}", run.pay_run_number), 9, 130, y, p.regular);
  // This is the baseline of the last line drawn, not a free one. The next section makes its own
  // gap by stepping down first, as the sections after it do.
  return y;
}

// Regular pay is printed even when zero, the other kinds only when positive, and only the gross
// line carries a year to date. From 200, the heading is at 188, Regular at 182, two extras at 177
// and 172, and Gross Pay at 167.
float draw_earnings(const Page& p, const models::PayrollItem& item, const Ytd& ytd, float y) {
  y -= 12;
  draw_statement_row(p.layer, "EARNINGS", "Current", "YTD", y, p.bold);
  y -= 6;
  draw_statement_row(p.layer, "Regular", amount_text(item.regular_pay), "", y, p.regular);
  y -= 5;
  const std::pair<const char*, double> extras[] = {
      {"Overtime", item.overtime_pay},   {"Double-time", item.double_time_pay},
      {"Vacation", item.vacation_pay},   {"Sick", item.sick_pay},
      {"S-corp health insurance", item.shareholder_health},
  };
  for (const auto& [label, amount] : extras) {
    // Skipping before `y` moves keeps the rows closed up when a kind of pay is absent.
    if (amount <= 0) continue;
    draw_statement_row(p.layer, label, amount_text(amount), "", y, p.regular);
    y -= 5;
  }
  draw_statement_row(p.layer, "Gross Pay", amount_text(item.gross_pay), amount_text(ytd.gross_pay),
                     y, p.bold);
  return y;
}

float draw_taxes_and_deductions(const Page& p, const models::PayrollItem& item, const Ytd& ytd,
                                float y) {
  y -= 10;
  draw_statement_row(p.layer, "TAXES & DEDUCTIONS", "Current", "YTD", y, p.bold);
  const std::tuple<const char*, double, double> taxes[] = {
      {"Federal Income Tax", item.federal_tax, ytd.federal_tax},
      {"State Income Tax", item.state_tax, ytd.state_tax},
      {"Social Security", item.social_security, ytd.social_security},
      {"Medicare", item.medicare, ytd.medicare},
  };
  // The first tax sits 6 below the heading and the others 5 apart. From 160 the heading is at 150
  // and the taxes at 144, 139, 134 and 129. They are printed even when zero, so the block keeps
  // its shape.
  float step = 6;
  for (const auto& [label, now, year] : taxes) {
    y -= step;
    step = 5;
    draw_statement_row(p.layer, label, amount_text(now), amount_text(year), y, p.regular);
  }
  y -= 5;
  // Optional, and without a year to date. When it is absent, Total Deductions moves up into its
  // place.
  if (item.other_deductions > 0) {
    draw_statement_row(p.layer, "Other Deductions", amount_text(item.other_deductions), "", y,
                       p.regular);
    y -= 5;
  }
  draw_statement_row(p.layer, "Total Deductions", amount_text(item.total_deductions),
                     amount_text(ytd.total_deductions), y, p.bold);
  return y;
}

float draw_net_pay(const Page& p, const models::PayrollItem& item, const Ytd& ytd, float y) {
  y -= 12;
  // The same amount appears among the earnings as S-corp health insurance; this line shows it
  // going to the insurer and not to the employee. The branch requires a positive amount, so the
  // minus sign in front is never doubled. Net pay itself is printed as stored.
  if (item.shareholder_health > 0) {
    draw_statement_row(p.layer, "Health insurance paid to insurer",
                       "-" + amount_text(item.shareholder_health), "", y, p.regular);
    y -= 7;
  }
  draw_statement_row(p.layer, "NET PAY", amount_text(item.net_pay), amount_text(ytd.net_pay), y,
                     p.bold);
  return y;
}

}  // namespace pay_statement

Result<std::string> build_pay_stub_pdf(db::Database& db, std::int64_t pay_run_id,
                                       std::int64_t employee_id) {
  using namespace pay_statement;
  auto run = payroll_loaders::load_pay_run_with_items(db, pay_run_id);
  if (!run) return fail(run.error());
  // Points into run->items, so the run must stay alive and its items unchanged until drawing is
  // done. The first item for the employee is used.
  const models::PayrollItem* item = nullptr;
  for (const auto& i : run->items)
    if (i.employee_id == employee_id) {
      item = &i;
      break;
    }
  if (!item) return fail(AppError::not_found("No paycheck for that employee in this pay run"));
  auto employee = payroll_loaders::load_employee(db, employee_id);
  if (!employee) return fail(employee.error());
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(company.error());
  auto ytd = load_ytd(db, employee_id, run->pay_date);
  if (!ytd) return fail(ytd.error());

  PdfContext doc = new_document(fmt::format("Pay Statement {}", run->pay_run_number));
  const Page page{current_layer(doc), doc.font_bold, doc.font};
  float y = draw_company_header(page.layer, page.bold, page.regular, *company, 270);

  std::optional<models::PaycheckDeposit> deposit;
  // An item without an id can't be looked up, so it gets the plain PAY STATEMENT heading. A failed
  // lookup ends the call, so the statement isn't drawn as though there were no deposit.
  if (item->id) {
    auto found = direct_deposit_service::find_paycheck_deposit(db, *item->id);
    if (!found) return fail(found.error());
    deposit = std::move(*found);
  }
  y = draw_title(page, deposit, y);
  y = draw_employee_and_run(page, *employee, *run, y);
  y = draw_earnings(page, *item, *ytd, y);
  y = draw_taxes_and_deductions(page, *item, *ytd, y);
  y = draw_net_pay(page, *item, *ytd, y);

  auto pto = paycheck_service::load_run_pto_summary(db, pay_run_id, employee_id);
  if (!pto) return fail(pto.error());
  // The leave line is optional and comes last, so leaving it out moves nothing else.
  if (*pto) {
    y -= 10;
    draw_text(page.layer, paycheck_service::format_pto_summary(**pto), 9, 20, y, page.regular);
  }
  auto bytes = document_bytes(std::move(doc));
  if (!bytes) return fail(AppError::validation(bytes.error().message));
  return bytes;
}

Result<email_service::EmailResult> send_pay_stub_email(db::Database& db, std::int64_t pay_run_id,
                                                       std::int64_t employee_id,
                                                       const models::EmailSettings& settings,
                                                       const email_service::SmtpOptions& options) {
  using email_service::EmailResult;
  // Missing settings and a missing address are answered before the run is loaded or the PDF drawn.
  // They come back as ordinary results with success false and no log id.
  if (!settings.is_configured)
    return EmailResult{false, "Email is not configured. Please configure SMTP settings first.",
                       std::nullopt};
  auto employee = payroll_loaders::load_employee(db, employee_id);
  if (!employee) return fail(employee.error());
  if (!employee->email || employee->email->empty())
    return EmailResult{false, "This employee has no email address on file.", std::nullopt};
  auto run = payroll_loaders::load_pay_run_with_items(db, pay_run_id);
  if (!run) return fail(run.error());
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(company.error());
  // The PDF is built before any mail goes out, so a failure here returns an error and leaves no
  // log entry.
  auto pdf = build_pay_stub_pdf(db, pay_run_id, employee_id);
  if (!pdf) return fail(pdf.error());

  const std::string name = employee->first_name + " " + employee->last_name;
  const std::string subject =
      fmt::format("Pay statement from {} \u2014 {}", company->company_name, run->pay_date);
  // Names are escaped because this is HTML, where a company called A & B would otherwise put a
  // bare ampersand into the markup. The subject is plain text and takes the name as it is.
  const std::string html = fmt::format(
      "<p>Hi {},</p><p>Your pay statement for {} to {} (pay date {}) from {} is attached as a "
      "PDF.</p>",
      handlebars::escape_html(employee->first_name), run->pay_period_start, run->pay_period_end,
      run->pay_date, handlebars::escape_html(company->company_name));
  // The PDF bytes are moved into the call, so `pdf` must not be used after it.
  auto sent = email_service::send_email(
      settings, *employee->email, name, subject, html, std::nullopt, std::move(*pdf),
      fmt::format("pay_stub_{}_{}.pdf", run->pay_run_number, employee_id), options);

  // Filled in for both outcomes; only the status and the error message depend on whether the
  // sending worked.
  models::EmailLogEntry entry;
  entry.entity_type = "pay_stub";
  entry.entity_id = pay_run_id;
  entry.recipient_email = *employee->email;
  entry.recipient_name = name;
  entry.subject = subject;
  entry.template_type = "pay_stub";
  entry.status = sent ? "sent" : "failed";
  if (!sent) entry.error_message = sent.error().to_string();
  auto log_id = email_service::log_email(db, entry);
  if (!log_id) return fail(log_id.error());
  // A failed delivery is a result and not an error, so the caller receives the reason together
  // with the id of its log entry.
  if (!sent)
    return EmailResult{false, "Failed to send email: " + sent.error().to_string(), *log_id};
  return EmailResult{true, "Pay stub emailed to " + *employee->email, *log_id};
}

}  // namespace velquorn::pdf_service
