#include "models/sales_tax/sales_tax.h"

#include "models/json_io.h"

namespace velquorn::models {

namespace {

// A kind given by the page must be one of its words exactly; the stored word is read leniently
// elsewhere. `required` fields have been checked present by the record's reader first.
template <class E, std::size_t N>
Status strict_word_field(const json& j, std::string_view key,
                         const std::array<std::string_view, N>& words, E& out) {
  if (auto r = read_word_strict(j.at(std::string(key)), words, out); !r)
    return input_error(fmt::format("invalid value for field `{}`: {}", key, r.error().message));
  return {};
}

}  // namespace

void to_json(json& nlohmann_json_j, const TaxJurisdiction& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, jurisdiction_type, state_code, tax_rate, is_active, filing_frequency,
              next_filing_date, created_at, rate_updated_at, freight_taxable)
}

Status read_input(const json& j, TaxJurisdiction& r) {
  std::string kind, frequency;
  auto read = FieldReader(j)
                  .optional("id", r.id)
                  .required("name", r.name)
                  .required("jurisdiction_type", kind)
                  .optional("state_code", r.state_code)
                  .required("tax_rate", r.tax_rate)
                  .required("is_active", r.is_active)
                  .required("filing_frequency", frequency)
                  .optional("next_filing_date", r.next_filing_date)
                  .optional("created_at", r.created_at)
                  .optional("rate_updated_at", r.rate_updated_at)
                  .defaulted("freight_taxable", r.freight_taxable, false)
                  .status();
  if (!read) return read;
  if (auto k = strict_word_field(j, "jurisdiction_type", kJurisdictionTypeWords, r.jurisdiction_type); !k)
    return k;
  return strict_word_field(j, "filing_frequency", kFilingFrequencyWords, r.filing_frequency);
}
VQ_JSON_FROM_INPUT(TaxJurisdiction)

void to_json(json& nlohmann_json_j, const TaxJurisdictionListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, jurisdiction_type, state_code, tax_rate, is_active, filing_frequency,
              next_filing_date, rate_updated_at, freight_taxable)
}

Status read_input(const json& j, TaxJurisdictionFilter& f) {
  return FieldReader(j)
      .optional("is_active", f.is_active)
      .optional("jurisdiction_type", f.jurisdiction_type)
      .optional("state_code", f.state_code)
      .status();
}
VQ_JSON_FROM_INPUT(TaxJurisdictionFilter)

void to_json(json& nlohmann_json_j, const SalesTaxCollected& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_id, jurisdiction_id, taxable_amount, tax_amount, invoice_date,
              collected_at, jurisdiction_name, invoice_number)
}

Status read_input(const json& j, SalesTaxCollected& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("invoice_id", r.invoice_id)
      .required("jurisdiction_id", r.jurisdiction_id)
      .required("taxable_amount", r.taxable_amount)
      .required("tax_amount", r.tax_amount)
      .required("invoice_date", r.invoice_date)
      .optional("collected_at", r.collected_at)
      .optional("jurisdiction_name", r.jurisdiction_name)
      .optional("invoice_number", r.invoice_number)
      .status();
}
VQ_JSON_FROM_INPUT(SalesTaxCollected)

void to_json(json& nlohmann_json_j, const SalesTaxReportRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(jurisdiction_id, jurisdiction_name, jurisdiction_type, state_code, tax_rate,
              total_taxable_sales, total_tax_collected, invoice_count, zero_rate,
              total_untaxed_sales, gross_sales, exempt_sales)
}

void to_json(json& nlohmann_json_j, const SalesTaxReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(period_start, period_end, jurisdictions, total_gross_sales, total_taxable_sales,
              total_exempt_sales, total_tax_collected, total_zero_rate_sales,
              tax_without_jurisdiction)
}

void to_json(json& nlohmann_json_j, const SalesTaxFiling& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, jurisdiction_id, period_start, period_end, gross_sales, taxable_sales,
              exempt_sales, tax_collected, tax_due, adjustments, status, filed_at, paid_at,
              confirmation_number, notes, created_at, jurisdiction_name)
}

Status read_input(const json& j, SalesTaxFiling& r) {
  std::string status;
  auto read = FieldReader(j)
                  .optional("id", r.id)
                  .required("jurisdiction_id", r.jurisdiction_id)
                  .required("period_start", r.period_start)
                  .required("period_end", r.period_end)
                  .required("gross_sales", r.gross_sales)
                  .required("taxable_sales", r.taxable_sales)
                  .required("exempt_sales", r.exempt_sales)
                  .required("tax_collected", r.tax_collected)
                  .required("tax_due", r.tax_due)
                  .required("adjustments", r.adjustments)
                  .required("status", status)
                  .optional("filed_at", r.filed_at)
                  .optional("paid_at", r.paid_at)
                  .optional("confirmation_number", r.confirmation_number)
                  .optional("notes", r.notes)
                  .optional("created_at", r.created_at)
                  .optional("jurisdiction_name", r.jurisdiction_name)
                  .status();
  if (!read) return read;
  return strict_word_field(j, "status", kSalesTaxFilingStatusWords, r.status);
}
VQ_JSON_FROM_INPUT(SalesTaxFiling)

void to_json(json& nlohmann_json_j, const SalesTaxFilingListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, jurisdiction_id, jurisdiction_name, period_start, period_end, gross_sales,
              taxable_sales, tax_collected, tax_due, status, filed_at, paid_at)
}

Status read_input(const json& j, SalesTaxFilingFilter& f) {
  return FieldReader(j)
      .optional("jurisdiction_id", f.jurisdiction_id)
      .optional("status", f.status)
      .optional("period_start", f.period_start)
      .optional("period_end", f.period_end)
      .status();
}
VQ_JSON_FROM_INPUT(SalesTaxFilingFilter)

void to_json(json& nlohmann_json_j, const UpcomingSalesTaxFiling& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(jurisdiction_id, jurisdiction_name, filing_frequency, next_filing_date,
              days_until_due, estimated_tax_due)
}

}  // namespace velquorn::models
