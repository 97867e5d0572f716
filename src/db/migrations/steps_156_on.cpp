#include "db/migrations/steps.h"

#include <iterator>

namespace velquorn::db::migrations {

namespace {

constexpr std::string_view kSteps[] = {
    // 156: an import profile's column mapping is stored under the name it is read by. The table
    // is rebuilt and its rows copied by position, keeping each profile's id and the id counter.
    R"sql(
ALTER TABLE import_profiles RENAME TO import_profiles_old;

CREATE TABLE import_profiles (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    name         TEXT NOT NULL UNIQUE,
    mapping      TEXT NOT NULL,
    last_used_at TEXT,
    created_at   TEXT DEFAULT (datetime('now')),
    updated_at   TEXT DEFAULT (datetime('now'))
);

INSERT INTO import_profiles SELECT * FROM import_profiles_old;

DELETE FROM sqlite_sequence WHERE name = 'import_profiles';
UPDATE sqlite_sequence SET name = 'import_profiles' WHERE name = 'import_profiles_old';

DROP TABLE import_profiles_old;
)sql",

    // 157: the two ordinary accounts the program looks for by their default number get a role,
    // so that one renumbered is still found: the account a vendor credit reduces when nothing
    // names one, and the accumulated depreciation the cash flow statement adds back. Only the
    // account of that number takes it, and only while it has no role and no other account holds
    // it. Neither becomes built-in: the user may still change or delete it.
    R"sql(
UPDATE accounts SET system_role = 'office_supplies'
 WHERE account_number = '6400' AND system_role IS NULL
   AND NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'office_supplies');
UPDATE accounts SET system_role = 'accumulated_depreciation'
 WHERE account_number = '1510' AND system_role IS NULL
   AND NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'accumulated_depreciation');
)sql",
};

}  // namespace

static_assert(std::size(kSteps) == 2);

std::span<const std::string_view> steps_156_on() { return kSteps; }

}  // namespace velquorn::db::migrations
