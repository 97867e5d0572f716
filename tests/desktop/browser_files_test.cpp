// Files for a browser: the run folder (this user's only, removed at the end, dead runs swept), the
// offer's slot, and the hand-over in which a write placed in a slot waits for its fetch, so what a
// writer commits after placing its file is kept only when the bytes went out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "common/file_io.h"
#include "platform/browser_files.h"
#include "platform/headless_platform.h"
#include "support/company_fixture.h"

namespace velquorn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

fs::path private_in(const test::TempDir& base) {
  return base / ("velquorn-" + std::to_string(::getuid()));
}

// Short waits, so that a fetch that never comes fails a test in a moment.
constexpr BrowserFiles::Waits kQuick{.fetch = 300ms, .file = 5s, .poll = 20ms};

std::shared_ptr<BrowserFiles> open_in(const test::TempDir& base,
                                      BrowserFiles::Waits waits = kQuick) {
  auto files = BrowserFiles::open(base.path(), waits);
  EXPECT_TRUE(files) << (files ? "" : files.error().message);
  return files ? *files : nullptr;
}

bool always() { return true; }

TEST(BrowserFiles, TheRunFolderIsThisUsersOnlyAndGoesWithTheRun) {
  test::TempDir base;
  fs::path folder;
  {
    auto files = open_in(base);
    ASSERT_TRUE(files);
    folder = files->folder();
    EXPECT_EQ(folder.parent_path(), fs::canonical(private_in(base)));
    EXPECT_TRUE(folder.filename().string().starts_with("run-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(private_in(base)), 0700u);
    auto offer = files->offer("Checks.pdf");
    ASSERT_TRUE(offer);
    EXPECT_EQ(fs::path(offer->path), folder / offer->token / "Checks.pdf");
    EXPECT_EQ(mode_of(fs::path(offer->path).parent_path()), 0700u);
    // A preview or print file of the run folder is nobody's download: written at once.
    ASSERT_TRUE(file_io::replace_file_contents((folder / "velquorn-preview.pdf").string(), "%PDF"));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(private_in(base)));
}

TEST(BrowserFiles, StartingSweepsWhatDeadRunsLeftAndKeepsLiveOnes) {
  test::TempDir base;
  ASSERT_TRUE(private_folder_in(base.path()));
  // A process that has ended and been reaped: its number names no process now.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const fs::path dead = private_in(base) / ("run-" + std::to_string(gone) + "-abc123");
  const fs::path mine_before_restart = private_in(base) / ("run-" + std::to_string(::getpid()) + "-old111");
  const fs::path alive = private_in(base) / ("run-" + std::to_string(::getppid()) + "-xyz789");
  const fs::path other = private_in(base) / "notes";
  for (const auto& f : {dead, mine_before_restart, alive, other}) fs::create_directories(f / "slot");
  std::ofstream(dead / "slot" / "left.pdf") << "x";

  auto files = open_in(base);
  ASSERT_TRUE(files);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(mine_before_restart));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(other));
}

TEST(BrowserFiles, AWriteWaitsForItsFetchAndTheFileGoesOnce) {
  test::TempDir base;
  auto files = open_in(base);
  ASSERT_TRUE(files);
  auto offer = files->offer("Report 2025/Q1.csv");
  ASSERT_TRUE(offer);
  EXPECT_EQ(fs::path(offer->path).filename(), "Q1.csv");

  // The fetch comes first and waits for the file, as the page starts it before the write.
  std::atomic<bool> writer_returned = false;
  auto fetch = std::async(std::launch::async, [&] {
    auto got = files->claim(offer->token, always);
    // The writer is still waiting: its file has not gone out yet.
    const bool waited = !writer_returned;
    if (got) files->delivered(offer->token, true);
    return std::make_pair(std::move(got), waited);
  });
  auto written = file_io::replace_file_contents(offer->path, "Account,Amount\n");
  writer_returned = true;
  ASSERT_TRUE(written) << written.error().message;
  auto [got, waited] = fetch.get();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_TRUE(waited);
  EXPECT_EQ(got->name, "Q1.csv");
  EXPECT_EQ(got->size, 15u);
  auto bytes = got->read_at(0, 1 << 20);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "Account,Amount\n");
  // Read in pieces from the file held open, though its slot is gone by now.
  auto tail = got->read_at(8, 4);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, "Amou");

  // Spent: the address answers no more, and the file is gone.
  EXPECT_FALSE(fs::exists(fs::path(offer->path).parent_path()));
  auto again = files->claim(offer->token, always);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ErrorKind::NotFound);
  EXPECT_FALSE(files->claim("0123456789abcdef0123456789abcdef", always));
}

// What goes with a file (a mark committed after placing) is kept only when the write succeeds;
// each way the bytes fail to go out fails the write and takes the file back.
TEST(BrowserFiles, AFileThatDoesNotReachTheBrowserFailsItsWrite) {
  struct Case {
    const char* what;
    std::function<void(BrowserFiles&, const std::string& token)> browser;
    std::string message;
  };
  const Case cases[] = {
      {"no fetch comes", [](BrowserFiles&, const std::string&) {},
       "The browser did not fetch the file, so nothing was kept. Try again."},
      {"the bytes could not be sent",
       [](BrowserFiles& f, const std::string& token) {
         if (f.claim(token, always)) f.delivered(token, false);
       },
       "The file could not be sent to the browser, so nothing was kept. Try again."},
      {"the server stops",
       [](BrowserFiles& f, const std::string&) {
         std::this_thread::sleep_for(50ms);
         f.close();
       },
       "Velquorn is stopping, so the file was not sent to the browser."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir base;
    auto files = open_in(base);
    ASSERT_TRUE(files);
    auto offer = files->offer("Checks.pdf");
    ASSERT_TRUE(offer);
    auto browser = std::async(std::launch::async, [&] { c.browser(*files, offer->token); });
    auto staged = file_io::StagedFile::write(offer->path, "%PDF-1.4");
    ASSERT_TRUE(staged);
    bool marked = false;
    if (auto placed = staged->place(); placed) marked = true;
    else EXPECT_EQ(placed.error().message, c.message);
    browser.get();
    EXPECT_FALSE(marked);
    EXPECT_FALSE(fs::exists(offer->path));
  }
}

TEST(BrowserFiles, AFetchThatGoesAwayLetsTheOfferGo) {
  test::TempDir base;
  auto files = open_in(base);
  ASSERT_TRUE(files);
  auto offer = files->offer("Checks.pdf");
  ASSERT_TRUE(offer);
  std::atomic<bool> wanted = true;
  auto fetch = std::async(std::launch::async,
                          [&] { return files->claim(offer->token, [&] { return wanted.load(); }); });
  std::this_thread::sleep_for(50ms);
  wanted = false;  // the page called the fetch off: its write failed, or the tab was closed
  auto got = fetch.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrorKind::NotFound);
  // A write that comes after all finds the offer gone.
  auto written = file_io::replace_file_contents(offer->path, "%PDF");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "That download is no longer open. Try again.");
}

TEST(BrowserFiles, AClosedRunOffersNothing) {
  test::TempDir base;
  auto files = open_in(base);
  ASSERT_TRUE(files);
  files->close();
  auto offer = files->offer("Checks.pdf");
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error().message, "Velquorn is stopping, so the file was not sent to the browser.");
  // Nor is anything taken from the browser.
  EXPECT_FALSE(files->receive("Backup.db"));
  EXPECT_EQ(std::distance(fs::directory_iterator(files->folder()), {}), 0);
}

// A file sent up from the browser: its own fresh slot, a private file (0600) written as the bytes
// come, kept once finished; given up part way, nothing of it stays; a name that was a path or
// held control characters lands inside its slot; a link planted at the name is never followed.
TEST(BrowserFiles, AFileSentUpLandsInAFreshSlotOfItsOwn) {
  test::TempDir base;
  auto files = open_in(base);
  ASSERT_TRUE(files);
  const std::string first = std::string("SQLite format 3\0", 16) + std::string(70000, '\x5a');
  std::string path;
  {
    auto up = files->receive("../../Backup 2026\r\n.db");
    ASSERT_TRUE(up) << up.error().message;
    for (std::size_t at = 0; at < first.size(); at += 4096)
      ASSERT_TRUE(up->write(std::string_view(first).substr(at, 4096)));
    auto done = up->finish();
    ASSERT_TRUE(done) << done.error().message;
    path = *done;
    EXPECT_EQ(up->size(), first.size());
  }
  const fs::path stored(path);
  EXPECT_EQ(stored.filename(), "Backup 2026--.db");
  EXPECT_EQ(stored.parent_path().parent_path(), files->folder());
  EXPECT_EQ(mode_of(stored), 0600u);
  EXPECT_EQ(mode_of(stored.parent_path()), 0700u);
  std::ifstream in(stored, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), first);

  // The same name again gets a slot of its own; the first file is untouched.
  auto second = files->receive("Backup 2026\r\n.db");
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->write("partial"));
  auto second_path = second->finish();
  ASSERT_TRUE(second_path);
  EXPECT_NE(*second_path, path);
  EXPECT_EQ(fs::file_size(stored), first.size());

  // Given up part way: the slot and its bytes go.
  const auto slots_before = std::distance(fs::directory_iterator(files->folder()), {});
  {
    auto abandoned = files->receive("half.db");
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->write("half"));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(files->folder()), {}), slots_before);

  // Everything sent up goes with the run folder.
  files.reset();
  EXPECT_FALSE(fs::exists(stored));
}

TEST(BrowserFiles, DownloadNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Checks-2026-03-07.pdf", "Checks-2026-03-07.pdf"},
      {"Check 1001 Acme, Inc..pdf", "Check 1001 Acme, Inc..pdf"},
      {"Café_Ünïcode.csv", "Café_Ünïcode.csv"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\report.ods", "report.ods"},
      {"tab\there\nnewline.txt", "tab-here-newline.txt"},
      {"", "download"},
      {"..", "download"},
      {"folder/", "download"},
      {"bad\xff.csv", "bad\xEF\xBF\xBD.csv"},
      {std::string("nul\0in.pdf", 10), "nul-in.pdf"},
      {std::string(300, 'a') + ".pdf", std::string(196, 'a') + ".pdf"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(download_name(name), expected) << name;
  // A long name is cut before a two-byte letter rather than through it.
  std::string long_letters;
  for (int i = 0; i < 150; ++i) long_letters += "é";  // 300 bytes
  const std::string cut = download_name(long_letters + ".csv");
  EXPECT_EQ(cut.size(), 200u);  // 98 letters of two bytes, then ".csv"
  EXPECT_TRUE(cut.ends_with("é.csv"));
}

TEST(BrowserFiles, ContentTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Checks.pdf", "application/pdf"},
      {"INVOICE.PDF", "application/pdf"},
      {"pl.csv", "text/csv; charset=utf-8"},
      {"ACH-1.txt", "text/plain; charset=utf-8"},
      {"prenote.ach", "text/plain; charset=utf-8"},
      {"pl.ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"page.html", "application/octet-stream"},
      {".pdf", "application/octet-stream"},
      {"noextension", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(download_content_type(name), type) << name;
}

TEST(BrowserFiles, TheBrowsersPlatformOffersDownloadsAndOpensNothingOnTheDesktop) {
  test::TempDir base;
  auto files = open_in(base);
  ASSERT_TRUE(files);
  HeadlessPlatform browser(DataFolders{"/data", "/data/company"}, files);
  auto offer = browser.offer_download("Checks.pdf");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->url.size(), std::string("/download/").size() + 32);
  EXPECT_TRUE(offer->url.starts_with("/download/"));
  EXPECT_TRUE(offer->path.starts_with(files->folder().string() + "/"));
  auto folder = browser.private_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, files->folder());
  const fs::path preview = files->folder() / "velquorn-invoice-1.pdf";
  ASSERT_TRUE(file_io::replace_file_contents(preview.string(), "%PDF"));
  auto opened = browser.open_path(preview);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("browser"), std::string::npos);

  HeadlessPlatform without(DataFolders{"/data", "/data/company"},
                           fail(AppError::other("no folder for it")));
  auto refused = without.offer_download("Checks.pdf");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Files cannot be handed to the browser: no folder for it");

  // The tests' platform, like the desktop window's, saves through a dialog.
  HeadlessPlatform tests(DataFolders{"/data", "/data/company"});
  EXPECT_FALSE(tests.offer_download("Checks.pdf"));
}

}  // namespace
}  // namespace velquorn::platform
