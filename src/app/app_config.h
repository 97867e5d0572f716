#pragma once
// Who the application is. One place for the names that the data folders, the window and the
// page's configuration all depend on.
#include <string_view>

#include "common/product.h"

namespace velquorn::app {

using ::velquorn::kProductName;
using ::velquorn::kVersion;
using ::velquorn::kExecutableName;
// The desktop window's program, built beside the main one (see src/app/main.cpp).
inline constexpr std::string_view kWindowExecutableName = "velquorn-window";
inline constexpr std::string_view kDescription = "A small business accounting application";

// Reverse-domain identifier: the maker's domain reversed, then the lower-case product name.
// It names the data root inside the per-user application data folder, so it must never change.
inline constexpr std::string_view kIdentifier = "com.velquorn.velquorn";

inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 2;
inline constexpr int kVersionPatch = 3;

namespace detail {
// Parses "MAJOR.MINOR.PATCH" at compile time, so the numbers above cannot drift from the build's
// version text.
constexpr bool version_matches(std::string_view text, int major, int minor, int patch) {
  int parts[3] = {0, 0, 0};
  int index = 0;
  bool digit_seen = false;
  for (char ch : text) {
    if (ch == '.') {
      if (!digit_seen || ++index > 2) return false;
      digit_seen = false;
    } else if (ch >= '0' && ch <= '9') {
      parts[index] = parts[index] * 10 + (ch - '0');
      digit_seen = true;
    } else {
      return false;
    }
  }
  return index == 2 && digit_seen && parts[0] == major && parts[1] == minor && parts[2] == patch;
}
}  // namespace detail

static_assert(detail::version_matches(kVersion, kVersionMajor, kVersionMinor, kVersionPatch),
              "the version numbers do not match the build's version text");

}  // namespace velquorn::app
