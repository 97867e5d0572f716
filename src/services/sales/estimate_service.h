#pragma once
// Estimates: checking, totalling, numbering and writing them, reading and listing them (each
// read first marks lapsed ones expired), converting one to a draft invoice, and deleting one. An
// estimate never posts to the books.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/sales/estimate.h"
#include "models/sales/invoice.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::estimate_service {

using models::Estimate;
using models::EstimateLineItem;

// The field check of a submitted estimate: number (on update), dates, amounts as sent, discount,
// lines. The text of the first failure ("Validation error: …", or the bare "Estimate must have at
// least one line item").
std::optional<std::string> validate_estimate(const Estimate& estimate, bool is_update);
// The store's own check: a customer, lines, descriptions, quantities above 0, and allowances that
// do not take the whole below nothing.
Status check_estimate_lines(const Estimate& estimate);
// Every line's total and the estimate's subtotal, tax, discount and total, from the lines (each
// line's tax as sent).
void recompute_estimate_totals(Estimate& estimate);

// Checks, totals and numbers (an empty number) the estimate and stores it with its lines, in one
// transaction (or the caller's). Answers it with its id and number.
Result<Estimate> insert_estimate(db::Database& db, Estimate estimate);
// Rewrites the estimate's columns and lines in one transaction; the number and the conversion
// columns stay as they are given or stored.
Result<Estimate> update_estimate_record(db::Database& db, Estimate estimate);
Result<std::int64_t> insert_estimate_line(db::Database& db, const EstimateLineItem& line);

// Marks draft and sent estimates whose expiry date lies before today's local date expired (one
// estimate, or every one); a failure is ignored.
void mark_expired_estimates(db::Database& db, std::optional<std::int64_t> id = std::nullopt);
// The estimate with its lines. A draft or sent one whose expiry date lies before today's local
// date comes back expired; inside the caller's transaction that status is also stored (and
// commits with the caller's work or not at all), while a load without one writes nothing, so a
// call refused after it leaves the books as they were. NotFound "Estimate {id} not found".
Result<Estimate> load_estimate(db::Database& db, std::int64_t id);
// The estimate as the page reads it: loaded in a transaction of its own, so the expired status
// it shows is stored as well, as the estimate list stores it.
Result<Estimate> read_estimate(db::Database& db, std::int64_t id);
// Marks lapsed estimates expired, then lists them, in one transaction (a list that fails stores
// no marking either): newest estimate date first, then the higher id; narrowed by status and
// customer, paged.
Result<std::vector<models::EstimateSummary>> query_estimates(db::Database& db,
                                                             const models::EstimateFilter& filter);

// The draft invoice an estimate becomes, with the estimate marked converted, in one transaction.
// An estimate already converted is refused.
Result<models::Invoice> run_estimate_conversion(db::Database& db, std::int64_t id);

// Deletes the estimate and its lines; the database keeps one an invoice or order names.
Status delete_estimate_row(db::Database& db, std::int64_t id);

}  // namespace velquorn::estimate_service
