#pragma once
// The electronic W-2 wage file (the SSA's EFW2 layout for tax year 2026: records RA, RE, RW, RO,
// RT, RU and RF of 512 characters, each followed by CR LF) and the register of filing files the
// program has written (`filings`).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "models/payroll/w2.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::efw2_service {

inline constexpr std::int32_t kLayoutYear = 2026;
inline constexpr std::size_t kRecordLength = 512;

// An employee's plan and tip totals of the layout year's processed pay.
struct Efw2PlanTotals {
  std::string retirement_plan_type;  // as stored; empty when null
  double deferrals = 0;
  double hsa = 0;
  double tips = 0;
  bool had_overtime = false;
};

struct Efw2Output {
  std::string text;
  std::vector<std::string> warnings;
  std::int64_t employee_records = 0;
  double total_wages = 0;  // the RT box 1 total in cents, over 100
};

// The text rule of the layout: printable ASCII other than space is kept, every other character
// (one per character) becomes a space; then cut to `width`.
std::string field_text(std::string_view value, std::size_t width);
// Cents of a money field: half away from zero, not-a-number 0, clamped to the 64-bit range.
std::int64_t saturated_cents(double amount);

Result<std::unordered_map<std::int64_t, Efw2PlanTotals>> query_efw2_plan_totals(db::Database& db);

// Checks the options and the company's EIN, reads the year's W-2 data (refused while an SSN
// cannot be read for want of the password) and writes the whole file in memory. Writes nothing.
Result<Efw2Output> build_efw2_file(db::Database& db, std::int32_t tax_year,
                                   const models::Efw2Options& options,
                                   const security::SessionKey* key);

// Stores the `filings` row of a written file: its SHA-256, the RW count and the total wages.
Result<models::Efw2Result> insert_efw2_filing(db::Database& db, std::int32_t tax_year,
                                              std::string_view file_name, std::string_view text,
                                              std::vector<std::string> warnings,
                                              std::int64_t employee_count, double total_wages);

// A file and its row stand or fall together: under the company lock and one transaction (unless
// the caller has one open) the row is inserted, then `place` moves the written file onto its
// path, then COMMIT; when COMMIT fails, `remove` takes the placed file away again.
Result<models::Efw2Result> record_efw2_file(db::Database& db, std::int32_t tax_year,
                                            std::string_view file_name, const Efw2Output& file,
                                            const std::function<Status()>& place,
                                            const std::function<void()>& remove);

// --- the filings register ------------------------------------------------------------------
// Errors are the bare SQLite texts (the Other kind).

// Newest first (then the higher id); one form type, or all.
Result<std::vector<models::Filing>> query_filings(db::Database& db,
                                                  const std::optional<std::string>& form_type);
// A generated filing becomes "marked_submitted" with the time; an unknown or already marked id
// changes nothing and is no error.
Status set_filing_submitted(db::Database& db, std::int64_t filing_id);

}  // namespace velquorn::efw2_service
