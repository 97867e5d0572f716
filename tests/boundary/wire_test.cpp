// The wire codec over an in-memory stream: frames at and past the limit, clean and broken ends,
// the five messages, the error's wire form, the token hash and the pairing proof.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/wire.h"
#include "support/memory_stream.h"

namespace velquorn::test {
namespace {

namespace wire = boundary::wire;

// The sizes run from an empty body to exactly kMaxFrameBytes, so the limit itself is still allowed
// and one byte more is the first size refused, on writing and on reading alike. 70,000 does not
// fit in 16 bits, so a length that lost its upper bytes would show here.
TEST(WireFrame, BodiesUpToTheLimitTravelAndOneByteMoreIsRefused) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70'000}, wire::kMaxFrameBytes}) {
    const std::string body(size, 'x');
    MemoryStream out;
    ASSERT_TRUE(wire::write_frame(out, body)) << size;
    EXPECT_EQ(out.written, framed(body)) << size;
    // Read back in small pieces, as a network hands them over.
    MemoryStream in(out.written, 1000);
    auto read = wire::read_frame(in);
    // The answer has two layers: the outer one holds nothing on an error, the inner one at a clean
    // end of the stream. An empty body still comes back as a frame, so size 0 must pass both
    // checks before the double dereference.
    ASSERT_TRUE(read && *read) << size;
    EXPECT_EQ(**read, body) << size;
    auto end = wire::read_frame(in);
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end) << "the stream ends cleanly after the frame";
  }

  const std::string over(wire::kMaxFrameBytes + 1, 'x');
  MemoryStream out;
  auto refused = wire::write_frame(out, over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, wire::FrameError::Kind::too_large);
  EXPECT_EQ(refused.error().length, wire::kMaxFrameBytes + 1);
  EXPECT_TRUE(out.written.empty()) << "nothing of a refused frame is written";

  // An announced length past the limit is refused without reading the body.
  MemoryStream in(framed(over));
  auto read = wire::read_frame(in);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, wire::FrameError::Kind::too_large);
  EXPECT_EQ(read.error().length, wire::kMaxFrameBytes + 1);
  // Only the four length bytes may be gone. Since framed puts them in front of the body, what is
  // left unread is exactly the body's size; a reader that fetched the body first would leave less.
  EXPECT_EQ(in.unread(), over.size());
}

// A stream that stops before the four length bytes are complete counts as ended, with no error,
// even after two or three of them. Once the length is whole the body is owed, and a stream that
// stops short of it is an I/O error.
TEST(WireFrame, EndsBetweenFramesAreCleanAndEndsInsideABodyAreErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    bool clean_end;  // otherwise an I/O error
  };
  const std::string two_frames = framed("{}") + framed("[1]");
  // The strings with zero bytes give their size, because a plain literal would end at its first
  // zero byte. The bytes 0, 0, 0, 5 announce five bytes with none behind them; the cut frame keeps
  // its length and "hel".
  const std::vector<Case> cases = {
      {"nothing at all", "", true},
      {"two bytes of a length", std::string("\0\0", 2), true},
      {"three bytes of a length", std::string("\0\0\0", 3), true},
      {"a length without its body", std::string("\0\0\0\5", 4), false},
      {"a cut body", framed("hello").substr(0, 7), false},
  };
  for (const auto& c : cases) {
    MemoryStream in(c.bytes, 1);
    auto read = wire::read_frame(in);
    if (c.clean_end) {
      ASSERT_TRUE(read) << c.name;
      EXPECT_FALSE(*read) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().kind, wire::FrameError::Kind::io) << c.name;
    }
  }

  // With at most three bytes a read, a four-byte length cannot arrive in one go. Two frames in a
  // row also prove that the first read stops at its own last byte, as one byte too many would
  // spoil the second length.
  MemoryStream in(two_frames, 3);
  EXPECT_EQ(**wire::read_frame(in), "{}");
  EXPECT_EQ(**wire::read_frame(in), "[1]");

  // A read that fails before the first byte also delivers nothing, yet it must come out as an
  // error and not as the clean end above, with the stream's own reason kept in the message.
  MemoryStream failing(two_frames);
  failing.fail_reads = true;
  auto read = wire::read_frame(failing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, wire::FrameError::Kind::io);
  EXPECT_NE(read.error().message.find("refused to read"), std::string::npos);
}

TEST(WireMessages, ClientHellos) {
  struct Case {
    const char* body;
    std::optional<wire::ClientHello> hello;  // nullopt: unreadable
  };
  // An unknown field is passed over, and an array is accepted in place of the object, its values
  // taken in field order. Two kinds at once, a missing or repeated field, a number where text
  // belongs and text after the closing brace are refused. The case with the byte 0xFF is an
  // ordinary literal because a raw string would keep the escape as characters.
  const std::vector<Case> cases = {
      {R"({"pair":{"device_name":"Front desk","proof":"ab12"}})", wire::PairHello{"Front desk", "ab12"}},
      {R"({"pair":{"device_name":"Front desk","proof":"ab12","extra":1}})",
       wire::PairHello{"Front desk", "ab12"}},
      {R"({"pair":["Front desk","ab12"]})", wire::PairHello{"Front desk", "ab12"}},
      {R"({"hello":{"device_token":"t","login":"ann","password":"pw"}})",
       wire::SignInHello{"t", "ann", "pw"}},
      {R"({"pair":{"device_name":"a","proof":"b"},"hello":{"device_token":"t","login":"l","password":"p"}})",
       std::nullopt},
      {R"("pair")", std::nullopt},
      {R"({"pair":{"device_name":"a"}})", std::nullopt},
      {R"({"pair":{"device_name":"a","proof":"b","proof":"c"}})", std::nullopt},
      {R"({"greet":{}})", std::nullopt},
      {R"({"hello":{"device_token":1,"login":"l","password":"p"}})", std::nullopt},
      {"{\"pair\":{\"device_name\":\"\xff\",\"proof\":\"b\"}}", std::nullopt},
      {R"({"pair":{"device_name":"a","proof":"b"}} x)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = wire::read_client_hello(c.body);
    if (!c.hello) {
      EXPECT_FALSE(read) << c.body;
      // The expectation above does not stop the test, and asking for the error of a read that
      // succeeded is undefined, so the text is looked at only when there is one.
      if (!read) {
        EXPECT_FALSE(read.error().empty()) << c.body;
      }
      continue;
    }
    ASSERT_TRUE(read) << c.body << ": " << read.error();
    ASSERT_EQ(read->index(), c.hello->index()) << c.body;
    if (const auto* p = std::get_if<wire::PairHello>(&*c.hello)) {
      EXPECT_EQ(std::get<wire::PairHello>(*read).device_name, p->device_name);
      EXPECT_EQ(std::get<wire::PairHello>(*read).proof, p->proof);
    } else {
      const auto& want = std::get<wire::SignInHello>(*c.hello);
      const auto& got = std::get<wire::SignInHello>(*read);
      EXPECT_EQ(got.device_token, want.device_token);
      EXPECT_EQ(got.login, want.login);
      EXPECT_EQ(got.password, want.password);
    }
    // What a client writes, the host reads back unchanged.
    auto again = wire::read_client_hello(wire::write_client_hello(*read));
    ASSERT_TRUE(again);
    EXPECT_EQ(wire::write_client_hello(*again), wire::write_client_hello(*read));
  }
  EXPECT_EQ(wire::write_client_hello(wire::PairHello{"Desk", "ab"}),
            R"({"pair":{"device_name":"Desk","proof":"ab"}})");
}

TEST(WireMessages, Greetings) {
  const std::vector<std::pair<wire::HostGreeting, std::string>> cases = {
      {wire::PairedGreeting{"00ff"}, R"({"paired":{"device_token":"00ff"}})"},
      {wire::WelcomeGreeting{"Ann Lee"}, R"({"welcome":{"display_name":"Ann Lee"}})"},
      {wire::RefusedGreeting{std::string(wire::refusal::kNotPairing)},
       R"({"refused":{"message":"The host is not pairing right now."}})"},
  };
  for (const auto& [greeting, text] : cases) {
    EXPECT_EQ(wire::write_host_greeting(greeting), text);
    auto read = wire::read_host_greeting(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(wire::write_host_greeting(*read), text);
  }
  MemoryStream out;
  ASSERT_TRUE(wire::send_refusal(out, wire::refusal::kUnreadableGreeting));
  EXPECT_EQ(out.written, framed(R"({"refused":{"message":"That was not a greeting this host can read."}})"));
  EXPECT_EQ(wire::refusal::too_many_attempts(0), "Too many attempts. Try again in 1 seconds.");
  EXPECT_EQ(wire::refusal::too_many_attempts(42), "Too many attempts. Try again in 42 seconds.");
  EXPECT_EQ(wire::refusal::could_not_record_device("disk I/O error"),
            "could not record the device: disk I/O error");
}

// Two kinds of fault are kept apart. A repeated key at the top level makes the whole request
// unreadable; one inside args, directly or one object further down, leaves id and command
// readable, sets args to null and names the key in args_fault.
TEST(WireMessages, Requests) {
  struct Case {
    const char* body;
    bool readable;
    std::uint64_t id = 0;
    json args = nullptr;
    std::optional<std::string> args_fault = std::nullopt;
    const char* fault_part = "";  // part of the reader's text when unreadable
  };
  // The id takes the full unsigned 64-bit range: 18446744073709551615 is its largest value and is
  // read exactly, where a trip through a double would round it. Args left out read as null, and an
  // id inside args does not touch the request's own.
  const std::vector<Case> cases = {
      {R"({"id":7,"command":"list_vendors"})", true, 7},
      {R"({"id":18446744073709551615,"command":"x","args":{"id":3}})", true, 18446744073709551615ull,
       json{{"id", 3}}},
      {R"({"command":"x","id":1,"args":[1,2],"other":true})", true, 1, json{1, 2}},
      {R"({"id":1,"command":"x","args":{"id":1,"id":2}})", true, 1, nullptr, "duplicate field `id`"},
      {R"({"id":1,"command":"x","args":{"line":{"a":1,"a":1}}})", true, 1, nullptr, "duplicate field `a`"},
      {R"({"id":-1,"command":"x"})", false, 0, nullptr, std::nullopt, "invalid value: integer `-1`, expected u64"},
      {R"({"id":1.5,"command":"x"})", false, 0, nullptr, std::nullopt, "floating point `1.5`"},
      {R"({"id":"1","command":"x"})", false, 0, nullptr, std::nullopt, "string \"1\""},
      {R"({"id":1})", false, 0, nullptr, std::nullopt, "missing field `command`"},
      {R"({"id":1,"id":2,"command":"x"})", false, 0, nullptr, std::nullopt, "repeats the key"},
      {R"({"id":1,"command":"x","command":"y"})", false},
      {R"([1,"x",null])", false, 0, nullptr, std::nullopt, "sequence, expected struct BoundaryRequest"},
      {R"(42)", false, 0, nullptr, std::nullopt, "expected struct BoundaryRequest"},
      {R"({"id":1,"command":"x"}{})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    auto read = wire::read_boundary_request(c.body);
    if (!c.readable) {
      ASSERT_FALSE(read) << c.body;
      EXPECT_NE(read.error().find(c.fault_part), std::string::npos) << c.body << " -> " << read.error();
      continue;
    }
    ASSERT_TRUE(read) << c.body << ": " << read.error();
    EXPECT_EQ(read->id, c.id) << c.body;
    EXPECT_EQ(read->command, c.id == 7 ? "list_vendors" : "x") << c.body;
    EXPECT_EQ(read->args, c.args) << c.body;
    EXPECT_EQ(read->args_fault, c.args_fault) << c.body;
  }
  EXPECT_EQ(wire::invalid_request("expected a value").message,
            "That was not a request this host can read: expected a value");
}

// The texts are compared whole, so the order counts: id first, then ok or err, and in an error
// code, message and details. Inside ok the keys keep the order they were added in, b before a, and
// are not sorted.
TEST(WireMessages, RepliesKeepTheirEnvelopeOrderAndTheDetailsDistinction) {
  struct Case {
    boundary::BoundaryResult outcome;
    std::string text;
  };
  // An error made without details is written without that key, while details of null are written
  // as null. A successful null is likewise still an ok, so a reader has to look at which key is
  // there and not only at its value.
  const std::vector<Case> cases = {
      {json{{"b", 1}, {"a", nullptr}}, R"({"id":9,"ok":{"b":1,"a":null}})"},
      {json(nullptr), R"({"id":9,"ok":null})"},
      {std::unexpected(boundary::BoundaryError::make("stale", "Reload.")),
       R"({"id":9,"err":{"code":"stale","message":"Reload."}})"},
      {std::unexpected(boundary::BoundaryError::with_details("x", "y", nullptr)),
       R"({"id":9,"err":{"code":"x","message":"y","details":null}})"},
      {std::unexpected(wire::maintenance("Ann")),
       R"({"id":9,"err":{"code":"maintenance","message":"The books are closed for maintenance by Ann — you can look, but changes must wait until it reopens.","details":{"holder":"Ann"}}})"},
  };
  for (const auto& c : cases) {
    const std::string text = wire::write_boundary_reply(9, c.outcome);
    EXPECT_EQ(text, c.text);
    auto read = wire::read_boundary_reply(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(read->id, 9u);
    ASSERT_EQ(read->outcome.has_value(), c.outcome.has_value());
    if (c.outcome) {
      EXPECT_EQ(*read->outcome, *c.outcome);
    } else {
      EXPECT_EQ(read->outcome.error().code, c.outcome.error().code);
      EXPECT_EQ(read->outcome.error().message, c.outcome.error().message);
      EXPECT_EQ(read->outcome.error().details, c.outcome.error().details);
    }
  }
  // A reply needs exactly one of ok and err: with both, or with neither, the outcome would be
  // undecided, so reading fails.
  EXPECT_FALSE(wire::read_boundary_reply(R"({"id":1,"ok":1,"err":{"code":"a","message":"b"}})"));
  EXPECT_FALSE(wire::read_boundary_reply(R"({"id":1})"));
  // Text that is not UTF-8 does not stop a reply from being written.
  EXPECT_EQ(wire::write_boundary_reply(1, json(std::string("a\xff"))), "{\"id\":1,\"ok\":\"a\xEF\xBF\xBD\"}");
}

TEST(WireMessages, TheHostLayersOwnErrors) {
  using boundary::Area;
  using boundary::OperationKind;
  // The refusals for lack of rights share one code, and the operation picks the sentence: reading
  // and writing name the area, admin leaves it out. The unknown command is quoted with its
  // capitals as sent.
  const std::vector<std::pair<boundary::BoundaryError, std::pair<std::string, std::string>>> cases = {
      {wire::device_revoked(),
       {"device_revoked",
        "This machine's access to the host has been revoked. Ask an administrator to pair it again."}},
      {wire::unknown_command("List_vendors"),
       {"unknown_command", "'List_vendors' is not a command this host understands."}},
      {wire::not_permitted(OperationKind::read, Area::payroll), {"not_permitted", "You don't have access to payroll."}},
      {wire::not_permitted(OperationKind::write, Area::sales),
       {"not_permitted", "You can look at sales, but not change it."}},
      {wire::not_permitted(OperationKind::admin, Area::sales), {"not_permitted", "Only an administrator can do that."}},
  };
  for (const auto& [error, want] : cases) {
    EXPECT_EQ(error.code, want.first);
    EXPECT_EQ(error.message, want.second);
    EXPECT_FALSE(error.details) << error.code;
  }
}

TEST(WireTokens, TokenHashAndFreshTokens) {
  // The hash is over the text exactly as it arrived: no trimming, no case folding.
  EXPECT_EQ(wire::token_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(wire::token_hash("ABC"), wire::token_hash("abc"));
  EXPECT_NE(wire::token_hash("abc "), wire::token_hash("abc"));
  const auto a = wire::new_device_token();
  const auto b = wire::new_device_token();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(WireTokens, PairingCodeAndProof) {
  // Normalising keeps ASCII letters and digits, in upper case, and drops the rest, including both
  // bytes of a UTF-8 letter. That literal is in two pieces because a hexadecimal escape runs on
  // through following hexadecimal digits and would swallow the start of the code.
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"AB3D-9KQ2", "AB3D9KQ2"}, {"ab3d 9kq2", "AB3D9KQ2"}, {" a.b,3\td9k-q2 ", "AB3D9KQ2"},
      {"\xC3\xA9" "ab3d9kq2", "AB3D9KQ2"}, {"", ""}, {"--", ""},
  };
  for (const auto& [typed, normal] : codes) EXPECT_EQ(wire::pairing_code_normalise(typed), normal) << typed;

  const std::string cert = "certificate DER bytes";
  const auto proof = wire::pairing_proof("AB3D-9KQ2", cert);
  ASSERT_TRUE(proof) << proof.error();
  EXPECT_EQ(proof->size(), 64u);
  EXPECT_EQ(proof->find_first_not_of("0123456789abcdef"), std::string::npos);
  // However the code is typed, the proof is the same, so it must be computed over the normalised
  // code.
  for (const char* typed : {"ab3d 9kq2", "AB3D9KQ2", "ab3d-9kq2"}) EXPECT_EQ(*wire::pairing_proof(typed, cert), *proof) << typed;
  EXPECT_NE(*wire::pairing_proof("AB3D-9KQ2", cert + "x"), *proof) << "the proof changes with the certificate";
  EXPECT_NE(*wire::pairing_proof("AB3D-9KQ3", cert), *proof);

  EXPECT_TRUE(wire::proof_matches(*proof, *proof));
  // The match is on exact text. Turning a to f into capitals keeps the value the digits stand for
  // and still fails, as does a proof short of its first digit.
  std::string upper = *proof;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(wire::proof_matches(*proof, upper)) << "the client must write lower-case digits";
  EXPECT_FALSE(wire::proof_matches(*proof, proof->substr(1)));
  EXPECT_FALSE(wire::proof_matches(*proof, ""));
}

}  // namespace
}  // namespace velquorn::test
