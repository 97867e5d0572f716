#pragma once
// The window's size, position and maximised state, kept from one run to the next in
// ".window-state.json" in the data root: one object per window label,
//
//   {"main": {"width": 1280, "height": 800, "x": 320, "y": 140, "maximized": false}}
//
// The size and position are those of the window when it was last neither maximised nor full
// screen, so un-maximising after a restore returns to them. A position is absent where the
// desktop does not let programs place windows (Wayland).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::platform {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// The saved state of the window `label`, or none when the file is missing, unreadable, not a
// window-state document, or has no usable entry for that label (a broken file is no reason not
// to start: the window simply opens with its defaults).
std::optional<WindowGeometry> load_window_state(const std::filesystem::path& file,
                                                std::string_view label);

// Writes the state of `label`, keeping the entries of other windows. The file is replaced in one
// rename, so a crash while writing leaves the previous state.
Status save_window_state(const std::filesystem::path& file, std::string_view label,
                         const WindowGeometry& geometry);

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where and how large the window opens.
struct Placement {
  int width = 0;
  int height = 0;
  std::optional<int> x;  // none: centred on the screen
  std::optional<int> y;
  bool maximized = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Decides the opening placement from the saved state and the monitors' work areas. Without a
// saved state the window opens at `default_size`, centred. A saved size is kept but never below
// `min_size`, nor larger than the work area of the monitor it opens on; a saved position is kept
// only when enough of the window's top edge lies on a monitor to grab it (a monitor that is gone
// or a changed layout must not leave the window out of reach), else the window is centred.
Placement place_window(const std::optional<WindowGeometry>& saved, std::span<const Rect> work_areas,
                       Size default_size, Size min_size);

}  // namespace velquorn::platform
