#pragma once
// The product's name and version, for every layer that shows or sends them (the window, the
// update check's user agent and its comparison).
#include <string_view>

namespace velquorn {

// Display form: the window's title, and the name of the data folder of older versions.
inline constexpr std::string_view kProductName = "Velquorn";
inline constexpr std::string_view kVersion = VELQUORN_VERSION;
// The main program's file name, and the name GTK and the desktop know the program by.
inline constexpr std::string_view kExecutableName = "velquorn";

}  // namespace velquorn
