/*
 * Checks the audit log from the writing of an entry through its reading and pruning to the
 * commands that serve it. A RemoteRequestScope gives its thread a user and an empty list of
 * touched rows. While it lasts, log_change and record_row_snapshot stamp that user and add to the
 * list, and its end puts the earlier values back. The AuditLog tests write in this way and read
 * the table back in id order. The AuditQuery tests start from four entries with chosen timestamps,
 * since filters, ties and pruning depend on them, and fix the clock where the cutoff is worked out
 * from today.
 */
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include <chrono>
#include <latch>
#include <limits>
#include <stdexcept>
#include <thread>

#include "app/command_table.h"
#include "commands/security/audit_commands.h"
#include "common/clock.h"
#include "db/all_rows.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"
#include "support/company_fixture.h"

using namespace velquorn;
namespace audit = velquorn::audit_service;

namespace {

// A failed assertion here leaves only this helper; the calling test is marked as failed but goes
// on.
void exec(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  auto r = c.exec(sql);
  ASSERT_TRUE(r) << r.error().message << "\n" << sql;
}

// Ordered by id, that is by order of writing, so tests can pick entries by position. A failed read
// is reported and gives an empty list, which the size checks in the tests then catch.
std::vector<models::AuditLogEntry> all_entries(db::Database& db) {
  auto c = db.lock();
  auto st = c.prepare(std::string(models::kAuditLogColumns) + " ORDER BY id");
  EXPECT_TRUE(st);
  auto rows = db::read_all(*st, models::map_audit_log_row);
  EXPECT_TRUE(rows) << rows.error().message;
  return rows ? *rows : std::vector<models::AuditLogEntry>{};
}

// Writes an entry with a chosen timestamp (the column default would be now).
void add_entry(db::Database& db, std::string_view table, std::int64_t id, std::string_view action,
               std::string_view timestamp) {
  // The database is locked again here even when the calling test already holds it on the same
  // thread, as the test with 510 entries does, so the lock has to allow that.
  auto c = db.lock();
  auto st = c.prepare(
      "INSERT INTO audit_log (table_name, record_id, action, new_values, timestamp) "
      "VALUES (?1, ?2, ?3, '{}', ?4)");
  ASSERT_TRUE(st);
  st->bind_all(table, id, action, timestamp);
  ASSERT_TRUE(st->run());
}

class AuditLog : public test::CompanyDbTest {
 protected:
  void TearDown() override {
    // No test may leave a user behind on the test thread.
    EXPECT_EQ(audit::current_audit_user(), std::nullopt);
    // Returns to the real clock, so a time fixed by one test does not reach the next.
    clock::set_fixed(std::nullopt);
  }
};

// Outside a request scope an entry is written without a user and no row is remembered as touched.
// The two calls also keep apart old values that are absent and old values that are an empty text.
TEST_F(AuditLog, AnEntryWrittenAtTheDesktopHasNoUser) {
  ASSERT_TRUE(audit::log_change(*db, "customers", 7, "INSERT", std::nullopt,
                                R"({"company_name":"Acme","email":null})"));
  ASSERT_TRUE(audit::log_change(*db, "customers", 7, "UPDATE", std::string(""), "{}"));
  const auto entries = all_entries(*db);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].table_name, "customers");
  EXPECT_EQ(entries[0].record_id, 7);
  EXPECT_EQ(entries[0].action, "INSERT");
  EXPECT_EQ(entries[0].old_values, std::nullopt);
  EXPECT_EQ(entries[0].new_values, R"({"company_name":"Acme","email":null})");
  EXPECT_EQ(entries[0].user_id, std::nullopt);
  EXPECT_EQ(entries[0].timestamp.size(), 19u);  // "YYYY-MM-DD HH:MM:SS"
  EXPECT_EQ(entries[1].old_values, "");          // an empty text stays an empty text
  EXPECT_FALSE(audit::is_touched("customers", 7));  // nothing recorded at the desktop
}

// Two changes to one row give two log entries but a single touched row. The table name is matched
// with its case, so "Customers" is a different key.
TEST_F(AuditLog, ARemoteRequestStampsItsUserAndRemembersRowsOnce) {
  {
    audit::RemoteRequestScope scope({1, "Dana Field"});
    EXPECT_EQ(audit::current_audit_user(), "Dana Field");
    ASSERT_TRUE(audit::log_change(*db, "customers", 3, "UPDATE", "{}", R"({"email":"a@b.test"})"));
    ASSERT_TRUE(audit::log_change(*db, "customers", 3, "UPDATE", "{}", R"({"email":"c@d.test"})"));
    EXPECT_TRUE(audit::is_touched("customers", 3));
    EXPECT_FALSE(audit::is_touched("Customers", 3));
    EXPECT_FALSE(audit::is_touched("customers", 4));
    // The call swaps the list for the one passed in and returns the former. Reading the size this
    // way empties the list, so the next lines put it back.
    const auto rows = audit::replace_touched_rows({});
    EXPECT_EQ(rows.size(), 1u);
    audit::replace_touched_rows(rows);
  }
  // Written after the scope has closed, hence without a user; the touched row is forgotten as
  // well.
  ASSERT_TRUE(audit::log_change(*db, "customers", 3, "DELETE", "", std::nullopt));
  const auto entries = all_entries(*db);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].user_id, "1");
  EXPECT_EQ(entries[1].user_id, "1");
  EXPECT_EQ(entries[2].user_id, std::nullopt);  // the request has ended
  EXPECT_FALSE(audit::is_touched("customers", 3));
}

// Leaves the scope either by a return before anything is logged or by the normal end, so that both
// paths run the scope's destructor.
Status handler_that_returns_early(db::Database& db, bool bail) {
  audit::RemoteRequestScope scope({2, "Early Bird"});
  if (bail) return fail(AppError::validation("refused"));
  return audit::log_change(db, "vendors", 1, "INSERT", std::nullopt, "{}");
}

// Covers an early return, a normal return, an exception and nested scopes. The restoring depends
// on the destructor alone, so no handler has to clean up by hand.
TEST_F(AuditLog, TheScopeRestoresThePreviousValuesOnEveryPath) {
  EXPECT_FALSE(handler_that_returns_early(*db, true));
  EXPECT_EQ(audit::current_audit_user(), std::nullopt);
  EXPECT_TRUE(handler_that_returns_early(*db, false));
  EXPECT_EQ(audit::current_audit_user(), std::nullopt);
  // The second call did log vendor 1; the record of it ended with its scope.
  EXPECT_FALSE(audit::is_touched("vendors", 1));

  try {
    audit::RemoteRequestScope scope({3, "Thrower"});
    throw std::runtime_error("handler failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(audit::current_audit_user(), std::nullopt);

  // Nested requests put back the outer request's user and rows.
  {
    audit::RemoteRequestScope outer({4, "Outer"});
    ASSERT_TRUE(audit::log_change(*db, "vendors", 2, "INSERT", std::nullopt, "{}"));
    {
      audit::RemoteRequestScope inner({5, "Inner"});
      // The inner request starts with a list of its own, so the row touched by the outer one is
      // not visible here, yet it is back once the inner scope ends.
      EXPECT_FALSE(audit::is_touched("vendors", 2));
      EXPECT_EQ(audit::current_audit_user(), "Inner");
    }
    EXPECT_EQ(audit::current_audit_user(), "Outer");
    EXPECT_TRUE(audit::is_touched("vendors", 2));
  }
}

// One thread acts as a remote request and the other as the desktop, at the same time and on one
// database. The user and the touched rows belong to the thread, so neither may see the other's.
TEST_F(AuditLog, ThreadsNeverSeeEachOthersUserOrRows) {
  // The first latch makes both threads finish their write before either looks. The second keeps
  // the remote scope open until the desktop thread has looked; without it the scope might already
  // be gone and the check would prove nothing.
  std::latch both_inside(2);
  std::latch both_checked(2);
  // The threads only store what they saw; the checks run on the main thread after the joins. The
  // starting values are the failing ones for the two flags, so a check that did not run cannot
  // pass.
  struct Seen {
    std::optional<std::string> user;
    bool sees_own = false;
    bool sees_other = true;
  } alice, desktop;
  std::thread remote([&] {
    audit::RemoteRequestScope scope({6, "Alice"});
    (void)audit::log_change(*db, "customers", 1, "UPDATE", "{}", "{}");
    both_inside.arrive_and_wait();
    alice.user = audit::current_audit_user();
    alice.sees_own = audit::is_touched("customers", 1);
    alice.sees_other = audit::is_touched("customers", 2);
    both_checked.arrive_and_wait();
  });
  std::thread local([&] {
    (void)audit::log_change(*db, "customers", 2, "UPDATE", "{}", "{}");
    both_inside.arrive_and_wait();
    desktop.user = audit::current_audit_user();
    desktop.sees_other = audit::is_touched("customers", 1);
    both_checked.arrive_and_wait();
  });
  // The results may be read only after both joins, which also make the threads' writes visible
  // here.
  remote.join();
  local.join();
  EXPECT_EQ(alice.user, "Alice");
  EXPECT_TRUE(alice.sees_own);
  EXPECT_FALSE(alice.sees_other);
  EXPECT_EQ(desktop.user, std::nullopt);
  EXPECT_FALSE(desktop.sees_other);
  // Record 1 was written inside the scope of user 6 and record 2 outside any. The threads may
  // write in either order, so the record decides what is expected and not the position.
  for (const auto& e : all_entries(*db))
    EXPECT_EQ(e.user_id, e.record_id == 1 ? std::optional<std::string>("6") : std::nullopt);
}

// A log entry that cannot be written must not cost the caller its transaction. In SQLite,
// RAISE(ABORT) undoes the failing statement alone, so customer 9, inserted just before, is still
// there to commit.
TEST_F(AuditLog, AFailedInsertLeavesTheCallersWorkIntact) {
  exec(*db, "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log "
            "BEGIN SELECT RAISE(ABORT, 'audit log is closed'); END");
  audit::RemoteRequestScope scope({7, "Remote"});
  {
    // The lock is held for the whole transaction while log_change works on the same database from
    // the same thread, so its insert takes part in this transaction.
    auto c = db->lock();
    auto tx = db::Transaction::begin(c);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(c.exec("INSERT INTO customers (id, company_name) VALUES (9, 'Kept')"));
    auto r = audit::log_change(*db, "customers", 9, "INSERT", std::nullopt, "{}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "Failed to write audit log: The change does not fit the records already kept, so it "
              "was not saved.");
    EXPECT_TRUE(c.in_transaction());  // the caller's transaction is still open
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_TRUE(audit::is_touched("customers", 9));  // recorded before the insert, kept
  auto c = db->lock();
  auto st = c.prepare("SELECT company_name FROM customers WHERE id = 9");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(st->get_text(0).value_or(""), "Kept");
  auto n = c.prepare("SELECT COUNT(*) FROM audit_log");
  ASSERT_TRUE(n && *n->step());
  // The fallback of -1 keeps an unreadable count from passing as zero.
  EXPECT_EQ(n->get_int64(0).value_or(-1), 0);
}

TEST_F(AuditLog, EverySecretColumnExistsInTheSchema) {
  // A misspelt entry would silently let that secret through.
  auto c = db->lock();
  for (const auto& s : audit::secret_columns()) {
    auto st = c.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    ASSERT_TRUE(st);
    st->bind_all(s.table, s.column);
    auto row = st->step();
    ASSERT_TRUE(row);
    EXPECT_TRUE(*row) << s.table << "." << s.column;
  }
  EXPECT_TRUE(audit::is_secret_column("employees", "ssn_encrypted"));
  EXPECT_TRUE(audit::is_secret_column("encryption_settings", "key_salt"));
  // The list goes by table and column together. This column is not on it, yet a snapshot masks it
  // because of its name, as the next test shows; "password" is not secret for a table that is not
  // listed with it.
  EXPECT_FALSE(audit::is_secret_column("employees", "ssn_last_four"));
  EXPECT_FALSE(audit::is_secret_column("customers", "password"));
}

// A snapshot reads the row as it now stands and logs its columns as JSON, with a mark in place of
// each secret. Plain fields such as the pay rate and the last four digits of the bank account
// remain readable.
TEST_F(AuditLog, ASnapshotOfAnEmployeeHoldsNoSecret) {
  exec(*db, "INSERT INTO employees (id, first_name, last_name, pay_rate, bank_routing_number, "
            "bank_account_number, bank_account_last_four, ssn_encrypted, ssn_last_four) VALUES "
            "(5, 'Eve', 'Stone', 52000, '021000021', '9876543210', '3210', 'ENC:c2VjcmV0', "
            "'6789')");
  {
    audit::RemoteRequestScope scope({8, "Payroll Clerk"});
    // The flag chooses the action: true logs an INSERT, false an UPDATE. This call also marks the
    // row as touched, which is how the second one knows to stay silent.
    audit::record_row_snapshot(*db, "employees", 5, /*created=*/true);
    // Already logged in this request: no second entry.
    audit::record_row_snapshot(*db, "employees", 5, /*created=*/false);
  }
  auto entries = all_entries(*db);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "INSERT");
  EXPECT_EQ(entries[0].user_id, "8");
  EXPECT_EQ(entries[0].old_values, std::nullopt);
  ASSERT_TRUE(entries[0].new_values);
  const json values = json::parse(*entries[0].new_values);
  EXPECT_EQ(values["first_name"], "Eve");
  EXPECT_EQ(values["pay_rate"], 52000.0);
  EXPECT_EQ(values["bank_account_last_four"], "3210");
  // Any column named for a social security number is masked, its last four digits included.
  EXPECT_EQ(values["ssn_last_four"], "(on file)");
  // A plain column without a value stays in the snapshot as null and is not dropped.
  EXPECT_TRUE(values["termination_date"].is_null());
  for (const char* secret : {"bank_routing_number", "bank_account_number", "ssn_encrypted"})
    EXPECT_EQ(values[secret], "(on file)") << secret;
  // Searches the raw text as well, so a secret would be found even under a key not checked above.
  for (const char* text : {"021000021", "9876543210", "ENC:"})
    EXPECT_EQ(entries[0].new_values->find(text), std::string::npos) << text;
}

TEST_F(AuditLog, ASnapshotMasksSecretsByNameAndByListAndLeavesOutBookkeeping) {
  // One column for each rule. Names are matched whatever their case, as Social_Security_No shows,
  // and tax_id is masked while tax_id_type is not. The row version, the timestamps and the author
  // columns are bookkeeping and must be absent from the result.
  exec(*db, "CREATE TABLE probe (id INTEGER PRIMARY KEY, ssn TEXT, Social_Security_No TEXT, "
            "bank_account_number TEXT, api_token TEXT, tax_id TEXT, tax_id_type TEXT, scan BLOB, "
            "ratio REAL, note TEXT, row_version INTEGER, created_at TEXT, updated_at TEXT, "
            "created_by TEXT, updated_by TEXT)");
  // The literal 9e999 overflows to infinity, which JSON cannot express, so the ratio comes out as
  // null. The blob is replaced by "(file)". The secret that is NULL gives an empty text instead of
  // the mask, so a reader can tell that none was on file.
  exec(*db, "INSERT INTO probe VALUES (1, '123-45-6789', 'x', NULL, 't', '12-3456789', 'ein', "
            "x'00ff', 9e999, 'plain', 4, 'c', 'u', 'Dana', 'Lee')");
  // Works whether or not the settings row already exists: on a conflict the account is set on the
  // row with id 1.
  exec(*db, "INSERT INTO direct_deposit_settings (id, offset_account) VALUES (1, '55501234') "
            "ON CONFLICT(id) DO UPDATE SET offset_account = excluded.offset_account");
  {
    audit::RemoteRequestScope scope({3, "Clerk"});
    audit::record_row_snapshot(*db, "probe", 1, true);
    audit::record_row_snapshot(*db, "direct_deposit_settings", 1, false);
  }
  const auto entries = all_entries(*db);
  ASSERT_EQ(entries.size(), 2u);
  const json probe = json::parse(*entries[0].new_values);
  // The whole object is compared, so a bookkeeping column that slipped in would fail the test just
  // as a wrong mask would.
  EXPECT_EQ(probe, json::parse(R"j({"id":1,"ssn":"(on file)","Social_Security_No":"(on file)",
      "bank_account_number":"","api_token":"(on file)","tax_id":"(on file)","tax_id_type":"ein",
      "scan":"(file)","ratio":null,"note":"plain"})j"));
  // A listed secret whose name marks nothing is masked all the same.
  const json deposit = json::parse(*entries[1].new_values);
  EXPECT_EQ(deposit["offset_account"], "(on file)");
  EXPECT_EQ(entries[1].new_values->find("55501234"), std::string::npos);
}

// Four kinds of stored user: an id found in the users table, an id that is not there, none at all,
// and a text that is no id. Only the first is turned into a name; the others come back as stored.
TEST_F(AuditLog, TheLogNamesEachEntrysUserFromTheUsersTable) {
  exec(*db, "INSERT INTO users (id, login, display_name, password_hash) VALUES (4, 'kim', 'Kim Ray', 'h')");
  {
    audit::RemoteRequestScope scope({4, "Kim (old name)"});
    ASSERT_TRUE(audit::log_change(*db, "customers", 1, "UPDATE", std::nullopt, "{}"));
  }
  {
    audit::RemoteRequestScope scope({9, "Gone User"});
    ASSERT_TRUE(audit::log_change(*db, "customers", 2, "UPDATE", std::nullopt, "{}"));
  }
  ASSERT_TRUE(audit::log_change(*db, "customers", 3, "UPDATE", std::nullopt, "{}"));
  // Inserted directly, since log_change takes its user from the scope and this case needs a name
  // where the id goes.
  exec(*db, "INSERT INTO audit_log (table_name, record_id, action, user_id) VALUES ('customers', 4, 'UPDATE', 'Pat')");
  auto named = audit::query_named_audit_log(*db, models::AuditFilter{});
  ASSERT_TRUE(named);
  // The entries may share one second, so they are looked up by record and not by position.
  std::map<std::int64_t, std::optional<std::string>> by_record;
  for (const auto& e : *named) by_record[e.entry.record_id] = e.user_name;
  EXPECT_EQ(by_record[1], "Kim Ray");  // the id, not the name at the time, decides
  EXPECT_EQ(by_record[2], "9");        // no such user: the stored text
  EXPECT_EQ(by_record[3], std::nullopt);
  EXPECT_EQ(by_record[4], "Pat");
  json j = (*named)[0];
  EXPECT_TRUE(j.contains("user_name"));
  EXPECT_TRUE(j.contains("user_id"));
}

// Without the created flag the action follows from the row itself: user 2 exists and gives an
// UPDATE, user 99 does not and gives a DELETE with no values on either side.
TEST_F(AuditLog, SnapshotsOfChangedAndDeletedRows) {
  exec(*db, "INSERT INTO users (id, login, display_name, password_hash) "
            "VALUES (2, 'dana', 'Dana', '$argon2id$v=19$secret')");
  audit::record_row_snapshot(*db, "users", 2, false);  // at the desktop: nothing
  EXPECT_TRUE(all_entries(*db).empty());
  {
    audit::RemoteRequestScope scope({9, "Admin"});
    audit::record_row_snapshot(*db, "users", 2, false);
    audit::record_row_snapshot(*db, "users", 99, false);
    // An unknown table, a text that is more than a name and one of SQLite's own tables write
    // nothing, so only the two entries for users remain. A table name cannot be a bound parameter,
    // which is why it has to be matched with the schema before it is used in SQL.
    audit::record_row_snapshot(*db, "no_such_table", 1, true);
    audit::record_row_snapshot(*db, "users WHERE 1=1; DROP TABLE customers; --", 1, true);
    audit::record_row_snapshot(*db, "sqlite_sequence", 1, true);
  }
  const auto entries = all_entries(*db);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].action, "UPDATE");
  // The password hash is masked although the rest of the row, such as the login, can be read.
  EXPECT_EQ(entries[0].new_values->find("argon2"), std::string::npos);
  EXPECT_NE(entries[0].new_values->find("\"login\":\"dana\""), std::string::npos);
  EXPECT_EQ(entries[1].action, "DELETE");
  EXPECT_EQ(entries[1].record_id, 99);
  EXPECT_EQ(entries[1].old_values, std::nullopt);
  EXPECT_EQ(entries[1].new_values, std::nullopt);
  auto c = db->lock();
  auto known = audit::is_schema_table(c, "customers");
  ASSERT_TRUE(known);
  EXPECT_TRUE(*known);  // still there
}

TEST_F(AuditLog, ExportsNameWhatWasSent) {
  audit::RemoteRequestScope scope({10, "Accountant"});
  // The description holds quotes, so comparing the parsed value shows that it was escaped when
  // written to JSON.
  ASSERT_TRUE(audit::log_export(*db, "w2", 12, "W-2 for \"Eve\" 2024"));
  const auto entries = all_entries(*db);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "EXPORT");
  EXPECT_EQ(entries[0].table_name, "w2");
  EXPECT_EQ(entries[0].user_id, "10");
  EXPECT_EQ(entries[0].old_values, std::nullopt);
  EXPECT_EQ(json::parse(*entries[0].new_values), json({{"sent", "W-2 for \"Eve\" 2024"}}));
}

// Checks the text and the parameters alone, without a database. Only the fields that are set take
// a placeholder, so the end date is ?2 here although it comes fifth in the full filter below. The
// limit comes last, and 500 is bound when none is given.
TEST(AuditQueryText, FiltersBindInOrderWithTheLimitLast) {
  models::AuditFilter f;
  f.table_name = "invoices";
  f.date_to = "2024-03-31 23:59:59";
  auto q = audit::build_audit_query(f);
  EXPECT_EQ(q.sql,
            "SELECT id, table_name, record_id, action, old_values, new_values, user_id, timestamp "
            "FROM audit_log WHERE 1=1 AND table_name = ?1 AND timestamp <= ?2 "
            "ORDER BY timestamp DESC, id DESC LIMIT ?3");
  using P = db::ParamQuery::Value;
  EXPECT_EQ(q.params, (std::vector<P>{P{std::string("invoices")},
                                      P{std::string("2024-03-31 23:59:59")}, P{std::int64_t{500}}}));

  models::AuditFilter all;
  all.table_name = "t";
  all.record_id = 4;
  all.action = "DELETE";
  all.date_from = "a";
  all.date_to = "b";
  all.limit = 7;
  q = audit::build_audit_query(all);
  // With each field set, this pins the order in which conditions are added; the parameters must
  // follow the same order to match their numbers.
  EXPECT_NE(q.sql.find("table_name = ?1 AND record_id = ?2 AND action = ?3 AND timestamp >= ?4 "
                       "AND timestamp <= ?5 ORDER BY timestamp DESC, id DESC LIMIT ?6"),
            std::string::npos);
  EXPECT_EQ(q.params.back(), P{std::int64_t{7}});
}

// Seeds four entries whose ids are 1 to 4 in the order of insertion. Entries 2 and 3 share a
// timestamp, and entry 4 lies exactly on a midnight, the edge that date ranges and pruning turn
// on.
class AuditQuery : public AuditLog {
 protected:
  void SetUp() override {
    AuditLog::SetUp();
    add_entry(*db, "invoices", 1, "INSERT", "2024-03-30 10:00:00");
    add_entry(*db, "invoices", 1, "UPDATE", "2024-03-31 09:00:00");
    add_entry(*db, "customers", 2, "INSERT", "2024-03-31 09:00:00");  // same second
    add_entry(*db, "invoices", 2, "DELETE", "2024-04-01 00:00:00");
  }
  // Returns the ids in the order the query gave them, so a comparison checks the sorting as well
  // as the filter.
  std::vector<std::int64_t> ids(const models::AuditFilter& f) {
    auto r = audit::query_audit_log(*db, f);
    EXPECT_TRUE(r) << r.error().message;
    std::vector<std::int64_t> out;
    if (r)
      for (const auto& e : *r) out.push_back(e.id);
    return out;
  }
};

TEST_F(AuditQuery, FiltersLimitsAndAStableNewestFirstOrder) {
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(ids({}), (V{4, 3, 2, 1}));  // ties on timestamp: higher id first
  models::AuditFilter f;
  // The fields narrow the result together: by table three entries, by record two, by action one.
  f.table_name = "invoices";
  EXPECT_EQ(ids(f), (V{4, 2, 1}));
  f.record_id = 1;
  EXPECT_EQ(ids(f), (V{2, 1}));
  f.action = "UPDATE";
  EXPECT_EQ(ids(f), (V{2}));

  models::AuditFilter dates;
  // Both ends are included as text comparisons. Entry 1 is from the day before and entry 4 is one
  // second past the end.
  dates.date_from = "2024-03-31 00:00:00";
  dates.date_to = "2024-03-31 23:59:59";
  EXPECT_EQ(ids(dates), (V{3, 2}));
  dates.date_to = "2024-03-31";  // a bare date sorts before every time of that day
  EXPECT_EQ(ids(dates), (V{}));

  models::AuditFilter limited;
  // A limit of 0 is taken literally and gives nothing, while SQLite reads a negative limit as no
  // limit.
  limited.limit = 0;
  EXPECT_EQ(ids(limited), (V{}));
  limited.limit = -1;
  EXPECT_EQ(ids(limited), (V{4, 3, 2, 1}));
  limited.limit = 2;
  EXPECT_EQ(ids(limited), (V{4, 3}));
}

TEST_F(AuditQuery, AnEmptyFilterGivesTheNewestFiveHundred) {
  {
    auto c = db->lock();
    auto tx = db::Transaction::begin(c);
    ASSERT_TRUE(tx);
    // One entry per second, from 00:00:00 to 00:08:29 for number 509. With the four older entries
    // there are 514 in all, so the default limit cuts fourteen, and number 509 is the newest.
    for (int i = 0; i < 510; ++i)
      add_entry(*db, "accounts", i, "UPDATE", fmt::format("2025-01-01 00:{:02}:{:02}", i / 60, i % 60));
    ASSERT_TRUE(tx->commit());
  }
  auto r = audit::query_audit_log(*db, {});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 500u);
  EXPECT_EQ(r->front().record_id, 509);
}

// The cutoff is a date and not a moment. Thirty days before noon on 1 May is noon on 1 April, yet
// the entry from midnight that day stays, because the bare date sorts before any time of that day.
TEST_F(AuditQuery, PruneKeepsThirtyDaysFromTheStartOfTheUtcDate) {
  using namespace std::chrono;
  clock::set_fixed(sys_days{2024y / May / 1} + 12h);  // 30 days back: 2024-04-01
  // One day under the minimum is refused before anything is deleted, and so is a negative count.
  auto refused = audit::prune_audit_log(*db, 29);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Retention period must be at least 30 days");
  EXPECT_FALSE(audit::prune_audit_log(*db, -5));
  EXPECT_EQ(all_entries(*db).size(), 4u);

  auto pruned = audit::prune_audit_log(*db, 30);
  ASSERT_TRUE(pruned) << pruned.error().message;
  // The three entries from March are gone, counting both tables: pruning goes by age alone.
  EXPECT_EQ(*pruned, 3);
  const auto left = all_entries(*db);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].timestamp, "2024-04-01 00:00:00");  // the cutoff date itself stays
}

TEST_F(AuditQuery, AHugeRetentionIsOutOfRangeAndDeletesNothing) {
  using namespace std::chrono;
  const auto now = sys_days{2024y / May / 1} + 12h;
  EXPECT_EQ(audit::prune_cutoff(now, 30), "2024-04-01");
  EXPECT_EQ(audit::prune_cutoff(now, 0), "2024-05-01");
  EXPECT_EQ(audit::prune_cutoff(now, std::numeric_limits<std::int64_t>::max()), "");
  // The first number of days whose seconds no longer fit a signed 64-bit integer, so it checks the
  // limit at its edge and not just at the extreme above.
  EXPECT_EQ(audit::prune_cutoff(now, std::numeric_limits<std::int64_t>::max() / 86400 + 1), "");
  // Ten million days cause no such overflow but are more than 27,000 years, which lands far before
  // year 0, where no four-digit year can express the date.
  EXPECT_EQ(audit::prune_cutoff(now, 10'000'000), "");
  clock::set_fixed(now);
  // A period too long to work out counts as keeping everything: the call succeeds and reports zero
  // deleted, unlike one that is too short.
  auto pruned = audit::prune_audit_log(*db, std::numeric_limits<std::int64_t>::max());
  ASSERT_TRUE(pruned) << pruned.error().message;
  EXPECT_EQ(*pruned, 0);
  EXPECT_EQ(all_entries(*db).size(), 4u);
}

// Runs the commands as registered, with JSON arguments and a registry that supplies the database.
// It covers what the service tests above do not: the names of the arguments, the shape of the
// reply and the errors for arguments that cannot be read.
TEST_F(AuditQuery, TheRegisteredCommandsDecodeTheirArguments) {
  app::CommandTable table;
  register_audit_commands(table);
  table.freeze();
  app::StateRegistry registry;
  // The fixture owns the database, so the shared pointer gets a deleter that does nothing;
  // otherwise the registry would free it a second time.
  registry.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
  // Looks the command up, checks that it is asynchronous and asks for the database state alone,
  // and then runs it on the given arguments.
  auto call = [&](std::string_view name, json args) {
    const app::CommandEntry* entry = table.find(name);
    EXPECT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->kind, app::CommandKind::Async);
    EXPECT_EQ(entry->states, (std::vector<std::string_view>{"db"}));
    app::CommandCall c;
    c.name = std::string(name);
    c.payload = std::move(args);
    return entry->run(c, registry);
  };

  auto log = call("get_audit_log", {{"filter", {{"table_name", "invoices"}, {"limit", 2}}}});
  ASSERT_TRUE(log.ok) << log.body;
  const json entries = json::parse(log.body);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["id"], 4);
  // Compared as a list in the order of the reply, so the place of user_name after the stored
  // columns is fixed too.
  const std::vector<std::string> keys = {"id",         "table_name", "record_id", "action",
                                         "old_values", "new_values", "user_id",   "timestamp",
                                         "user_name"};
  std::vector<std::string> got;
  for (auto it = entries[0].begin(); it != entries[0].end(); ++it) got.push_back(it.key());
  EXPECT_EQ(got, keys);
  EXPECT_TRUE(entries[0]["new_values"].is_string());  // the stored text, not parsed

  // The filter may also come as an array, read by position: table, record, action, from, to,
  // limit. A null leaves its field unset, so this asks for record 1 with a limit of 5 and finds
  // its two entries.
  auto as_array = call("get_audit_log", {{"filter", {nullptr, 1, nullptr, nullptr, nullptr, 5}}});
  ASSERT_TRUE(as_array.ok) << as_array.body;
  EXPECT_EQ(json::parse(as_array.body).size(), 2u);

  auto history = call("get_record_audit_history", {{"tableName", "invoices"}, {"recordId", 1}});
  ASSERT_TRUE(history.ok) << history.body;
  EXPECT_EQ(json::parse(history.body).size(), 2u);
  auto none = call("get_record_audit_history", {{"tableName", "bills"}, {"recordId", 1}});
  ASSERT_TRUE(none.ok) << none.body;
  // A record without history is an empty array, not an error.
  EXPECT_EQ(none.body, "[]");

  auto refused = call("prune_audit_log", {{"retentionDays", 29}});
  EXPECT_FALSE(refused.ok);
  // The body of a refusal is the bare message, the same text the service gives.
  EXPECT_EQ(refused.body, "Retention period must be at least 30 days");

  auto bad_filter = call("get_audit_log", {{"filter", {{"limit", "ten"}}}});
  EXPECT_FALSE(bad_filter.ok);
  // A value of the wrong type is reported with both the argument and the field inside it; a
  // missing argument, below, is reported under its own name.
  EXPECT_NE(bad_filter.body.find("`filter`"), std::string::npos) << bad_filter.body;
  EXPECT_NE(bad_filter.body.find("field `limit`"), std::string::npos) << bad_filter.body;
  auto missing = call("get_record_audit_history", {{"tableName", "invoices"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.body.find("recordId"), std::string::npos) << missing.body;
}

}  // namespace
