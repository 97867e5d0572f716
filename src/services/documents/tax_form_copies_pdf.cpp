// W-2 Copy C and 1099-NEC Copy B.
#include "services/documents/tax_form_copies_pdf.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/money.h"
#include "models/company/company_settings.h"
#include "models/payroll/w2.h"
#include "services/company/company_settings_service.h"
#include "services/documents/pdf_service.h"
#include "services/payroll/w2_service.h"
#include "services/purchases/vendor_1099_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::pdf_service {

namespace tax_form_copies {

// Half the width of a US Letter sheet, which is about 216 mm across. A4 pages need a different
// centre.
constexpr float kCentre = 108.0f;

// Centred on x = 108 mm by the fixed width estimate.
void centred(PdfLayer layer, std::string_view text, float size, float y, PdfFont font) {
  // The estimated width in em times the point size gives points, kMmPerPoint turns them into
  // millimetres, and half of that is the step left from the centre.
  const float x = kCentre - text_width_em(text) * size * kMmPerPoint * 0.5f;
  draw_text(layer, text, size, x, y, font);
}

// Turns a failure to produce the bytes into a validation error with the same message, whatever
// kind it had. It consumes the document, so it has to be the last call on it.
Result<std::string> finish(PdfContext&& doc) {
  auto bytes = document_bytes(std::move(doc));
  if (!bytes) return fail(AppError::validation(bytes.error().message));
  return bytes;
}

// One labelled box row: name in bold at 22, label at 40, the amount roughly right-aligned on 190.
void box_row(PdfLayer layer, const PdfContext& doc, std::string_view box, std::string_view label,
             const std::optional<double>& amount, float y) {
  draw_text(layer, box, 9, 22, y, doc.font_bold);
  draw_text(layer, label, 9, 40, y, doc.font);
  // Without an amount the row is only box and label, which is how boxes 13, 15 and 20 use it.
  if (amount) {
    const std::string text = copy_amount_text(*amount);
    // Allows 2 mm for each character: a nine-character amount starts at 190 - 18 = 172. From 20
    // characters on, the start stays at 150, so a very long amount runs to the right instead of
    // over the label.
    const float x = std::max(190.0f - 2.0f * static_cast<float>(text.size()), 150.0f);
    draw_text(layer, text, 9, x, y, doc.font);
  }
}

// Draws one employee's page at fixed heights down to box 7. Below that, rows are optional, so y is
// carried along and each row drawn lowers it by 7.
void draw_w2_page(PdfLayer layer, const PdfContext& doc, const models::W2Report& report,
                  const models::W2Employee& e) {
  centred(layer, fmt::format("Form W-2 Wage and Tax Statement \u2014 {}", e.tax_year), 14, 260,
          doc.font_bold);
  centred(layer, "Copy C \u2014 For EMPLOYEE'S RECORDS", 9, 254, doc.font);
  draw_text(layer, "Employer:", 9, 20, 242, doc.font_bold);
  draw_text(layer, report.employer_name.value_or(""), 9, 45, 242, doc.font);
  draw_text(layer, "EIN:", 9, 140, 242, doc.font_bold);
  draw_text(layer, report.employer_ein.value_or("\u2014"), 9, 152, 242, doc.font);
  draw_text(layer, "Employee:", 9, 20, 236, doc.font_bold);
  draw_text(layer, e.employee_first_name + " " + e.employee_last_name, 9, 45, 236, doc.font);
  // Without a number both the label and the value are left out, whereas a missing employer EIN is
  // shown as a dash.
  if (e.employee_ssn) {
    draw_text(layer, "SSN:", 9, 140, 236, doc.font_bold);
    draw_text(layer, *e.employee_ssn, 9, 152, 236, doc.font);
  }

  // These seven boxes are printed for every employee, zero amounts included, so their positions
  // never shift.
  const struct {
    const char* box;
    const char* label;
    double amount;
  } fixed[] = {{"1", "Wages, tips, other compensation", e.box1_wages},
               {"2", "Federal income tax withheld", e.box2_federal_tax},
               {"3", "Social security wages", e.box3_ss_wages},
               {"4", "Social security tax withheld", e.box4_ss_tax},
               {"5", "Medicare wages and tips", e.box5_medicare_wages},
               {"6", "Medicare tax withheld", e.box6_medicare_tax},
               {"7", "Social security tips", e.box7_ss_tips}};
  // Seven rows from 226 in steps of 7 end at 184, which makes 177 the next free row for the boxes
  // that follow.
  float y = 226;
  for (const auto& row : fixed) {
    box_row(layer, doc, row.box, row.label, row.amount, y);
    y -= 7;
  }

  // The rows after box 7 flow down from 177.
  y = 177;
  // One letter for each of the four box 12 positions; the loop's bound of 4 keeps the index inside
  // this array.
  const char* letters[] = {"12a", "12b", "12c", "12d"};
  for (std::size_t i = 0; i < e.box12.size() && i < 4; ++i, y -= 7)
    box_row(layer, doc, letters[i], "Code " + e.box12[i].code, e.box12[i].amount, y);
  // The mark is an X in the amount column instead of a figure, so the row is drawn without an
  // amount and the X is added on the same baseline.
  if (e.box13_retirement_plan) {
    box_row(layer, doc, "13", "Retirement plan", std::nullopt, y);
    draw_text(layer, "X", 9, 188, y, doc.font);
    y -= 7;
  }
  // Every box 14 item gets a row of its own, so a long list moves the state and local rows down.
  for (const auto& item : e.box14) {
    box_row(layer, doc, "14", "Other: " + item.label, item.amount, y);
    y -= 7;
  }
  // State and employer ID share the box 15 label; the ID part, with its dash, is added only when
  // there is one.
  std::string state = "State " + e.state_code.value_or("");
  if (e.box15_employer_state_id) state += " \u2014 employer ID " + *e.box15_employer_state_id;
  box_row(layer, doc, "15", state, std::nullopt, y);
  y -= 7;
  box_row(layer, doc, "16", "State wages, tips, etc.", e.box16_state_wages, y);
  y -= 7;
  box_row(layer, doc, "17", "State income tax", e.box17_state_tax, y);
  y -= 7;
  // Boxes 18 to 20 appear as a group, and the local tax decides for all three: without a positive
  // amount in box 19, the local wages and the locality are not printed either.
  if (money::is_positive(e.box19_local_tax)) {
    box_row(layer, doc, "18", "Local wages, tips, etc.", e.box18_local_wages, y);
    y -= 7;
    box_row(layer, doc, "19", "Local income tax", e.box19_local_tax, y);
    y -= 7;
    box_row(layer, doc, "20", "Locality: " + e.box20_locality.value_or(""), std::nullopt, y);
    y -= 7;
  }
  // After the last row y has already dropped by 7. Adding that back and taking 12 sets the note 12
  // below the last row drawn, whichever row that was.
  draw_text(layer,
            "Prepared draft \u2014 verify against your records. Copy A/W-3 to SSA must be filed on "
            "the official form or e-filed.",
            8, 20, y + 7 - 12, doc.font);
}

// Draws one recipient's page. Unlike the W-2 page it has a fixed number of rows, so each height is
// a constant.
void draw_1099_page(PdfLayer layer, const PdfContext& doc, std::int32_t year,
                    const models::CompanySettings& payer, const models::Form1099Vendor& v) {
  centred(layer, fmt::format("Form 1099-NEC \u2014 Nonemployee Compensation ({})", year), 13, 260,
          doc.font_bold);
  centred(layer, "Copy B \u2014 For Recipient", 9, 254, doc.font);
  draw_text(layer, "Payer:", 9, 20, 242, doc.font_bold);
  draw_text(layer, payer.company_name, 9, 40, 242, doc.font);
  draw_text(layer, "Payer TIN:", 9, 140, 242, doc.font_bold);
  draw_text(layer, payer.tax_id.value_or("\u2014"), 9, 165, 242, doc.font);
  draw_text(layer, "Recipient:", 9, 20, 234, doc.font_bold);
  draw_text(layer, v.company_name, 9, 40, 234, doc.font);
  draw_text(layer, "Recipient TIN:", 9, 140, 234, doc.font_bold);
  draw_text(layer, v.tax_id.value_or("\u2014"), 9, 172, 234, doc.font);
  // Joins the parts that are present with single spaces on one line, such as "12 Elm St Reno NV
  // 89501". The line is skipped when nothing was collected.
  std::string address;
  bool any = false;
  for (const auto* part : {&v.address_line1, &v.city, &v.state, &v.postal_code}) {
    if (!*part) continue;
    if (any) address += ' ';
    address += **part;
    any = true;
  }
  if (!address.empty()) draw_text(layer, address, 9, 40, 228, doc.font);
  draw_text(layer, "Box 1 \u2014 Nonemployee compensation", 11, 25, 214, doc.font_bold);
  const std::string amount = copy_amount_text(v.total_payments);
  // The larger bold type is allowed 2.4 mm for each character, so a nine-character amount starts
  // at 168.4 and ends near 190.
  draw_text(layer, amount, 12, 190.0f - 2.4f * static_cast<float>(amount.size()), 214,
            doc.font_bold);
  draw_text(layer,
            "Prepared draft \u2014 verify against your records. Copy A/1096 to the IRS must be filed "
            "on the official form or e-filed.",
            8, 20, 200, doc.font);
}

}  // namespace tax_form_copies

// Fixed to US dollars, whatever currency the company's settings name, because these are US tax
// forms.
std::string copy_amount_text(double amount) { return format_money(amount, "USD"); }

// An empty report is refused before a document is opened, so no blank PDF is ever answered.
Result<std::string> draw_w2_copies(const models::W2Report& report) {
  if (report.employees.empty())
    return fail(AppError::not_found(fmt::format("No W-2 data for {}", report.tax_year)));
  PdfContext doc = new_letter_document(fmt::format("W-2 {}", report.tax_year));
  // A new document already has its first page, so a page is added only from the second employee
  // on. The layer is fetched after that, so that the drawing lands on the new page.
  for (std::size_t i = 0; i < report.employees.size(); ++i) {
    if (i > 0) add_letter_page(doc);
    tax_form_copies::draw_w2_page(current_layer(doc), doc, report, report.employees[i]);
  }
  return tax_form_copies::finish(std::move(doc));
}

// Only loads the report. A year without employees is turned away by draw_w2_copies, so the check
// stands in one place.
Result<std::string> build_w2_pdf(db::Database& db, std::int32_t tax_year,
                                 const security::SessionKey* key) {
  auto report = w2_service::build_w2_report(db, tax_year, key);
  if (!report) return fail(report.error());
  return draw_w2_copies(*report);
}

// Works in a strict order: compute the amounts, open the tax IDs, pick the recipients, then draw.
// The IDs are replaced inside the report, so that the pages print the opened values.
Result<std::string> build_1099nec_pdf(db::Database& db, std::int32_t tax_year,
                                      const security::SessionKey* key) {
  // The same figure goes to the report and to the selection below, so both apply one limit.
  const double threshold = vendor_1099_service::default_1099_threshold(tax_year);
  auto report = vendor_1099_service::compute_1099_vendor_amounts(db, tax_year, threshold);
  if (!report) return fail(report.error());
  {
    // Stands in when no key is held, so the loop has one path. Whether an ID was opened is judged
    // afterwards by its form, not by the presence of a key.
    const security::SessionKey none;
    credential_service::BatchDecryptor opener(db, key ? *key : none);
    for (auto& v : report->vendors) {
      // An absent ID is printed as a dash later, and an ID stored in plain form needs no opening.
      if (!v.tax_id || !credential_service::is_encrypted_form(*v.tax_id)) continue;
      v.tax_id = opener.decrypt_if_encrypted(*v.tax_id);
      // An ID that still has the encrypted form was not opened. The whole document is refused,
      // since the page would otherwise print the stored ciphertext as the recipient's number.
      if (credential_service::is_encrypted_form(*v.tax_id))
        return fail(AppError::business_rule(
            "A recipient's tax ID is encrypted, and the 1099-NEC shows it whole. Unlock "
            "encryption first (Settings \u2192 Encryption), then save the forms again."));
    }
  }
  // Points into report->vendors, so that vector must not grow, shrink or be reordered until the
  // pages are drawn.
  std::vector<const models::Form1099Vendor*> kept;
  // Reaching the threshold exactly is enough: with a limit of 600, a vendor paid 600.00 gets a
  // page and one paid 599.99 does not.
  for (const auto& v : report->vendors)
    if (v.total_payments >= threshold) kept.push_back(&v);
  if (kept.empty())
    return fail(AppError::not_found(fmt::format("No 1099-NEC recipients for {}", tax_year)));
  auto payer = company_settings_service::load_company_settings(db);
  if (!payer) return fail(payer.error());
  PdfContext doc = new_letter_document(fmt::format("1099-NEC {}", tax_year));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) add_letter_page(doc);
    tax_form_copies::draw_1099_page(current_layer(doc), doc, tax_year, *payer, *kept[i]);
  }
  return tax_form_copies::finish(std::move(doc));
}

}  // namespace velquorn::pdf_service
