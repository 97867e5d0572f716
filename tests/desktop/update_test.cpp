// The update check: version order, the manifest's members, every way the manifest request can
// end against a real HTTPS server on loopback, and the sandbox short cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "support/https_server.h"
#include "services/desktop/update_service.h"
#include "support/company_fixture.h"

namespace velquorn::update_service {
namespace {

namespace fs = std::filesystem;
using test::HttpsServer;

// Tests the update check in two layers: version reading, manifest reading and the choice of
// address are called directly, while the fetch tests run check_for_update against an HttpsServer
// that serves one prepared reply. Failures come back as the error side of a Result, and the tests
// compare its text. The built-in version comes from app::kVersion, so the expectations move with a
// new release. set_manifest_source changes state that outlives a test, so the test that sets it
// also clears it.
const std::string kCurrent(app::kVersion);

// The text is trimmed, leading v's of either case are dropped, and the rest is split at the dots.
// A piece gives the digits it starts with, or 0 when it has none: "12rc1.3-beta.beta" becomes
// "12rc1", "3-beta" and "beta", so 12, 3 and 0.
TEST(VersionParts, ReadLeadingDigitsOfEveryPiece) {
  // The case with Unicode spaces is written as two adjacent literals because a hex escape takes
  // every hex digit after it; joined, \x83 and the 2 of "2.3" would be read as one escape.
  const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> cases = {
      {"2.2.3", {2, 2, 3}},
      {"v2.2.4", {2, 2, 4}},
      {"vV2.3", {2, 3}},
      {"2.2.4-beta", {2, 2, 4}},
      {"12rc1.3-beta.beta", {12, 3, 0}},
      {"007.0", {7, 0}},
      {".2.", {0, 2, 0}},
      {"", {0}},
      {"  2.3.0\t\n", {2, 3, 0}},
      {"\xC2\xA0\xE2\x80\x83"
       "2.3\xE3\x80\x80",
       {2, 3}},                            // no-break, em and ideographic spaces
      {"99999999999999999999.1", {0, 1}},  // beyond 64 bits counts 0
      {"18446744073709551615", {18446744073709551615ull}},
      {"18446744073709551616", {0}},
      {"2 .3", {2, 3}},  // white space inside is not trimmed; the digits before it still count
  };
  // Vectors also compare by length, so "2.3" must give exactly two parts; padding it with a zero
  // to {2, 3, 0} would fail here.
  for (const auto& [text, parts] : cases) EXPECT_EQ(version_parts(text), parts) << text;
}

TEST(VersionParts, NewerOnlyWhenTheNumbersSaySo) {
  struct Case {
    const char* latest;
    const char* current;
    bool newer;
  };
  // A number too big for 64 bits reads as 0, so "99999999999999999999.0.0" becomes {0, 0, 0} and
  // offers no update. The empty text becomes {0} and ends the same way.
  const Case cases[] = {
      {"2.10.0", "2.9.9", true},
      {"v2.2.4", "2.2.3", true},
      {"2.2.4-beta", "2.2.3", true},
      {"2.2.3.0", "2.2.3", true},
      {"2.2.3", "2.2.3", false},
      {"V2.2.3", "2.2.3", false},
      {"2.2.3-hotfix", "2.2.3", false},
      {"2.2", "2.2.3", false},
      {"", "2.2.3", false},
      {"99999999999999999999.0.0", "2.2.3", false},
      {" 3.0 ", "2.2.3", true},
      {"2.2.3", "2.2.3.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.latest, c.current), c.newer) << c.latest;
}

// The version is the one member a manifest must have, as a string in an object and under its exact
// lower-case name. Optional members of a wrong type turn into nullopt instead of refusing the
// whole manifest, and unknown members are ignored.
TEST(UpdateManifest, MembersOfTheWrongTypeCountAsMissing) {
  const auto read = [](const char* text) { return read_update_manifest(json::parse(text)); };
  for (const char* refused : {R"({"version": 3})", R"(["2.3.0"])", R"({"url": "https://x.test/"})",
                              R"("2.3.0")", "null", R"({"Version": "2.3.0"})"}) {
    auto r = read(refused);
    ASSERT_FALSE(r) << refused;
    EXPECT_EQ(r.error().to_string(), "Validation error: Update manifest is missing a version.");
  }
  auto typed = read(R"({"version": " 2.3.0 ", "url": 7, "notes": ["x"], "extra": true})");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->version, " 2.3.0 ");  // kept as served
  EXPECT_EQ(typed->url, std::nullopt);
  EXPECT_EQ(typed->notes, std::nullopt);
}

TEST(UpdateManifest, OnlyAWebAddressIsOfferedForDownload) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com/velquorn-2.3.0.deb", "https://example.com/velquorn-2.3.0.deb"},
      {"HTTP://example.com/x", "HTTP://example.com/x"},
      {"file:///usr/bin/xterm", nullptr},
      {"javascript:alert(1)", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"https://", nullptr},
      {"https://bad host/", nullptr},
      {"http:example.com", nullptr},
      {"", nullptr},
  };
  for (const auto& [url, offered] : cases) {
    // The manifest is built by hand, so neither JSON nor a server takes part. A null `offered` in
    // the table stands for the default download page.
    const auto r = compare_with_build({"9.0.0", std::string(url), std::nullopt});
    EXPECT_EQ(r.download_url, offered ? offered : std::string(kDefaultDownloadUrl)) << url;
  }
}

class ManifestFetch : public ::testing::Test {
 protected:
  // Keeps a proxy set in the environment from catching the loopback requests. The last argument
  // overwrites an existing value, and the variable stays set for the rest of the process.
  void SetUp() override { ::setenv("no_proxy", "127.0.0.1", 1); }

  // The port is known once the server runs, so the options are made from a live server. They hold
  // their own copy of the address and can outlive it.
  static FetchOptions options_for(const HttpsServer& server,
                                  std::chrono::milliseconds timeout = kTimeout) {
    FetchOptions o;
    o.url = server.url("/velquorn/latest.json");
    o.trusted_certificates = test::test_certificate().certificate;
    o.timeout = timeout;
    return o;
  }

  // The server lives until check_for_update has returned, then closes. Tests that look at the
  // requests keep a server of their own instead. The `false` says the program is not in a sandbox.
  static Result<UpdateCheckResult> check(HttpsServer::Reply reply,
                                         std::chrono::milliseconds timeout = kTimeout) {
    HttpsServer server(std::move(reply));
    return check_for_update(options_for(server, timeout), false);
  }

  // A success gives a marker that no expected message starts with, so a check that wrongly
  // succeeds shows up as a readable mismatch instead of a read of an absent error.
  static std::string error_of(const Result<UpdateCheckResult>& r) {
    return r ? std::string("<answered>") : r.error().to_string();
  }
};

TEST_F(ManifestFetch, TheRequestIsOneGetWithTheProgramsUserAgent) {
  HttpsServer server(HttpsServer::answer(200, R"({"version": ")" + kCurrent + R"("})"));
  auto r = check_for_update(options_for(server), false);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("GET /velquorn/latest.json HTTP/1.1\r\n")) << requests[0];
  // The line breaks on both sides make this match one whole header line, so extra text after the
  // version would fail.
  EXPECT_NE(requests[0].find("\r\nUser-Agent: Velquorn/" + kCurrent + "\r\n"), std::string::npos);
  // With its colon the search means this one header; a name such as Accept-Encoding does not
  // match.
  EXPECT_EQ(requests[0].find("Accept:"), std::string::npos);

  // The same version: nothing newer, the default page, no notes; members in the reply's order.
  EXPECT_EQ(json(*r).dump(),
            R"({"current_version":")" + kCurrent + R"(","latest_version":")" + kCurrent +
                R"(","update_available":false,"download_url":")" +
                std::string(kDefaultDownloadUrl) +
                R"(","notes":null,"managed_externally":false,"is_linux":false,"via_repo":false})");
}

TEST_F(ManifestFetch, NewerAndOlderManifests) {
  // The comparison skips the leading "v", but the result reports the version as served. The
  // expectation needs a build below 99, as the older case needs one of at least 0.9.
  auto newer = check(HttpsServer::answer(
      200, R"({"version": "v99.0.0", "url": "https://example.com/get", "notes": "Faster"})"));
  ASSERT_TRUE(newer) << newer.error().to_string();
  EXPECT_TRUE(newer->update_available);
  EXPECT_EQ(newer->latest_version, "v99.0.0");
  EXPECT_EQ(newer->current_version, kCurrent);
  EXPECT_EQ(newer->download_url, "https://example.com/get");
  EXPECT_EQ(newer->notes, "Faster");

  auto older = check(HttpsServer::answer(200, R"({"version": "0.9", "url": 5, "notes": 5})"));
  ASSERT_TRUE(older) << older.error().to_string();
  EXPECT_FALSE(older->update_available);
  EXPECT_EQ(older->latest_version, "0.9");
  EXPECT_EQ(older->download_url, kDefaultDownloadUrl);
  EXPECT_EQ(older->notes, std::nullopt);

  // Bytes that are not UTF-8 are read as replacement characters, not refused.
  auto latin1 = check(HttpsServer::answer(200, "{\"version\": \"99\", \"notes\": \"caf\xE9\"}"));
  ASSERT_TRUE(latin1) << latin1.error().to_string();
  // EF BF BD is U+FFFD in UTF-8: the single stray byte E9 becomes one replacement character and
  // the text before it is kept.
  EXPECT_EQ(latin1->notes, "caf\xEF\xBF\xBD");
}

// How far the reply got decides the message. No head in time means the check could not be made; a
// status such as 301, 404 or 500 is reported by number, even with a good manifest in the body, and
// a redirect is not followed. After a 200 or 204, an unreadable body is an unexpected response,
// and readable JSON without a version has its own text.
TEST_F(ManifestFetch, EveryFailureHasItsMessage) {
  struct Case {
    const char* label;
    HttpsServer::Reply reply;
    std::string starts_with;
    bool has_description;  // the client's or the reader's own text follows
  };
  // A held head leaves the client without a status when its time runs out. A held body comes after
  // a 200 head, so the same timeout is reported as an unexpected response.
  HttpsServer::Reply late_head = HttpsServer::answer(200, R"({"version": "99"})");
  late_head.hold_head = true;
  HttpsServer::Reply late_body = HttpsServer::answer(200, R"({"version": "99"})");
  late_body.hold_body = true;
  const std::vector<Case> cases = {
      {"not JSON", HttpsServer::answer(200, "<html>moved</html>", "text/html"),
       "Validation error: Unexpected update response: ", true},
      {"no body", HttpsServer::answer(204, ""),
       "Validation error: Unexpected update response: ", true},
      {"array", HttpsServer::answer(200, R"(["2.3.0"])"),
       "Validation error: Update manifest is missing a version.", false},
      {"number version", HttpsServer::answer(200, R"({"version": 3})"),
       "Validation error: Update manifest is missing a version.", false},
      {"404", HttpsServer::answer(404, "not here"),
       "Validation error: Update check failed (HTTP 404).", false},
      {"500 with a manifest", HttpsServer::answer(500, R"({"version": "99"})"),
       "Validation error: Update check failed (HTTP 500).", false},
      {"redirect", HttpsServer::answer(301, ""),
       "Validation error: Update check failed (HTTP 301).", false},
      {"head too late", late_head, "Validation error: Could not check for updates (", true},
      {"body too late", late_body, "Validation error: Unexpected update response: ", true},
      {"far too large", HttpsServer::answer(200, std::string(2 * 1024 * 1024, ' ')),
       "Validation error: Unexpected update response: ", true},
  };
  for (const auto& c : cases) {
    // The short limit lets the two held replies time out quickly; the other replies have to arrive
    // within it too.
    const auto r = check(c.reply, std::chrono::milliseconds(400));
    const std::string text = error_of(r);
    EXPECT_TRUE(text.starts_with(c.starts_with)) << c.label << ": " << text;
    if (c.has_description) {
      // The two extra characters allow for the closing ")." of the could-not-check message: a text
      // longer than that has at least one character of description between the brackets.
      EXPECT_GT(text.size(), c.starts_with.size() + 2) << c.label << ": " << text;
    } else {
      EXPECT_EQ(text, c.starts_with) << c.label;
    }
    if (c.starts_with.starts_with("Validation error: Could not")) {
      EXPECT_TRUE(text.ends_with(").")) << c.label;
    }
  }
}

TEST_F(ManifestFetch, AParseFailureIsDescribedByTheReader) {
  // The comma before the closing brace is the syntax error. The reader's words must follow the
  // prefix directly, with no exception name in between.
  const std::string text = error_of(check(HttpsServer::answer(200, R"({"version": "2.3.0",})")));
  EXPECT_TRUE(text.starts_with("Validation error: Unexpected update response: parse error at "))
      << text;
  EXPECT_NE(text.find("syntax error"), std::string::npos) << text;
}

TEST_F(ManifestFetch, NoServerOrAnUntrustedOneIsNoAnswer) {
  FetchOptions refused;
  {
    // Runs just long enough to be given a port. Once the block ends nothing listens there, and the
    // saved options point at a closed port.
    HttpsServer gone(HttpsServer::answer(200, "{}"));
    refused = options_for(gone);
  }  // the port is closed again
  const auto closed = check_for_update(refused, false);
  EXPECT_TRUE(error_of(closed).starts_with("Validation error: Could not check for updates ("))
      << error_of(closed);

  // Without the test authority the server's certificate is not trusted, and nothing is read.
  HttpsServer server(HttpsServer::answer(200, R"({"version": "99"})"));
  FetchOptions untrusted = options_for(server);
  // Everything else stays as in a working request, so the missing certificate alone causes the
  // refusal.
  untrusted.trusted_certificates.reset();
  const auto r = check_for_update(untrusted, false);
  EXPECT_TRUE(error_of(r).starts_with("Validation error: Could not check for updates ("))
      << error_of(r);

  // Only https is spoken.
  FetchOptions plain = options_for(server);
  plain.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/velquorn/latest.json";
  EXPECT_TRUE(error_of(check_for_update(plain, false))
                  .starts_with("Validation error: Could not check for updates ("));
}

// The flag is looked at before the network: the server offers version 99, yet it sees no request
// and no update is reported. The download address is empty here, not the default page.
TEST_F(ManifestFetch, InsideASandboxNothingIsRequested) {
  HttpsServer server(HttpsServer::answer(200, R"({"version": "99"})"));
  auto r = check_for_update(options_for(server), true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(r->current_version, kCurrent);
  EXPECT_EQ(r->latest_version, kCurrent);
  EXPECT_FALSE(r->update_available);
  EXPECT_EQ(r->download_url, "");
  EXPECT_EQ(r->notes, std::nullopt);
  EXPECT_TRUE(r->managed_externally);
  EXPECT_FALSE(r->is_linux);
  EXPECT_FALSE(r->via_repo);
}

TEST(ManifestSource, OnlyALoopbackHttpAddressReplacesTheBuiltInOne) {
  struct Case {
    const char* variable;
    bool taken;
  };
  const Case cases[] = {
      {nullptr, false},
      {"", false},
      {"http://127.0.0.1:8123/latest.json", true},
      {"http://localhost:8123/latest.json", true},
      {"http://example.com/latest.json", false},
      {"https://example.com/latest.json", false},  // a server elsewhere is the build's to name
      {"https://127.0.0.1:8123/latest.json", false},
      {"file:///etc/passwd", false},
      {"127.0.0.1:8123", false},
  };
  for (const auto& c : cases) {
    const auto source = manifest_source(c.variable);
    // Streaming a null char pointer is undefined behaviour, so the unset case needs a text of its
    // own for the message.
    const char* shown = c.variable ? c.variable : "(unset)";
    EXPECT_EQ(source.url, c.taken ? std::string(c.variable) : std::string(kManifestUrl)) << shown;
    EXPECT_EQ(source.schemes, c.taken ? https_client::Schemes::HttpsOrLoopbackHttp
                                      : https_client::Schemes::HttpsOnly)
        << shown;
  }
  // A server a test pointed the check at comes first.
  FetchOptions pointed;
  pointed.url = "https://127.0.0.1:9/velquorn/latest.json";
  // The override stays until it is cleared. The check after it is an EXPECT, so a failure there
  // still reaches the reset and later tests do not inherit this address.
  set_manifest_source(pointed);
  EXPECT_EQ(manifest_source("http://127.0.0.1:8123/latest.json").url, pointed.url);
  set_manifest_source(std::nullopt);
}

TEST_F(ManifestFetch, TheBuiltInCheckRefusesPlainHttp) {
  // The scheme of the built-in source is https only, whatever address it is given.
  FetchOptions o;
  o.url = "http://127.0.0.1:9/velquorn/latest.json";
  const auto r = check_for_update(o, false);
  ASSERT_FALSE(r);
  // The words in brackets show that the address itself was refused; a failed connection to the
  // port would not be described this way.
  EXPECT_EQ(r.error().to_string(),
            "Validation error: Could not check for updates (the address is not an allowed web "
            "address).");
}

// Either sign is enough: an id that is set, even if empty, or a marker path that exists, as a file
// or a folder. An id that is not valid UTF-8 counts as unset and leaves the answer to the marker.
TEST(Flatpak, TheVariableOrTheMarkerDecides) {
  test::TempDir dir;
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the cases look for it.
  std::ofstream(dir / "file") << "[Application]\n";
  fs::create_directory(dir / "folder");
  struct Case {
    const char* id;
    fs::path marker;
    bool sandboxed;
  };
  const Case cases[] = {
      {"org.example.Velquorn", dir / "missing", true},
      {"", dir / "missing", true},  // set, even to nothing
      {nullptr, dir / "file", true},
      {nullptr, dir / "folder", true},
      {nullptr, dir / "missing", false},
      {"\xFF\xFE", dir / "missing", false},  // not text: as if unset
  };
  for (const auto& c : cases)
    EXPECT_EQ(running_in_flatpak(c.id, c.marker), c.sandboxed)
        << (c.id ? c.id : "(unset)") << " " << c.marker;
}

}  // namespace
}  // namespace velquorn::update_service
