/*
 * Builds the built-in 2026 state tax tables and writes them through state_tax_service. On an empty
 * database seed_default_state_tax_tables writes the untaxed states, the flat-rate states, the
 * graduated set and the Maryland county tax in one transaction. The graduated set can also be
 * written by itself. reapply_default_state_tables is a separate path that upserts Kentucky and the
 * untaxed states whether or not tables exist, and reports which ones succeeded.
 */
#include "services/payroll/state_tax_defaults.h"

#include <array>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "db/database.h"
#include "db/in_transaction.h"
#include "services/payroll/local_tax_service.h"
#include "services/payroll/state_tax_defaults_data.h"
#include "services/payroll/state_tax_service.h"

namespace velquorn::state_tax_defaults {

namespace {

using models::StateTaxTable;
using models::StateTaxType;

// Stamped on each table built here through table_2026. The "KY 2026" label in
// reapply_default_state_tables is written out by hand and does not follow this constant.
constexpr std::int32_t kYear = 2026;

// Fills in what the tables have in common. Amounts the caller does not set keep the defaults of
// StateTaxTable.
StateTaxTable table_2026(std::string_view code, StateTaxType type) {
  StateTaxTable t;
  t.state_code = std::string(code);
  t.tax_year = kYear;
  t.tax_type = type;
  t.is_active = true;
  return t;
}

constexpr std::array<std::string_view, 9> kSeedNoTaxStates = {"AK", "FL", "NV", "NH", "SD",
                                                              "TN", "TX", "WA", "WY"};

// Rates are fractions, so 0.0495 is 4.95%, and a zero amount means the state has no such deduction
// or allowance. There is no figure for married filing separately, because seed_all uses the single
// one. The rows below fill the fields by position, so two swapped amounts would still compile.
struct FlatState {
  std::string_view code;
  double rate;
  double single, married, head_of_household;
  double allowance_value, additional_allowance_value;
  std::string_view notes;
};

constexpr std::array<FlatState, 11> kFlatStates = {{
    {"AZ", 0.02, 0, 0, 0, 0, 0,
     "A-4 percentage election of gross wages; 2.0% statutory default (https://azdor.gov)"},
    {"CO", 0.044, 5500, 11000, 5500, 0, 0,
     "4.4% flat rate; $5,500/$11,000 default allowance without a DR 0004 (DR 1098)"},
    {"IL", 0.0495, 0, 0, 0, 2925, 1000, "4.95% flat rate, no standard deduction"},
    {"IN", 0.0295, 0, 0, 0, 1000, 1500, "2.95% flat rate (reduced from 3.0% via HB 1001)"},
    {"IA", 0.038, 0, 0, 0, 0, 0, "3.8% flat rate (new in 2025, was graduated)"},
    {"KY", 0.035, 3360, 3360, 3360, 0, 0,
     "3.5% flat rate, single standard deduction regardless of filing status"},
    {"LA", 0.0309, 12875, 25750, 25750, 0, 0,
     "3.09% withholding rate (R-1306 1/26); HOH uses the married deduction"},
    {"MA", 0.05, 0, 0, 0, 0, 0, "5.0% flat rate (4% surtax on income over $1M)"},
    {"NC", 0.0399, 12750, 25500, 19125, 0, 0,
     "3.99% flat rate (reduced from 4.25% via Session Law 2023-134)"},
    {"PA", 0.0307, 0, 0, 0, 0, 0, "3.07% flat rate, no standard deduction"},
    {"UT", 0.0445, 10899, 21798, 10899, 0, 0,
     "4.45% (SB 60 2026); $485/$970 credit as deduction-equivalent (Pub 14 rev. 4/26)"},
}};

// A flat tax the employee pays, at 0.033 or 3.30% unless an employee has an override. seed_all
// recognises the definition by its name, so the name here and the one compared there must be the
// same constant.
models::LocalTaxDefinition maryland_county_tax() {
  models::LocalTaxDefinition d;
  d.name = std::string(kMarylandCountyTaxName);
  d.description =
      "Maryland county piggyback income tax (2026). Default 3.30% = the no-MW507 maximum "
      "(Dorchester/Kent). Set each MD employee's rate override to their resident county: "
      "Worcester 2.25, Talbot 2.40, Garrett 2.65, Cecil 2.74, Washington 2.95, Carroll/Charles "
      "3.03, Harford 3.06, Allegany/Baltimore/Baltimore City/Calvert/Caroline/Howard/Montgomery/"
      "Prince George's/Queen Anne's/St. Mary's/Somerset/Wicomico 3.20, Dorchester/Kent 3.30. "
      "Anne Arundel (2.70/2.94/3.20) and Frederick (2.25-3.20 tiered) are graduated: pick the "
      "band matching the employee's wages per the MD guide. Nonresidents working in MD: use the "
      "2.25% nonresident rate instead.";
  d.jurisdiction = "Maryland";
  d.tax_type = models::LocalTaxType::Flat;
  d.default_rate = 0.033;
  d.is_employer_paid = false;
  d.is_active = true;
  d.display_order = 0;
  return d;
}

// Expects to run inside the caller's transaction. It stops at the first failure and passes the
// error up, which lets that transaction undo the tables already written.
Status seed_all(db::Database& db) {
  for (auto code : kSeedNoTaxStates) {
    StateTaxTable t = table_2026(code, StateTaxType::NoTax);
    t.notes = "No state income tax";
    if (auto r = state_tax_service::upsert_state_tax_table(db, t); !r) return fail(r.error());
  }
  for (const auto& s : kFlatStates) {
    StateTaxTable t = table_2026(s.code, StateTaxType::FlatRate);
    t.flat_rate = s.rate;
    // Bonuses and other supplemental pay use the same rate as regular wages in these states.
    t.supplemental_rate = s.rate;
    t.standard_deduction_single = s.single;
    t.standard_deduction_married = s.married;
    // Married filing separately takes the single amount. For NC that means 12,750 for both, with
    // 25,500 for married and 19,125 for head of household.
    t.standard_deduction_married_separately = s.single;
    t.standard_deduction_head_of_household = s.head_of_household;
    t.allowance_value = s.allowance_value;
    t.additional_allowance_value = s.additional_allowance_value;
    t.notes = std::string(s.notes);
    if (auto r = state_tax_service::upsert_state_tax_table(db, t); !r) return fail(r.error());
  }
  // Opens in_transaction again while one is already open, so its tables belong to the same
  // all-or-nothing write.
  if (auto r = seed_graduated_state_tax_tables(db); !r) return r;
  auto defs = local_tax_service::query_local_tax_definitions(db, {});
  if (!defs) return fail(defs.error());
  // A definition that already has this name is left as it stands, so a rate changed by the user is
  // kept and no second row appears.
  for (const auto& d : *defs)
    if (d.name == kMarylandCountyTaxName) return {};
  if (auto r = local_tax_service::insert_local_tax_definition(db, maryland_county_tax()); !r)
    return fail(r.error());
  return {};
}

}  // namespace

// One transaction covers the whole set: a failure at any table or its brackets leaves the earlier
// ones unwritten too. It makes no test for existing tables, so their stored amounts are
// overwritten by the upsert.
Status seed_graduated_state_tax_tables(db::Database& db) {
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    for (const auto& b : graduated_tables()) {
      StateTaxTable t = table_2026(b.state_code, b.tax_type);
      t.flat_rate = b.flat_rate;
      t.supplemental_rate = b.supplemental_rate;
      t.standard_deduction_single = b.standard_deduction_single;
      t.standard_deduction_married = b.standard_deduction_married;
      t.standard_deduction_married_separately = b.standard_deduction_single;
      t.standard_deduction_head_of_household = b.standard_deduction_head_of_household;
      t.allowance_value = b.allowance_value;
      t.additional_exemption = b.additional_exemption;
      t.additional_allowance_value = b.additional_allowance_value;
      t.minimum_withholding_threshold = b.minimum_withholding_threshold;
      t.notes = std::string(b.notes);
      auto id = state_tax_service::upsert_state_tax_table(db, t);
      if (!id) return fail(id.error());
      // A flat-rate table gets no bracket write at all, so brackets it already had stay.
      if (b.tax_type != StateTaxType::Bracketed) continue;
      std::vector<models::StateTaxBracket> list;
      list.reserve(b.brackets.size());
      // Numbers the brackets separately for each filing status, starting at 1, since a new map
      // entry begins at 0 and is raised before use. Rows for single, single, married get 1, 2, 1.
      // The numbers follow the order of the data, as nothing is sorted here.
      std::map<std::string_view, std::int32_t> order;
      for (const auto& br : b.brackets) {
        models::StateTaxBracket sb;
        sb.state_tax_table_id = *id;
        sb.filing_status = std::string(br.filing_status);
        sb.threshold = br.threshold;
        sb.rate = br.rate;
        sb.base_tax = br.base_tax;
        sb.bracket_order = ++order[br.filing_status];
        list.push_back(std::move(sb));
      }
      // The full list goes in one call and replaces the table's earlier brackets, so running this
      // again does not double them.
      if (auto r = state_tax_service::replace_state_tax_brackets(db, *id, list); !r) return r;
    }
    return {};
  });
}

Status seed_default_state_tax_tables(db::Database& db) {
  // The emptiness test and the writes share one transaction, so two starts cannot both seed,
  // and a failure part-way leaves the set empty for the next start to seed whole.
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    auto existing = state_tax_service::query_state_tax_tables(db);
    if (!existing) return fail(existing.error());
    // A single table found is enough to stop the seeding, so later starts do not overwrite figures
    // the user has edited.
    if (!existing->empty()) return {};
    return seed_all(db);
  });
}

// Opens no transaction of its own and does not stop at a failure: a table that could not be
// written is missing from the returned labels, and the rest are still tried. An empty list means
// none was written.
std::vector<std::string> reapply_default_state_tables(db::Database& db) {
  std::vector<std::string> labels;
  StateTaxTable ky = table_2026("KY", StateTaxType::FlatRate);
  ky.flat_rate = 0.035;
  ky.supplemental_rate = 0.035;
  // Kentucky has one deduction for all filing statuses, so the four fields take the same 3,360.
  // This figure and the 3.5% rate also stand in kFlatStates and have to be changed in both places.
  ky.standard_deduction_single = ky.standard_deduction_married =
      ky.standard_deduction_married_separately = ky.standard_deduction_head_of_household = 3360;
  ky.notes = "Kentucky 2026 - Flat 3.5% rate effective Jan 1, 2026";
  if (state_tax_service::upsert_state_tax_table(db, ky)) labels.push_back("KY 2026");
  // The same nine states as kSeedNoTaxStates in another order, which sets the order of the labels.
  // A state that leaves or joins the group must be changed in both lists.
  static constexpr std::array<std::string_view, 9> kReapplyNoTaxStates = {
      "AK", "FL", "NV", "SD", "TX", "WA", "WY", "TN", "NH"};
  for (auto code : kReapplyNoTaxStates) {
    StateTaxTable t = table_2026(code, StateTaxType::NoTax);
    t.flat_rate = 0.0;
    t.notes = fmt::format("{} - No state income tax", code);
    if (state_tax_service::upsert_state_tax_table(db, t))
      labels.push_back(fmt::format("{} {}", code, kYear));
  }
  return labels;
}

}  // namespace velquorn::state_tax_defaults
