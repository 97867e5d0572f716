#include "net/reply_pieces.h"

#include <algorithm>

#include "boundary/runner.h"
#include "common/reply_outlet.h"
#include "net/client_connection.h"
#include "net/client_session.h"

namespace velquorn::net::pieces {

namespace wire = boundary::wire;

std::string value_head(std::uint64_t id) {
  // The codec's own reply of an empty value, less its closing brace: the head stays the codec's.
  std::string head = wire::write_boundary_reply(id, wire::written_value(""));
  head.pop_back();
  return head;
}

// --- the host's side ------------------------------------------------------------------------------

ReplySender::ReplySender(wire::ByteStream& stream, std::uint64_t id, bool joins)
    : stream_(stream), id_(id), joins_(joins), head_(value_head(id)) {}

bool ReplySender::send_run(std::string_view text, bool last) {
  // The frame's body is built once per frame; a piece is far below a frame's bound, so a reply's
  // text is copied once on its way out.
  std::string body;
  do {
    const std::size_t n = std::min(text.size(), kMostPerFrame);
    const bool ends = last && n == text.size();
    body.assign(1, ends ? kLast : kMore);
    body.append(text.substr(0, n));
    if (!wire::write_frame(stream_, body)) {
      failed_ = true;
      return false;
    }
    started_ = true;
    text.remove_prefix(n);
  } while (!text.empty());
  return true;
}

bool ReplySender::take(std::string_view piece) {
  if (failed_ || overflowed_) return false;
  made_ += piece.size();
  if (joins_) {
    if (started_) return send_run(piece, false);
    std::string first = head_;
    first.append(piece);
    return send_run(first, false);
  }
  // The head, the pieces and at least the closing brace must fit in one frame.
  if (head_.size() + held_.size() + piece.size() + 1 > wire::kMaxFrameBytes) {
    overflowed_ = true;
    std::string().swap(held_);
    return false;
  }
  held_.append(piece);
  return true;
}

std::optional<std::size_t> ReplySender::finish(const boundary::BoundaryResult& outcome) {
  if (failed_) return std::nullopt;
  const auto* tail = outcome ? wire::written_text(*outcome) : nullptr;
  if (started_) {
    if (tail) {
      std::string rest(tail->begin(), tail->end());
      rest += '}';
      made_ += rest.size() + head_.size();
      if (!send_run(rest, true)) return std::nullopt;
      return made_;
    }
    // Failed once part of the value had left (or answered with something that is no continuation
    // of it): the client is told in a whole error reply, and drops what it joined.
    const boundary::BoundaryResult error =
        outcome ? boundary::BoundaryResult(std::unexpected(
                      boundary::BoundaryError::make("internal", "The host could not finish its answer.")))
                : outcome;
    std::string body(1, kFailed);
    body += wire::write_boundary_reply(id_, error);
    if (!wire::write_frame(stream_, body)) return std::nullopt;
    return made_;
  }
  std::string reply;
  if (overflowed_) {
    // Whatever the command answered once its reader refused more, the reply was too long.
    reply = wire::write_boundary_reply(id_, std::unexpected(boundary::too_large_error()));
  } else {
    if (!held_.empty() && tail) {
      reply = head_;
      reply.reserve(head_.size() + held_.size() + tail->size() + 1);
      reply += held_;
      reply.append(tail->begin(), tail->end());
      reply += '}';
    } else {
      reply = wire::write_boundary_reply(id_, outcome);
    }
    std::string().swap(held_);
    made_ = reply.size();
    if (reply.size() > wire::kMaxFrameBytes) {
      if (joins_) {
        if (!send_run(reply, true)) return std::nullopt;
        return made_;
      }
      reply = wire::write_boundary_reply(id_, std::unexpected(boundary::too_large_error()));
    }
  }
  if (!wire::write_frame(stream_, reply)) return std::nullopt;
  return made_;
}

// --- the client's side ----------------------------------------------------------------------------

namespace {

Answer transport(std::string message) {
  return Answer{json{{"err", json{{"code", "transport"}, {"message", std::move(message)}}}}.dump(), true, {}};
}

// The answer read from one whole reply's body.
Answer whole(std::string_view body, std::uint64_t id) {
  auto outcome = client::read_reply(body, id);
  return Answer{outcome.result.dump(-1, ' ', false, json::error_handler_t::replace), outcome.transport, {}};
}

// The joined text's own members: an answer holds `ok` once and nothing besides, whatever the
// value inside it. Read without building the value.
class OneOkMember {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(number_integer_t) { return value(); }
  bool number_unsigned(number_unsigned_t) { return value(); }
  bool number_float(number_float_t, const string_t&) { return value(); }
  bool string(string_t&) { return value(); }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) {
    if (depth_ == 0 && top_seen_) return false;
    if (depth_ == 0) top_seen_ = true;
    return open();
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return false;
    return open();
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    if (depth_ != 1) return true;
    if (k != "ok" || ok_seen_) return false;
    ok_seen_ = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

  bool right() const { return ok_seen_ && depth_ == 0; }

 private:
  bool value() { return depth_ > 0; }
  bool open() {
    if (++depth_ > 4096) return false;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  bool top_seen_ = false;
  bool ok_seen_ = false;
};

bool reads_as_answer(const std::string& text) {
  OneOkMember check;
  bool read = false;
  try {
    read = json::sax_parse(text, &check);
  } catch (const std::exception&) {
    return false;
  }
  return read && check.right();
}

}  // namespace

Answer read_answer(wire::ByteStream& stream, std::uint64_t id, std::size_t longest) {
  auto frame = client::read_frame(stream);
  if (!frame) return transport(frame.error().text());
  if (frame->empty() || frame->front() != kMore) return whole(*frame, id);

  const std::string head = value_head(id);
  std::string_view first(*frame);
  first.remove_prefix(1);
  if (!first.starts_with(head)) return transport("the host answered a different request");
  constexpr std::string_view kOk = R"({"ok":)";
  std::string text(kOk);
  text.append(first.substr(head.size()));
  std::string().swap(*frame);
  bool handed_on = false;  // part of the answer went on to the page's reader
  bool reader_gone = false;
  while (true) {
    if (!reader_gone) {
      const std::size_t before = text.size();
      if (!ReplyOutlet::pass_on(text)) {
        reader_gone = true;
      } else if (text.size() < before) {
        handed_on = true;
      }
    }
    // The rest of a run its reader no longer wants is still read, so that the connection is left
    // between replies and can carry the next request.
    if (reader_gone) text.clear();
    if (text.size() > longest)
      return transport("the host's answer is longer than this machine takes in one piece");
    auto next = client::read_frame(stream);
    if (!next) return transport(next.error().text());
    if (next->empty()) return transport(std::string(client::kOutOfOrder));
    const std::string_view body = std::string_view(*next).substr(1);
    switch (next->front()) {
      case kMore: text.append(body); continue;
      case kLast: text.append(body); break;
      case kFailed: {
        Answer failed = whole(body, id);
        if (failed.transport || !handed_on) return failed;
        const auto read = json::parse(failed.text, nullptr, false);
        std::string message = "the host could not finish its answer";
        if (read.is_object() && read.contains("err") && read["err"].value("message", "") != "")
          message = read["err"]["message"].get<std::string>();
        return Answer{{}, false, std::move(message)};
      }
      default: return transport(std::string(client::kOutOfOrder));
    }
    break;
  }
  if (reader_gone) return Answer{{}, false, std::string("the answer's reader went away")};
  if (!handed_on && text.size() > longest)
    return transport("the host's answer is longer than this machine takes in one piece");
  // Joined whole here, it is checked as an answer before it is passed on; handed on as it came,
  // its reader reads it.
  if (!handed_on && !reads_as_answer(text)) return transport("the host's answer in pieces could not be read");
  return Answer{std::move(text), false, {}};
}

}  // namespace velquorn::net::pieces
