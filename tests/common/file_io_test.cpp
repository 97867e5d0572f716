// Whole-file reads with their options, and complete writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "common/file_io.h"
#include "support/company_fixture.h"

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
