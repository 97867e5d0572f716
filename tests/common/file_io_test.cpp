// Whole-file reads with their options, complete writes, and the checked write to a path the page
// chose.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/file_io.h"
#include "support/company_fixture.h"
#include "support/not_a_file.h"

namespace velquorn::file_io {
namespace {

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(ReadWholeFile, ReadsEveryByteUpToTheLimit) {
  test::TempDir dir;
  // Larger than one read's buffer, with a NUL inside.
  std::string big(200'000, 'x');
  big[70'000] = '\0';
  write_file(dir / "big", big);
  write_file(dir / "empty", "");

  auto all = read_whole_file(dir / "big");
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, big);
  auto empty = read_whole_file(dir / "empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  const struct {
    std::size_t limit;
    bool over;
  } limits[] = {{big.size(), false}, {big.size() + 1, false}, {big.size() - 1, true}, {0, true}};
  for (const auto& l : limits) {
    ReadOptions options;
    options.max_bytes = l.limit;
    auto r = read_whole_file(dir / "big", options);
    ASSERT_EQ(!r, l.over) << l.limit;
    if (r) {
      EXPECT_EQ(*r, big);
    } else {
      EXPECT_TRUE(r.error().over_limit) << l.limit;
      EXPECT_EQ(r.error().error_number, 0) << l.limit;
    }
  }
  ReadOptions none;
  none.max_bytes = 0;
  EXPECT_TRUE(read_whole_file(dir / "empty", none));
}

TEST(ReadWholeFile, FailuresCarryTheSystemError) {
  test::TempDir dir;
  write_file(dir / "target", "secret");
  std::filesystem::create_symlink(dir / "target", dir / "link");

  auto through = read_whole_file(dir / "link");
  ASSERT_TRUE(through);
  EXPECT_EQ(*through, "secret");

  ReadOptions no_follow;
  no_follow.follow_links = false;
  const struct {
    std::filesystem::path path;
    ReadOptions options;
    int error_number;
  } cases[] = {
      {dir / "link", no_follow, ELOOP},
      {dir / "missing", {}, ENOENT},
      {dir.path(), {}, EISDIR},
  };
  for (const auto& c : cases) {
    auto r = read_whole_file(c.path, c.options);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().error_number, c.error_number) << c.path;
    EXPECT_FALSE(r.error().over_limit) << c.path;
  }
}

TEST(ReadWholeFile, NonBlockingNeverWaitsOnANamedPipe) {
  test::TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ReadOptions options;
  options.non_blocking = true;
  // No writer: nothing to read, at once.
  auto alone = read_whole_file(fifo, options);
  ASSERT_TRUE(alone);
  EXPECT_EQ(*alone, "");
  // A writer that keeps the pipe open without writing: the read fails instead of waiting.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  auto waiting = read_whole_file(fifo, options);
  ::close(writer);
  ASSERT_FALSE(waiting);
  EXPECT_EQ(waiting.error().error_number, EAGAIN);
}

TEST(WriteAll, WritesEverythingOrGivesTheError) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(write_all(fds[1], "hello"), 0);
  char got[8] = {};
  ASSERT_EQ(::read(fds[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "hello");
  EXPECT_EQ(write_all(fds[0], "x"), EBADF);  // the pipe's read end
  EXPECT_EQ(write_all(-1, ""), 0);           // nothing to write, nothing tried
  ::close(fds[0]);
  ::close(fds[1]);
}

// --- the checked write ------------------------------------------------------------------------

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Scratch files of the write left anywhere under `top`.
std::vector<std::string> scratch_files(const fs::path& top) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.path().filename().string().starts_with(".velquorn-")) found.push_back(e.path().string());
  return found;
}

// A data root with a company in it, a company file of its own outside it, and the user's folder
// with links of every kind into them.
class GivenPathWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = own_data();
    fs::create_directories(dir / "root" / "companies" / "a");
    fs::create_directories(dir / "company");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "root2");
    write_file(dir / "root" / "companies.json", "{\"companies\": []}");
    write_file(dir / "root" / "companies" / "a" / "accounting.db", "database a");
    write_file(dir / "root" / "companies" / "a" / "accounting.db-wal", "log a");
    write_file(dir / "company" / "accounting.db", "open database");
    write_file(dir / "elsewhere.txt", "elsewhere");
    write_file(dir / "out" / "earlier.pdf", "earlier");
    fs::create_symlink(dir / "company" / "accounting.db", dir / "out" / "to-db");
    fs::create_symlink(dir / "root" / "companies" / "a" / "accounting.db-wal", dir / "out" / "to-wal");
    fs::create_symlink(dir / "root", dir / "out" / "to-root");
    fs::create_symlink(dir / "elsewhere.txt", dir / "out" / "to-elsewhere");
    fs::create_symlink(dir / "root", dir / "linked");
    fs::create_hard_link(dir / "company" / "accounting.db", dir / "out" / "hard");
    set_own_data({dir / "root", dir / "company" / "accounting.db"});
  }
  void TearDown() override {
    set_own_data(saved_);
    set_hand_on({}, {});
  }

  test::TempDir dir;
  std::vector<fs::path> saved_;
};

TEST_F(GivenPathWrite, OwnDataAndBadPathsAreRefusedAndEverythingElseReplaced) {
  const std::string own(kOwnDataText), relative(kRelativePathText);
  const auto d = [&](const char* rest) { return (dir / rest).string(); };
  const struct {
    std::string path;
    std::string refusal;  // empty: written
  } cases[] = {
      {"", relative},
      {"out/x.pdf", relative},
      {"./x.pdf", relative},
      {d("out/x.pdf") + std::string(1, '\0') + ".txt", std::string(kNulInPathText)},
      {d("root/companies.json"), own},
      {d("root/companies/a/accounting.db"), own},
      {d("root/companies/a/accounting.db-wal"), own},
      {d("root/companies/a/report.pdf"), own},  // anything inside the data root
      {d("root"), own},
      {d("company/accounting.db"), own},
      {d("company/accounting.db-wal"), own},  // the companions, whether or not they exist yet
      {d("company/accounting.db-shm"), own},
      {d("company/accounting.db-journal"), own},
      {d("out/../root/companies.json"), own},
      {d("linked/companies.json"), own},  // through a linked folder
      {d("linked/companies/a/accounting.db"), own},
      {d("out/to-db"), own},  // a link at the target, to the company file
      {d("out/to-wal"), own},
      {d("out/to-root"), own},
      {d("out/hard"), own},  // a second name of the company file
      {d("out/missing/x.pdf"), "Failed to write file: The file or folder does not exist"},
      {d("out/earlier.pdf/x.pdf"), "Failed to write file: The path, or a part of it, is not a folder"},
      {d("out"), "Failed to write file: The path names a folder, not a file"},
      {d("out/"), "Failed to write file: The path names a folder, not a file"},
      {d("out/.."), "Failed to write file: The path names a folder, not a file"},
      {d("company/beside.pdf"), ""},  // a file place protects its own names, not its folder
      {d("root2/x.pdf"), ""},         // a name that merely begins like the data root's
      {d("out/earlier.pdf"), ""},
      {d("out/new.pdf"), ""},
      {d("out/to-elsewhere"), ""},  // a link to anything else is replaced, not written through
  };
  for (const auto& c : cases) {
    const std::string bytes = "new bytes for " + c.path;
    auto written = replace_file_contents(c.path, bytes);
    if (c.refusal.empty()) {
      ASSERT_TRUE(written) << c.path << ": " << written.error().message;
      EXPECT_FALSE(fs::is_symlink(c.path)) << c.path;
      EXPECT_EQ(contents(c.path), bytes) << c.path;
    } else {
      ASSERT_FALSE(written) << c.path;
      EXPECT_EQ(written.error().to_string(), c.refusal) << c.path;
    }
  }
  // The program's files are as they were, every link at a refused target still stands, nothing
  // was cut at the NUL, and no scratch file is left anywhere.
  EXPECT_EQ(contents(dir / "root" / "companies.json"), "{\"companies\": []}");
  EXPECT_EQ(contents(dir / "root" / "companies" / "a" / "accounting.db"), "database a");
  EXPECT_EQ(contents(dir / "root" / "companies" / "a" / "accounting.db-wal"), "log a");
  EXPECT_EQ(contents(dir / "company" / "accounting.db"), "open database");
  EXPECT_FALSE(fs::exists(dir / "company" / "accounting.db-wal"));
  EXPECT_FALSE(fs::exists(dir / "root" / "companies" / "a" / "report.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / "out" / "to-db"));
  EXPECT_FALSE(fs::exists(dir / "out" / "x.pdf"));
  EXPECT_EQ(contents(dir / "elsewhere.txt"), "elsewhere");
  EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});

  // With no places handed over, nothing is the program's own.
  set_own_data({});
  EXPECT_TRUE(replace_file_contents((dir / "company" / "accounting.db-wal").string(), "x"));
}

TEST_F(GivenPathWrite, AStagedFileTakesItsPlaceOnlyWhenToldAndCanBeTakenBack) {
  const fs::path target = dir / "out" / "earlier.pdf";
  {
    auto staged = StagedFile::write(target.string(), "staged");
    ASSERT_TRUE(staged);
    EXPECT_EQ(contents(target), "earlier");
  }  // dropped unplaced
  EXPECT_EQ(contents(target), "earlier");
  EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});

  // Placed, then taken back after a later step failed: the earlier file is back.
  {
    auto staged = StagedFile::write(target.string(), "second");
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->place());
    EXPECT_EQ(contents(target), "second");
    staged->withdraw();
  }
  EXPECT_EQ(contents(target), "earlier");
  // Taken back where there was no earlier file: nothing is left.
  {
    auto staged = StagedFile::write((dir / "out" / "fresh.pdf").string(), "fresh");
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->place());
    staged->withdraw();
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "fresh.pdf"));
  // Placed and kept.
  {
    auto staged = StagedFile::write(target.string(), "third");
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->place());
  }
  EXPECT_EQ(contents(target), "third");
  EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});

  // A step between writing and placing that fails leaves the earlier file; its error is answered.
  auto stopped = place_file_after(target.string(), "fourth", {},
                                  [] { return Status(fail(AppError::business_rule("stopped"))); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().to_string(), "Business rule violation: stopped");
  EXPECT_EQ(contents(target), "third");
  EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});
}

// A file placed in the folder of set_hand_on() is handed on before place() answers, by its path
// as written (links resolved); when handing on fails the file is taken back and the earlier one,
// if any, is there again. Elsewhere nothing is handed on.
TEST_F(GivenPathWrite, AFilePlacedInTheHandOnFolderIsHandedOnOrTakenBack) {
  fs::create_directories(dir / "out" / "handed");
  write_file(dir / "out" / "handed" / "earlier.csv", "earlier");
  fs::create_symlink(dir / "out" / "handed", dir / "via-link");
  std::vector<std::pair<fs::path, std::string>> handed;
  Status answer;
  set_hand_on(dir / "out" / "handed", [&](const fs::path& file) {
    handed.emplace_back(file, contents(file));
    return answer;
  });

  ASSERT_TRUE(replace_file_contents((dir / "via-link" / "new.csv").string(), "new"));
  ASSERT_TRUE(replace_file_contents((dir / "out" / "other.csv").string(), "other"));
  answer = fail(AppError::other("The browser did not fetch the file, so nothing was kept."));
  auto refused = replace_file_contents((dir / "out" / "handed" / "earlier.csv").string(), "later");
  set_hand_on({}, {});
  ASSERT_TRUE(replace_file_contents((dir / "out" / "handed" / "after.csv").string(), "after"));

  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The browser did not fetch the file, so nothing was kept.");
  const fs::path folder = fs::canonical(dir / "out" / "handed");
  EXPECT_EQ(handed, (std::vector<std::pair<fs::path, std::string>>{
                        {folder / "new.csv", "new"}, {folder / "earlier.csv", "later"}}));
  EXPECT_EQ(contents(dir / "out" / "handed" / "earlier.csv"), "earlier");
  EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});
}

TEST_F(GivenPathWrite, OptionsSetTheWordingAndThePermissions) {
  const SaveOptions pdf{.failure_prefix = "Failed to save PDF: ", .kind = ErrorKind::Validation};
  auto missing = replace_file_contents((dir / "nowhere" / "x.pdf").string(), "x", pdf);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(),
            "Validation error: Failed to save PDF: The file or folder does not exist");
  // The refusals keep their own sentence, in the write's kind.
  auto own = replace_file_contents((dir / "company" / "accounting.db").string(), "x", pdf);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), AppError::validation(std::string(kOwnDataText)));

  const fs::path secret = dir / "out" / "private.pdf";
  ASSERT_TRUE(replace_file_contents(secret.string(), "x", {.mode = 0600}));
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What is not a file at the target is never replaced: refused before anything is written, and
// again when it took the name between the write and the rename.
TEST_F(GivenPathWrite, WhatIsNotAFileIsRefusedAndLeftAsItIs) {
  const fs::path pipe = dir / "out" / "pipe.pdf";
  const fs::path socket = dir / "out" / "socket.pdf";
  ASSERT_TRUE(test::make_fifo(pipe));
  test::BoundSocket bound(socket);
  ASSERT_TRUE(bound.bound());
  fs::create_directories(dir / "out" / "folder.pdf");
  fs::create_symlink("/dev/null", dir / "out" / "to-device");
  const std::string as_pipe =
      "That path names a named pipe, not a file, and Velquorn writes only files. Choose another name.";
  const std::string as_socket =
      "That path names a socket, not a file, and Velquorn writes only files. Choose another name.";

  // Judged from the status alone: /dev/null is only looked at, never opened.
  const struct {
    fs::path path;
    std::optional<std::string> refusal;
  } judged[] = {
      {"/dev/null", "That path names a device, not a file, and Velquorn writes only files. Choose another name."},
      {pipe, as_pipe},
      {socket, as_socket},
      {dir / "out" / "earlier.pdf", std::nullopt},
      {dir / "out" / "folder.pdf", std::nullopt},  // fails as a folder does
      {dir / "out" / "to-device", std::nullopt},   // a link is replaced, not followed
      {dir / "out" / "missing.pdf", std::nullopt},
  };
  for (const auto& c : judged) EXPECT_EQ(not_a_file_refusal(c.path), c.refusal) << c.path;

  const struct {
    fs::path path;
    std::string refusal;
    fs::file_type stays;
  } written[] = {
      {pipe, as_pipe, fs::file_type::fifo},
      {socket, as_socket, fs::file_type::socket},
      {dir / "out" / "folder.pdf", "Failed to write file: The path names a folder, not a file",
       fs::file_type::directory},
  };
  for (const auto& c : written) {
    auto r = replace_file_contents(c.path.string(), "bytes");
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().to_string(), c.refusal) << c.path;
    EXPECT_EQ(fs::symlink_status(c.path).type(), c.stays) << c.path;
  }

  // A pipe made at the name after the bytes were written is not renamed over either.
  const fs::path late = dir / "out" / "late.pdf";
  auto staged = StagedFile::write(late.string(), "late");
  ASSERT_TRUE(staged);
  ASSERT_TRUE(test::make_fifo(late));
  auto placed = staged->place();
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().to_string(),
            "That path names a named pipe, not a file, and Velquorn writes only files. Choose another name.");
  EXPECT_EQ(fs::symlink_status(late).type(), fs::file_type::fifo);
  EXPECT_EQ(scratch_files(dir.path()), std::vector<std::string>{});
}

// An error number is shown as a phrase of the program's own; the system's wording, and its "(os
// error N)" form, is not.
TEST(OsErrorText, IsAPhraseOfTheProgramsOwn) {
  const struct {
    int number;
    std::string text;
  } cases[] = {
      {ENOENT, "The file or folder does not exist"},
      {EACCES, "Permission to use the file or folder was denied"},
      {EISDIR, "The path names a folder, not a file"},
      {ENOSPC, "The disk is full"},
      {EROFS, "The disk is read-only"},
      {ELOOP, "The path is a link, which is not followed"},
      {EHWPOISON, fmt::format("The system refused the action (error {})", EHWPOISON)},
  };
  for (const auto& c : cases) EXPECT_EQ(os_error_text(c.number), c.text);
  for (int n = 1; n < 134; ++n) {
    const std::string text = os_error_text(n);
    EXPECT_EQ(text.find("os error"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::strerror(n)), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace velquorn::file_io
