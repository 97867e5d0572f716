// The desktop commands as the page calls them, through the dispatcher, on the headless platform:
// scripted dialogs, the printing protocol in the private folder, and the file commands.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "commands/desktop/desktop_commands.h"
#include "common/base64.h"
#include "platform/headless_platform.h"
#include "services/desktop/file_service.h"
#include "support/company_fixture.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;
using platform::DialogFilter;
using platform::DialogKind;
using platform::HeadlessPlatform;

// The window each test call is made from. Its label comes back as the owner of the dialogs in
// CancelledDialogsAnswerNull, so that test's expected "main" must change with it.
class TestWindow final : public platform::Window {
 public:
  std::string_view label() const override { return "main"; }
};

// A file that cannot be opened reads as an empty string, so a missing preview shows up as a failed
// comparison with its expected bytes.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DesktopCommands : public ::testing::Test {
 protected:
  // The order matters: the environment points at this test's folder before a command can run, and
  // the table is filled and frozen before the dispatcher takes it.
  void SetUp() override {
    // The private folder is made inside the runtime folder: here a folder of this test.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    // Managed under the interface type, because the registry is looked up by type. The fixture
    // keeps the concrete pointer to script dialogs and read back what was opened.
    states_.manage<platform::Platform>(platform_);
    register_desktop_commands(table_);
    table_.freeze();
    dispatcher_ = std::make_unique<app::Dispatcher>(table_, states_, 2);
  }
  // The dispatcher goes first: changing the environment is not safe while another thread may be
  // reading it.
  void TearDown() override {
    dispatcher_.reset();
    // A variable that was not set has to be unset again. Setting it to an empty string would leave
    // later tests with a different environment.
    if (saved_runtime_)
      ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

  // Makes a dispatched command look like a plain function call: the reply is put in a promise and
  // this thread blocks until it arrives. The promise lives on this stack and is captured by
  // reference, which holds because the function does not return before the reply. A command that
  // never replied would hang the test here.
  app::CommandReply call(const std::string& name, json args = json::object()) {
    std::promise<app::CommandReply> done;
    auto reply = done.get_future();
    app::CommandCall c;
    c.name = name;
    c.payload = std::move(args);
    c.window = &window_;
    c.respond = [&done](app::CommandReply r) { done.set_value(std::move(r)); };
    // An EXPECT, because the fatal ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(dispatcher_->dispatch_command(std::move(c))) << name;
    return reply.get();
  }

  // The answer's JSON, failing the test on a rejection.
  json ok(const std::string& name, json args = json::object()) {
    const auto r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << ": " << r.body;
    // After a rejection the result is a null JSON value, which equals nullptr. A test expecting
    // null is therefore failed by the EXPECT above, not by its own comparison.
    return r.ok ? json::parse(r.body) : json();
  }
  // The mirror of ok(). A refusal's body is a plain sentence and not JSON, so it is returned
  // unparsed for exact comparison.
  std::string refused(const std::string& name, json args = json::object()) {
    const auto r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " answered " << r.body;
    return r.body;
  }

  // Builds the expected name apart from the program's code: user id 1000 gives velquorn-1000
  // inside the runtime folder. A change to the program's naming has to be repeated here.
  fs::path private_folder() const { return runtime_ / ("velquorn-" + std::to_string(::getuid())); }

  test::TempDir runtime_;
  // Empty means the variable was not set at all, which TearDown treats differently from an empty
  // value.
  std::optional<std::string> saved_runtime_;
  std::shared_ptr<HeadlessPlatform> platform_ =
      std::make_shared<HeadlessPlatform>(platform::DataFolders{"/data", "/data/company"});
  app::StateRegistry states_;
  app::CommandTable table_;
  // Held by pointer because it can be made only in SetUp, once the table is frozen.
  std::unique_ptr<app::Dispatcher> dispatcher_;
  TestWindow window_;
};

// The braces build an array holding one object, [{"name": "PDF", "extensions": ["pdf"]}]. A pair
// of braces fewer would change the JSON shape.
const json kPdfFilter = json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}}});
const json kTwoFilters = json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}},
                                      {{"name", "Spreadsheets"}, {"extensions", {"csv", "xlsx"}}}});

// The first four dialogs have no scripted answer, which counts as cancelling. The several-files
// dialog must answer null then too, and not an empty array.
TEST_F(DesktopCommands, CancelledDialogsAnswerNull) {
  EXPECT_EQ(ok("pick_file_parented", {{"filters", kPdfFilter}}), nullptr);
  EXPECT_EQ(ok("pick_files_parented", {{"filters", kPdfFilter}}), nullptr);
  EXPECT_EQ(ok("save_file_parented", {{"filters", kPdfFilter}}), nullptr);
  EXPECT_EQ(ok("pick_folder_parented"), nullptr);
  platform_->script_dialog({});  // chosen nothing
  EXPECT_EQ(ok("pick_files_parented", {{"filters", json::array()}}), nullptr);

  const auto seen = platform_->dialogs_seen();
  ASSERT_EQ(seen.size(), 5u);
  // In the order of the calls above. The ASSERT on the size keeps the loop's index inside this
  // array.
  const DialogKind kinds[] = {DialogKind::OpenFile, DialogKind::OpenFiles, DialogKind::SaveFile,
                              DialogKind::Folder, DialogKind::OpenFiles};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].request.kind, kinds[i]) << i;
    EXPECT_EQ(seen[i].owner, "main") << i;  // owned by the calling window
  }
  EXPECT_TRUE(seen[3].request.filters.empty());
}

TEST_F(DesktopCommands, DialogsAnswerTheChosenPathsWithTheFiltersInOrder) {
  // A scripted answer serves the next dialog and is then used up, so each call that should get a
  // path is preceded by its own script.
  platform_->script_dialog({"/home/ann/a.csv", "/home/ann/b.csv", "/home/ann/c.xlsx"});
  EXPECT_EQ(ok("pick_files_parented", {{"filters", kTwoFilters}}),
            json::array({"/home/ann/a.csv", "/home/ann/b.csv", "/home/ann/c.xlsx"}));
  platform_->script_dialog({"/home/ann/logo.png"});
  EXPECT_EQ(ok("pick_file_parented", {{"filters", json::array()}}), "/home/ann/logo.png");
  platform_->script_dialog({"/home/ann/backups"});
  EXPECT_EQ(ok("pick_folder_parented"), "/home/ann/backups");

  // The suggested name is exactly what was given, and nothing when it is null or absent.
  for (const json& suggested : {json("Checks 2024.pdf"), json(nullptr)}) {
    platform_->script_dialog({"/home/ann/Checks.pdf"});
    EXPECT_EQ(ok("save_file_parented", {{"defaultFilename", suggested}, {"filters", kPdfFilter}}),
              "/home/ann/Checks.pdf");
  }
  // Both scripts from the loop are spent, so this dialog is cancelled. It is still recorded, and
  // it covers the case where defaultFilename is absent.
  EXPECT_EQ(ok("save_file_parented", {{"filters", kPdfFilter}}), nullptr);

  const auto seen = platform_->dialogs_seen();
  ASSERT_EQ(seen.size(), 6u);
  // Compares whole lists, so the order of the filters and of the extensions inside each one both
  // count.
  EXPECT_EQ(seen[0].request.filters,
            (std::vector<DialogFilter>{{"PDF", {"pdf"}}, {"Spreadsheets", {"csv", "xlsx"}}}));
  EXPECT_TRUE(seen[1].request.filters.empty());
  // Entries 3, 4 and 5 are the save dialogs: a name given, a null name, and no name key.
  EXPECT_EQ(seen[3].request.suggested_name, "Checks 2024.pdf");
  EXPECT_EQ(seen[4].request.suggested_name, std::nullopt);
  EXPECT_EQ(seen[5].request.suggested_name, std::nullopt);
}

// The cases are, in order: no filters key, a filter without extensions, one without a name, a
// numeric name, extensions given as a string instead of a list, and a numeric defaultFilename.
TEST_F(DesktopCommands, BadFiltersAreRefusedBeforeAnyDialog) {
  const std::pair<const char*, json> cases[] = {
      {"pick_file_parented", json::object()},
      {"pick_files_parented", {{"filters", {{{"name", "PDF"}}}}}},
      {"save_file_parented", {{"filters", {{{"extensions", {"pdf"}}}}}}},
      {"pick_file_parented", {{"filters", {{{"name", 1}, {"extensions", {"pdf"}}}}}}},
      {"pick_file_parented", {{"filters", {{{"name", "PDF"}, {"extensions", "pdf"}}}}}},
      {"save_file_parented", {{"defaultFilename", 3}, {"filters", json::array()}}},
  };
  for (const auto& [command, args] : cases) {
    const std::string text = refused(command, args);
    // Just the start is compared, because the offending key differs between cases: the last one is
    // about defaultFilename.
    EXPECT_TRUE(text.starts_with("invalid args `")) << text;
    EXPECT_NE(text.find(std::string("for command `") + command + "`"), std::string::npos) << text;
  }
  EXPECT_EQ(refused("pick_file_parented"),
            "invalid args `filters` for command `pick_file_parented`: command pick_file_parented "
            "missing required key filters");
  EXPECT_TRUE(platform_->dialogs_seen().empty());
}

TEST_F(DesktopCommands, PrintingAProgramPdfThroughThePrivateFolder) {
  const json named = ok("temp_print_path", {{"name", "Checks.pdf"}});
  ASSERT_TRUE(named.is_string());
  const fs::path path = named.get<std::string>();
  EXPECT_EQ(path.parent_path(), private_folder() / "velquorn-print");
  // The command hands out a name and creates nothing; the file first appears with write_file_bytes
  // below.
  EXPECT_FALSE(fs::exists(path));

  // The page writes the host's document there, then prints it.
  EXPECT_EQ(ok("write_file_bytes",
               {{"path", path.string()}, {"dataBase64", base64::encode("%PDF-1.7 checks")}}),
            nullptr);
  EXPECT_EQ(ok("print_pdf_file", {{"path", path.string()}}), "viewer");
  // The preview lies one folder above the print file and is named from its stem:
  // velquorn-print/abc.pdf would be shown as velquorn-abc.pdf.
  const fs::path preview = private_folder() / ("velquorn-" + path.stem().string() + ".pdf");
  EXPECT_EQ(platform_->opened(), std::vector<std::string>{preview.string()});
  EXPECT_EQ(slurp(preview), "%PDF-1.7 checks");
  // Printing uses up the page's file; the copy the viewer was given stays.
  EXPECT_FALSE(fs::exists(path));

  // Being inside the private folder is not enough: this path lies beside velquorn-print, not in
  // it.
  EXPECT_EQ(refused("print_pdf_file", {{"path", (private_folder() / "x.pdf").string()}}),
            "Only a PDF made for printing can be printed this way.");
  EXPECT_EQ(refused("temp_print_path"),
            "invalid args `name` for command `temp_print_path`: command temp_print_path missing "
            "required key name");
}

TEST_F(DesktopCommands, PdfBytesFromThePageArePreviewedInThePrivateFolder) {
  // The padded text stands for the four bytes %PDF. The same text without its two padding signs is
  // refused further down.
  EXPECT_EQ(ok("open_pdf_bytes", {{"name", "invoice-42"}, {"dataBase64", "JVBERg=="}}), nullptr);
  const fs::path preview = private_folder() / "velquorn-invoice-42.pdf";
  EXPECT_EQ(platform_->opened(), std::vector<std::string>{preview.string()});
  EXPECT_EQ(slurp(preview), "%PDF");

  // Bad base64 never reaches the viewer.
  EXPECT_EQ(refused("open_pdf_bytes", {{"name", "invoice-43"}, {"dataBase64", "JVBERg"}}),
            "Invalid data: Invalid padding");
  EXPECT_EQ(platform_->opened().size(), 1u);
  EXPECT_FALSE(fs::exists(private_folder() / "velquorn-invoice-43.pdf"));
}

TEST_F(DesktopCommands, PrintViewAsksTheWindowsWebView) {
  // The headless platform has no web view; its refusal is passed on as it is.
  const std::string text = refused("print_view");
  // The wording belongs to the platform, so the test asks just for the word Print in it.
  EXPECT_NE(text.find("Print"), std::string::npos) << text;
}

TEST_F(DesktopCommands, FileCommandsTakeTheirArgumentsByKey) {
  test::TempDir dir;
  const fs::path file = dir / "receipt.jpg";
  // Written from base64 and read back as base64, the text must come out unchanged.
  EXPECT_EQ(ok("write_file_bytes", {{"path", file.string()}, {"dataBase64", "/9j/"}}), nullptr);
  EXPECT_EQ(ok("read_file_base64", {{"path", file.string()}}), "/9j/");
  EXPECT_EQ(refused("read_form_template", {{"name", "../fw2"}}), "Invalid template name");
  EXPECT_TRUE(refused("write_file_bytes", {{"path", file.string()}})
                  .starts_with("invalid args `dataBase64` for command `write_file_bytes`"));
  EXPECT_TRUE(refused("read_file_base64", {{"path", 7}})
                  .starts_with("invalid args `path` for command `read_file_base64`"));
}

// A path given by the page is read only when it names a regular file: a named pipe with a
// writer that never writes, an endless device and a folder each get a sentence at once.
TEST_F(DesktopCommands, ReadingAGivenPathTakesRegularFilesOnly) {
  test::TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for reading and writing succeeds on Linux without a second party. While this
  // descriptor is open, a reader gets past its open and then waits forever, since no end of file
  // can come.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  for (const std::string& path : {fifo.string(), std::string("/dev/zero"), dir.path().string()})
    EXPECT_EQ(refused("read_file_base64", {{"path", path}}),
              "Failed to read file: it is not a regular file")
        << path;
  ::close(writer);

  const fs::path big = dir / "big.bin";
  {
    // The inner block closes the stream, so the last byte is on disk before the command looks at
    // the size.
    std::ofstream out(big, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(file_service::kMaxReadBytes));
    out.put('x');  // one byte past the cap, sparse on disk
  }
  // The file's size follows kMaxReadBytes but this sentence is written out, so a new cap means
  // changing it here as well.
  EXPECT_EQ(refused("read_file_base64", {{"path", big.string()}}),
            "Failed to read file: it is larger than 64 MB");
}

TEST_F(DesktopCommands, WithoutTheFacilityTheCommandIsRefused) {
  // Declared before the dispatcher that uses it, so it is destroyed after it. The command is found
  // in the shared table; what it lacks is the managed platform.
  app::StateRegistry bare;
  app::Dispatcher dispatcher(table_, bare, 1);
  std::promise<app::CommandReply> done;
  app::CommandCall c;
  c.name = "pick_folder_parented";
  c.respond = [&done](app::CommandReply r) { done.set_value(std::move(r)); };
  ASSERT_TRUE(dispatcher.dispatch_command(std::move(c)));
  const auto r = done.get_future().get();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.body.find("state not managed"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace velquorn
