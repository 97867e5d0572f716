// Leases, change notices and maintenance mode, driven with explicit instants on one company's
// in-memory records, and the request gate in front of them. Replies are compared as JSON values,
// whatever the order of their members.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/maintenance.h"
#include "boundary/news.h"
#include "boundary/request.h"
#include "support/company_fixture.h"
#include "support/remote_test_values.h"

namespace velquorn::test {
namespace {

using namespace std::chrono_literals;
using boundary::AreaGrants;
using boundary::BoundaryResult;
using boundary::CompanyHostRecords;
using boundary::RemoteSession;


// The ASSERT leaves only this helper, so a test goes on after a failed check and reports the later
// ones too. The error is read in the streamed message, which runs only when the assertion fails,
// so a good result is never asked for an error it lacks.
void expect_ok(const BoundaryResult& got, const json& want, const std::string& what = {}) {
  ASSERT_TRUE(got) << what << ": " << got.error().code << " " << got.error().message;
  EXPECT_EQ(plain_json(*got), plain_json(want)) << what;
}

// The details argument has three meanings. Left out, the error must carry no details at all;
// json(nullptr) means details must be present and hold null; anything else is compared as a value.
// Refused arguments are expected in the first form, lost leases and missing rights in the second.
void expect_err(const BoundaryResult& got, std::string_view code, std::string_view message,
                std::optional<json> details = std::nullopt, const std::string& what = {}) {
  ASSERT_FALSE(got) << what << ": answered " << got->dump();
  EXPECT_EQ(got.error().code, code) << what;
  EXPECT_EQ(got.error().message, message) << what;
  // Presence is compared before value, because a missing details member and a null one are
  // different replies. Being an ASSERT, it also guards the dereference of got.error().details
  // below.
  ASSERT_EQ(got.error().details.has_value(), details.has_value()) << what;
  if (details) {
    EXPECT_EQ(plain_json(*got.error().details), plain_json(*details)) << what;
  }
}

constexpr std::uint8_t bit(Area a) { return AreaGrants::bit(a); }

class SessionOperations : public ::testing::Test {
 protected:
  // A lease is taken only on a row that exists. These tests are about the holds, not the rows, so
  // the documents they lease are bare: every required column filled in, references unchecked.
  void SetUp() override {
    // Every test gets its own database and its own records, so notice numbers start at 1 and no
    // hold leaks from one test into the next.
    db = fresh_company(dir.path());
    auto conn = db->lock();
    ASSERT_TRUE(conn.exec("PRAGMA foreign_keys = OFF"));
    ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = ON"));
    // These are the tables the tests take leases on. A test that leases a row of another table
    // must add it here, or its acquire is refused with not_found.
    for (const std::string_view table : {"invoices", "bills", "vendors", "customers", "accounts"}) {
      std::string columns = "id";
      std::string values = "i";
      // Selects just the columns an insert has to supply: NOT NULL, without a default, and outside
      // the primary key, since id is given separately. The quotes around notnull are needed
      // because the bare word is an SQLite keyword.
      auto st = conn.prepare(fmt::format(
          "SELECT name, type FROM pragma_table_info('{}') WHERE \"notnull\" AND dflt_value IS NULL AND pk = 0", table));
      ASSERT_TRUE(st);
      while (*st->step()) {
        const auto type = *st->get_text(1);
        columns += fmt::format(", \"{}\"", *st->get_text(0));
        // The row's number stands in for every value, so no unique column meets itself twice.
        values += type.find("INT") != std::string::npos || type.find("REAL") != std::string::npos
                      ? ", i"
                      : ", 'x' || i";
      }
      // The counter runs from 1 to 1100, but only 1 to 70 and 1000 to 1100 become rows. The low
      // range serves the limit test, which goes up to 66; the high range gives each thread of the
      // concurrent test its own invoice. The gap matters as well: vendor 500 has to be missing for
      // the not_found check. Ids already in the table are skipped, so rows that came with the
      // company do not collide.
      ASSERT_TRUE(conn.exec(fmt::format(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
          "INSERT INTO {0} ({1}) SELECT {2} FROM n WHERE (i <= 70 OR i >= 1000) AND i NOT IN (SELECT id FROM {0})",
          table, columns, values)))
          << table;
    }
    // Both checks go back on before the test body runs. SQLite does not recheck existing rows when
    // foreign keys are enabled, so the bare rows stay.
    ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = OFF"));
    ASSERT_TRUE(conn.exec("PRAGMA foreign_keys = ON"));
  }

  // The session borrows the database and the records from the fixture and must not outlive it.
  // Time is whatever the test puts in now, so tests expire a lease by moving one session's clock
  // instead of waiting. Sessions on the same host may stand at different instants.
  RemoteSession user(std::int64_t id, std::string name, AreaGrants grants, clock::Instant now = kRemoteT0) {
    RemoteSession s;
    s.user_id = id;
    s.display_name = std::move(name);
    s.grants = grants;
    s.database = db.get();
    s.host = &host;
    s.now = now;
    return s;
  }
  // The flag is the administrator right, the first mask is what the user may look at and the
  // second what the user may change. 0x1F sets the five low bits, so this user may do both in each
  // of those areas without being an administrator.
  static AreaGrants writes_everything() {
    const std::uint8_t all = 0x1F;
    return AreaGrants{false, all, all};
  }
  static AreaGrants admin() { return AreaGrants{true, 0x1F, 0x1F}; }

  // Every notice published so far, as the wire shows them.
  json published() {
    // The JSON is built inside the callback and returned by value, so the result is a snapshot:
    // notices published later do not show up in it, and tests call this again to see them.
    return host.with_news([](const boundary::NewsRing& ring) {
      json all = json::array();
      for (const auto& n : ring.notices) all.push_back(boundary::news::notice_json(n));
      return all;
    });
  }
  // Counts the entries in the table, live or lapsed. A lapsed hold still counts until something
  // removes it, which several expectations below rely on.
  std::size_t leases_held() {
    return host.with_leases([](const boundary::LeaseTable& t) { return t.size(); });
  }

  // Members are destroyed in reverse order, so the records go first, then the database, and the
  // directory holding its files last. Keep this order, or the database would still be open when
  // its directory object goes away.
  TempDir dir;
  std::unique_ptr<db::Database> db;
  CompanyHostRecords host;
};

json lease(std::string_view table, std::int64_t id) { return json{{"table", table}, {"id", id}}; }
// The answer to both a successful acquire and a successful renew. The instants in the tests are
// built around these 60 seconds.
const json kTtl = json{{"ttl_seconds", 60}};

// Follows one record through its holders on a single time line: Ann at 0 s, renewed at 30 s, Bob
// from 90 s. A second record, taken at 91 s, then shows what becomes of a hold that lapses
// unclaimed.
TEST_F(SessionOperations, AcquireRenewReleaseAcrossUsersAndTime) {
  namespace leases = boundary::leases;
  auto ann = user(1, "Ann", writes_everything());
  auto bob = user(2, "Bob", writes_everything());

  expect_ok(leases::acquire_lease(ann, lease("invoices", 7)), kTtl);
  expect_ok(leases::acquire_lease(ann, lease("invoices", 7)), kTtl, "acquiring again succeeds");
  const json busy = {{"seq", 1}, {"kind", "record_busy"}, {"table", "invoices"}, {"id", 7}, {"holder", "Ann"}};
  // Acquiring a lease one already holds publishes the same notice again under the next number.
  json second = busy;
  second["seq"] = 2;
  EXPECT_EQ(plain_json(published()), plain_json(json::array({busy, second}))) << "each acquire publishes";

  expect_err(leases::acquire_lease(bob, lease("invoices", 7)), "record_busy", "Ann is editing this record.",
             json{{"holder", "Ann"}});
  expect_err(leases::renew_lease(bob, lease("invoices", 7)), "record_busy", "Ann is editing this record.",
             json{{"holder", "Ann"}});
  // Releasing somebody else's hold answers like a real release, so the reply alone cannot show
  // whether anything was freed. The two checks after it show that Ann's lease is still there and
  // no notice went out.
  expect_ok(leases::release_lease(bob, lease("invoices", 7)), nullptr, "another user's release does nothing");
  EXPECT_EQ(leases_held(), 1u);
  EXPECT_EQ(published().size(), 2u) << "refusals publish nothing";

  // A renew half-way keeps it live until 60 s after the renewal.
  ann.now = kRemoteT0 + 30s;
  // Without this renewal the lease from 0 s would end at 60 s. Bob's refusal at 89 s therefore
  // proves that the renewal counts from its own instant: 30 + 60 = 90.
  expect_ok(leases::renew_lease(ann, lease("invoices", 7)), kTtl);
  bob.now = kRemoteT0 + 89s;
  expect_err(leases::acquire_lease(bob, lease("invoices", 7)), "record_busy", "Ann is editing this record.",
             json{{"holder", "Ann"}});
  // Exactly 60 s after the renewal it has lapsed, and changes hands.
  bob.now = kRemoteT0 + 90s;
  expect_ok(leases::acquire_lease(bob, lease("invoices", 7)), kTtl);
  ann.now = kRemoteT0 + 91s;
  // Once another user has a live hold, a renew answers record_busy and names the new holder. The
  // lease_lost answer below is for a record that nobody else has taken.
  expect_err(leases::renew_lease(ann, lease("invoices", 7)), "record_busy", "Bob is editing this record.",
             json{{"holder", "Bob"}});

  // Lapsed with nobody taking it: the holder's renew is lost, and an expired lease stays put.
  expect_ok(leases::acquire_lease(ann, lease("bills", 3)), kTtl);
  // The hold on bill 3 was taken at 91 s, so 151 s is the first instant at which it has lapsed.
  ann.now = kRemoteT0 + 151s;
  const char* lost = "Your edit hold expired while this machine was away. Re-open the record before continuing.";
  expect_err(leases::renew_lease(ann, lease("bills", 3)), "lease_lost", lost, json(nullptr));
  expect_err(leases::renew_lease(ann, lease("bills", 4)), "lease_lost", lost, json(nullptr), "never held");

  // The holder's release frees a live or an expired hold and says so.
  const auto before = published().size();
  expect_ok(leases::release_lease(ann, lease("bills", 3)), nullptr);
  const json after = published();
  // An ASSERT, so that a missing notice stops the test before back() is compared with a number it
  // cannot have.
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(plain_json(after.back()), plain_json(json{{"seq", before + 1}, {"kind", "record_freed"}, {"table", "bills"}, {"id", 3}}));
}

// The two sessions share user id 5 but differ in clock and in administrator flag. A holder is
// recognised by the user id, so the laptop can renew, write past and release what the desk machine
// took.
TEST_F(SessionOperations, OneUserOnTwoMachinesIsOneHolder) {
  namespace leases = boundary::leases;
  auto desk = user(5, "Cy", writes_everything());
  auto laptop = user(5, "Cy", AreaGrants{true, 0x1F, 0x1F});
  expect_ok(leases::acquire_lease(desk, lease("vendors", 1)), kTtl);
  laptop.now = kRemoteT0 + 10s;
  expect_ok(leases::renew_lease(laptop, lease("vendors", 1)), kTtl);
  EXPECT_TRUE(leases::check_not_held_by_other(laptop, "vendors", 1));
  expect_ok(leases::release_lease(laptop, lease("vendors", 1)), nullptr);
  EXPECT_EQ(leases_held(), 0u);
}

// Covers what is refused before any lease is touched: missing rights, tables that cannot be
// leased, and arguments of the wrong shape or type.
TEST_F(SessionOperations, LeaseArgumentsAndRights) {
  namespace leases = boundary::leases;
  auto reader = user(3, "Dee", AreaGrants{false, bit(Area::purchasing), 0});
  auto manager = user(4, "Eve", admin());
  using Op = BoundaryResult (*)(RemoteSession&, json);
  // The three operations share one signature, so each refusal is checked against all of them. A
  // rule that differs between them, like the missing row below, has to stay outside the loop.
  const Op ops[] = {&leases::acquire_lease, &leases::renew_lease, &leases::release_lease};
  for (const Op op : ops) {
    // Vendors belong to purchasing, which this user may look at but not change. Even a release
    // needs the right to change.
    expect_err(op(reader, lease("vendors", 1)), "not_permitted", "You can look at purchasing, but not change it.",
               json(nullptr));
    // Table names are matched exactly, including case.
    expect_err(op(manager, lease("Invoices", 1)), "invalid_args",
               "'Invoices' is not a document that can be edited under a lease.", json(nullptr));
    expect_err(op(manager, lease("invoice_line_items", 1)), "invalid_args",
               "'invoice_line_items' is not a document that can be edited under a lease.", json(nullptr));
    // Numbers are not rounded and strings are not turned into numbers. These refusals carry no
    // details member, unlike the ones above, whose details are null.
    expect_err(op(manager, json{{"table", "vendors"}, {"id", 12.5}}), "invalid_args",
               "invalid type: floating point `12.5`, expected i64");
    expect_err(op(manager, json{{"table", "vendors"}, {"id", "12"}}), "invalid_args",
               "invalid type: string \"12\", expected i64");
    expect_err(op(manager, json{{"id", 1}}), "invalid_args", "missing field `table`");
  }
  // An administrator needs no explicit grant, and an array reads like the object.
  expect_ok(leases::acquire_lease(manager, json::array({"vendors", 1})), kTtl);
  // A row that is not there cannot be held; letting go of one asks for nothing.
  for (const std::int64_t missing : {std::int64_t{500}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max()})
    expect_err(leases::acquire_lease(manager, lease("vendors", missing)), "not_found", "That record no longer exists.",
               json(nullptr));
  // Release does not look for the row, so a client can let go of a record that has been deleted in
  // the meantime.
  expect_ok(leases::release_lease(manager, lease("vendors", 500)), nullptr);
  EXPECT_EQ(leases_held(), 1u);
  EXPECT_EQ(published().size(), 1u) << "only the successful acquire published";
}

// Covers the checks a write makes against other users' leases, and the freeing of one's own leases
// on a whole table.
TEST_F(SessionOperations, WriteChecksAndFreeingOwnLeasesOnATable) {
  namespace leases = boundary::leases;
  auto ann = user(1, "Ann", writes_everything());
  auto bob = user(2, "Bob", writes_everything());
  // The four acquires in this test take notices 1 to 4, which is why the freed notices at the end
  // carry 5 and 6.
  for (std::int64_t id : {4, 9}) expect_ok(leases::acquire_lease(ann, lease("vendors", id)), kTtl);
  expect_ok(leases::acquire_lease(ann, lease("bills", 4)), kTtl);
  expect_ok(leases::acquire_lease(bob, lease("vendors", 5)), kTtl);

  EXPECT_TRUE(leases::check_not_held_by_other(ann, "vendors", 4)) << "the holder's own lease does not block";
  EXPECT_TRUE(leases::check_not_held_by_other(ann, "payments", 4)) << "no lease on a table without an area";
  auto blocked = leases::check_not_held_by_other(bob, "vendors", 4);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, "record_busy");
  // Only Bob's clock moves. Ann's hold from 0 s has lapsed as he sees it, yet it stays in the
  // table and can still be freed for her below.
  bob.now = kRemoteT0 + 60s;
  EXPECT_TRUE(leases::check_not_held_by_other(bob, "vendors", 4)) << "an expired lease does not block";

  auto freed = leases::release_own_leases_on_table(ann, "vendors");
  // Sorted so that the test does not depend on the order in which the ids come back. It also fixes
  // the order of the notices, since this same list is published next.
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<std::int64_t>{4, 9}));
  EXPECT_EQ(leases_held(), 2u) << "Ann's bill and Bob's vendor stay";
  // Freeing a table's leases only returns the ids and publishes nothing, as the next number still
  // being 5 shows. A caller has to pass the ids on here, or other clients go on showing the
  // records as busy.
  boundary::news::publish_records_freed(host, "vendors", freed);
  const json all = published();
  EXPECT_EQ(plain_json(all[all.size() - 2]), plain_json(json{{"seq", 5}, {"kind", "record_freed"}, {"table", "vendors"}, {"id", 4}}));
  EXPECT_EQ(plain_json(all.back()), plain_json(json{{"seq", 6}, {"kind", "record_freed"}, {"table", "vendors"}, {"id", 9}}));
}

TEST_F(SessionOperations, AtMost64LiveLeasesPerUser) {
  namespace leases = boundary::leases;
  auto ann = user(1, "Ann", writes_everything());
  auto bob = user(2, "Bob", writes_everything());
  for (std::int64_t id = 1; id <= 64; ++id) expect_ok(leases::acquire_lease(ann, lease("invoices", id)), kTtl);
  // Ann holds 1 to 64, so invoice 65 would be her 65th live hold. It stays free, which lets Bob
  // take it two steps later.
  expect_err(leases::acquire_lease(ann, lease("invoices", 65)), "lease_limit",
             "You have too many records open for editing. Close some, then try again.");
  expect_ok(leases::acquire_lease(ann, lease("invoices", 64)), kTtl, "re-taking a held one is no new hold");
  expect_ok(leases::acquire_lease(bob, lease("invoices", 65)), kTtl, "the limit is per user");
  // One release makes room for exactly one new hold, so Ann is back at 64 after taking invoice 66.
  expect_ok(leases::release_lease(ann, lease("invoices", 1)), nullptr);
  expect_ok(leases::acquire_lease(ann, lease("invoices", 66)), kTtl);

  // Once they lapse, the expired holds are pruned and make room again.
  ann.now = kRemoteT0 + 61s;
  expect_ok(leases::acquire_lease(ann, lease("bills", 1)), kTtl);
  // Before this acquire the table held 64 lapsed leases of Ann's and one of Bob's. All 65 are gone
  // and only bill 1 is left.
  EXPECT_EQ(leases_held(), 1u) << "the lapsed holds of both users were dropped";
}

// Checks which notices a client gets from the last number it saw, filtered by what its user may
// look at, and when it is told to start over.
TEST_F(SessionOperations, CatchUp) {
  namespace news = boundary::news;
  auto sales = user(1, "Ann", AreaGrants{false, bit(Area::sales), 0});
  auto boss = user(2, "Bob", admin());
  auto seen = [&](RemoteSession& s, json args) { return news::catch_up(s, std::move(args)); };

  expect_ok(seen(sales, json{{"seen", 0}}), json{{"seen", 0}, {"start_over", false}, {"notices", json::array()}});
  expect_ok(seen(sales, nullptr), json{{"seen", 0}, {"start_over", false}, {"notices", json::array()}},
            "no arguments read as seen 0");

  // The six notices mix sales tables, a purchasing table, payments, and maintenance notices that
  // belong to no table, so one list exercises each side of the filter.
  news::publish_row_changed(host, "invoices", 1);
  news::publish(host, boundary::Notice::record_busy("customers", 2, "Bob"));
  news::publish_row_changed(host, "vendors", 3);
  news::publish_row_changed(host, "payments", 4);
  news::publish(host, boundary::Notice::maintenance_on("Bob"));
  news::publish(host, boundary::Notice::maintenance_off());
  const json n1 = {{"seq", 1}, {"kind", "row_changed"}, {"table", "invoices"}, {"id", 1}};
  const json n2 = {{"seq", 2}, {"kind", "record_busy"}, {"table", "customers"}, {"id", 2}, {"holder", "Bob"}};
  const json n3 = {{"seq", 3}, {"kind", "row_changed"}, {"table", "vendors"}, {"id", 3}};
  const json n4 = {{"seq", 4}, {"kind", "row_changed"}, {"table", "payments"}, {"id", 4}};
  const json n5 = {{"seq", 5}, {"kind", "maintenance_on"}, {"holder", "Bob"}};
  const json n6 = {{"seq", 6}, {"kind", "maintenance_off"}};
  // The sales reader gets notices 1, 2, 5 and 6: the two on sales tables, and maintenance, which
  // concerns everybody. The reply still says seen 6, so the client moves past the ones withheld
  // from it and does not ask for them again.
  expect_ok(seen(sales, json::object()), json{{"seen", 6}, {"start_over", false}, {"notices", {n1, n2, n5, n6}}});
  expect_ok(seen(boss, json{{"seen", 0}}), json{{"seen", 6}, {"start_over", false}, {"notices", {n1, n2, n3, n4, n5, n6}}});
  expect_ok(seen(boss, json{{"seen", 2}}), json{{"seen", 6}, {"start_over", false}, {"notices", {n3, n4, n5, n6}}});
  expect_ok(seen(boss, json{{"seen", 6}}), json{{"seen", 6}, {"start_over", false}, {"notices", json::array()}});
  // A client claiming 2000 when the newest notice is 6 is ahead of this host, so its number means
  // nothing here. It is told to start over and given 6 to continue from.
  expect_ok(seen(boss, json{{"seen", 2000}}), json{{"seen", 6}, {"start_over", true}, {"notices", json::array()}});

  expect_err(seen(boss, json{{"seen", -1}}), "invalid_args", "invalid value: integer `-1`, expected u64");
  expect_err(seen(boss, json{{"seen", 2.5}}), "invalid_args", "invalid type: floating point `2.5`, expected u64");
}

// After 1500 publishes the ring still has 501 to 1500. A client that saw 500 needs 501 next and
// can just be served; one that saw 499 would need 500, which is gone, so it has to start over.
TEST_F(SessionOperations, CatchUpAfterTheRingHasDroppedOldNotices) {
  namespace news = boundary::news;
  auto boss = user(2, "Bob", admin());
  for (int i = 1; i <= 1500; ++i) news::publish_row_changed(host, "invoices", i);
  auto from500 = news::catch_up(boss, json{{"seen", 500}});
  ASSERT_TRUE(from500);
  EXPECT_EQ((*from500)["seen"], 1500);
  EXPECT_EQ((*from500)["start_over"], false);
  ASSERT_EQ((*from500)["notices"].size(), 1000u);
  EXPECT_EQ((*from500)["notices"].front()["seq"], 501);
  EXPECT_EQ((*from500)["notices"].back()["seq"], 1500);
  EXPECT_EQ((*from500)["notices"].back()["id"], 1500);
  expect_ok(news::catch_up(boss, json{{"seen", 499}}), json{{"seen", 1500}, {"start_over", true}, {"notices", json::array()}});
}

// Five holds stand when Root tries to close the books: two of Ann's, one of Bob's, one of Root's
// own and one of Cat's that has lapsed. The steps share this state and the notice count, so their
// order matters.
TEST_F(SessionOperations, MaintenanceEnterLeaveAndDescribe) {
  namespace m = boundary::maintenance;
  namespace leases = boundary::leases;
  auto ann = user(1, "Ann", writes_everything());
  auto bob = user(2, "Bob", writes_everything());
  auto root = user(9, "Root", admin());
  auto other_admin = user(8, "Ola", admin());

  // The arguments are not looked at: an array here and null further down are both accepted.
  expect_ok(m::describe(bob, json::array({1})), json{{"display_name", "Bob"}, {"maintenance_holder", nullptr}});
  expect_ok(leases::acquire_lease(bob, lease("bills", 1)), kTtl);
  expect_ok(leases::acquire_lease(ann, lease("invoices", 2)), kTtl);
  expect_ok(leases::acquire_lease(ann, lease("invoices", 3)), kTtl);
  expect_ok(leases::acquire_lease(root, lease("accounts", 1)), kTtl);
  // Taken at 61 s before the start, this hold lapsed one second before it. It is the last one
  // taken, because an acquire at a later instant can prune lapsed holds and force would then have
  // nothing of Cat's to drop.
  auto cat_long_ago = user(7, "Cat", writes_everything(), kRemoteT0 - 61s);
  expect_ok(leases::acquire_lease(cat_long_ago, lease("vendors", 1)), kTtl);
  const auto before = published().size();

  // Ann is named once for her two holds. Root's own hold does not stand in the way, and Cat's
  // lapsed one does not count as editing.
  expect_err(m::enter_maintenance(root, json::object()), "still_editing",
             "Ann and Bob are still editing \u2014 ask them to finish, or close with force.",
             json{{"holders", {"Ann", "Bob"}}});
  expect_err(m::enter_maintenance(root, json{{"force", "yes"}}), "invalid_args",
             "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(published().size(), before) << "a refusal changes nothing";
  EXPECT_EQ(leases_held(), 5u);

  // Force removes every hold that is not the caller's, including Cat's lapsed one, so four are
  // freed and Root's account remains.
  expect_ok(m::enter_maintenance(root, json{{"force", true}}), nullptr);
  EXPECT_EQ(leases_held(), 1u) << "only the caller's own lease survives";
  const json all = published();
  ASSERT_EQ(all.size(), before + 5) << "four holds of others dropped, then maintenance_on";
  // Collected in a set because the order of the four notices is not promised. What is promised is
  // that they come before maintenance_on, which has to be the last.
  std::set<std::string> freed;
  for (std::size_t i = before; i < before + 4; ++i) {
    EXPECT_EQ(all[i]["kind"], "record_freed");
    freed.insert(all[i]["table"].get<std::string>() + std::to_string(all[i]["id"].get<int>()));
  }
  EXPECT_EQ(freed, (std::set<std::string>{"bills1", "invoices2", "invoices3", "vendors1"}));
  // The count can stand in for the sequence number because numbering starts at 1 and the ring has
  // dropped nothing yet.
  EXPECT_EQ(plain_json(all.back()), plain_json(json{{"seq", before + 5}, {"kind", "maintenance_on"}, {"holder", "Root"}}));

  expect_ok(m::describe(bob, nullptr), json{{"display_name", "Bob"}, {"maintenance_holder", "Root"}});
  EXPECT_EQ(m::held_by_other(host, bob), "Root");
  EXPECT_EQ(m::held_by_other(host, root), std::nullopt);
  // The holder is matched by user id, not by display name, so Root on another machine is not
  // locked out.
  EXPECT_EQ(m::held_by_other(host, user(9, "Root on the laptop", admin())), std::nullopt);

  // The holder may enter again; another administrator meets the handler's own refusal.
  expect_ok(m::enter_maintenance(root, nullptr), nullptr);
  expect_err(m::enter_maintenance(other_admin, nullptr), "still_editing",
             "Root is still editing \u2014 ask them to finish, or close with force.", json{{"holders", {"Root"}}},
             "the holds are looked at before the state");
  // With Root's last hold gone nothing is being edited, and the same call now reaches the check of
  // the maintenance state and gets a different error.
  expect_ok(leases::release_lease(root, lease("accounts", 1)), nullptr);
  expect_err(m::enter_maintenance(other_admin, nullptr), "maintenance",
             "The books are already closed for maintenance by Root.", json{{"holder", "Root"}});

  const auto on = published().size();
  // Any administrator can reopen the books, not just the one who closed them, so a holder who has
  // gone away cannot keep them shut.
  expect_ok(m::leave_maintenance(other_admin, json("ignored")), nullptr);
  EXPECT_EQ(plain_json(published().back()), plain_json(json{{"seq", on + 1}, {"kind", "maintenance_off"}}));
  expect_ok(m::leave_maintenance(other_admin, nullptr), nullptr);
  EXPECT_EQ(published().size(), on + 1) << "leaving while off publishes nothing";
  EXPECT_EQ(m::held_by_other(host, bob), std::nullopt);
}

TEST_F(SessionOperations, MaintenanceNamesOneEditorInTheSingular) {
  namespace m = boundary::maintenance;
  auto ann = user(1, "Ann", writes_everything());
  auto root = user(9, "Root", admin());
  expect_ok(boundary::leases::acquire_lease(ann, lease("invoices", 2)), kTtl);
  expect_ok(boundary::leases::acquire_lease(ann, lease("invoices", 3)), kTtl);
  expect_err(m::enter_maintenance(root, nullptr), "still_editing",
             "Ann is still editing \u2014 ask them to finish, or close with force.", json{{"holders", {"Ann"}}});
  // Ann's holds were taken at 0 s and end at exactly 60 s, so Root can enter now without force.
  root.now = kRemoteT0 + 60s;
  expect_ok(m::enter_maintenance(root, nullptr), nullptr, "lapsed holds do not count as editing");
  // Entering without force does not tidy up either: both lapsed holds stay in the table.
  EXPECT_EQ(leases_held(), 2u) << "without force nothing is removed";
}

// The request gate in front of the handlers, through the reply text.
json reply_of(RemoteSession& s, std::string_view body) {
  // Goes through the request text and the reply text, so parsing, rights and the maintenance check
  // all run, unlike the direct calls in the tests above.
  return json::parse(boundary::answer_request(s, body));
}
// Args are sent as an explicit null when none are given. Cases that need the member to be absent
// write the request as text.
json request(std::string_view command, json args = nullptr) {
  return json{{"id", 11}, {"command", command}, {"args", std::move(args)}};
}
json error_reply(std::uint64_t id, json err) { return json{{"id", id}, {"err", std::move(err)}}; }

// First the gate with the books open, then unreadable input, then the same gate while Root holds
// maintenance. The later parts rely on the earlier ones having taken no lease and published no
// notice.
TEST_F(SessionOperations, RequestGateRightsAndMaintenance) {
  auto root = user(9, "Root", admin());
  auto reader = user(1, "Ann", AreaGrants{false, bit(Area::sales), 0});
  auto none = user(2, "Bob", AreaGrants{});
  auto writer = user(3, "Cat", writes_everything());

  struct Case {
    RemoteSession* who;
    json body;
    json reply;
  };
  // A caller the gate lets through reaches the operation itself, which reads its (missing) arguments.
  const json reached =
      error_reply(11, {{"code", "invalid_args"}, {"message", "invalid type: null, expected struct InvoiceArgs"}});
  const auto refused = [](std::string_view message) {
    return error_reply(11, {{"code", "not_permitted"}, {"message", message}});
  };
  // A command that changes something is judged by the right to change alone, so the user with no
  // grants gets the same refusal as the one who may look at sales. A request without args is
  // treated as if args were null.
  std::vector<Case> cases = {
      {&reader, request("get_active_payment_link"), reached},
      {&reader, request("reconcile_invoice_payment"), refused("You can look at sales, but not change it.")},
      {&none, request("reconcile_invoice_payment"), refused("You can look at sales, but not change it.")},
      {&none, request("get_active_payment_link"), refused("You don't have access to sales.")},
      {&none, request("get_payroll_summary"), refused("You don't have access to payroll.")},
      {&writer, request("list_users"), refused("Only an administrator can do that.")},
      {&none, request("describe"), json{{"id", 11}, {"ok", {{"display_name", "Bob"}, {"maintenance_holder", nullptr}}}}},
      {&root, json::parse(R"({"id":4,"command":"renew_lease"})"),
       error_reply(4, {{"code", "invalid_args"}, {"message", "invalid type: null, expected struct LeaseArgs"}})},
      {&root, request("List_customers"),
       error_reply(11, {{"code", "unknown_command"}, {"message", "'List_customers' is not a command this host understands."}})},
      {&root, json::parse(R"({"id":3,"command":"renew_lease","args":{"table":"invoices","id":1}})"),
       error_reply(3, {{"code", "lease_lost"},
                       {"message", "Your edit hold expired while this machine was away. Re-open the record before continuing."},
                       {"details", nullptr}})},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_json(reply_of(*c.who, c.body.dump())), plain_json(c.reply)) << c.body.dump();

  // Unreadable requests answer with id 0; a repeated argument is the operation's refusal.
  const json unreadable = reply_of(root, R"({"id":-4,"command":"describe"})");
  // The request's own id could not be read, so there is none to echo.
  EXPECT_EQ(unreadable["id"], 0);
  EXPECT_EQ(unreadable["err"]["code"], "invalid_request");
  EXPECT_EQ(unreadable["err"]["message"], "That was not a request this host can read: invalid value: integer `-4`, expected u64");
  // Sent as raw text because a json object keeps one value per key, so building it in code would
  // lose the repeated id. The request id is readable here and is echoed.
  EXPECT_EQ(plain_json(reply_of(root, R"({"id":5,"command":"acquire_lease","args":{"table":"bills","id":1,"id":2}})")),
            plain_json(error_reply(5, {{"code", "invalid_args"}, {"message", "duplicate field `id`"}})));
  EXPECT_EQ(leases_held(), 0u) << "nothing was taken";

  // Root closes the books: others may look, release and catch up, not change or take holds.
  ASSERT_EQ(reply_of(root, request("enter_maintenance").dump())["ok"], nullptr);
  // The gate's wording, which differs from the one enter_maintenance gives when called directly.
  // Seeing it for other_admin shows that the request was stopped before the handler.
  const json closed = error_reply(
      11, {{"code", "maintenance"},
           {"message", "The books are closed for maintenance by Root \u2014 you can look, but changes must wait until it reopens."},
           {"details", {{"holder", "Root"}}}});
  auto other_admin = user(8, "Ola", admin());
  // The cases run in order on shared state. The catch_up case expects seen 1, which holds only
  // while maintenance_on is the sole notice, so Root's acquire, which publishes another, has to
  // come after it.
  const std::vector<Case> gated = {
      {&writer, request("reconcile_invoice_payment"), closed},
      {&writer, request("acquire_lease", lease("invoices", 1)), closed},
      {&writer, request("renew_lease", lease("invoices", 1)), closed},
      {&other_admin, request("enter_maintenance"), closed},
      {&other_admin, request("list_users"), closed},
      {&writer, request("get_active_payment_link"), reached},
      {&writer, request("list_invoices"), closed},  // a read that stores what it found
      {&writer, request("release_lease", lease("invoices", 1)), json{{"id", 11}, {"ok", nullptr}}},
      {&writer, request("catch_up", json{{"seen", 99}}), json{{"id", 11}, {"ok", {{"seen", 1}, {"start_over", true}, {"notices", json::array()}}}}},
      {&root, request("reconcile_invoice_payment"), reached},
      {&root, request("acquire_lease", lease("invoices", 1)), json{{"id", 11}, {"ok", kTtl}}},
  };
  for (const auto& c : gated) EXPECT_EQ(plain_json(reply_of(*c.who, c.body.dump())), plain_json(c.reply)) << c.who->display_name << " " << c.body.dump();
  // Leaving passes the gate for an administrator who is not the holder, although entering does
  // not.
  EXPECT_EQ(plain_json(reply_of(other_admin, request("leave_maintenance").dump())), plain_json(json{{"id", 11}, {"ok", nullptr}}));
  EXPECT_EQ(plain_json(reply_of(writer, request("reconcile_invoice_payment").dump())), plain_json(reached));
}

// Eight sessions at once on the leases, the ring and the maintenance state: every notice number
// is handed out once, in order, and each user's holds come and go as that user asked.
TEST_F(SessionOperations, EightSessionsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> refused_busy{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. Everything else is captured by reference, which is sound because the threads are joined
    // before those variables go out of scope.
    threads.emplace_back([&, t] {
      auto me = user(100 + t, "user" + std::to_string(t), t == 0 ? admin() : writes_everything());
      for (int r = 0; r < kRounds; ++r) {
        // The clock advances one millisecond a round and ends at 299 ms, so no lease can lapse
        // during the run and every hold must be released explicitly.
        me.now = kRemoteT0 + std::chrono::milliseconds(r);
        // A record of one's own and one everybody wants.
        if (!boundary::leases::acquire_lease(me, lease("invoices", 1000 + t))) std::abort();
        // The only refusal allowed here is that another user has the record. The handlers are
        // called directly, without the gate, so maintenance being on for a moment does not refuse
        // an acquire.
        auto shared = boundary::leases::acquire_lease(me, lease("customers", 1));
        if (!shared) {
          if (shared.error().code != "record_busy") std::abort();
          ++refused_busy;
        }
        (void)boundary::leases::renew_lease(me, lease("invoices", 1000 + t));
        (void)boundary::leases::release_lease(me, lease("customers", 1));
        if (!boundary::leases::release_lease(me, lease("invoices", 1000 + t))) std::abort();
        boundary::news::publish_row_changed(host, "invoices", r);
        (void)boundary::news::catch_up(me, json{{"seen", r}});
        (void)boundary::maintenance::held_by_other(host, me);
        // Only the administrator's thread does this, in rounds 0, 50 and so on up to 250. Entering
        // is refused whenever another thread has a live hold, so its result is ignored; the leave
        // that follows makes sure the books are open at the end.
        if (t == 0 && r % 50 == 0) {
          (void)boundary::maintenance::enter_maintenance(me, json{{"force", false}});
          (void)boundary::maintenance::leave_maintenance(me, nullptr);
        }
      }
    });
  }
  // All threads must have finished before the totals are read, or a hold still in use would count
  // as left over.
  for (auto& th : threads) th.join();
  EXPECT_EQ(leases_held(), 0u) << "every hold taken was released";
  EXPECT_EQ(boundary::maintenance::held_by_other(host, user(1, "x", AreaGrants{})), std::nullopt);
  // Thousands of notices have gone out by now, so the ring must be exactly full. Two publishers
  // sharing a number, or storing theirs out of turn, would break the step of one between
  // neighbours.
  host.with_news([&](const boundary::NewsRing& ring) {
    ASSERT_EQ(ring.notices.size(), boundary::NewsRing::kCapacity);
    for (std::size_t i = 1; i < ring.notices.size(); ++i) EXPECT_EQ(ring.notices[i].seq, ring.notices[i - 1].seq + 1);
    EXPECT_EQ(ring.notices.back().seq, ring.latest());
  });
  // 8 threads times 300 rounds times 2 is 4800. The strict comparison holds because each round
  // also publishes the freeing of the thread's own invoice.
  EXPECT_GT(host.with_news([](const boundary::NewsRing& ring) { return ring.latest(); }),
            std::uint64_t{kThreads} * kRounds * 2) << "each round published at least its acquire and its row";
}

}  // namespace
}  // namespace velquorn::test
