/*
 * Answers the sales-tax commands by handing them to the jurisdiction, report, filing and invoice
 * services. Most commands are bound straight to a service function; three pass through small
 * adapters here, which fill in an absent argument or turn a rate that does not apply into a JSON
 * null. Each table entry joins a contract, which says what area it belongs to and what it changes,
 * with the function and the named arguments decoded for it. The adapters keep no state of their
 * own and work on the database bound as "db".
 */
#include "commands/sales_tax/tax_jurisdiction_commands.h"

#include <cmath>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/sales/invoice_service.h"
#include "services/sales_tax/sales_tax_filing_service.h"
#include "services/sales_tax/sales_tax_report_service.h"
#include "services/sales_tax/tax_jurisdiction_service.h"

namespace velquorn {

namespace tax_jurisdiction_commands {

namespace fs = sales_tax_filing_service;

// The lookup's answer has two layers: the outer result carries a failure, the inner optional a
// rate that does not apply. A failed lookup therefore stays an error, while "not taxed" is a
// successful answer of null.
Result<json> freight_tax_rate(db::Database& db, std::int64_t customer_id,
                              std::optional<std::int64_t> tax_rate_id) {
  auto rate = invoice_service::lookup_freight_tax_rate(db, customer_id, tax_rate_id);
  if (!rate) return fail(rate.error());
  // The emptiness test has to come first, since `**rate` on an empty optional is undefined. JSON
  // has no number for NaN or infinity, so such a rate is answered as null too.
  if (!*rate || !std::isfinite(**rate)) return json(nullptr);
  // A rate of 0 goes out as the number 0, not as null: the test above asks whether a rate is
  // present and finite, not whether it is above zero.
  return json(**rate);
}

Result<std::vector<models::SalesTaxFilingListRow>> get_sales_tax_filings(
    db::Database& db, std::optional<models::SalesTaxFilingFilter> filter) {
  // An absent filter becomes a default one, so the service receives a filter either way.
  return fs::query_sales_tax_filings(db, filter.value_or(models::SalesTaxFilingFilter{}));
}

Result<std::vector<models::UpcomingSalesTaxFiling>> get_upcoming_sales_tax_filings(
    db::Database& db, std::optional<std::int64_t> days_ahead) {
  // Only an absent count becomes 30. An explicit 0 or a negative count reaches the service
  // unchanged.
  return fs::query_upcoming_sales_tax_filings(db, days_ahead.value_or(30));
}

}  // namespace tax_jurisdiction_commands

// Bound arguments follow the parameter order of the function, database first. The two period dates
// share a type, so swapping them would still compile and would quietly turn the period around.
void register_tax_jurisdiction_commands(app::CommandTable& table) {
  using namespace registering;
  namespace tc = tax_jurisdiction_commands;
  namespace js = tax_jurisdiction_service;
  namespace rs = sales_tax_report_service;
  namespace fs = sales_tax_filing_service;
  const auto db = state<db::Database>("db");
  constexpr auto kSync = CommandKind::Sync;
  // Sales tax is kept with the books; the freight rate is asked for by the sales documents.
  const app::Contract read{Area::books, Effect::read};
  // Both base contracts are const: `.record()` and `.writes()` leave them untouched and give a
  // contract for the one entry being added.
  const app::Contract write{Area::books, Effect::write};
  table.add("freight_tax_rate",
            app::Contract{Area::sales, Effect::read}.record("FreightTaxArgs"),
            kSync, &tc::freight_tax_rate, db, arg<std::int64_t>("customerId"),
            opt<std::int64_t>("taxRateId"));
  // Clients older than the filter send none, or null: a host lists them all.
  table.add("get_tax_jurisdictions", read.any().record("JurisdictionListArgs").empty_when_null("filter"), kSync,
            &js::list_tax_jurisdictions, db, arg<models::TaxJurisdictionFilter>("filter"));
  table.add("get_tax_jurisdiction", read.any().record("IdArgs"), kSync, &js::load_tax_jurisdiction, db,
            arg<std::int64_t>("id"));
  // Jurisdictions, the tax collected and the filings are no one's to hold: no leases, no versions.
  table.add("create_tax_jurisdiction",
            write.record("TaxJurisdictionArgs").writes({.table = "tax_jurisdictions", .finish = Finish::create}),
            kSync, &js::insert_tax_jurisdiction, db, arg<models::TaxJurisdiction>("jurisdiction"));
  // The id path leads into the decoded arguments: for {"jurisdiction": {"id": 7}} it points at row
  // 7. `missing_id` holds the error kind and text for an update that names no row.
  table.add("update_tax_jurisdiction",
            write.record("TaxJurisdictionArgs")
                .writes({.table = "tax_jurisdictions",
                         .finish = Finish::update,
                         .id_path = "jurisdiction.id",
                         .missing_id = {"validation", "Validation error: Jurisdiction ID required"}}),
            kSync, &js::update_tax_jurisdiction_row, db, arg<models::TaxJurisdiction>("jurisdiction"));
  // The id is an argument of its own here, so the path is a plain "id" with no object in front of
  // it.
  table.add("delete_tax_jurisdiction",
            write.record("IdArgs").writes({.table = "tax_jurisdictions", .finish = Finish::write, .id_path = "id"}),
            kSync, &js::delete_tax_jurisdiction_row, db, arg<std::int64_t>("id"));
  table.add("record_sales_tax_collected",
            write.record("SalesTaxCollectedArgs").writes({.table = "sales_tax_collected", .finish = Finish::write}),
            kSync, &rs::record_sales_tax_collected, db, arg<models::SalesTaxCollected>("collected"));
  // The jurisdiction may be left out here, whereas the filing report below requires one.
  table.add("get_sales_tax_collected_by_period", read.record("PeriodArgs"), kSync,
            &rs::query_sales_tax_collected, db, arg<Date>("periodStart"),
            arg<Date>("periodEnd"), opt<std::int64_t>("jurisdictionId"));
  table.add("get_sales_tax_report", read.record("PeriodArgs"), kSync, &rs::build_sales_tax_report, db,
            arg<Date>("periodStart"), arg<Date>("periodEnd"));
  table.add("generate_sales_tax_filing_report", read.record("FilingReportArgs"), kSync,
            &rs::build_sales_tax_filing_report, db, arg<std::int64_t>("jurisdictionId"),
            arg<Date>("periodStart"), arg<Date>("periodEnd"));
  table.add("get_sales_tax_filings", read.record("SalesTaxFilingListArgs"), kSync, &tc::get_sales_tax_filings, db,
            app::opt<models::SalesTaxFilingFilter>("filter"));
  table.add("get_sales_tax_filing", read.record("IdArgs"), kSync, &fs::load_sales_tax_filing, db,
            arg<std::int64_t>("id"));
  table.add("create_sales_tax_filing",
            write.record("SalesTaxFilingArgs").writes({.table = "sales_tax_filings", .finish = Finish::write}),
            kSync, &fs::insert_sales_tax_filing, db, arg<models::SalesTaxFiling>("filing"));
  // A filing's id sits inside the filing object, hence "filing.id"; the delete, filed and paid
  // commands take it as a separate argument.
  table.add("update_sales_tax_filing",
            write.record("SalesTaxFilingArgs")
                .writes({.table = "sales_tax_filings",
                         .finish = Finish::write,
                         .id_path = "filing.id",
                         .missing_id = {"validation", "Validation error: Filing ID required"}}),
            kSync, &fs::update_sales_tax_filing_row, db, arg<models::SalesTaxFiling>("filing"));
  table.add("delete_sales_tax_filing",
            write.record("IdArgs").writes({.table = "sales_tax_filings", .finish = Finish::write, .id_path = "id"}),
            kSync, &fs::delete_draft_sales_tax_filing, db, arg<std::int64_t>("id"));
  // Filing and paying follow the filing's status as the service keeps it; the payment's date is
  // the host's today and its amount the tax due, unless given.
  table.add("mark_sales_tax_filing_filed",
            write.record("FiledArgs").writes({.table = "sales_tax_filings", .finish = Finish::write, .id_path = "id"}),
            kSync, &fs::file_sales_tax_filing, db, arg<std::int64_t>("id"), opt<std::string>("confirmationNumber"));
  table.add("mark_sales_tax_filing_paid",
            write.record("PaidArgs").writes({.table = "sales_tax_filings", .finish = Finish::write, .id_path = "id"}),
            kSync, &fs::pay_sales_tax_filing_with_defaults, db, arg<std::int64_t>("id"), opt<std::int64_t>("bankAccountId"),
            opt<Date>("paymentDate"), opt<double>("amount"));
  // `daysAhead` stays optional up to the adapter, which keeps the default of 30 in one place.
  table.add("get_upcoming_sales_tax_filings", read.record("DaysArgs"), kSync, &tc::get_upcoming_sales_tax_filings,
            db, opt<std::int64_t>("daysAhead"));
}

}  // namespace velquorn
