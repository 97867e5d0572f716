#include "platform/reply_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velquorn::platform {

ReplyQueue::ReplyQueue(std::function<void()> started, abandon::Flag abandoned, std::size_t bound)
    : bound_(bound), on_start_(std::move(started)), abandoned_(std::move(abandoned)) {}

void ReplyQueue::mark_started() {
  // Called with the lock not held: the callback may well look at the queue.
  if (on_start_) std::exchange(on_start_, {})();
}

bool ReplyQueue::put(std::string_view piece) {
  bool first = false;
  {
    std::unique_lock l(mutex_);
    // A piece larger than the bound still goes, alone.
    const auto room = [&] { return gone_ || queued_ == 0 || queued_ + piece.size() <= bound_; };
    if (!room()) {
      writer_waiting_ = true;
      room_.wait(l, room);
      writer_waiting_ = false;
    }
    if (gone_) return false;
    if (piece.empty()) return true;
    pieces_.emplace_back(piece);
    queued_ += piece.size();
    if (!started_) {
      started_ = first = in_pieces_ = true;
    }
    ready_.notify_all();
  }
  if (first) mark_started();
  return true;
}

void ReplyQueue::finish(PageReply reply) {
  bool first = false;
  {
    std::lock_guard l(mutex_);
    answer_ = std::move(reply);
    if (!started_) started_ = first = true;
    ready_.notify_all();
  }
  if (first) mark_started();
}

bool ReplyQueue::started_in_pieces() const {
  std::lock_guard l(mutex_);
  return in_pieces_;
}

std::optional<PageReply> ReplyQueue::whole_answer() {
  std::lock_guard l(mutex_);
  if (in_pieces_ || !answer_) return std::nullopt;
  return std::move(*answer_);
}

std::size_t ReplyQueue::read(char* into, std::size_t size, std::string& failure) {
  std::unique_lock l(mutex_);
  ready_.wait(l, [&] { return gone_ || !pieces_.empty() || answer_; });
  if (gone_) {
    failure = "the reply was abandoned";
    return 0;
  }
  if (pieces_.empty()) {
    // Only the answer is left: its text follows the last piece, or its failure ends the reply.
    if (!answer_->ok) {
      failure = answer_->body.empty() ? std::string("the reply failed part way") : answer_->body;
      return 0;
    }
    if (answer_->body.empty()) return 0;
    // The rest goes out as one more piece, read like the others.
    pieces_.push_back(std::exchange(answer_->body, {}));
    queued_ += pieces_.back().size();
  }
  std::string& front = pieces_.front();
  const std::size_t n = std::min(size, front.size() - offset_);
  std::memcpy(into, front.data() + offset_, n);
  offset_ += n;
  queued_ -= n;
  if (offset_ == front.size()) {
    pieces_.pop_front();
    offset_ = 0;
  }
  room_.notify_all();
  return n;
}

void ReplyQueue::abandon() {
  std::lock_guard l(mutex_);
  if (gone_) return;
  gone_ = true;
  if (abandoned_) abandoned_->store(true);
  room_.notify_all();
  ready_.notify_all();
}

std::size_t ReplyQueue::queued() const {
  std::lock_guard l(mutex_);
  return queued_;
}

bool ReplyQueue::writer_waiting() const {
  std::lock_guard l(mutex_);
  return writer_waiting_;
}

}  // namespace velquorn::platform
