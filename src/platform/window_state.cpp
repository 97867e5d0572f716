/*
 * Reads, writes and applies a window's remembered geometry. Loading and saving share one reader
 * that turns a missing or damaged file into no document: loading then yields no geometry, while
 * saving starts from an empty object. place_window() touches no file; it weighs a saved geometry
 * against the monitors' work areas and returns a size, with a position only where the saved one
 * can still be reached.
 */
#include "platform/window_state.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "common/json.h"

namespace velquorn::platform {

namespace fs = std::filesystem;

namespace {

// Larger than any screen; a bigger number in the file is damage, not a window.
constexpr int kLargest = 100000;
// How much of the window's top edge must lie on a monitor for the saved position to be kept:
// enough to grab the title bar. Client-side decorations put an invisible shadow around the
// window, so the reported top may lie a little above the work area.
constexpr int kGrabWidth = 120;
constexpr int kGrabHeight = 32;
constexpr int kShadowSlack = 64;

// An empty file gives an empty string, on which the parse throws, so it ends as no document like
// any other damage.
std::optional<json> read_document(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  try {
    json doc = json::parse(text.str());
    if (!doc.is_object()) return std::nullopt;
    return doc;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The value is fetched as 64 bits before the range check, so 5000000000 is refused rather than cut
// down to some int. A number with a fraction part, such as 1280.0, is not an integer here and is
// refused too.
std::optional<int> read_int(const json& entry, const char* key, int lo, int hi) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<std::int64_t>();
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

std::optional<WindowGeometry> load_window_state(const fs::path& file, std::string_view label) {
  const auto doc = read_document(file);
  if (!doc) return std::nullopt;
  const auto it = doc->find(std::string(label));
  if (it == doc->end() || !it->is_object()) return std::nullopt;
  const json& entry = *it;
  WindowGeometry g;
  const auto width = read_int(entry, "width", 1, kLargest);
  const auto height = read_int(entry, "height", 1, kLargest);
  // An entry without a usable size is dropped whole, while a bad position or maximised flag costs
  // only itself.
  if (!width || !height) return std::nullopt;
  g.width = *width;
  g.height = *height;
  g.x = read_int(entry, "x", -kLargest, kLargest);
  g.y = read_int(entry, "y", -kLargest, kLargest);
  if (!g.x || !g.y) g.x = g.y = std::nullopt;  // half a position is none
  if (auto m = entry.find("maximized"); m != entry.end() && m->is_boolean())
    g.maximized = m->get<bool>();
  return g;
}

Status save_window_state(const fs::path& file, std::string_view label,
                         const WindowGeometry& geometry) {
  // Starting from the stored document keeps the other labels. If it could not be read, the new
  // file holds this label alone.
  json doc = read_document(file).value_or(json::object());
  json entry = json::object();
  entry["width"] = geometry.width;
  entry["height"] = geometry.height;
  // A missing coordinate is stored as null, which read_int() refuses as no integer, so it loads as
  // absent again.
  entry["x"] = geometry.x ? json(*geometry.x) : json(nullptr);
  entry["y"] = geometry.y ? json(*geometry.y) : json(nullptr);
  entry["maximized"] = geometry.maximized;
  doc[std::string(label)] = std::move(entry);

  // The temporary file lies in the target's own folder because a rename cannot cross file systems;
  // the process number keeps two running programs from writing the same one.
  const fs::path temp =
      file.parent_path() / fmt::format("{}.{}.tmp", file.filename().string(), ::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << '\n';
    // Flushing brings a late write error, such as a full disk, into the stream's state before it
    // is tested. The block then closes the file ahead of the rename.
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return fail(AppError::io(fmt::format("cannot write {}", temp.string())));
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(AppError::io(fmt::format("cannot replace {}: {}", file.string(), ec.message())));
  }
  return {};
}

namespace {

// Length shared by two ranges: 1900..3180 against 0..1920 gives 1920 - 1900 = 20. Ranges that do
// not meet give a negative difference, raised to 0.
int overlap(int a0, int a1, int b0, int b1) {
  return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

// The work area that holds the window's title bar, if any.
const Rect* holding_area(std::span<const Rect> areas, int x, int y, int width) {
  for (const Rect& a : areas) {
    // A window narrower than the grab width must have its whole width on the area.
    const int grab = std::min(kGrabWidth, width);
    if (overlap(x, x + width, a.x, a.x + a.width) < grab) continue;
    // For an area from 0 to 1080 this accepts a top edge from -64 to 1048.
    if (y < a.y - kShadowSlack || y + kGrabHeight > a.y + a.height) continue;
    return &a;
  }
  return nullptr;
}

// An `available` of 0 sets no upper bound. The minimum is applied again last, so it wins over a
// smaller area: wanted 1280, minimum 800, available 640 gives 800.
int clamp_side(int wanted, int minimum, int available) {
  int v = std::max(wanted, minimum);
  if (available > 0) v = std::min(v, available);
  return std::max(v, minimum);
}

}  // namespace

Placement place_window(const std::optional<WindowGeometry>& saved, std::span<const Rect> work_areas,
                       Size default_size, Size min_size) {
  Placement p;
  p.width = saved ? saved->width : default_size.width;
  p.height = saved ? saved->height : default_size.height;
  p.maximized = saved && saved->maximized;

  const Rect* area = nullptr;
  if (saved && saved->x && saved->y) {
    // Tested with the width raised to the minimum, since the window will not open narrower than
    // that.
    area = holding_area(work_areas, *saved->x, *saved->y, std::max(p.width, min_size.width));
    if (area) {
      p.x = saved->x;
      p.y = saved->y;
    }
  }
  if (!area && !work_areas.empty()) area = &work_areas.front();  // centred on the first monitor
  p.width = clamp_side(p.width, min_size.width, area ? area->width : 0);
  p.height = clamp_side(p.height, min_size.height, area ? area->height : 0);
  return p;
}

}  // namespace velquorn::platform
