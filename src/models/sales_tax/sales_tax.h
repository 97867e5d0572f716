#pragma once
// Sales tax by jurisdiction: the jurisdictions a company collects for, the tax its documents
// collected, the report over a period and the returns filed and paid.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/kind_words.h"

namespace velquorn::models {

struct TaxJurisdiction {
  std::optional<std::int64_t> id;
  std::string name;
  JurisdictionType jurisdiction_type = JurisdictionType::State;
  std::optional<std::string> state_code;
  double tax_rate = 0;  // the published combined rate, in per cent; kept for reference only
  bool is_active = true;
  FilingFrequency filing_frequency = FilingFrequency::Monthly;
  std::optional<std::string> next_filing_date;
  std::optional<std::string> created_at;       // written by the table, never read from the page
  std::optional<std::string> rate_updated_at;  // likewise
  bool freight_taxable = false;
};
void to_json(json& j, const TaxJurisdiction& r);
// The kind and the frequency must be one of their lower-case words exactly.
Status read_input(const json& j, TaxJurisdiction& out);
void from_json(const json& j, TaxJurisdiction& out);

// A jurisdiction as the list shows it: the record without its creation time.
struct TaxJurisdictionListRow {
  std::int64_t id = 0;
  std::string name;
  JurisdictionType jurisdiction_type = JurisdictionType::State;
  std::optional<std::string> state_code;
  double tax_rate = 0;
  bool is_active = true;
  FilingFrequency filing_frequency = FilingFrequency::Monthly;
  std::optional<std::string> next_filing_date;
  std::optional<std::string> rate_updated_at;
  bool freight_taxable = false;
};
void to_json(json& j, const TaxJurisdictionListRow& r);

// Conditions of the jurisdiction list; the texts compare exactly with what is stored.
struct TaxJurisdictionFilter {
  std::optional<bool> is_active;
  std::optional<std::string> jurisdiction_type;
  std::optional<std::string> state_code;
};
Status read_input(const json& j, TaxJurisdictionFilter& out);
void from_json(const json& j, TaxJurisdictionFilter& out);

// One jurisdiction's share of an invoice's tax, with the names looked up when read.
struct SalesTaxCollected {
  std::optional<std::int64_t> id;
  std::int64_t invoice_id = 0;
  std::int64_t jurisdiction_id = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
  std::string invoice_date;
  std::optional<std::string> collected_at;
  std::optional<std::string> jurisdiction_name;
  std::optional<std::string> invoice_number;
};
void to_json(json& j, const SalesTaxCollected& r);
Status read_input(const json& j, SalesTaxCollected& out);
void from_json(const json& j, SalesTaxCollected& out);

// Each jurisdiction's gross sales of a period (rounded to cents), and the gross sales of every
// document of the period, those with no home jurisdiction included.
struct GrossSalesByJurisdiction {
  std::map<std::int64_t, double> by_jurisdiction;
  double total = 0;
};

struct SalesTaxReportRow {
  std::int64_t jurisdiction_id = 0;
  std::string jurisdiction_name;
  JurisdictionType jurisdiction_type = JurisdictionType::State;
  std::optional<std::string> state_code;
  double tax_rate = 0;
  double total_taxable_sales = 0;  // 0 for a jurisdiction whose rates are all 0 %
  double total_tax_collected = 0;
  std::int64_t invoice_count = 0;  // invoices and cash sales, each once
  bool zero_rate = false;          // has rates, and none above 0
  double total_untaxed_sales = 0;  // a zero-rate jurisdiction's taxable amount
  double gross_sales = 0;
  double exempt_sales = 0;  // never below 0
};
void to_json(json& j, const SalesTaxReportRow& r);

struct SalesTaxReport {
  std::string period_start;
  std::string period_end;
  std::vector<SalesTaxReportRow> jurisdictions;
  double total_gross_sales = 0;
  double total_taxable_sales = 0;
  double total_exempt_sales = 0;
  double total_tax_collected = 0;
  double total_zero_rate_sales = 0;
  // The tax the period's sales documents posted to sales tax payable that no jurisdiction's line
  // holds (charged under rates with no jurisdiction): with the lines it adds up to what 2200 got.
  double tax_without_jurisdiction = 0;
};
void to_json(json& j, const SalesTaxReport& r);

struct SalesTaxFiling {
  std::optional<std::int64_t> id;
  std::int64_t jurisdiction_id = 0;
  std::string period_start;
  std::string period_end;
  double gross_sales = 0;
  double taxable_sales = 0;
  double exempt_sales = 0;
  double tax_collected = 0;
  double tax_due = 0;
  double adjustments = 0;
  SalesTaxFilingStatus status = SalesTaxFilingStatus::Draft;
  std::optional<std::string> filed_at;
  std::optional<std::string> paid_at;
  std::optional<std::string> confirmation_number;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;         // read only
  std::optional<std::string> jurisdiction_name;  // read only
};
void to_json(json& j, const SalesTaxFiling& r);
// The status must be one of its lower-case words exactly.
Status read_input(const json& j, SalesTaxFiling& out);
void from_json(const json& j, SalesTaxFiling& out);

struct SalesTaxFilingListRow {
  std::int64_t id = 0;
  std::int64_t jurisdiction_id = 0;
  std::string jurisdiction_name;
  std::string period_start;
  std::string period_end;
  double gross_sales = 0;
  double taxable_sales = 0;
  double tax_collected = 0;
  double tax_due = 0;
  SalesTaxFilingStatus status = SalesTaxFilingStatus::Draft;
  std::optional<std::string> filed_at;
  std::optional<std::string> paid_at;
};
void to_json(json& j, const SalesTaxFilingListRow& r);

struct SalesTaxFilingFilter {
  std::optional<std::int64_t> jurisdiction_id;
  std::optional<std::string> status;  // compared exactly with the stored text
  std::optional<std::string> period_start;
  std::optional<std::string> period_end;
};
Status read_input(const json& j, SalesTaxFilingFilter& out);
void from_json(const json& j, SalesTaxFilingFilter& out);

// An active jurisdiction whose next return is due soon (or overdue).
struct UpcomingSalesTaxFiling {
  std::int64_t jurisdiction_id = 0;
  std::string jurisdiction_name;
  FilingFrequency filing_frequency = FilingFrequency::Monthly;
  std::string next_filing_date;
  std::int64_t days_until_due = 0;  // from today's local date; negative when overdue
  double estimated_tax_due = 0;     // the tax of the month before the due date
};
void to_json(json& j, const UpcomingSalesTaxFiling& r);

}  // namespace velquorn::models
