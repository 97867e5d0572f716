#pragma once
// A reply longer than one frame may carry, sent as a run of frames the client joins. A client
// asks for it in its request (`joins_pieces`); a host that does not know the member answers in
// one frame as it always did, and a client that did not ask is never sent a run: a reply too long
// for one frame reaches it as the `too_large` refusal, as before.
//
// The run is the reply's own text (`{"id":N,"ok":` … `}`) cut into frames, each body marked by
// its first byte, which no JSON text starts with:
//   '~'  more of the reply follows;
//   '.'  the reply ends here;
//   '!'  the reply failed after part of it was sent: the rest of the body is a whole error reply.
// A connection that ends inside a run leaves the client without the last frame, so a reply cut
// short is a failure there, never a shorter answer.
//
// The host sends a run as the command writes its reply (common/reply_outlet.h), so what it holds
// while sending is about one piece, whatever the length of the reply.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/wire.h"

namespace velquorn::net::pieces {

inline constexpr char kMore = '~';
inline constexpr char kLast = '.';
inline constexpr char kFailed = '!';

// What one frame of a run carries of the reply's text, its mark aside.
inline constexpr std::size_t kMostPerFrame = boundary::wire::kMaxFrameBytes - 1;

// The text a reply of a value to request `id` starts with: `{"id":N,"ok":`.
std::string value_head(std::uint64_t id);

// The host's side of one request's reply. Its take() is the outlet the command writes its value
// through; finish() sends what is left once the command has answered.
class ReplySender {
 public:
  // `joins`: the request asked for a run.
  ReplySender(boundary::wire::ByteStream& stream, std::uint64_t id, bool joins);

  // The next piece of the command's value. To a client that joins, it leaves at once as a frame
  // of the run; to one that does not, it is held while the whole reply could still go in one
  // frame, and refused (false, the command stops) once it could not. False as well when the
  // connection failed.
  bool take(std::string_view piece);

  // The command's outcome sent: the rest of the run, or the whole reply in one frame (the
  // pieces held before it), or a run for a client that joins when it is longer than a frame, or
  // the `too_large` refusal for one that does not. Answers the length of the reply the command
  // made, or nothing when the connection failed.
  std::optional<std::size_t> finish(const boundary::BoundaryResult& outcome);

  // Whether any frame of a run has left.
  bool started() const { return started_; }

 private:
  bool send_run(std::string_view text, bool last);

  boundary::wire::ByteStream& stream_;
  std::uint64_t id_;
  bool joins_;
  std::string head_;
  bool started_ = false;
  bool overflowed_ = false;
  bool failed_ = false;
  std::string held_;
  std::size_t made_ = 0;
};

// The client's side: the answer to request `id`, read from one frame or joined from a run, as the
// page receives it ({"ok": value} or {"err": {code, message}}). While a run arrives, the answer's
// text is handed on through the thread's reply outlet when one is open, so the page's reader gets
// it as it comes and this machine holds about a piece of it; without one it is joined whole, up to
// `longest` bytes.
struct Answer {
  std::string text;  // what is left of the answer once pieces were handed on
  bool transport = false;  // the connection can no longer be used
  // Set when part of the answer went on to the page's reader and the rest did not come: the call
  // must fail rather than answer, so its reader cannot take the part for the whole.
  std::optional<std::string> failed_part_way;
};
inline constexpr std::size_t kLongestJoined = std::size_t{1} << 30;
Answer read_answer(boundary::wire::ByteStream& stream, std::uint64_t id, std::size_t longest = kLongestJoined);

}  // namespace velquorn::net::pieces
