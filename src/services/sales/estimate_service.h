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
// lines. Refused with the validation kind, except the bare "Estimate must have at least one line
// item" the page has always shown.
Status check_estimate(const Estimate& estimate, bool is_update);
// The store's own check: a customer, lines, descriptions, quantities above 0, and allowances that
// do not take the whole below nothing.
Status check_estimate_lines(const Estimate& estimate);
// Every line's total and the estimate's subtotal, tax, discount and total, from the lines (each
// line's tax as sent).
void recompute_estimate_totals(Estimate& estimate);

// Every new estimate comes in here, so none skips the check or its audit row ("estimates",
// INSERT, its number and status), written in the same transaction (the caller's when one is
// open). Checks, totals and numbers (an empty number) the estimate and stores it with its lines.
// Answers it with its id and number.
Result<Estimate> create_estimate(db::Database& db, Estimate estimate);
// Checks the estimate and rewrites its columns and lines; the number and the conversion columns
// stay as they are given or stored. Audited as UPDATE with the number and status before and after.
Result<Estimate> update_estimate(db::Database& db, Estimate estimate);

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

// The draft invoice an estimate becomes (through invoice_service::create_invoice), with the
// estimate marked converted, in one transaction; the estimate's audit row reads "Converted". An
// estimate already converted is refused.
Result<models::Invoice> convert_estimate(db::Database& db, std::int64_t id);

// Deletes the estimate and its lines, audited as DELETE; the database keeps one an invoice or
// order names.
Status delete_estimate(db::Database& db, std::int64_t id);

}  // namespace velquorn::estimate_service
