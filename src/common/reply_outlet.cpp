/*
 * Keeps the open outlets of each thread as a chain: the constructor saves the current one and the
 * destructor restores it, so nested outlets must end in reverse order.
 */
#include "common/reply_outlet.h"

#include <utility>

namespace velquorn {

namespace {
thread_local ReplyOutlet* open_outlet = nullptr;
}  // namespace

ReplyOutlet::ReplyOutlet(Take take) : take_(std::move(take)), outer_(open_outlet) {
  open_outlet = take_ ? this : nullptr;
}

ReplyOutlet::~ReplyOutlet() { open_outlet = outer_; }

bool ReplyOutlet::pass_on(std::string& text) {
  ReplyOutlet* outlet = open_outlet;
  if (!outlet || text.size() < kPiece) return true;
  if (!outlet->take_(text)) return false;
  outlet->passed_ += text.size();
  text.clear();
  return true;
}

}  // namespace velquorn
