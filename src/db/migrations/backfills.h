#pragma once
// Data written by the schema steps that plain SQL cannot compute for rows that already exist.
#include "common/error.h"

namespace velquorn::db {
class Connection;
}

namespace velquorn::db::migrations {

// After step 45: the Social Security and Medicare taxable wages of every earlier paycheck line.
Status backfill_taxable_wages(Connection& conn);

// After step 146: the structured register details of every earlier bank register entry.
Status backfill_register_details(Connection& conn);

}  // namespace velquorn::db::migrations
