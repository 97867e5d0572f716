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

    // 158: the payee of every line a bank register lists, lower-cased as the register's payee
    // order compares it, with the line's place in the register's own order (date, entry, line
    // order, line: newest first breaks ties), so that a window in payee order is an index range;
    // and its effect on the balance in cents, so that the running balance of a line within its
    // day is read from the account's lines of that day alone (a window in payee order spans as
    // many days as it has lines).
    // Derived data (db/register_payees.h): filled and kept from the opening on; the count of
    // writes beside it tells whether a writer without the program's triggers moved the books.
    R"sql(
CREATE TABLE perf_register_payees (
    line_id    INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL,
    payee      TEXT NOT NULL,
    entry_date TEXT,
    entry_id   INTEGER NOT NULL,
    line_order INTEGER,
    net_cents  INTEGER NOT NULL
);

CREATE INDEX perf_register_payees_order
    ON perf_register_payees (account_id, payee, entry_date DESC, entry_id DESC, line_order DESC, line_id DESC);

CREATE INDEX perf_register_payees_day
    ON perf_register_payees (account_id, entry_date, entry_id, line_order, line_id, net_cents);

CREATE TABLE perf_register_payee_writes (
    id      INTEGER PRIMARY KEY CHECK (id = 1),
    writes  INTEGER NOT NULL,
    covered INTEGER NOT NULL
);
)sql",
};

}  // namespace

static_assert(std::size(kSteps) == 3);

std::span<const std::string_view> steps_156_on() { return kSteps; }

}  // namespace velquorn::db::migrations
