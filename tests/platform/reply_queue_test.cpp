// A long reply between the command writing it and the window's page reading it: the queue that
// holds at most a few pieces, and (with a desktop build) the stream WebKit reads it through.
#include "platform/reply_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/reply_outlet.h"

#if VELQUORN_DESKTOP
#include "platform/gtk/reply_stream.h"
#endif

namespace velquorn::platform {
namespace {

// Waits for something another thread does; the test's own time limit ends a wait that never ends.
void wait_until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Everything the queue gives the reader, `chunk` bytes at a time at most, and the failure it ends
// with (empty for a reply that ended well).
std::pair<std::string, std::string> read_all(ReplyQueue& q, std::size_t chunk) {
  std::string text, failure;
  std::vector<char> buffer(chunk);
  while (const std::size_t n = q.read(buffer.data(), buffer.size(), failure)) text.append(buffer.data(), n);
  return {text, failure};
}

TEST(ReplyQueue, TheReaderGetsThePiecesInOrderThenTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string rest;
    std::size_t chunk;  // what the reader asks for at a time
  };
  const std::vector<Case> cases = {
      {"pieces then a rest, read a byte at a time", {"[1,", "2,", "3"}, "]", 1},
      {"pieces read in reads larger than a piece", {"[\"abc\",", "\"def\",", "\"ghi\""}, "]", 64},
      {"pieces read in reads that end inside one", {std::string(1000, 'a'), std::string(777, 'b')}, "", 300},
      {"only pieces, no rest", {"{\"a\":", "1}"}, "", 7},
      {"an empty piece among the others", {"[", "", "0]"}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> starts = 0;
    // Small enough that the writer waits for the reader several times.
    ReplyQueue q([&] { ++starts; }, {}, 16);
    std::thread writer([&] {
      for (const auto& p : c.pieces) ASSERT_TRUE(q.put(p));
      q.finish({true, c.rest});
    });
    const auto [text, failure] = read_all(q, c.chunk);
    writer.join();
    std::string whole;
    for (const auto& p : c.pieces) whole += p;
    EXPECT_EQ(text, whole + c.rest);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(q.started_in_pieces());
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(q.queued(), 0u);
  }
}

TEST(ReplyQueue, AReplyWithNoPieceBeforeItsAnswerComesWhole) {
  for (const PageReply& answer : {PageReply{true, "[1,2]"}, PageReply{false, "No company is open"}}) {
    std::atomic<int> starts = 0;
    ReplyQueue q([&] { ++starts; });
    EXPECT_EQ(q.whole_answer(), std::nullopt);  // nothing yet
    q.finish(answer);
    EXPECT_EQ(starts.load(), 1);
    EXPECT_FALSE(q.started_in_pieces());
    const auto whole = q.whole_answer();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->ok, answer.ok);
    EXPECT_EQ(whole->body, answer.body);
  }
}

TEST(ReplyQueue, AReaderSlowerThanTheWriterHoldsTheWriterBack) {
  constexpr std::size_t kBound = 64, kPiece = 16, kPieces = 40;
  ReplyQueue q({}, {}, kBound);
  std::atomic<std::size_t> put = 0;
  std::thread writer([&] {
    for (std::size_t i = 0; i < kPieces; ++i) {
      ASSERT_TRUE(q.put(std::string(kPiece, static_cast<char>('a' + i % 26))));
      ++put;
    }
    q.finish({true, ""});
  });
  // Nobody reads: the writer fills the queue to its bound and waits there.
  wait_until([&] { return q.writer_waiting(); });
  EXPECT_EQ(put.load(), kBound / kPiece);
  EXPECT_EQ(q.queued(), kBound);
  // Reading one piece's worth lets exactly one more piece in.
  std::string failure, text(kPiece, '\0');
  ASSERT_EQ(q.read(text.data(), kPiece, failure), kPiece);
  wait_until([&] { return put.load() == kBound / kPiece + 1 && q.writer_waiting(); });
  EXPECT_EQ(q.queued(), kBound);
  // The rest, read through: in order, and never more than the bound waiting.
  std::size_t most = 0;
  std::vector<char> buffer(5);
  while (const std::size_t n = q.read(buffer.data(), buffer.size(), failure)) {
    text.append(buffer.data(), n);
    most = std::max(most, q.queued());
  }
  writer.join();
  EXPECT_EQ(failure, "");
  EXPECT_LE(most, kBound);
  ASSERT_EQ(text.size(), kPiece * kPieces);
  for (std::size_t i = 0; i < kPieces; ++i)
    EXPECT_EQ(text.substr(i * kPiece, kPiece), std::string(kPiece, static_cast<char>('a' + i % 26)));
}

TEST(ReplyQueue, AFailurePartWayEndsTheReplyAsAFailureAfterWhatCameBefore) {
  ReplyQueue q;
  ASSERT_TRUE(q.put("{\"accounts\":[{\"name\":\"Ba"));
  q.finish({false, "The company file could not be read."});
  const auto [text, failure] = read_all(q, 8);
  EXPECT_EQ(text, "{\"accounts\":[{\"name\":\"Ba");
  EXPECT_EQ(failure, "The company file could not be read.");
  // And not a whole answer either: the reply had started in pieces.
  EXPECT_EQ(q.whole_answer(), std::nullopt);
}

TEST(ReplyQueue, AReaderGoneStopsTheWriterAndRaisesTheCallsFlag) {
  const abandon::Flag abandoned = abandon::make_flag();
  ReplyQueue q({}, abandoned, 8);
  std::atomic<int> refused = 0;
  std::thread writer([&] {
    // The command's loop: it writes until a piece is refused.
    while (q.put("12345678")) {
    }
    ++refused;
  });
  wait_until([&] { return q.writer_waiting(); });
  EXPECT_FALSE(abandoned->load());
  q.abandon();
  writer.join();
  EXPECT_EQ(refused.load(), 1);
  EXPECT_TRUE(abandoned->load());
  EXPECT_FALSE(q.put("more"));
  // A read after the reader went ends at once, as a failure.
  std::string failure;
  char c;
  EXPECT_EQ(q.read(&c, 1, failure), 0u);
  EXPECT_FALSE(failure.empty());
}

#if VELQUORN_DESKTOP

// A command writing its reply through the thread's outlet as commands do, into `q`, until the
// reply is `total` bytes or the outlet refuses a piece; true when it wrote to the end.
bool write_reply(ReplyQueue& q, std::size_t total) {
  const ReplyOutlet outlet([&q](std::string_view piece) { return q.put(piece); });
  std::string text;
  for (std::size_t written = 0; written < total; ++written) {
    text += static_cast<char>('a' + written % 26);
    if (!ReplyOutlet::pass_on(text)) {
      q.finish({false, "stopped"});
      return false;
    }
  }
  q.finish({true, std::move(text)});
  return true;
}

std::string expected_reply(std::size_t total) {
  std::string text;
  for (std::size_t i = 0; i < total; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(ReplyStream, ReadsALongReplyToItsEndAsTheCommandWritesIt) {
  constexpr std::size_t kTotal = 3 * ReplyOutlet::kPiece + 12345;
  auto q = std::make_shared<ReplyQueue>();
  GInputStream* stream = gtk::reply_stream_new(q);
  std::thread command([&] { EXPECT_TRUE(write_reply(*q, kTotal)); });
  std::string text;
  char buffer[8192];  // what WebKit asks for at a time
  GError* error = nullptr;
  gssize n;
  while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  command.join();
  EXPECT_EQ(n, 0) << (error ? error->message : "");
  g_clear_error(&error);
  EXPECT_TRUE(text == expected_reply(kTotal)) << text.size() << " bytes";
  EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
  g_object_unref(stream);
}

TEST(ReplyStream, AFailurePartWayIsAnErrorOfTheStream) {
  auto q = std::make_shared<ReplyQueue>();
  GInputStream* stream = gtk::reply_stream_new(q);
  ASSERT_TRUE(q->put("[1,2,"));
  q->finish({false, "The company file could not be read."});
  char buffer[64];
  GError* error = nullptr;
  EXPECT_EQ(g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error), 5);
  EXPECT_EQ(g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error), -1);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED));
  EXPECT_STREQ(error->message, "The company file could not be read.");
  g_clear_error(&error);
  g_object_unref(stream);
}

TEST(ReplyStream, AReaderThatGoesStopsTheCommand) {
  // The reader closes the stream part way, or drops it.
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "closed" : "dropped");
    const abandon::Flag abandoned = abandon::make_flag();
    auto q = std::make_shared<ReplyQueue>(std::function<void()>{}, abandoned);
    GInputStream* stream = gtk::reply_stream_new(q);
    std::atomic<bool> wrote_to_end = true;
    // Far longer than the queue holds: the command can only end early or wait for the reader.
    std::thread command([&, q] { wrote_to_end = write_reply(*q, 64 * ReplyOutlet::kPiece); });
    char buffer[8192];
    ASSERT_GT(g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr), 0);
    wait_until([&] { return q->writer_waiting(); });
    if (closes) EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
    g_object_unref(stream);
    command.join();
    EXPECT_FALSE(wrote_to_end.load());
    EXPECT_TRUE(abandoned->load());
  }
}

TEST(ReplyStream, ACancelledReadWaitingForTheCommandEndsAndStopsIt) {
  const abandon::Flag abandoned = abandon::make_flag();
  auto q = std::make_shared<ReplyQueue>(std::function<void()>{}, abandoned);
  GInputStream* stream = gtk::reply_stream_new(q);
  ASSERT_TRUE(q->put("[1,"));
  char buffer[64];
  ASSERT_EQ(g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr), 3);
  // Nothing more is written yet: the next read waits, until the reader cancels it (before or
  // while it waits, the same).
  GCancellable* cancel = g_cancellable_new();
  gssize n = 0;
  GError* error = nullptr;
  std::thread reader([&] { n = g_input_stream_read(stream, buffer, sizeof buffer, cancel, &error); });
  g_cancellable_cancel(cancel);
  reader.join();
  EXPECT_EQ(n, -1);
  EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) << (error ? error->message : "none");
  g_clear_error(&error);
  // The command's next piece is refused, and a command that has not written yet sees the flag.
  EXPECT_FALSE(q->put("2]"));
  EXPECT_TRUE(abandoned->load());
  g_object_unref(cancel);
  g_object_unref(stream);
}

#endif

}  // namespace
}  // namespace velquorn::platform
