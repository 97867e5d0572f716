// The window's size, position and maximised state: the file written when the window closes, read
// back at the next start, and where the window then opens.
#include "platform/window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/json.h"
#include "support/company_fixture.h"

namespace velquorn::platform {
namespace {

namespace fs = std::filesystem;

// Reads the file without going through load_window_state, so a test can check the stored keys and
// types and not just a round trip through the code under test.
json read_json(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the next call reads it. Earlier content is replaced.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(WindowStateFile, SavedOnCloseAndReadAtTheNextStart) {
  test::TempDir dir;
  const fs::path file = dir / kWindowStateFile;
  EXPECT_EQ(load_window_state(file, "main"), std::nullopt);  // first start: no file

  const WindowGeometry closed{1400, 900, 220, 96, true};
  ASSERT_TRUE(save_window_state(file, "main", closed));
  EXPECT_EQ(load_window_state(file, "main"), closed);
  // Parsed documents are compared, so spacing in the file is free, but a further key or a changed
  // type fails.
  EXPECT_EQ(read_json(file),
            json::parse(R"({"main":{"width":1400,"height":900,"x":220,"y":96,"maximized":true}})"));

  // A window whose position the desktop does not tell (Wayland) keeps its size only.
  const WindowGeometry unplaced{1000, 700, std::nullopt, std::nullopt, false};
  // Saved over the entry above, which had a position: the old 220 and 96 must not survive when the
  // new state has none.
  ASSERT_TRUE(save_window_state(file, "main", unplaced));
  EXPECT_EQ(load_window_state(file, "main"), unplaced);
  EXPECT_TRUE(read_json(file)["main"]["x"].is_null());

  // Nothing is left behind besides the file itself.
  int entries = 0;
  // Two saves have run by now, so a temporary or backup file left by either would raise the count
  // above 1.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(WindowStateFile, OtherWindowsEntriesAreKept) {
  test::TempDir dir;
  const fs::path file = dir / kWindowStateFile;
  write_text(file, R"({"report":{"width":900,"height":640,"x":5,"y":6,"maximized":false}})");
  // The file exists but has no "main" yet. Saving has to add that entry to the parsed document;
  // writing a fresh one would lose "report".
  ASSERT_TRUE(save_window_state(file, "main", {1280, 800, 10, 20, false}));
  const json doc = read_json(file);
  EXPECT_EQ(doc["report"]["width"], 900);
  EXPECT_EQ(doc["main"]["height"], 800);
  EXPECT_EQ(load_window_state(file, "report"), (WindowGeometry{900, 640, 5, 6, false}));
}

// Every case takes the same path in its own folder: load the damaged text, save over it, load
// again. The save has to succeed even where the old text does not parse.
TEST(WindowStateFile, DamagedStateOpensWithDefaultsAndIsReplacedCleanly) {
  struct Case {
    const char* text;
    // Without a usable width and height the whole entry is refused and this is nullopt. Position
    // and flag are weaker: a bad one is dropped and the size kept.
    std::optional<WindowGeometry> read;
  };
  // A width that is a string, 0, -5, 1e9 or 1280.5 is refused, never rounded or clamped. A
  // negative x is fine: -40 comes back as stored. Unknown keys such as "extra" are ignored.
  const Case cases[] = {
      {"", std::nullopt},
      {"{not json", std::nullopt},
      {"[1,2,3]", std::nullopt},
      {R"({"main":"1280x800"})", std::nullopt},
      {R"({"other":{"width":800,"height":600}})", std::nullopt},
      {R"({"main":{"width":"1280","height":800}})", std::nullopt},
      {R"({"main":{"width":0,"height":800}})", std::nullopt},
      {R"({"main":{"width":-5,"height":800}})", std::nullopt},
      {R"({"main":{"width":1e9,"height":800}})", std::nullopt},
      {R"({"main":{"width":1280.5,"height":800}})", std::nullopt},
      // Only what is usable is taken: half a position is no position, a non-boolean flag is off.
      {R"({"main":{"width":1280,"height":800,"x":10}})",
       WindowGeometry{1280, 800, std::nullopt, std::nullopt, false}},
      {R"({"main":{"width":1280,"height":800,"x":10,"y":"20","maximized":"yes"}})",
       WindowGeometry{1280, 800, std::nullopt, std::nullopt, false}},
      {R"({"main":{"width":1024,"height":700,"x":-40,"y":0,"maximized":true,"extra":1}})",
       WindowGeometry{1024, 700, -40, 0, true}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path file = dir / kWindowStateFile;
    write_text(file, c.text);
    EXPECT_EQ(load_window_state(file, "main"), c.read) << c.text;
    ASSERT_TRUE(save_window_state(file, "main", {1280, 800, 1, 2, false})) << c.text;
    EXPECT_EQ(load_window_state(file, "main"), (WindowGeometry{1280, 800, 1, 2, false})) << c.text;
  }
}

TEST(WindowStateFile, UnwritableFolderIsAnErrorNotACrash) {
  test::TempDir dir;
  // The parent folder does not exist and saving does not create it, so the failure comes back as a
  // value of kind Io.
  const auto saved = save_window_state(dir / "missing-folder" / kWindowStateFile, "main",
                                       {1280, 800, 0, 0, false});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, ErrorKind::Io);
}

TEST(WindowPlacement, RestoresWhatFitsTodaysMonitors) {
  constexpr Size kDefault{1280, 800}, kMin{800, 600};
  // Rectangles are x, y, width, height. The first ends at x = 1920, where the second in the list
  // below begins.
  const std::vector<Rect> one = {{0, 0, 1920, 1050}};
  // A second monitor to the right, smaller, its work area below a panel.
  const std::vector<Rect> two = {{0, 0, 1920, 1050}, {1920, 40, 1366, 728}};
  struct Case {
    const char* what;
    std::optional<WindowGeometry> saved;
    const std::vector<Rect>* monitors;
    Placement expected;
  };
  // At x = 1850 just 70 of 1920 pixels remain for the window, and at y = 1040 just 10 of 1050, so
  // both positions are dropped; y = -26 is near enough to keep. The saved 1600 × 900 at 2000,60
  // starts inside the second monitor, so it is cut to that one's 1366 × 728 and not to the first
  // one's size.
  const Case cases[] = {
      {"first start: default size, centred", std::nullopt, &one, {1280, 800, {}, {}, false}},
      {"saved size and position",
       WindowGeometry{1400, 900, 100, 50, false},
       &one,
       {1400, 900, 100, 50, false}},
      {"maximised again, with its normal size kept",
       WindowGeometry{1000, 700, 30, 40, true},
       &one,
       {1000, 700, 30, 40, true}},
      {"never below the minimum",
       WindowGeometry{300, 200, 10, 10, false},
       &one,
       {800, 600, 10, 10, false}},
      {"no larger than the monitor",
       WindowGeometry{4000, 3000, 0, 0, false},
       &one,
       {1920, 1050, 0, 0, false}},
      {"no position known: centred",
       WindowGeometry{1100, 750, std::nullopt, std::nullopt, false},
       &one,
       {1100, 750, {}, {}, false}},
      {"on a monitor that is gone: centred",
       WindowGeometry{1200, 700, 2200, 100, false},
       &one,
       {1200, 700, {}, {}, false}},
      {"title bar above the screen: centred",
       WindowGeometry{1200, 700, 100, -500, false},
       &one,
       {1200, 700, {}, {}, false}},
      {"title bar below the screen: centred",
       WindowGeometry{1200, 700, 100, 1040, false},
       &one,
       {1200, 700, {}, {}, false}},
      {"only a sliver on screen: centred",
       WindowGeometry{1200, 700, 1850, 100, false},
       &one,
       {1200, 700, {}, {}, false}},
      {"the shadow of a window at the top edge",
       WindowGeometry{1200, 700, 200, -26, false},
       &one,
       {1200, 700, 200, -26, false}},
      {"on the second monitor, fitted to it",
       WindowGeometry{1600, 900, 2000, 60, false},
       &two,
       {1366, 728, 2000, 60, false}},
      {"no monitor information: size only",
       WindowGeometry{1500, 950, 50, 50, false},
       nullptr,
       {1500, 950, {}, {}, false}},
  };
  for (const auto& c : cases) {
    // A null pointer becomes an empty span, which stands for no monitor information. There is then
    // nothing to fit to: 1500 × 950 is kept and the position dropped.
    const std::span<const Rect> monitors =
        c.monitors ? std::span<const Rect>(*c.monitors) : std::span<const Rect>();
    EXPECT_EQ(place_window(c.saved, monitors, kDefault, kMin), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace velquorn::platform
