#pragma once
// The program behind a desktop window: it answers the page's files from the embedded page and
// runs the page's calls through a dispatcher of its own.
#include <memory>

#include "app/command_table.h"
#include "app/embedded_page.h"
#include "platform/page_host.h"

namespace velquorn::app {

// Registers `platform` in `states` (the commands reach dialogs and files through it), then makes
// the dispatcher. `table`, `states` and `page` must outlive the host; destroying it waits for
// every call it accepted.
std::unique_ptr<platform::PageHost> make_window_page_host(const CommandTable& table,
                                                          StateRegistry& states,
                                                          std::shared_ptr<platform::Platform> platform,
                                                          const PageFiles& page = embedded_page());

}  // namespace velquorn::app
