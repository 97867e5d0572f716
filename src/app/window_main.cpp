// The desktop window's program, `velquorn-window`. The main program `velquorn` becomes this one
// (by exec, same process) when a display is named, so only a run that shows the window loads GTK
// and WebKitGTK. It takes the same command line and ignores the server's options.
//
// The stop signals reach the window through GLib's signal sources, which close it the way the
// person would; the main program blocked them for its server and exec handed this one a clear
// mask.
#include <cstdio>
#include <cstdlib>

#include "app/app_config.h"
#include "app/commands.h"
#include "app/setup.h"
#include "app/shared_state.h"
#include "app/startup.h"
#include "app/window_page_host.h"
#include "commands/hosting/hosting_commands.h"
#include "platform/gtk/desktop.h"
#include "platform/restart.h"
#include "services/banking/register_rules.h"

int main(int argc, char** argv) {
  using namespace velquorn;
  // Before any company is opened: the rows kept beside a register are made by its rules.
  bank_register_service::use_register_rules();
  if (!platform::gtk::open_display(argc, argv)) {
    // No display that GTK can open: the main program serves the page instead.
    ::setenv(platform::kNoWindowVariable, "1", 1);
    const AppError failed = platform::exec_beside(app::kExecutableName);
    std::fprintf(stderr, "Velquorn cannot start: %s\n", failed.message.c_str());
    return 1;
  }
  const app::StartupChoice choice = app::prepare_startup();
  app::StateRegistry states;
  app::setup_app(states, choice.company_dir, choice.data_root);
  const app::CommandTable table = app::build_command_table();
  const int status = platform::gtk::run_desktop(
      [&](std::shared_ptr<platform::Platform> desktop) {
        return app::make_window_page_host(table, states, std::move(desktop));
      },
      platform::DataFolders{choice.data_root, choice.company_dir});
  // The host's threads end before the company database closes with the states.
  if (auto host = states.find<app::HostState>()) hosting_commands::end_hosting(*host);
  return status;
}
