// A reply longer than a frame, sent as a run of frames and joined by the client: the host's side
// over a stream in memory, the client's reading of runs cut short or out of order, and the real
// host over TLS answering a whole year's general ledger of several frames, equal byte for byte to
// the same report made locally, to a client that joins and to one that does not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/runner.h"
#include "boundary/wire.h"
#include "commands/hosting/hosting_commands.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "net/client_session.h"
#include "net/reply_pieces.h"
#include "services/reports/report_service.h"
#include "support/host_harness.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

namespace pieces = net::pieces;
namespace wire = boundary::wire;

std::string framed(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(body);
  return out;
}

// Frames given beforehand, read back as a byte stream that then ends; what is written is kept.
class PieceFrames final : public wire::ByteStream {
 public:
  explicit PieceFrames(const std::vector<std::string>& bodies = {}) {
    for (const auto& b : bodies) in_ += framed(b);
  }
  std::expected<std::size_t, std::string> read_some(std::span<char> out) override {
    const std::size_t n = std::min(out.size(), in_.size() - at_);
    std::memcpy(out.data(), in_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    if (fail_writes_) return std::unexpected(std::string("the connection was reset"));
    out_.append(bytes);
    return {};
  }
  // The bodies written, in order.
  std::vector<std::string> written() const {
    std::vector<std::string> bodies;
    PieceFrames again;
    again.in_ = out_;
    while (true) {
      auto f = wire::read_frame(again);
      if (!f || !*f) break;
      bodies.push_back(std::move(**f));
    }
    return bodies;
  }
  bool fail_writes_ = false;

 private:
  std::string in_;
  std::size_t at_ = 0;
  std::string out_;
};

// The reply's text a run carries, marks taken off.
std::string joined(const std::vector<std::string>& bodies) {
  std::string text;
  for (const auto& b : bodies) text += b.substr(1);
  return text;
}

TEST(ReplyPieces, TheHostSendsAValueAsItIsWrittenOrWholeOrRefusedByWhatTheClientJoins) {
  const std::string whole = wire::write_boundary_reply(4, wire::written_value("[1,2,3]"));
  {
    // A client that joins gets each piece as it comes, the head before the first, and the rest
    // with the closing brace in the last frame.
    PieceFrames stream;
    pieces::ReplySender sender(stream, 4, true);
    EXPECT_TRUE(sender.take("[1,"));
    EXPECT_TRUE(sender.take("2,"));
    EXPECT_EQ(stream.written().size(), 2u);
    const auto made = sender.finish(wire::written_value("3]"));
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, whole.size());
    const auto bodies = stream.written();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], std::string("~") + R"({"id":4,"ok":[1,)");
    EXPECT_EQ(bodies[1], "~2,");
    EXPECT_EQ(bodies[2], ".3]}");
    EXPECT_EQ(joined(bodies), whole);
  }
  {
    // One that does not gets the same reply in one frame.
    PieceFrames stream;
    pieces::ReplySender sender(stream, 4, false);
    EXPECT_TRUE(sender.take("[1,"));
    EXPECT_TRUE(sender.take("2,"));
    EXPECT_TRUE(stream.written().empty());
    ASSERT_TRUE(sender.finish(wire::written_value("3]")));
    EXPECT_EQ(stream.written(), std::vector<std::string>{whole});
  }
  {
    // And once the reply could no longer go in one frame, its writer is stopped and the client
    // refused as before: nothing of the value is held past a frame's bound.
    PieceFrames stream;
    pieces::ReplySender sender(stream, 5, false);
    EXPECT_TRUE(sender.take(std::string(wire::kMaxFrameBytes / 2, 'x')));
    EXPECT_FALSE(sender.take(std::string(wire::kMaxFrameBytes / 2, 'x')));
    EXPECT_FALSE(sender.take("more"));
    const boundary::BoundaryResult stopped =
        std::unexpected(boundary::BoundaryError::make("other", "its reader went away"));
    ASSERT_TRUE(sender.finish(stopped));
    EXPECT_EQ(stream.written(),
              std::vector<std::string>{wire::write_boundary_reply(5, std::unexpected(boundary::too_large_error()))});
  }
  {
    // A reply made whole that is longer than a frame goes to a client that joins as a run of
    // frames each within the bound, and to one that does not as the refusal.
    const std::string value = "\"" + std::string(wire::kMaxFrameBytes + 10, 'y') + "\"";
    PieceFrames joins;
    pieces::ReplySender to_joiner(joins, 6, true);
    ASSERT_TRUE(to_joiner.finish(json(value.substr(1, value.size() - 2))));
    const auto bodies = joins.written();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].front(), pieces::kMore);
    EXPECT_EQ(bodies[0].size(), wire::kMaxFrameBytes);
    EXPECT_EQ(bodies[1].front(), pieces::kLast);
    EXPECT_EQ(joined(bodies), wire::write_boundary_reply(6, json(value.substr(1, value.size() - 2))));
    PieceFrames plain;
    pieces::ReplySender to_plain(plain, 6, false);
    ASSERT_TRUE(to_plain.finish(json(value.substr(1, value.size() - 2))));
    EXPECT_EQ(plain.written(),
              std::vector<std::string>{wire::write_boundary_reply(6, std::unexpected(boundary::too_large_error()))});
  }
  {
    // A value that fails once part of it has left ends its run with the whole error reply.
    PieceFrames stream;
    pieces::ReplySender sender(stream, 7, true);
    EXPECT_TRUE(sender.take("[1,"));
    const boundary::BoundaryResult failed = std::unexpected(boundary::BoundaryError::make("internal", "disk I/O error"));
    ASSERT_TRUE(sender.finish(failed));
    const auto bodies = stream.written();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], "!" + wire::write_boundary_reply(7, failed));
  }
  {
    // A connection that fails stops the writer and the reply.
    PieceFrames stream;
    stream.fail_writes_ = true;
    pieces::ReplySender sender(stream, 8, true);
    EXPECT_FALSE(sender.take("[1,"));
    EXPECT_FALSE(sender.finish(wire::written_value("2]")));
  }
}

TEST(ReplyPieces, AClientJoinsARunAndTakesOneCutShortOrOutOfOrderForAFailureNeverAShorterAnswer) {
  const std::string head = std::string("~") + R"({"id":1,"ok":)";
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    std::string answer;  // the page's text; empty: a transport failure
  };
  const Case cases[] = {
      {"a whole reply in one frame", {R"({"id":1,"ok":[1,2]})"}, R"({"ok":[1,2]})"},
      {"a run", {head + "[1,", "~2,", ".3]}"}, R"({"ok":[1,2,3]})"},
      {"a run of one frame and an empty last", {head + "[1]}", "."}, R"({"ok":[1]})"},
      {"a run cut short", {head + "[1,", "~2,"}, ""},
      {"a run cut before its first piece", {}, ""},
      {"a whole reply inside a run", {head + "[1,", R"({"id":1,"ok":2})"}, ""},
      {"an empty frame inside a run", {head + "[1,", ""}, ""},
      {"a run answering another request", {std::string("~") + R"({"id":2,"ok":[1,)", ".2]}"}, ""},
      {"a run that is not an answer", {head + "1", R"(.,"err":{"code":"x","message":"y"}})"}, ""},
      {"a run that is not JSON", {head + "[1,", ".2"}, ""},
      // Failed before any of it went on: the page is told the host's refusal.
      {"a run that failed part way",
       {head + "[1,", R"(!{"id":1,"err":{"code":"internal","message":"disk I/O error"}})"},
       R"({"err":{"code":"internal","message":"disk I/O error"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PieceFrames stream(c.frames);
    const auto answer = pieces::read_answer(stream, 1);
    EXPECT_FALSE(answer.failed_part_way);
    if (c.answer.empty()) {
      EXPECT_TRUE(answer.transport) << answer.text;
      EXPECT_TRUE(json::parse(answer.text)["err"]["code"] == "transport") << answer.text;
    } else {
      EXPECT_FALSE(answer.transport);
      EXPECT_EQ(answer.text, c.answer);
    }
  }
  {
    // Longer than this machine takes whole.
    PieceFrames stream({head + "[\"" + std::string(600, 'z'), "~" + std::string(600, 'z'), ".\"]}"});
    EXPECT_TRUE(pieces::read_answer(stream, 1, 1000).transport);
  }
}

TEST(ReplyPieces, ARunLeavesThroughTheCallersOutletAsItComesAndOneCutShortThereFailsTheCall) {
  const std::string head = std::string("~") + R"({"id":1,"ok":)";
  const std::string big(ReplyOutlet::kPiece, 'q');
  {
    std::string passed;
    ReplyOutlet outlet([&](std::string_view piece) {
      passed.append(piece);
      return true;
    });
    PieceFrames stream({head + "[\"" + big, "~" + big, ".\"]}"});
    const auto answer = pieces::read_answer(stream, 1);
    ASSERT_FALSE(answer.transport) << answer.text;
    EXPECT_FALSE(answer.failed_part_way);
    EXPECT_FALSE(passed.empty());
    EXPECT_LT(answer.text.size(), ReplyOutlet::kPiece);
    EXPECT_TRUE(passed + answer.text == R"({"ok":[")" + big + big + R"("]})");
  }
  {
    // Once part of it has gone on, a failure of the rest fails the call instead of answering.
    std::string passed;
    ReplyOutlet outlet([&](std::string_view piece) {
      passed.append(piece);
      return true;
    });
    PieceFrames stream({head + "[\"" + big, R"(!{"id":1,"err":{"code":"internal","message":"disk I/O error"}})"});
    const auto answer = pieces::read_answer(stream, 1);
    EXPECT_FALSE(answer.transport);
    ASSERT_TRUE(answer.failed_part_way);
    EXPECT_EQ(*answer.failed_part_way, "disk I/O error");
    EXPECT_FALSE(passed.empty());
  }
  {
    // A reader that goes away leaves the rest of the run read, so the next reply is read whole.
    ReplyOutlet outlet([](std::string_view) { return false; });
    PieceFrames stream({head + "[\"" + big, "~" + big, ".\"]}", R"({"id":2,"ok":true})"});
    const auto answer = pieces::read_answer(stream, 1);
    EXPECT_FALSE(answer.transport);
    EXPECT_TRUE(answer.failed_part_way);
    const auto next = pieces::read_answer(stream, 2);
    EXPECT_FALSE(next.transport);
    EXPECT_EQ(next.text, R"({"ok":true})");
  }
}

// A WireClient's frames as a byte stream, each body noted as it is read.
class FramesFromHost final : public wire::ByteStream {
 public:
  explicit FramesFromHost(WireClient& client) : client_(client) {}
  std::expected<std::size_t, std::string> read_some(std::span<char> out) override {
    if (at_ == buffer_.size()) {
      auto body = client_.read_frame();
      if (!body) return 0;
      bodies.push_back(body->substr(0, 40));
      sizes.push_back(body->size());
      buffer_ = framed(*body);
      at_ = 0;
    }
    const std::size_t n = std::min(out.size(), buffer_.size() - at_);
    std::memcpy(out.data(), buffer_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::expected<void, std::string> write_all(std::string_view) override {
    return std::unexpected(std::string("read only"));
  }
  std::vector<std::string> bodies;  // the first bytes of each
  std::vector<std::size_t> sizes;

 private:
  WireClient& client_;
  std::string buffer_;
  std::size_t at_ = 0;
};

class LongRepliesOfTheHost : public HostedCompany {
 protected:
  // 3,000 entries of 2024 with descriptions of 1,500 characters: the year's ledger is about
  // 10 MB, longer than a frame.
  void seed_a_long_year() {
    sql(*db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
        "SELECT 'L-' || i, date('2024-01-01', '+' || (i % 366) || ' days'), "
        "replace(hex(zeroblob(750)), '0', 'd') || i, 1 FROM n");
    sql(*db,
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, description) "
        "SELECT je.id, a.id, CASE WHEN a.n = 0 THEN je.id * 1.25 ELSE 0 END, CASE WHEN a.n = 1 THEN je.id * 1.25 ELSE 0 END, "
        "je.description FROM journal_entries je "
        "JOIN (SELECT id, ROW_NUMBER() OVER (ORDER BY id) - 1 AS n FROM accounts ORDER BY id LIMIT 2) a "
        "WHERE je.entry_number LIKE 'L-%'");
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c));
  }
  std::string local_year() {
    auto text = report_service::general_ledger_text(*db, "2024-01-01", "2024-12-31", std::nullopt, false);
    EXPECT_TRUE(text) << text.error().message;
    return text ? text->text : std::string();
  }
  static json year_request(std::uint64_t id, bool joins) {
    json r{{"id", id},
           {"command", "get_general_ledger"},
           {"args", {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}}}};
    if (joins) r["pieces"] = true;
    return r;
  }
};

TEST_F(LongRepliesOfTheHost, AYearLongerThanAFrameArrivesWholeToAClientThatJoinsAndIsRefusedToOneThatDoesNot) {
  seed_a_long_year();
  const std::string local = local_year();
  ASSERT_GT(local.size(), wire::kMaxFrameBytes);
  const auto token = pair_machine();
  add_user("boss", "The Boss", true);
  auto client = sign_in(token, "boss");

  // Joined without an outlet: the page's text of the local report.
  ASSERT_TRUE(client->send_json(year_request(11, true)));
  {
    FramesFromHost frames(*client);
    const auto answer = pieces::read_answer(frames, 11);
    ASSERT_FALSE(answer.transport) << answer.text.substr(0, 300);
    EXPECT_TRUE(answer.text == R"({"ok":)" + local + "}") << answer.text.substr(0, 300);
    // Sent as it was written: many frames, each far below the bound, the first with the head.
    ASSERT_GT(frames.bodies.size(), 8u);
    EXPECT_EQ(frames.bodies.front().substr(0, 15), std::string("~") + R"({"id":11,"ok":)");
    EXPECT_EQ(frames.bodies.back().front(), pieces::kLast);
    for (const auto size : frames.sizes) EXPECT_LE(size, 2 * ReplyOutlet::kPiece);
  }

  // Handed on through an outlet as it arrives: the same text, never held whole.
  ASSERT_TRUE(client->send_json(year_request(12, true)));
  {
    std::string passed;
    std::size_t most_held = 0;
    ReplyOutlet outlet([&](std::string_view piece) {
      most_held = std::max(most_held, piece.size());
      passed.append(piece);
      return true;
    });
    FramesFromHost frames(*client);
    const auto answer = pieces::read_answer(frames, 12);
    ASSERT_FALSE(answer.transport);
    EXPECT_TRUE(passed + answer.text == R"({"ok":)" + local + "}");
    EXPECT_LE(most_held, 3 * ReplyOutlet::kPiece);
  }

  // A client that does not join (an older one) is refused in one frame, and goes on.
  ASSERT_TRUE(client->send_json(year_request(13, false)));
  const auto refused = client->read_json();
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, json::parse(wire::write_boundary_reply(13, std::unexpected(boundary::too_large_error()))));
  const auto next = client->call("describe", nullptr, 14);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->contains("ok"));

  // A day is shorter than a piece: it is one ordinary reply even to a client that joins.
  json day = year_request(15, true);
  day["args"]["end_date"] = "2024-01-01";
  ASSERT_TRUE(client->send_json(day));
  const auto body = client->read_frame();
  ASSERT_TRUE(body);
  auto local_day = report_service::general_ledger_text(*db, "2024-01-01", "2024-01-01", std::nullopt, false);
  ASSERT_TRUE(local_day);
  EXPECT_EQ(*body, R"({"id":15,"ok":)" + local_day->text + "}");
}

TEST_F(LongRepliesOfTheHost, AClientThatLeavesInsideARunEndsOnlyItsOwnSession) {
  seed_a_long_year();
  const auto token = pair_machine();
  add_user("boss", "The Boss", true);
  {
    auto leaving = sign_in(token, "boss");
    ASSERT_TRUE(leaving->send_json(year_request(1, true)));
    const auto first = leaving->read_frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->front(), pieces::kMore);
  }
  auto client = sign_in(token, "boss");
  const auto next = client->call("describe", nullptr, 2);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->contains("ok"));
  ASSERT_TRUE(client->send_json(year_request(3, true)));
  FramesFromHost frames(*client);
  const auto answer = pieces::read_answer(frames, 3);
  ASSERT_FALSE(answer.transport);
  EXPECT_TRUE(answer.text == R"({"ok":)" + local_year() + "}") << answer.text.substr(0, 300);
}

TEST_F(LongRepliesOfTheHost, ThisMachinesClientAsksForPiecesAndGetsTheYearWhole) {
  seed_a_long_year();
  add_user("boss", "The Boss", true);
  TempDir client_root;
  auto code = hosting_commands::begin_pairing(*state);
  ASSERT_TRUE(code);
  ASSERT_TRUE(net::client::pair(client_root.path(), "127.0.0.1:" + std::to_string(port()), *code, "Desk"));
  auto signed_in = net::client::sign_in(client_root.path(), "boss", "correct horse");
  ASSERT_TRUE(signed_in) << signed_in.error();
  auto& channel = signed_in->connection->main;
  const json args{{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}};
  const std::string local = local_year();
  const auto text = net::client::exchange_text(channel, 1, "get_general_ledger", args, std::chrono::seconds(120));
  ASSERT_FALSE(text.transport) << text.text.substr(0, 300);
  EXPECT_TRUE(text.text == R"({"ok":)" + local + "}") << text.text.substr(0, 300);
  // The custom transaction report of the year travels the same way.
  const json by_month{{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}, {"group_by", "month"}};
  const auto local_transactions = report_service::custom_transaction_report_text(
      *db, "2024-01-01", "2024-12-31", std::nullopt, std::nullopt, std::string("month"));
  ASSERT_TRUE(local_transactions);
  ASSERT_GT(local_transactions->text.size(), boundary::wire::kMaxFrameBytes);
  const auto transactions =
      net::client::exchange_text(channel, 3, "get_custom_transaction_report", by_month, std::chrono::seconds(120));
  ASSERT_FALSE(transactions.transport) << transactions.text.substr(0, 300);
  EXPECT_TRUE(transactions.text == R"({"ok":)" + local_transactions->text + "}") << transactions.text.substr(0, 300);
  // As a value too, whatever outlet the calling thread has open.
  ReplyOutlet page([](std::string_view) { return true; });
  const auto value = net::client::exchange(channel, 2, "get_general_ledger", args, std::chrono::seconds(120));
  ASSERT_FALSE(value.transport) << value.result.dump().substr(0, 300);
  EXPECT_TRUE((value.result == json{{"ok", json::parse(local)}}));
  signed_in->connection->end();
}

}  // namespace
}  // namespace velquorn::test
