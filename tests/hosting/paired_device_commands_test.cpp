// The host page's list of paired machines and its access log: the order of both lists, renaming
// and revoking with their refusals, the log's line limit, and what the sessions read and write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/hosting/paired_device_commands.h"
#include "services/hosting/paired_device_service.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

namespace pds = paired_device_service;

// Checks the paired device commands together with the service functions beneath them, on one
// database per test. Devices are paired through the service, each under a token hash made of 64
// copies of one digit, so every pairing within a test needs a digit of its own. Renaming, revoking
// and listing then go through the command table. Where order or line counts matter, the tests
// write times and log rows with SQL, and several of them rely on ids counting up from 1 in a new
// database.
std::string hash_of(char digit) { return std::string(64, digit); }

class PairedDeviceCommands : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    register_paired_device_commands(table);
    table.freeze();
  }
  // A failed insert is recorded and gives id 0, so the test runs on and its later checks may fail
  // as well. The digit must not have been used before in the same test.
  std::int64_t pair(std::string_view name, char digit) {
    auto id = pds::insert_paired_device(*db, name, hash_of(digit));
    EXPECT_TRUE(id) << id.error().to_string();
    return id.value_or(0);
  }
  std::string name_of(std::int64_t id) { return *text("SELECT device_name FROM paired_devices WHERE id = ?1", id); }
};

TEST_F(PairedDeviceCommands, NamesAreTrimmedAndCutWhoeverGivesThem) {
  // 120 letters of two bytes make 240 bytes. The cut counts characters, so 100 letters, or 200
  // bytes, are kept; a cut at 100 bytes would leave only 50.
  std::string long_wide;
  for (int i = 0; i < 120; ++i) long_wide += "ü";
  struct Case {
    std::string given;
    std::string stored;
  };
  const Case cases[] = {
      {"  Front desk \n", "Front desk"},
      {std::string(150, 'x'), std::string(100, 'x')},
      {long_wide, long_wide.substr(0, 200)},  // 100 characters of two bytes
  };
  // Each case uses two digits, one to pair under the given name and one for the device that is
  // renamed to it. Three cases take '0' to '5', which leaves 'a' free for the checks after the
  // loop.
  char digit = '0';
  for (const auto& c : cases) {
    EXPECT_EQ(name_of(pair(c.given, digit++)), c.stored) << c.given;
    const auto id = pair("temp", digit++);
    EXPECT_EQ(ok("rename_device", {{"id", id}, {"name", c.given}}), nullptr);
    EXPECT_EQ(name_of(id), c.stored) << c.given;
  }
  // A blank name gets a substitute when a device is paired, whereas renaming to a blank name is
  // refused, as the next test shows.
  EXPECT_EQ(name_of(pair(" \t ", 'a')), "Unnamed device");
  EXPECT_FALSE(pds::insert_paired_device(*db, "Again", hash_of('a'))) << "one token hash, one machine";
}

TEST_F(PairedDeviceCommands, ListRenameAndRevoke) {
  EXPECT_EQ(ok("list_paired_devices"), json::array());
  const auto a = pair("Alpha", '1');
  const auto b = pair("Beta", '2');
  const auto c = pair("Gamma", '3');
  // Alpha and Beta get the same creation time so that only the id can order them. Gamma is older
  // but was seen more recently, which shows that last_seen_at plays no part in the order.
  exec("UPDATE paired_devices SET created_at = '2026-01-02 10:00:00' WHERE id IN (1, 2)");
  exec("UPDATE paired_devices SET created_at = '2026-01-01 10:00:00', last_seen_at = '2026-01-05 08:00:00' WHERE id = 3");

  struct Case {
    const char* command;
    json args;
    std::string refusal;  // empty: answers null
  };
  // The cases run in order on the same rows: Beta is already revoked when it is renamed. Id 99
  // with an empty name is refused for the name, so the name is checked before the device is looked
  // up.
  const std::vector<Case> cases = {
      {"revoke_device", {{"id", b}}, ""},
      {"revoke_device", {{"id", b}}, ""},  // again: still fine
      {"revoke_device", {{"id", 99}}, "That device is not in the list."},
      {"rename_device", {{"id", b}, {"name", "  Beta laptop "}}, ""},  // revoked machines too
      {"rename_device", {{"id", a}, {"name", "   "}}, "A device needs a name."},
      {"rename_device", {{"id", 99}, {"name", "Ghost"}}, "That device is not in the list."},
      {"rename_device", {{"id", 99}, {"name", ""}}, "A device needs a name."},
  };
  for (const auto& k : cases) {
    const Reply r = call(k.command, k.args);
    if (k.refusal.empty()) {
      EXPECT_TRUE(r.ok && r.value.is_null()) << k.command << " " << k.args.dump() << " " << r.text;
    } else {
      EXPECT_EQ(r.text, k.refusal) << k.command << " " << k.args.dump();
    }
  }
  // Device 1 exists, so it is the text form of the id that is refused here, not a missing device.
  EXPECT_FALSE(call("revoke_device", {{"id", "1"}}).ok) << "an id must be a number";

  const json list = ok("list_paired_devices");
  // Beta comes before Alpha because equal times fall back to the higher id first. Alpha keeps its
  // name after the refused rename.
  EXPECT_EQ(list.dump(), json::array({
                             {{"id", b}, {"device_name", "Beta laptop"}, {"revoked", true}, {"created_at", "2026-01-02 10:00:00"}, {"last_seen_at", nullptr}},
                             {{"id", a}, {"device_name", "Alpha"}, {"revoked", false}, {"created_at", "2026-01-02 10:00:00"}, {"last_seen_at", nullptr}},
                             {{"id", c}, {"device_name", "Gamma"}, {"revoked", false}, {"created_at", "2026-01-01 10:00:00"}, {"last_seen_at", "2026-01-05 08:00:00"}},
                         }).dump());
}

TEST_F(PairedDeviceCommands, AccessLogNewestFirstWithinItsLimit) {
  // Integer division gives two neighbouring rows the same minute: i = 598 and i = 599 both land on
  // minute 299, and i = 600 on minute 300. That yields ties for the order check at the end of the
  // test.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
       "INSERT INTO access_log (at, event, address) "
       "SELECT datetime('2026-03-01', '+' || (i / 2) || ' minutes'), 'signed_in', '10.0.0.' || (i % 200) FROM n");
  // Its 2027 date puts this line above the whole series, and being inserted last gives it id 601.
  exec("INSERT INTO access_log (at, event, login, display_name, device_name, address, detail) VALUES "
       "('2027-01-01 00:00:00', 'sign_in_refused', 'kim', NULL, NULL, '10.1.1.1', 'Validation error: That name and password don''t match.')");
  struct Case {
    json args;
    std::size_t lines;
  };
  // A missing or null limit means 50, and other values are held between 1 and 500. With 601 lines
  // in the log, the answer of 500 comes from the cap and not from running out of rows.
  const Case cases[] = {
      {json::object(), 50}, {{{"limit", nullptr}}, 50}, {{{"limit", 0}}, 1},     {{{"limit", -7}}, 1},
      {{{"limit", 7}}, 7},  {{{"limit", 500}}, 500},   {{{"limit", 10000}}, 500},
  };
  for (const auto& c : cases) EXPECT_EQ(ok("list_access_log", c.args).size(), c.lines) << c.args.dump();
  EXPECT_FALSE(call("list_access_log", {{"limit", "5"}}).ok);

  const json lines = ok("list_access_log", {{"limit", 4}});
  EXPECT_EQ(lines[0].dump(), json({{"id", 601}, {"at", "2027-01-01 00:00:00"}, {"event", "sign_in_refused"}, {"login", "kim"},
                                   {"display_name", nullptr}, {"device_name", nullptr}, {"address", "10.1.1.1"},
                                   {"detail", "Validation error: That name and password don't match."}})
                                 .dump());
  // Equal times in descending id order: lines 600 and 601 of the series share their minute.
  std::vector<std::int64_t> ids;
  for (const auto& l : lines) ids.push_back(l["id"].get<std::int64_t>());
  // 601 leads by its date and 600 by its minute. 599 and 598 share a minute, so their ids decide.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{601, 600, 599, 598}));
}

TEST_F(PairedDeviceCommands, WhatTheSessionsRead) {
  const auto id = pair("Till", 'c');
  // Two layers come back: the outer one says whether the query worked, the inner one whether a
  // device was found. An unknown hash is therefore a success that holds nothing.
  auto found = pds::find_device_by_token_hash(*db, hash_of('c'));
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, id);
  EXPECT_EQ((*found)->device_name, "Till");
  EXPECT_FALSE((*found)->revoked);
  auto unknown = pds::find_device_by_token_hash(*db, hash_of('d'));
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);

  // Comparing with a whole Result keeps the answer apart from the success of the query, which is
  // what testing the Result alone would show.
  EXPECT_EQ(pds::device_revoked(*db, id), Result<bool>(false));
  EXPECT_EQ(pds::device_revoked(*db, 4242), Result<bool>(true)) << "a row that is gone lets nothing in";
  ok("revoke_device", {{"id", id}});
  EXPECT_EQ(pds::device_revoked(*db, id), Result<bool>(true));

  EXPECT_FALSE(text("SELECT last_seen_at FROM paired_devices WHERE id = ?1", id).has_value());
  // The device has been revoked by now, and its last-seen time is still written.
  ASSERT_TRUE(pds::mark_device_seen(*db, id));
  EXPECT_TRUE(text("SELECT last_seen_at FROM paired_devices WHERE id = ?1", id).has_value());
}

TEST_F(PairedDeviceCommands, TheBooksInvariantsKnowTheAreasAndTheHashForm) {
  pair("Good", 'e');
  exec("INSERT INTO users (login, display_name, password_hash) VALUES ('u', 'U', 'x')");
  exec("INSERT INTO user_grants (user_id, area, can_read) VALUES (1, 'books', 1)");
  // The check has to pass on good rows first, so that the failures below can be put down to the
  // rows the cases add.
  EXPECT_TRUE(books_invariants(*db));
  struct Case {
    const char* sql;
    const char* named;
  };
  // The bad rows are not removed between cases, so by the third all of them are present and the
  // message must still name the newest. "Good" is device 1, which makes the others 2 and 3. The
  // 'Upper' hash has the right 64 characters, so only its capital letters can be at fault.
  const Case cases[] = {
      {"INSERT INTO user_grants (user_id, area) VALUES (1, 'Sales')", "grant on \"Sales\""},
      {"INSERT INTO paired_devices (device_name, token_hash) VALUES ('Upper', upper(hex(randomblob(32))))", "paired device 2"},
      {"INSERT INTO paired_devices (device_name, token_hash) VALUES ('Short', 'abc')", "paired device 3"},
  };
  for (const auto& c : cases) {
    exec(c.sql);
    const auto result = books_invariants(*db);
    EXPECT_FALSE(result) << c.sql;
    EXPECT_NE(std::string(result.message()).find(c.named), std::string::npos) << result.message();
  }
}

}  // namespace
}  // namespace velquorn::test
