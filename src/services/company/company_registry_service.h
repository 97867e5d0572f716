#pragma once
// The installation's list of companies, "companies.json" in the data root, and the folders that
// go with it: "companies/<id>" per company, each holding "accounting.db".
//
// The registry has no copy in memory: every reader reads the file afresh, and every change reads,
// alters and writes the whole document.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/company/company_registry.h"

namespace velquorn::company_registry_service {

using models::CompanyEntry;
using models::CompanyRegistry;
using models::CompanySummary;

inline constexpr std::string_view kRegistryFileName = "companies.json";
inline constexpr std::string_view kCompaniesFolderName = "companies";
inline constexpr std::string_view kDatabaseFileName = "accounting.db";
inline constexpr std::string_view kDefaultCompanyName = "My Company";

// Reads "companies.json" of the data root. None when the file is missing or unreadable, not
// UTF-8, empty, begins with a byte-order mark, is not one JSON document, repeats a member, lacks
// a required member or holds a value of the wrong type (null included). Unknown members are
// ignored. Never writes.
std::optional<CompanyRegistry> load_company_registry(const std::filesystem::path& data_root);

// The registry, or "Company registry not found." (a plain message, no kind prefix).
Result<CompanyRegistry> require_company_registry(const std::filesystem::path& data_root);

// The document exactly as written: two-space indentation, members in declaration order, non-ASCII
// text as UTF-8, no line break after the closing brace.
std::string registry_text(const CompanyRegistry& registry);

// Writes "companies.json" of the data root, replacing the earlier file as a whole: the text goes
// to a temporary file beside it first, so a failure part-way never leaves half a registry. The
// error is the file system's message, to be passed on unchanged.
Status save_company_registry(const CompanyRegistry& registry,
                             const std::filesystem::path& data_root);

// data root / "companies" / id. Builds the path only; the id is not checked (see is_canonical_uuid
// before trusting an id that came from a file).
std::filesystem::path company_dir_path(const std::filesystem::path& data_root,
                                       std::string_view company_id);

// The company name stored in a company database (company_settings row 1), exactly as stored, when
// it holds anything besides white space; none when the file is missing, cannot be opened, lacks
// the table or row, or the name is NULL or blank. Opens the file read-only on a short-lived
// connection of its own, so it never creates a file and never writes. Never fails.
std::optional<std::string> read_company_name_from_file(const std::filesystem::path& db_file);

// True when the database carries the accountant's-copy marker (row 1 of accountant_copy). Opens
// the file read-only; every problem gives false.
bool is_accountant_copy_file(const std::filesystem::path& db_file);

// A random version 4 UUID in its 36-character lower-case hyphenated form, from the system's
// secure random source.
Result<std::string> new_uuid_v4();

// True for exactly 36 characters: lower-case hexadecimal digits in groups 8-4-4-4-12 joined by
// hyphens. Only such an id is safe to use as a folder name.
bool is_canonical_uuid(std::string_view text);

// "accounting.db" in the company's folder, or none when the id is not a canonical UUID: an id read
// from a hand-edited registry ("..", "", "/etc") must never become a path.
std::optional<std::filesystem::path> company_database_path(const std::filesystem::path& data_root,
                                                           std::string_view company_id);

// True when the text is empty or white space only.
bool is_blank(std::string_view text);

}  // namespace velquorn::company_registry_service
