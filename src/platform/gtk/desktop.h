#pragma once
// The desktop front door: one GTK window, "main", with one web view showing the embedded page.
// Built only when GTK 3 and WebKitGTK 4.1 are present (VELQUORN_DESKTOP).
//
// Setting VELQUORN_SMOKE=1 makes the window check itself once the page has loaded and then
// close: it reports on standard error ("Velquorn window ready WxH at X,Y", the answers of two
// commands called through the page's bridge, whether local storage survived the previous run,
// what became of a navigation away from the program) and, with VELQUORN_SMOKE_SNAPSHOT=<file>,
// writes a PNG of the web view to that file. Nothing is opened outside the program in that mode.
// VELQUORN_DEVTOOLS=1 enables the web view's inspector (right-click, Inspect Element).
#include "platform/page_host.h"
#include "platform/platform.h"

namespace velquorn::platform::gtk {

// Initialises GTK when a display is available: $DISPLAY or $WAYLAND_DISPLAY is set and GTK can
// open it. False means there is no desktop to show a window on.
bool open_display(int& argc, char**& argv);

// Runs the window until it is closed (or the program is asked to stop or restart) and gives the
// process's exit status. Call after open_display() succeeded, on the thread that called it, before
// anything was dispatched. `make_host` is given the desktop Platform and makes what answers the
// page; it is destroyed before this returns.
int run_desktop(const PageHostMaker& make_host, DataFolders folders);

}  // namespace velquorn::platform::gtk
