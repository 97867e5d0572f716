// A change and its audit row are one transaction: one commit (one durable write) per change, no
// audit row for a change that was refused, and a refused audit row that leaves the change standing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "ledger/ledger_fixture.h"
#include "services/ledger/account_service.h"
#include "services/sales/customer_service.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/catalog/product_service.h"
#include "services/catalog/service_item_service.h"

namespace velquorn::test {
namespace {

class AuditedWritesTest : public LedgerTest {
 protected:
  // Counts the transactions that reach COMMIT on the company's connection while `action` runs
  // (an autocommit statement counts as one, as it costs one durable write too).
  int commits_during(const std::function<void()>& action) {
    int commits = 0;
    {
      auto c = db->lock();
      sqlite3_commit_hook(c.raw(), [](void* n) { ++*static_cast<int*>(n); return 0; }, &commits);
    }
    action();
    auto c = db->lock();
    sqlite3_commit_hook(c.raw(), nullptr, nullptr);
    return commits;
  }
  std::int64_t audit_rows(std::string_view table) {
    return query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = '" + std::string(table) + "'");
  }
  void refuse_audit_rows() {
    exec("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log "
         "BEGIN SELECT RAISE(ABORT, 'audit log is closed'); END");
  }
  models::JournalEntry manual_entry(std::string number) {
    return entry(std::move(number), "2024-06-01", {{"6200", 12.5, 0}, {"1000", 0, 12.5}});
  }
};

TEST_F(AuditedWritesTest, AJournalEntryAndItsAuditRowCommitOnce) {
  Result<std::int64_t> id = 0;
  EXPECT_EQ(commits_during([&] { id = journal_entry_service::create_journal_entry(*db, manual_entry("A-1")); }), 1);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'journal_entries' AND record_id = ?1", *id), 1);

  // An edit of its figures and the reversal are one commit each as well.
  auto edited = manual_entry("A-1");
  edited.id = *id;
  edited.lines[0].debit_amount = edited.lines[1].credit_amount = 20;
  EXPECT_EQ(commits_during([&] { ASSERT_TRUE(journal_entry_service::update_journal_entry(*db, edited)); }), 1);
  EXPECT_EQ(commits_during([&] {
              ASSERT_TRUE(journal_entry_service::reverse_journal_entry(*db, *id, "2024-06-02", std::nullopt));
            }), 1);
  EXPECT_EQ(audit_rows("journal_entries"), 3);
  EXPECT_DOUBLE_EQ(balance_of("6200"), 0);
}

TEST_F(AuditedWritesTest, ARefusedAuditRowLeavesTheChangeStanding) {
  refuse_audit_rows();
  Result<std::int64_t> id = 0;
  EXPECT_EQ(commits_during([&] { id = journal_entry_service::create_journal_entry(*db, manual_entry("B-1")); }), 1);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM journal_entries WHERE id = ?1", *id), 1);
  EXPECT_DOUBLE_EQ(balance_of("6200"), 12.5);
  EXPECT_EQ(audit_rows("journal_entries"), 0);

  // Inside a caller's transaction too: only the audit insert is taken back.
  {
    auto c = db->lock();
    auto tx = db::Transaction::begin(c);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(journal_entry_service::create_journal_entry(*db, manual_entry("B-2")));
    ASSERT_TRUE(c.in_transaction());
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_DOUBLE_EQ(balance_of("6200"), 25);
}

TEST_F(AuditedWritesTest, ARefusedChangeWritesNoAuditRow) {
  close_books("2024-05-31");
  auto closed = manual_entry("C-1");
  closed.entry_date = "2024-05-15";
  EXPECT_FALSE(journal_entry_service::create_journal_entry(*db, closed));
  // A change that fails after its first rows were written leaves none of them, nor an audit row.
  exec("CREATE TRIGGER refuse_second_line BEFORE INSERT ON journal_entry_lines "
       "WHEN NEW.line_order = 2 BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  auto partial = manual_entry("C-2");
  partial.lines[1].line_order = 2;
  EXPECT_FALSE(journal_entry_service::create_journal_entry(*db, partial));
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM journal_entries"), 0);
  EXPECT_EQ(audit_rows("journal_entries"), 0);
  EXPECT_DOUBLE_EQ(balance_of("6200"), 0);
}

TEST_F(AuditedWritesTest, EveryAuditedRecordChangeCommitsOnce) {
  struct Case {
    const char* what;
    const char* table;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"account", "accounts",
       [&] {
         models::Account a;
         a.account_number = "6990";
         a.name = "Sundries";
         a.account_type_id = 1;
         return account_service::create_account(*db, a).has_value();
       }},
      {"customer", "customers",
       [&] {
         models::Customer c;
         c.company_name = "Acme";
         return customer_service::create_customer(*db, c).has_value();
       }},
      {"service", "services",
       [&] {
         models::Service s;
         s.name = "Design";
         return service_item_service::create_service(*db, s).has_value();
       }},
      {"product with stock", "products",
       [&] {
         models::Product p;
         p.name = "Widget";
         p.track_inventory = true;
         p.quantity_on_hand = 4;
         return product_service::create_product(*db, p).has_value();
       }},
      {"closed period", "company_settings",
       [&] { return ledger_service::close_books_through(*db, "2024-01-31").has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = audit_rows(c.table);
    bool ok = false;
    EXPECT_EQ(commits_during([&] { ok = c.change(); }), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(audit_rows(c.table), before + 1);
  }
  // The product's opening quantity is logged as a stock adjustment in the same commit.
  EXPECT_EQ(audit_rows("stock_adjustments"), 1);
}

}  // namespace
}  // namespace velquorn::test
