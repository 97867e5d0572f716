// The host's door log: one line per event as its word with the texts given (absent ones null),
// lines past 180 days removed by the next line written, and a log that cannot be written never
// failing its caller.
#include <gtest/gtest.h>

#include <string>

#include "boundary/access_log.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using boundary::host::AccessEvent;
using boundary::host::AccessLine;
using boundary::host::log_access;

class AccessLogTest : public CompanyDbTest {};

TEST_F(AccessLogTest, EachEventIsOneLineWithItsWordAndNullsForMissingTexts) {
  struct Case {
    AccessEvent event;
    AccessLine line;
    const char* stored;  // event|login|display_name|device_name|address|detail, "-" for null
  };
  const Case cases[] = {
      {AccessEvent::paired, {std::nullopt, std::nullopt, "Front desk", "192.168.1.20", std::nullopt},
       "paired|-|-|Front desk|192.168.1.20|-"},
      {AccessEvent::pairing_refused, {std::nullopt, std::nullopt, "Laptop", "192.168.1.21", "wrong code"},
       "pairing_refused|-|-|Laptop|192.168.1.21|wrong code"},
      {AccessEvent::signed_in, {"ann", "Ann Lee", "Front desk", "192.168.1.20", std::nullopt},
       "signed_in|ann|Ann Lee|Front desk|192.168.1.20|-"},
      {AccessEvent::sign_in_refused, {"bob", std::nullopt, "Front desk", "192.168.1.20", "wrong password"},
       "sign_in_refused|bob|-|Front desk|192.168.1.20|wrong password"},
      {AccessEvent::signed_out,
       {"ann", "Ann Lee", "Front desk", "192.168.1.20", std::string(boundary::host::kRevokedDetail)},
       "signed_out|ann|Ann Lee|Front desk|192.168.1.20|the machine's pairing was revoked"},
  };
  for (const auto& c : cases) {
    exec_sql(*db, "DELETE FROM access_log");
    log_access(*db, c.event, c.line);
    EXPECT_EQ(query_text(*db,
                         "SELECT event || '|' || COALESCE(login, '-') || '|' || COALESCE(display_name, '-') "
                         "|| '|' || COALESCE(device_name, '-') || '|' || COALESCE(address, '-') || '|' || "
                         "COALESCE(detail, '-') FROM access_log"),
              c.stored);
    // Stamped by the database, in UTC to the second.
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM access_log WHERE at = datetime(at) AND "
                             "julianday('now') - julianday(at) < 0.01"),
              1);
  }
}

TEST_F(AccessLogTest, ALineWrittenRemovesTheLinesPastOneHundredEightyDays) {
  exec_sql(*db, "INSERT INTO access_log (at, event, address) VALUES "
                "(datetime('now', '-181 days'), 'signed_in', 'old'), "
                "(datetime('now', '-179 days'), 'signed_in', 'kept')");
  // Nothing removes them until a line is written.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM access_log"), 2);
  log_access(*db, AccessEvent::signed_out, {"ann", "Ann", "Desk", "new", std::nullopt});
  EXPECT_EQ(query_text(*db, "SELECT group_concat(address, ',') FROM (SELECT address FROM access_log ORDER BY id)"),
            "kept,new");
}

TEST_F(AccessLogTest, ALogThatCannotBeWrittenIsPassedOver) {
  exec_sql(*db, "DROP TABLE access_log");
  log_access(*db, AccessEvent::signed_in, {"ann", "Ann", "Desk", "10.0.0.2", std::nullopt});
  // The caller carries on with the database as it was.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'access_log'"), 0);
}

}  // namespace
}  // namespace velquorn::test
