#pragma once
// Sales tax by jurisdiction: the jurisdictions a company collects for, the tax its documents
// collected, the report over a period and the returns filed and paid.
#include <cstdint>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"
#include "models/row_read.h"

namespace velquorn::models {

enum class SalesTaxFilingStatus { Draft, Filed, Paid };
inline constexpr std::array<std::string_view, 3> kSalesTaxFilingStatusWords = {"draft", "filed",
                                                                               "paid"};

enum class JurisdictionType { State, County, City, Special };
inline constexpr std::array<std::string_view, 4> kJurisdictionTypeWords = {"state", "county",
                                                                           "city", "special"};

enum class FilingFrequency { Monthly, Quarterly, Annual };
inline constexpr std::array<std::string_view, 3> kFilingFrequencyWords = {"monthly", "quarterly",
                                                                          "annual"};

// The page gives a kind as one of its words exactly. A stored word is lower-cased first, by
// Unicode's simple lower-case mapping of each character, and any other text (or none) reads as
// the fall-back.
VQ_ENUM_ANY_CASE(SalesTaxFilingStatus, kSalesTaxFilingStatusWords, SalesTaxFilingStatus::Draft);
inline constexpr auto parse_sales_tax_filing_status = record::stored_kind<SalesTaxFilingStatus>;
VQ_ENUM_ANY_CASE(JurisdictionType, kJurisdictionTypeWords, JurisdictionType::State);
inline constexpr auto parse_jurisdiction_type = record::stored_kind<JurisdictionType>;
VQ_ENUM_ANY_CASE(FilingFrequency, kFilingFrequencyWords, FilingFrequency::Monthly);
inline constexpr auto parse_filing_frequency = record::stored_kind<FilingFrequency>;

struct TaxJurisdiction {
  std::optional<std::int64_t> id;
  std::string name;
  JurisdictionType jurisdiction_type = JurisdictionType::State;
  std::optional<std::string> state_code;
  double tax_rate = 0;  // the published combined rate, in per cent; kept for reference only
  bool is_active = true;
  FilingFrequency filing_frequency = FilingFrequency::Monthly;
  std::optional<Date> next_filing_date;
  std::optional<std::string> created_at;       // written by the table, never read from the page
  std::optional<std::string> rate_updated_at;  // likewise
  bool freight_taxable = false;
};
// The kind and the frequency must be one of their lower-case words exactly. Rows by column name:
// `freight_taxable` and `is_active` are true only for the stored 1.
VQ_RECORD(TaxJurisdiction, query_rows,
          VQ_OPT(id), VQ_REQ(name), VQ_REQ(jurisdiction_type),
          VQ_OPT(state_code), VQ_REQ(tax_rate), VQ_REQ(is_active).flag64(),
          VQ_REQ(filing_frequency), VQ_OPT(next_filing_date),
          VQ_OPT(created_at), VQ_OPT(rate_updated_at), VQ_DEF(freight_taxable, false).flag64());

// A jurisdiction as the list shows it: the record without its creation time.
struct TaxJurisdictionListRow {
  std::int64_t id = 0;
  std::string name;
  JurisdictionType jurisdiction_type = JurisdictionType::State;
  std::optional<std::string> state_code;
  double tax_rate = 0;
  bool is_active = true;
  FilingFrequency filing_frequency = FilingFrequency::Monthly;
  std::optional<Date> next_filing_date;
  std::optional<std::string> rate_updated_at;
  bool freight_taxable = false;
};
VQ_REPLY(TaxJurisdictionListRow, query_rows,
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(jurisdiction_type),
         VQ_OUT(state_code), VQ_OUT(tax_rate), VQ_OUT(is_active).flag64(),
         VQ_OUT(filing_frequency), VQ_OUT(next_filing_date),
         VQ_OUT(rate_updated_at), VQ_OUT(freight_taxable).flag64());

// Conditions of the jurisdiction list; the texts compare exactly with what is stored.
struct TaxJurisdictionFilter {
  std::optional<bool> is_active;
  std::optional<std::string> jurisdiction_type;
  std::optional<std::string> state_code;
};
VQ_RECORD(TaxJurisdictionFilter, no_rows,
          VQ_OPT(is_active), VQ_OPT(jurisdiction_type), VQ_OPT(state_code));

// One jurisdiction's share of an invoice's tax, with the names looked up when read.
struct SalesTaxCollected {
  std::optional<std::int64_t> id;
  std::int64_t invoice_id = 0;
  std::int64_t jurisdiction_id = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
  Date invoice_date;
  std::optional<std::string> collected_at;
  std::optional<std::string> jurisdiction_name;
  std::optional<std::string> invoice_number;
};
// Rows by position, in declaration order.
VQ_RECORD(SalesTaxCollected, by_position,
          VQ_OPT(id), VQ_REQ(invoice_id), VQ_REQ(jurisdiction_id), VQ_REQ(taxable_amount),
          VQ_REQ(tax_amount), VQ_REQ(invoice_date), VQ_OPT(collected_at),
          VQ_OPT(jurisdiction_name), VQ_OPT(invoice_number));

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
VQ_REPLY(SalesTaxReportRow, no_rows,
         VQ_OUT(jurisdiction_id), VQ_OUT(jurisdiction_name), VQ_OUT(jurisdiction_type),
         VQ_OUT(state_code), VQ_OUT(tax_rate), VQ_OUT(total_taxable_sales),
         VQ_OUT(total_tax_collected), VQ_OUT(invoice_count), VQ_OUT(zero_rate),
         VQ_OUT(total_untaxed_sales), VQ_OUT(gross_sales), VQ_OUT(exempt_sales));

// A rate that named no jurisdiction yet charged tax in the period: what it charged is on no return
// until the rate is attached to one.
struct RateWithoutJurisdiction {
  std::int64_t rate_id = 0;
  std::string name;
  double rate = 0;
  double tax_charged = 0;
};
VQ_REPLY(RateWithoutJurisdiction, no_rows, VQ_OUT(rate_id), VQ_OUT(name), VQ_OUT(rate), VQ_OUT(tax_charged));

struct SalesTaxReport {
  Date period_start;
  Date period_end;
  std::vector<SalesTaxReportRow> jurisdictions;
  double total_gross_sales = 0;
  double total_taxable_sales = 0;
  double total_exempt_sales = 0;
  double total_tax_collected = 0;
  double total_zero_rate_sales = 0;
  // The tax the period's sales documents posted to sales tax payable that no jurisdiction's line
  // holds (charged under rates with no jurisdiction): with the lines it adds up to what 2200 got.
  double tax_without_jurisdiction = 0;
  // The rates that charged it, by name.
  std::vector<RateWithoutJurisdiction> rates_without_jurisdiction;
};
VQ_REPLY(SalesTaxReport, no_rows,
         VQ_OUT(period_start), VQ_OUT(period_end), VQ_OUT(jurisdictions), VQ_OUT(total_gross_sales),
         VQ_OUT(total_taxable_sales), VQ_OUT(total_exempt_sales), VQ_OUT(total_tax_collected),
         VQ_OUT(total_zero_rate_sales), VQ_OUT(tax_without_jurisdiction),
         VQ_OUT(rates_without_jurisdiction));

struct SalesTaxFiling {
  std::optional<std::int64_t> id;
  std::int64_t jurisdiction_id = 0;
  Date period_start;
  Date period_end;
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
// The status must be one of its lower-case words exactly. Rows by position, in declaration order;
// a NULL figure reads as 0.
VQ_RECORD(SalesTaxFiling, by_position,
          VQ_OPT(id), VQ_REQ(jurisdiction_id), VQ_REQ(period_start), VQ_REQ(period_end),
          VQ_REQ(gross_sales).row_or(0.0), VQ_REQ(taxable_sales).row_or(0.0),
          VQ_REQ(exempt_sales).row_or(0.0), VQ_REQ(tax_collected).row_or(0.0),
          VQ_REQ(tax_due).row_or(0.0), VQ_REQ(adjustments).row_or(0.0),
          VQ_REQ(status), VQ_OPT(filed_at), VQ_OPT(paid_at),
          VQ_OPT(confirmation_number), VQ_OPT(notes), VQ_OPT(created_at),
          VQ_OPT(jurisdiction_name));

struct SalesTaxFilingListRow {
  std::int64_t id = 0;
  std::int64_t jurisdiction_id = 0;
  std::string jurisdiction_name;
  Date period_start;
  Date period_end;
  double gross_sales = 0;
  double taxable_sales = 0;
  double tax_collected = 0;
  double tax_due = 0;
  SalesTaxFilingStatus status = SalesTaxFilingStatus::Draft;
  std::optional<std::string> filed_at;
  std::optional<std::string> paid_at;
};
// Rows by position, in declaration order; a NULL figure reads as 0.
VQ_REPLY(SalesTaxFilingListRow, by_position,
         VQ_OUT(id), VQ_OUT(jurisdiction_id), VQ_OUT(jurisdiction_name), VQ_OUT(period_start),
         VQ_OUT(period_end), VQ_OUT(gross_sales).row_or(0.0), VQ_OUT(taxable_sales).row_or(0.0),
         VQ_OUT(tax_collected).row_or(0.0), VQ_OUT(tax_due).row_or(0.0),
         VQ_OUT(status), VQ_OUT(filed_at), VQ_OUT(paid_at));

struct SalesTaxFilingFilter {
  std::optional<std::int64_t> jurisdiction_id;
  std::optional<std::string> status;  // compared exactly with the stored text
  std::optional<Date> period_start;
  std::optional<Date> period_end;
};
VQ_RECORD(SalesTaxFilingFilter, no_rows,
          VQ_OPT(jurisdiction_id), VQ_OPT(status), VQ_OPT(period_start), VQ_OPT(period_end));

// An active jurisdiction whose next return is due soon (or overdue).
struct UpcomingSalesTaxFiling {
  std::int64_t jurisdiction_id = 0;
  std::string jurisdiction_name;
  FilingFrequency filing_frequency = FilingFrequency::Monthly;
  Date next_filing_date;
  std::int64_t days_until_due = 0;  // from today's local date; negative when overdue
  double estimated_tax_due = 0;     // the tax of the month before the due date
};
// Rows by position, in declaration order.
VQ_REPLY(UpcomingSalesTaxFiling, by_position,
         VQ_OUT(jurisdiction_id), VQ_OUT(jurisdiction_name),
         VQ_OUT(filing_frequency), VQ_OUT(next_filing_date),
         VQ_OUT(days_until_due), VQ_OUT(estimated_tax_due));

}  // namespace velquorn::models
