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
};

}  // namespace

static_assert(std::size(kSteps) == 1);

std::span<const std::string_view> steps_156_on() { return kSteps; }

}  // namespace velquorn::db::migrations
