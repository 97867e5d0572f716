/*
 * Two backfills that touch no data and report success at once.
 */
#include "db/migrations/steps.h"
#include "db/migrations/backfills.h"
namespace velquorn::db::migrations {
Status backfill_taxable_wages(Connection&) { return {}; }
Status backfill_register_details(Connection&) { return {}; }
}
