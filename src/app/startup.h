#pragma once
// The start function's work before the shell exists: where the user's data lives (the data root),
// the company registry, the move of layouts left by older versions, and the active company's
// folder. Both folders are fixed for the rest of the process.
#include <filesystem>
#include <optional>
#include <string>

#include "app/diagnostics.h"
#include "common/error.h"

namespace velquorn::app {

// What start-up reads from the environment. The per-user application data folder is $APPDATA
// when set, else $XDG_DATA_HOME, else $HOME/.local/share; a value that is empty or not UTF-8
// counts as unset. APPDATA names the folder the user chose, so a relative one is taken from the
// working folder at start (and fixed then, whatever the process does later); the other two are
// the system's conventions, where a relative value is not valid and counts as unset.
struct StartupEnv {
  std::optional<std::string> appdata;
  // The process's working folder at start; none when it cannot be known (it was removed), and
  // then a relative APPDATA counts as unset too.
  std::optional<std::filesystem::path> working_folder;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  Diagnostics diagnostics = write_stderr_line;

  static StartupEnv from_process();
};

struct StartupChoice {
  std::filesystem::path company_dir;
  std::filesystem::path data_root;
};

// The parent of the data root, or none when the environment names no usable folder.
std::optional<std::filesystem::path> app_data_folder(const StartupEnv& env);

// Chooses and creates the data root, loads the registry (writing a first one when there is none
// or it cannot be used) and creates the active company's folder. A failure's text is the whole
// line to report, beginning "Failed to create app data dir: " or
// "Failed to initialize company registry: ".
Result<StartupChoice> prepare_startup_in(const StartupEnv& env);

// The same on the process's environment. On failure writes the line to standard error and ends
// the process with a failure status; nothing is shown in a window.
StartupChoice prepare_startup();

}  // namespace velquorn::app
