/*
 * Describes the withholding certificate of one state for the employee screen: its form, entries,
 * choices and notes. build_state_certificate normalises the code, loads the state's tax table and
 * adds an entry for each amount or rule that applies, taking wording from the lookups by state
 * code above it. The table supplies the dollar amounts, and the lookups supply labels and line
 * numbers. The texts name lines of particular forms, so a change of form means changing them here,
 * while a change of amount belongs in the table.
 */
#include "services/payroll/state_certificate_service.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/text.h"
#include "models/json_io.h"
#include "common/printed_text.h"
#include "services/payroll/state_tax_service.h"
#include "services/payroll/withholding_service.h"

namespace velquorn::state_certificate_service {

namespace {

// Expects the code in upper case. A state missing from the list gives nullopt, and its labels then
// carry no form name; PA, ND, NM and UT are such states. The array size is written out, so a new
// entry needs a larger number. With a number too large, the spare places would hold empty pairs.
std::optional<std::string> form_of(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kForms = {{
      {"AL", "A-4"},        {"AR", "AR4EC"},   {"AZ", "A-4"},        {"CA", "DE 4"},
      {"CO", "DR 0004"},    {"CT", "CT-W4"},   {"DC", "D-4"},        {"DE", "Delaware W-4"},
      {"GA", "G-4"},        {"HI", "HW-4"},    {"IA", "IA W-4"},     {"ID", "ID W-4"},
      {"IL", "IL-W-4"},     {"IN", "WH-4"},    {"KS", "K-4"},        {"KY", "K-4"},
      {"LA", "L-4"},        {"MA", "M-4"},     {"MD", "MW507"},      {"ME", "W-4ME"},
      {"MI", "MI-W4"},      {"MN", "W-4MN"},   {"MO", "MO W-4"},     {"MS", "89-350"},
      {"MT", "MW-4"},       {"NC", "NC-4"},    {"NE", "W-4N"},       {"NJ", "NJ-W4"},
      {"NY", "IT-2104"},    {"OH", "IT 4"},    {"OK", "OK-W-4"},     {"OR", "OR-W-4"},
      {"RI", "RI W-4"},     {"SC", "SC W-4"},  {"VA", "VA-4"},       {"VT", "W-4VT"},
      {"WI", "WT-4"},       {"WV", "WV/IT-104"},
  }};
  for (const auto& [state, form] : kForms)
    if (state == code) return std::string(form);
  return std::nullopt;
}

// The first text of each pair is the value and the second is what the user sees. States share the
// values and differ in wording: "married_filing_jointly" reads "Married, one income" for CA and "C
// — Married filing joint, one spouse working" for GA. "married_two_incomes" is offered in those
// two states alone.
std::vector<CertificateChoice> filing_statuses_of(std::string_view code) {
  if (code == "CA")
    return {{"single", "Single"},
            {"married_two_incomes", "Married, two or more incomes"},
            {"married_filing_jointly", "Married, one income"},
            {"head_of_household", "Head of household"}};
  if (code == "GA")
    return {{"single", "A — Single"},
            {"married_two_incomes", "B — Married filing joint, both spouses working"},
            {"married_filing_jointly", "C — Married filing joint, one spouse working"},
            {"married_filing_separately", "D — Married filing separate"},
            {"head_of_household", "E — Head of household"}};
  if (code == "NJ")
    return {{"single", "Single (table A)"},
            {"married_filing_jointly",
             "Married/civil union couple filing jointly, or qualifying widow(er) (table B)"},
            {"married_filing_separately",
             "Married/civil union partner filing separately (table A)"},
            {"head_of_household", "Head of household (table B)"}};
  return {{"single", "Single"},
          {"married_filing_jointly", "Married"},
          {"married_filing_separately", "Married filing separately"},
          {"head_of_household", "Head of household"}};
}

// An empty list means the state has no table or code to choose. The letters have unrelated
// meanings in the two states: B is one of the rate tables in NJ and head of household in CT.
std::vector<CertificateChoice> rate_tables_of(std::string_view code) {
  if (code == "NJ")
    return {{"A", "Rate table A"}, {"B", "Rate table B"}, {"C", "Rate table C"},
            {"D", "Rate table D"}, {"E", "Rate table E"}};
  if (code == "CT")
    return {
        {"A", "A — Married filing jointly, both working (combined income $100,500 or less), or "
              "married filing separately"},
        {"B", "B — Head of household"},
        {"C", "C — Married filing jointly, spouse not working (combined income over $24,000), "
              "or qualifying surviving spouse"},
        {"D", "D — No exemption or credit (married filing jointly with combined income over "
              "$100,500, significant nonwage income, a nonresident with substantial other "
              "income, or by choice)"},
        {"E", "E — No withholding necessary"},
        {"F", "F — Single"},
        {"N", "No CT-W4 on file — 6.99% with no exemption, as Connecticut requires"}};
  return {};
}

// Label first, help second. The caller appends an amount to the help, so each help text has to be
// a finished sentence ending in a full stop. The views point at string literals and stay valid
// after the return.
std::pair<std::string_view, std::string_view> allowances_text(std::string_view code) {
  if (code == "CA") return {"Regular withholding allowances", "Line 1 of the DE 4, from Worksheet A."};
  if (code == "GA") return {"Dependents", "Line 4 of the G-4."};
  if (code == "IL") return {"Basic allowances", "Line 1 of the IL-W-4."};
  if (code == "IN") return {"Personal exemptions", "Line 5 of the WH-4."};
  if (code == "VA")
    return {"Personal and dependent exemptions", "From the VA-4, not counting age 65 or blindness."};
  return {"Allowances / exemptions", "The count from the state certificate."};
}

// Names the second allowance count, which has its own value per allowance in the state's table. As
// with the first, the help must end as a sentence because an amount follows it.
std::pair<std::string_view, std::string_view> additional_allowances_text(std::string_view code) {
  if (code == "CA")
    return {"Estimated-deduction allowances",
            "Additional allowances for estimated deductions, from DE 4 Worksheet B."};
  if (code == "GA")
    return {"Georgia adjustments allowances",
            "Line 5 of the G-4, from its worksheet (line G divided by the allowance value, "
            "rounded up past half)."};
  if (code == "IL")
    return {"Additional allowances", "Line 2 of the IL-W-4: age 65 or older, or legally blind."};
  if (code == "IN") return {"Dependent exemptions", "Lines 6 and 7 of the WH-4, added together."};
  if (code == "VA")
    return {"Age 65 and blind exemptions",
            "The VA-4's exemptions for age 65 or older and for blindness."};
  return {"Additional allowances", "The second kind of allowance on the state certificate."};
}

// An amount of whole dollars as the screens group money: "$15,000".
std::string whole_dollars(double amount) {
  // Cents are rounded away, so this suits amounts kept in whole dollars: 2925.0 becomes "2925" and
  // then "$2,925". The per-exemption tax credit goes through format_money instead.
  return "$" + printed_text::group_thousands(fmt::format("{:.0f}", amount));
}

}  // namespace

std::string certificate_label(std::string_view label, const std::optional<std::string>& form) {
  if (!form) return std::string(label);
  return fmt::format("{} ({})", label, *form);
}

// Fails when a table cannot be loaded, but not for a state without one. That state gets an answer
// with no income tax, no form and no entries, and with the general filing statuses.
Result<StateCertificate> build_state_certificate(db::Database& db, std::string_view state_code,
                                                 std::int32_t tax_year) {
  StateCertificate out;
  out.state = ascii::to_upper(unicode::trim_white_space(state_code));
  // Refers to out.state after trimming and upper-casing, so " nj " is compared as "NJ" in all the
  // tests below.
  const std::string& code = out.state;
  auto for_year = state_tax_service::load_state_tax_table(db, code, tax_year);
  if (!for_year) return fail(for_year.error());
  auto latest = state_tax_service::load_active_state_tax_table(db, code);
  if (!latest) return fail(latest.error());
  // The table of the asked year wins, and the latest active one stands in when that year has none,
  // so a year not yet entered still shows amounts. The reference points into for_year or latest,
  // which both have to live as long as table is used.
  const std::optional<models::StateTaxTable>& table = *for_year ? *for_year : *latest;
  out.has_income_tax = table && table->tax_type != models::StateTaxType::NoTax;
  if (code.size() == 2 && out.has_income_tax) out.form = form_of(code);

  if (out.has_income_tax) {
    const auto& t = *table;
    if (t.allowance_value > 0 || t.additional_exemption > 0) {
      const auto [label, help] = allowances_text(code);
      const std::string amount =
          t.allowance_value > 0
              ? fmt::format(" {} each off annual wages.", whole_dollars(t.allowance_value))
              : fmt::format(" {} each off the annual tax.",
                            printed_text::format_money(t.additional_exemption, "USD"));
      out.fields.push_back(
          {"allowances", certificate_label(label, out.form), std::string(help) + amount});
    }
    // Independent of the first count: a state may have one, both or neither. With 1,000 for IL the
    // help ends in "$1,000 each."
    if (t.additional_allowance_value > 0) {
      const auto [label, help] = additional_allowances_text(code);
      out.fields.push_back({"additional_allowances", certificate_label(label, out.form),
                            fmt::format("{} {} each.", help, whole_dollars(t.additional_allowance_value))});
    }
    // CO has its own wording and any other state that passes this test gets the text of the
    // 89-350. Another state added to state_uses_exemption_amount therefore needs a branch of its
    // own here. The CO defaults are the table's standard deductions, for instance $5,500 and
    // $11,000.
    if (withholding_service::state_uses_exemption_amount(code)) {
      if (code == "CO")
        out.fields.push_back(
            {"exemption_amount", certificate_label("Annual withholding allowance", out.form),
             fmt::format("Line 2 of the DR 0004, in dollars, in place of the default. With no DR "
                         "0004, the default from the W-4: {}, or {} married filing "
                         "jointly.",
                         whole_dollars(t.standard_deduction_single), whole_dollars(t.standard_deduction_married))});
      else
        out.fields.push_back({"exemption_amount",
                              certificate_label("Total exemption claimed", out.form),
                              "Line 6 of the 89-350, in dollars. With no 89-350 on file, "
                              "withholding takes no exemption."});
    }
    if (code == "NJ")
      out.fields.push_back({"rate_table", certificate_label("Rate table", out.form),
                            "Line 3 of the NJ-W4, if the employee chose a table from the wage "
                            "chart. Left blank, the filing status picks table A or B."});
    // The CT code uses the same "rate_table" entry as the NJ table letter, so its meaning depends
    // on the state. The choices for both come from rate_tables_of.
    if (code == "CT") {
      out.fields.push_back(
          {"rate_table", certificate_label("Withholding code", out.form),
           "Line 1 of the CT-W4. Left blank, the filing status picks one: single F, married "
           "filing jointly A, married filing separately A, head of household B (code C, spouse "
           "not working, has to be chosen). Choose \"No CT-W4 on file\" to withhold 6.99% with "
           "no exemption, as Connecticut requires when none is filed."});
      out.fields.push_back(
          {"reduced_withholding", certificate_label("Reduced withholding per check", out.form),
           "Line 3 of the CT-W4: taken off each check's Connecticut withholding, never below "
           "zero. Line 2's additional amount goes in Extra State Withholding."});
    }
    if (code == "AZ")
      out.fields.push_back({"elected_rate", certificate_label("Withholding percentage", out.form),
                            "The percentage of gross wages chosen on the A-4. With no A-4 on "
                            "file, 2.0%."});
  }
  // From here on the notes and choice lists depend on the code alone, whatever the table says.
  if (code == "NJ")
    out.notes.push_back(
        "With no NJ-W4 on file, withholding uses rate table A with no exemptions: the NJ-WT says "
        "not to use the federal W-4. Enter the NJ-W4's status, exemptions and any line 3 table "
        "when the employee files one.");
  if (code == "CT")
    out.notes.push_back(
        "Withholding follows the CT-W4 code and Connecticut's employer tables (exemption, "
        "add-back, recapture and personal tax credit), on annual wages.");
  out.filing_statuses = filing_statuses_of(code);
  out.rate_tables = rate_tables_of(code);
  if (code == "AZ") out.elected_rates.assign(kArizonaElectedRates.begin(), kArizonaElectedRates.end());
  // None of these three states has an entry in form_of, so the flag takes the place of a form
  // name. It stays false when the state's table is missing or says no tax.
  out.uses_federal_w4 = out.has_income_tax && (code == "ND" || code == "NM" || code == "UT");
  return out;
}

}  // namespace velquorn::state_certificate_service
