#pragma once
// A long reply on its way from the command writing it to a reader on another thread (the desktop
// window's page). The command's worker puts pieces in as it writes them (common/reply_outlet.h)
// and ends with the command's answer; the reader takes bytes out as it can. At most `bound`
// bytes wait (or one piece, when a piece is larger): a reader slower than the writer holds the writer back rather than letting memory
// grow, and a reader that has gone makes the writer's next piece fail, so the command stops.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/abandon.h"
#include "common/reply_outlet.h"
#include "platform/page_host.h"

namespace velquorn::platform {

class ReplyQueue {
 public:
  static constexpr std::size_t kBound = 4 * ReplyOutlet::kPiece;

  // `started` runs once, on the writer's thread, at the first piece or at the answer, whichever
  // comes first: the reader then knows whether the reply comes in pieces (started_in_pieces()).
  // `abandoned` is raised when the reader goes, so a command that has not written yet stops too.
  explicit ReplyQueue(std::function<void()> started = {}, abandon::Flag abandoned = {},
                      std::size_t bound = kBound);
  ReplyQueue(const ReplyQueue&) = delete;
  ReplyQueue& operator=(const ReplyQueue&) = delete;

  // The writer's side. put() waits for room; false once the reader has gone.
  bool put(std::string_view piece);
  // The command's answer: the text after the last piece, or its failure.
  void finish(PageReply reply);

  // True when a piece came before the answer: the reply is read through read(). Once started,
  // this no longer changes.
  bool started_in_pieces() const;
  // The answer of a reply that came whole (no piece before it), once it is there.
  std::optional<PageReply> whole_answer();

  // The reader's side: waits for bytes and copies at most `size` of them into `into`. 0 at the
  // end of a reply that succeeded; 0 with `failure` set when the command failed part way or the
  // reader gave up (then the reply is cut short and must not be taken for a whole one).
  std::size_t read(char* into, std::size_t size, std::string& failure);
  // The reader has gone: a writer waiting for room wakes, its next piece fails, and a read under
  // way ends as a failure.
  void abandon();

  // What waits to be read, and whether a writer waits for room (the holding back, seen from
  // outside).
  std::size_t queued() const;
  bool writer_waiting() const;

 private:
  void mark_started();

  mutable std::mutex mutex_;
  std::condition_variable ready_;  // a piece, the answer, or the reader's going
  std::condition_variable room_;   // a piece read, or the reader's going
  std::deque<std::string> pieces_;
  std::size_t offset_ = 0;  // bytes of the front piece already read
  std::size_t queued_ = 0;
  std::size_t bound_;
  bool in_pieces_ = false;
  bool started_ = false;
  bool gone_ = false;
  bool writer_waiting_ = false;
  std::optional<PageReply> answer_;
  std::function<void()> on_start_;
  abandon::Flag abandoned_;
};

}  // namespace velquorn::platform
