#pragma once
// The federal payroll returns prepared from recorded payroll: a quarter's Form 941 with its
// hand-entered lines 8 and 9 and Schedule B, a year's Form 943/944 and Form 940, and the count of
// information returns that decides whether a year must be e-filed. Only the 941 adjustments are
// stored; everything else is read afresh on each call. A figure that cannot be read fails the
// return with its error: a form never shows 0 for what it could not read.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/error.h"
#include "models/payroll/federal_returns.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::payroll_form_service {

// The first and last day of a quarter as "YYYY-MM-DD"; any quarter past 3 is the fourth.
std::pair<std::string, std::string> quarter_date_range(std::int32_t year, std::int32_t quarter);

// A quarter's Form 941. Refuses a quarter outside 1 to 4 ("Quarter must be 1–4"); any figure
// that cannot be read fails it.
Result<models::Form941Data> build_form_941_summary(db::Database& db, std::int32_t year,
                                                   std::int32_t quarter);

// The liability of each pay date of the quarter, with the cents that the quarter's line 12
// carries beyond the days' sum put on the latest pay date.
Result<models::ScheduleB> build_schedule_b(db::Database& db, std::int32_t year,
                                           std::int32_t quarter, double total_after);

// Lines 8 and 9 of a quarter; (0, 0, none) when none are stored. The quarter is not checked.
Result<models::Form941Adjustments> load_941_adjustments(db::Database& db, std::int32_t year,
                                                        std::int32_t quarter);
// Stores both lines rounded to cents with the trimmed note, or deletes the quarter's row when
// both are within half a cent of 0 and there is no note.
Status store_941_adjustments(db::Database& db, std::int32_t year, std::int32_t quarter,
                             double sick_pay, double tips_gtl, std::optional<std::string> note);

// A calendar year's Form 943/944 in the 941 record: quarter 0, no lines 8 and 9, no months.
Result<models::Form941Data> build_form_94x_summary(db::Database& db, std::int32_t year);

Result<models::Form940Data> build_form_940_summary(db::Database& db, std::int32_t year);

// W-2s (employees paid in the year or with prior payroll for it) and 1099-NEC vendors at the
// year's threshold; mandated from 10 together. Either count's failure is returned.
Result<models::EfileMandateStatus> count_information_returns(db::Database& db,
                                                             std::int32_t tax_year);

}  // namespace velquorn::payroll_form_service
