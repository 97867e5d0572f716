// The platform without a desktop (`velquorn --serve`, tests): scripted dialogs, what may be opened,
// the facility reached by a command through the shared states, and the helpers both platforms use.
#include "platform/headless_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "support/company_fixture.h"

namespace velquorn::platform {
namespace {

namespace fs = std::filesystem;

// Stands in for a calling window. Its label is what the platform records as a dialog's owner, so
// "main" in dialogs_seen() shows that this window reached the dialog.
class TestWindow final : public Window {
 public:
  std::string_view label() const override { return "main"; }
};

const std::vector<DialogFilter> kTwoFilters = {{"PDF", {"pdf"}}, {"Spreadsheets", {"csv", "xlsx"}}};

// Scripted answers and the record of what was asked live in the object, so each test builds its
// own. Returning the new object directly needs no copy or move.
HeadlessPlatform make_platform() { return HeadlessPlatform(DataFolders{"/data", "/data/company"}); }

TEST(HeadlessDialogs, AnswerWhatWasScriptedElseCancelled) {
  HeadlessPlatform p = make_platform();
  TestWindow window;

  // Nothing scripted: every kind of dialog is cancelled at once, and cancelling is null.
  EXPECT_EQ(p.pick_file({}, &window), std::nullopt);
  EXPECT_EQ(p.pick_files({}, &window), std::nullopt);
  EXPECT_EQ(p.save_file(std::nullopt, {}, &window), std::nullopt);
  EXPECT_EQ(p.pick_folder(&window), std::nullopt);

  // Answers are taken in order, whatever the kind of dialog that asks.
  p.script_dialog({"/home/ann/logo.png"});
  p.script_dialog({"/a.csv", "/b.csv", "/c.csv"});
  // An empty answer still takes its turn in the script: it cancels the second pick_files below and
  // leaves the two answers after it for save_file and pick_folder.
  p.script_dialog({});  // the person cancels
  p.script_dialog({"/home/ann/Checks.pdf"});
  p.script_dialog({"/home/ann/backups"});
  EXPECT_EQ(p.pick_file(kTwoFilters, &window), "/home/ann/logo.png");
  // The extra parentheses keep the preprocessor from splitting the list at its commas into further
  // macro arguments.
  EXPECT_EQ(p.pick_files(kTwoFilters, nullptr),
            (std::vector<std::string>{"/a.csv", "/b.csv", "/c.csv"}));
  EXPECT_EQ(p.pick_files(kTwoFilters, nullptr), std::nullopt);  // never an empty list
  EXPECT_EQ(p.save_file("Checks.pdf", kTwoFilters, &window), "/home/ann/Checks.pdf");
  EXPECT_EQ(p.pick_folder(nullptr), "/home/ann/backups");
  // Five answers were scripted and this is the sixth dialog since, so it is cancelled like the
  // unscripted ones.
  EXPECT_EQ(p.pick_file({}, nullptr), std::nullopt);  // the script is used up

  // Every dialog was seen as asked: kind, filters in order, suggested name and owner.
  const auto seen = p.dialogs_seen();
  // Four dialogs before the script and six after it, cancelled ones included: entries 0 to 3 are
  // the first group, 4 to 9 the second. The test must stop here on a mismatch, because the lines
  // below index up to 8.
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[0].request.kind, DialogKind::OpenFile);
  EXPECT_EQ(seen[0].owner, "main");
  EXPECT_EQ(seen[2].request.kind, DialogKind::SaveFile);
  EXPECT_EQ(seen[2].request.suggested_name, std::nullopt);
  EXPECT_EQ(seen[4].request.filters, kTwoFilters);
  // A dialog asked for with a null window is recorded with an empty owner.
  EXPECT_EQ(seen[5].owner, "");
  EXPECT_EQ(seen[7].request.kind, DialogKind::SaveFile);
  EXPECT_EQ(seen[7].request.suggested_name, "Checks.pdf");
  EXPECT_EQ(seen[8].request.kind, DialogKind::Folder);
  EXPECT_TRUE(seen[8].request.filters.empty());
}

TEST(HeadlessDialogs, SingleChoiceDialogsGiveOnePath) {
  HeadlessPlatform p = make_platform();
  p.script_dialog({"/first.pdf", "/second.pdf"});
  EXPECT_EQ(p.pick_file({}, nullptr), "/first.pdf");
  // The surplus path goes with its answer. Had "/second.pdf" stayed in the script, save_file would
  // return it here instead of "/x".
  p.script_dialog({"/x", "/y"});
  EXPECT_EQ(p.save_file("x", {}, nullptr), "/x");
}

TEST(HeadlessDialogs, ConcurrentCallersEachGetOneAnswerAndNoneWaits) {
  HeadlessPlatform p = make_platform();
  constexpr int kCalls = 64;
  // Half as many answers as calls, all scripted before any thread starts: whichever callers come
  // first, 32 get a path and 32 are cancelled.
  for (int i = 0; i < kCalls / 2; ++i) p.script_dialog({"/file" + std::to_string(i)});
  std::vector<std::future<std::optional<std::string>>> answers;
  for (int i = 0; i < kCalls; ++i)
    answers.push_back(std::async(std::launch::async, [&p] { return p.pick_file({}, nullptr); }));
  // A set, so that a path handed to two callers counts once and leaves the size below 32.
  std::set<std::string> chosen;
  int cancelled = 0;
  for (auto& a : answers) {
    // A used-up script has to answer null at once; a caller waiting for another answer would not
    // be ready in time. The async launch policy matters too, as a deferred call would never report
    // ready.
    ASSERT_EQ(a.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    if (auto path = a.get())
      chosen.insert(*path);
    else
      ++cancelled;
  }
  EXPECT_EQ(chosen.size(), static_cast<std::size_t>(kCalls / 2));  // no answer given twice
  EXPECT_EQ(cancelled, kCalls / 2);
}

TEST(HeadlessOpening, OnlyWebMailAndTelephoneAddressesOpen) {
  struct Case {
    const char* address;
    bool opens;
  };
  // The scheme is matched whatever its case, but it is not enough alone: "https:" and
  // "https:relative/path" lack the two slashes and a host, and "mailto:" has nobody to write to.
  const Case cases[] = {
      {"https://velquorn.example/download", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:books@example.com?subject=Invoice", true},
      {"tel:+15551234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velquorn://app/settings", false},
      {"ftp://example.com/file", false},
      {"https:", false},
      {"https:relative/path", false},
      {"mailto:", false},
      {"/usr/bin/xterm", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // A new platform for each address, so that opened() can hold nothing from an earlier case.
    HeadlessPlatform p = make_platform();
    EXPECT_EQ(is_external_address(c.address), c.opens) << c.address;
    const Status opened = p.open_address(c.address);
    EXPECT_EQ(opened.has_value(), c.opens) << c.address;
    if (c.opens) {
      EXPECT_EQ(p.opened(), std::vector<std::string>{c.address});
    } else {
      EXPECT_TRUE(p.opened().empty()) << c.address;
      EXPECT_NE(opened.error().message.find("Only web, e-mail and telephone addresses"),
                std::string::npos);
    }
  }
}

TEST(HeadlessOpening, FilesMustExistAndThereIsNoWindowToPrint) {
  test::TempDir dir;
  HeadlessPlatform p = make_platform();
  const fs::path pdf = dir / "velquorn-invoice-1001.pdf";
  // The unnamed stream closes at the end of this statement, so the file is written before
  // open_path looks for it.
  std::ofstream(pdf) << "%PDF-1.4";
  EXPECT_TRUE(p.open_path(pdf));
  const Status missing = p.open_path(dir / "missing.pdf");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("does not exist"), std::string::npos);
  // The refused path left no record; only the file that exists is listed.
  EXPECT_EQ(p.opened(), std::vector<std::string>{pdf.string()});

  TestWindow window;
  const Status printed = p.print_page(&window);
  ASSERT_FALSE(printed);
  EXPECT_NE(printed.error().message.find("Print"), std::string::npos);
}

// A command reaches the facility through the shared states and learns its calling window from the
// call; the filters decode strictly from the page's JSON.
TEST(PlatformState, CommandsReachTheDialogsThroughTheDispatcher) {
  // Shared, because the registry holds the platform for the command while the test goes on
  // scripting answers and reading what was asked.
  auto platform = std::make_shared<HeadlessPlatform>(DataFolders{"/data", "/data/company"});
  app::StateRegistry states;
  states.manage<Platform>(platform);
  app::CommandTable table;
  // The bindings after the handler supply its parameters in order: the shared state, the calling
  // window, then the argument named "filters".
  table.add(
      "pick_for_test", {Area::none, app::Effect::local}, app::CommandKind::Async,
      [](Platform& p, Window* w, std::vector<DialogFilter> filters) {
        return p.pick_file(filters, w);
      },
      app::state<Platform>("platform"), app::window(),
      app::arg<std::vector<DialogFilter>>("filters"));
  table.freeze();
  app::Dispatcher dispatcher(table, states, 2);
  TestWindow window;

  // Makes the asynchronous command look like a plain call: respond fills the promise and get()
  // waits for it. The command must respond exactly once, since a second set_value throws and no
  // response leaves get() waiting.
  const auto call = [&](json args) {
    std::promise<app::CommandReply> done;
    auto reply = done.get_future();
    app::CommandCall c;
    c.name = "pick_for_test";
    c.payload = std::move(args);
    c.window = &window;
    c.respond = [&done](app::CommandReply r) { done.set_value(std::move(r)); };
    EXPECT_TRUE(dispatcher.dispatch_command(std::move(c)));
    return reply.get();
  };

  platform->script_dialog({"/home/ann/statement.pdf"});
  // The nested braces build {"filters":[{"name":"PDF","extensions":["pdf"]}]}, a list holding one
  // filter object.
  const auto chosen = call({{"filters", {{{"name", "PDF"}, {"extensions", {"pdf"}}}}}});
  EXPECT_TRUE(chosen.ok);
  EXPECT_EQ(chosen.body, R"("/home/ann/statement.pdf")");
  // An explicit empty array, because empty braces would make a JSON null. The one scripted answer
  // is spent, so the dialog is cancelled, which is a successful reply of null and not an error.
  const auto cancelled = call({{"filters", json::array()}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.body, "null");
  // A filter without its extensions is refused before any dialog is asked for.
  const auto refused = call({{"filters", {{{"name", "PDF"}}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.body.find("filters"), std::string::npos);

  const auto seen = platform->dialogs_seen();
  // Three calls but two dialogs: the refused one failed while its arguments were decoded.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].owner, "main");
  EXPECT_EQ(seen[0].request.filters, (std::vector<DialogFilter>{{"PDF", {"pdf"}}}));
}

TEST(DialogPatterns, ExtensionsMatchWhateverTheCase) {
  // Each letter becomes a set of both its cases, while digits and dots stay as they are.
  // Characters with a meaning in patterns are bracketed to stand for themselves, so "a*b" gives
  // "*.[aA][*][bB]"; a lone "*" stays the pattern for any file.
  const std::pair<const char*, const char*> cases[] = {
      {"pdf", "*.[pP][dD][fF]"},
      {"XLSX", "*.[xX][lL][sS][xX]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp4", "*.[mM][pP]4"},
      {"*", "*"},
      {"a*b", "*.[aA][*][bB]"},
      {"q?[x]", "*.[qQ][?][[][xX][]]"},
  };
  for (const auto& [ext, pattern] : cases) EXPECT_EQ(extension_pattern(ext), pattern) << ext;
}

TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  // EF BF BD is the replacement character in UTF-8. A valid beginning that is cut short, such as
  // E2 82, becomes one replacement, whereas bytes that can form no character are replaced one by
  // one: the surrogate ED A0 80 gives three, and F4 90 80 80, above U+10FFFF, gives four.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ann/Café_Ünïcode.pdf", "/home/ann/Café_Ünïcode.pdf"},
      {"/tmp/\xF0\x9F\x93\x84.pdf", "/tmp/\xF0\x9F\x93\x84.pdf"},  // four-byte character kept
      {"/tmp/caf\xE9.pdf", "/tmp/caf\xEF\xBF\xBD.pdf"},            // Latin-1 byte
      {"/tmp/\xC0\xAF", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong form
      {"/tmp/\xED\xA0\x80", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"/tmp/\xE2\x82", "/tmp/\xEF\xBF\xBD"},                              // cut short at the end
      {"/tmp/\xE2\x82x", "/tmp/\xEF\xBF\xBDx"},  // cut short in the middle
      {"/tmp/\xF4\x90\x80\x80", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [raw, text] : cases) EXPECT_EQ(path_text(raw), text) << raw;
}

TEST(PrivateFolder, CreatedForThisUserOnlyAndNeverThroughALink) {
  test::TempDir dir;
  const fs::path expected = dir / ("velquorn-" + std::to_string(getuid()));
  const auto mode = [](const fs::path& p) {
    // lstat describes a link itself and not its target. The zeroed struct makes a failed call
    // yield mode 0, which cannot pass for 0700.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  };

  auto made = private_folder_in(dir.path());
  ASSERT_TRUE(made) << made.error().to_string();
  EXPECT_EQ(*made, expected);
  EXPECT_EQ(mode(expected), 0700u);
  std::ofstream(expected / "kept.pdf") << "x";
  ASSERT_TRUE(private_folder_in(dir.path()));  // a second call finds it, keeping what is in it
  EXPECT_TRUE(fs::exists(expected / "kept.pdf"));

  // A folder of ours that others could read is narrowed.
  fs::permissions(expected, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
  // The folder now has mode 0741, and the call must bring it back to 0700 instead of accepting it
  // as found.
  ASSERT_TRUE(private_folder_in(dir.path()));
  EXPECT_EQ(mode(expected), 0700u);

  // A link planted under the name, or a file, is refused and left alone.
  test::TempDir other;
  const fs::path linked = other / ("velquorn-" + std::to_string(getuid()));
  // The link leads to a real folder, so a check that followed links would accept it.
  fs::create_directory_symlink(dir.path(), linked);
  const auto refused = private_folder_in(other.path());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("other than a folder"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(linked));
  // Removes the link and not the folder it leads to. The name must be free before a plain file can
  // be made under it.
  fs::remove(linked);
  std::ofstream(linked) << "not a folder";
  EXPECT_FALSE(private_folder_in(other.path()));
}

}  // namespace
}  // namespace velquorn::platform
