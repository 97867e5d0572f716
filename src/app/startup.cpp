#include "app/startup.h"

#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "app/app_config.h"
#include "app/legacy_layout.h"
#include "common/clock.h"
#include "common/text.h"
#include "services/accountant_copy/accountant_copy_service.h"
#include "services/company/company_registry_service.h"

namespace velquorn::app {

namespace fs = std::filesystem;
namespace registry = company_registry_service;

namespace {

constexpr std::string_view kDataRootFailure = "Failed to create app data dir";
constexpr std::string_view kRegistryFailure = "Failed to initialize company registry";

AppError fatal(std::string_view what, std::string_view description) {
  return AppError::other(fmt::format("{}: {}", what, description));
}

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> usable_folder(const std::optional<std::string>& value) {
  if (!value || value->empty() || !unicode::is_valid_utf8(*value)) return std::nullopt;
  fs::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// A path that exists and is a directory (a link to one counts); a file of that name does not.
bool is_existing_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The data root: the identifier's folder, taking over the older product-named folder when only
// that one exists.
Result<fs::path> choose_data_root(const StartupEnv& env) {
  auto parent = app_data_folder(env);
  if (!parent)
    return fail(fatal(kDataRootFailure,
                      "no per-user data folder: APPDATA, XDG_DATA_HOME and HOME are unset, "
                      "empty or not absolute"));
  const fs::path current = *parent / fs::path(std::string(kIdentifier));
  const fs::path older = *parent / fs::path(std::string(kProductName));
  if (is_existing_dir(current)) return current;
  if (is_existing_dir(older)) {
    std::error_code ec;
    fs::rename(older, current, ec);
    if (!ec) return current;
    env.diagnostics(fmt::format("Could not move the data directory to {}: {}. Continuing to use {}.",
                                current.string(), ec.message(), older.string()));
    return older;
  }
  return current;
}

// Keeps a registry that cannot be used beside the new one, under a name that replaces nothing.
Result<fs::path> set_registry_aside(const fs::path& data_root) {
  const fs::path file = data_root / registry::kRegistryFileName;
  const std::string base = fmt::format("{}.broken-{}", registry::kRegistryFileName,
                                       clock::local_stamp_compact(clock::now()));
  for (int n = 1; n <= 1000; ++n) {
    const fs::path aside = data_root / (n == 1 ? base : fmt::format("{}-{}", base, n));
    if (entry_exists(aside)) continue;
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec)
      return fail(fatal(kRegistryFailure,
                        fmt::format("could not keep the unreadable {} aside: {}",
                                    registry::kRegistryFileName, ec.message())));
    return aside;
  }
  return fail(fatal(kRegistryFailure, fmt::format("could not keep the unreadable {} aside: too "
                                                  "many earlier copies",
                                                  registry::kRegistryFileName)));
}

// First start, or a registry that cannot be used: a new company, taking over an older
// single-company layout when the data root holds one.
Result<fs::path> start_new_registry(const fs::path& data_root, const StartupEnv& env) {
  auto id = registry::new_uuid_v4();
  if (!id) return fail(fatal(kRegistryFailure, id.error().message));
  const fs::path company_dir = registry::company_dir_path(data_root, *id);
  std::error_code ec;
  fs::create_directories(company_dir, ec);
  if (ec) return fail(fatal(kRegistryFailure, ec.message()));

  std::string name(registry::kDefaultCompanyName);
  if (entry_exists(data_root / registry::kDatabaseFileName)) {
    LegacyMoveResult moved = move_legacy_layout(data_root, company_dir);
    if (moved.error) return fail(fatal(kRegistryFailure, moved.error.message()));
    if (moved.company_name) name = std::move(*moved.company_name);
  }

  // Whatever stands at "companies.json" now could not be used; it is kept, not overwritten.
  if (entry_exists(data_root / registry::kRegistryFileName)) {
    auto aside = set_registry_aside(data_root);
    if (!aside) return fail(aside.error());
    env.diagnostics(fmt::format(
        "The company list {} could not be used; it was kept as {} and a new company was started.",
        registry::kRegistryFileName, aside->string()));
  }

  registry::CompanyRegistry fresh;
  fresh.active_id = *id;
  fresh.companies.push_back(registry::CompanyEntry{
      *id, std::move(name), clock::local_timestamp_text(clock::now())});
  if (auto saved = registry::save_company_registry(fresh, data_root); !saved)
    return fail(fatal(kRegistryFailure, saved.error().message));
  return company_dir;
}

}  // namespace

StartupEnv StartupEnv::from_process() {
  StartupEnv env;
  env.appdata = env_value("APPDATA");
  std::error_code ec;
  if (fs::path working = fs::current_path(ec); !ec && working.is_absolute())
    env.working_folder = std::move(working);
  env.xdg_data_home = env_value("XDG_DATA_HOME");
  env.home = env_value("HOME");
  return env;
}

std::optional<fs::path> app_data_folder(const StartupEnv& env) {
  if (auto p = usable_folder(env.appdata)) return p;
  if (env.appdata && env.working_folder && env.working_folder->is_absolute()) {
    if (auto p = usable_folder((*env.working_folder / *env.appdata).lexically_normal().string()))
      return p;
  }
  if (auto p = usable_folder(env.xdg_data_home)) return p;
  if (auto p = usable_folder(env.home)) return *p / ".local" / "share";
  return std::nullopt;
}

Result<StartupChoice> prepare_startup_in(const StartupEnv& env) {
  auto data_root = choose_data_root(env);
  if (!data_root) return fail(data_root.error());
  std::error_code ec;
  fs::create_directories(*data_root, ec);
  if (ec) return fail(fatal(kDataRootFailure, ec.message()));

  // An accountant's copy stopped half-way is finished or cleared before a company is chosen, so
  // the list never names a company whose folder the start would make anew, empty.
  accountant_copy_service::settle_unfinished_copies(*data_root);
  auto loaded = registry::load_company_registry(*data_root);
  // An id from the file becomes a folder name; only the form this program writes is trusted, so
  // that an edited file cannot point the company anywhere outside "companies".
  if (loaded && registry::is_canonical_uuid(loaded->active_id)) {
    fs::path company_dir = registry::company_dir_path(*data_root, loaded->active_id);
    fs::create_directories(company_dir, ec);
    if (ec) return fail(fatal(kRegistryFailure, ec.message()));
    return StartupChoice{std::move(company_dir), std::move(*data_root)};
  }

  auto company_dir = start_new_registry(*data_root, env);
  if (!company_dir) return fail(company_dir.error());
  return StartupChoice{std::move(*company_dir), std::move(*data_root)};
}

StartupChoice prepare_startup() {
  auto choice = prepare_startup_in(StartupEnv::from_process());
  if (!choice) {
    write_stderr_line(choice.error().message);
    std::exit(EXIT_FAILURE);
  }
  return std::move(*choice);
}

}  // namespace velquorn::app
