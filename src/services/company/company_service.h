#pragma once
// The companies of this installation: listing, creating, renaming, choosing the one to open at
// the next start, and deleting. All of it works on the registry ("companies.json") and the
// company folders of the data root; none of it touches the company open in this process except
// a rename of that company, which writes its name through the open database.
//
// Failures are plain sentences (the Other kind, shown without a prefix), except a failure to seed
// a new company's built-in data, which keeps its kind.
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "services/company/company_registry_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::company_service {

using company_registry_service::CompanySummary;

inline constexpr std::string_view kNameRequired = "Company name is required.";
inline constexpr std::string_view kUnknownCompany = "Unknown company.";
inline constexpr std::string_view kDeleteActive =
    "You can't delete the company you're currently in. Switch to another first.";
inline constexpr std::string_view kDeleteOnly = "You can't delete your only company.";
// An id in a hand-edited registry that Velquorn never makes ("..", "", a path): such a company
// has no folder this program will open, create or delete.
inline constexpr std::string_view kBadCompanyId =
    "This company's id in companies.json is not one Velquorn made, so its folder can't be used. "
    "Remove the entry from the list, or correct the id by hand.";

// Writes the built-in data of a freshly created company database (the state tax tables).
using SeedFn = std::function<Status(db::Database&)>;

// Every listed company in registry order, its name read from its own database (read-only) and
// falling back to the registry's, with whether it is active and whether it is an accountant's
// copy.
Result<std::vector<CompanySummary>> list_companies(const std::filesystem::path& data_root);

// Built-in data of an opened company database (the state tax tables), for a new company and at
// start-up alike; only into an empty table set, so a user's own tables are never overwritten.
// Its failure only warns.
Status seed_default_data(db::Database& db);

// A new company with a new id, its folder and a migrated database named after `name` (trimmed),
// appended to the registry without becoming active.
Result<CompanySummary> create_company(const std::filesystem::path& data_root,
                                      std::string_view name, const SeedFn& seed);

// The registry's name first, then the company's own database: the open one (`open_db`) for the
// active company, else the company's file on a connection of its own, without migrations.
Status rename_company(const std::filesystem::path& data_root, db::Database& open_db,
                      std::string_view id, std::string_view name);

// Makes `id` the company opened at the next start. True when the registry changed (the caller
// restarts the program); false when it was already the active one, and nothing was written.
Result<bool> switch_company(const std::filesystem::path& data_root, std::string_view id);

// Removes an inactive company from the registry, then its folder with everything in it. Only a
// canonical id's folder inside "companies" is ever deleted.
Status delete_company(const std::filesystem::path& data_root, std::string_view id);

}  // namespace velquorn::company_service
