// The bank register's rules for a line's texts, and how they reach the payee rows kept in the
// file: a description the register composed read back into its parts; the kept rows made by
// whatever rules the program set at its start, through the database's functions; and a program
// that has set none (or half of them) refused at the opening with a message that names the call
// it lacks, the file left as it was for a program that has.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/month_balances.h"
#include "db/register_functions.h"
#include "db/register_payees.h"
#include "services/banking/register_rules.h"
#include "support/bare_write.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"

namespace velquorn::test {
namespace {

using bank_register_service::parse_register_description;
using bank_register_service::RegisterDescriptionParts;

std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

TEST(RegisterDescription, ReadsBackItsParts) {
  struct Case {
    const char* text;
    const char* entry_type;
    const char* check_number;
    const char* payee;
    const char* memo;
  };
  const Case cases[] = {
      {"Check #1042 — Acme Supply (May rent)", "check", "1042", "Acme Supply", "May rent"},
      {"Check #1042", "check", "1042", nullptr, nullptr},
      {"Check #1042 (rent)", "check", "1042", nullptr, "rent"},
      {"Check # — Acme", "check", nullptr, "Acme", nullptr},
      {"Check #  1042  —   Acme  ", "check", "1042", "Acme", nullptr},
      {"Check #1042 — ", "check", "1042", nullptr, nullptr},
      {"Check #7 — Acme — Corp", "check", "7", "Acme — Corp", nullptr},
      {"Check #5 — Acme ( )", "check", "5", "Acme", " "},  // the memo is not trimmed
      {"Withdrawal — ATM", "withdrawal", nullptr, "ATM", nullptr},
      {"Deposit — City Water", "deposit", nullptr, "City Water", nullptr},
      {"Deposit (refund)", "deposit", nullptr, nullptr, "refund"},
      {"Deposit (refund (part))", "deposit", nullptr, nullptr, "part)"},
      {"Deposit — Joe (Jr)", "deposit", nullptr, "Joe", "Jr"},
      {"Deposit — Joe (Jr) paid", "deposit", nullptr, "Joe (Jr) paid", nullptr},
      {"Deposit ()", "deposit", nullptr, nullptr, nullptr},
      {"Deposit from Bob", "deposit", nullptr, nullptr, nullptr},
      {"Deposit ", "deposit", nullptr, nullptr, nullptr},
      {"Transfer out — Savings", "transfer", nullptr, "Savings", nullptr},
      {"Transfer in", "transfer_in", nullptr, nullptr, nullptr},
      {"Transfer in — Savings (sweep)", "transfer_in", nullptr, "Savings", "sweep"},
      {"Transfer — Savings", "transfer", nullptr, "Savings", nullptr},
      {"Transfer", "transfer", nullptr, nullptr, nullptr},
      {"Transfer outgoing", "transfer", nullptr, nullptr, nullptr},
      // No kind word: nothing at all is read, not even what looks like a payee or memo.
      {"Checking account", nullptr, nullptr, nullptr, nullptr},
      {"deposit — City Water", nullptr, nullptr, nullptr, nullptr},
      {"Deposit\t— City Water", nullptr, nullptr, nullptr, nullptr},
      {"Rent — Landlord (May)", nullptr, nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const RegisterDescriptionParts want{opt(c.check_number), opt(c.payee), opt(c.memo),
                                        opt(c.entry_type)};
    const RegisterDescriptionParts got = parse_register_description(c.text);
    EXPECT_EQ(got.entry_type, want.entry_type) << c.text;
    EXPECT_EQ(got.check_number, want.check_number) << c.text;
    EXPECT_EQ(got.payee, want.payee) << c.text;
    EXPECT_EQ(got.memo, want.memo) << c.text;
  }
}

// Other rules for the life of one scope, taken by the companies opened meanwhile; those set
// before are put back after it.
class RegisterRulesFor {
 public:
  explicit RegisterRulesFor(const db::RegisterRules* rules) : before_(db::set_register_rules(rules)) {}
  ~RegisterRulesFor() { (void)db::set_register_rules(before_); }
  RegisterRulesFor(const RegisterRulesFor&) = delete;
  RegisterRulesFor& operator=(const RegisterRulesFor&) = delete;

 private:
  const db::RegisterRules* before_;
};

std::string stand_in_key(const db::RegisterLineSources& s) {
  return "key of " + std::string(s.entry_description.value_or("?")) + " from " + std::string(s.source_type);
}
std::string stand_in_words(const db::RegisterSearchSources& s) {
  return "words of " + std::string(s.line.entry_description.value_or("?")) + " with " +
         std::to_string(s.other_lines) + " other";
}
const db::RegisterRules kStandInRules{.payee_key = stand_in_key, .searched_words = stand_in_words};
const db::RegisterRules kKeyAlone{.payee_key = stand_in_key};
const db::RegisterRules kWordsAlone{.searched_words = stand_in_words};

// A bank account on the chart's first account, and a deposit from Acme written in its register
// by plain SQL (no details row: its texts are read from the description), the other side on the
// chart's last account. Answers the bank line's id.
std::int64_t write_deposit(db::Database& db) {
  run_sql(db,
          "INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Operating', (SELECT MIN(id) FROM accounts)); "
          "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
          "VALUES ('RR-1', '2024-03-01', 'Deposit \u2014 Acme', 'bank_register', 1);");
  const std::int64_t line = insert_row(
      db,
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "VALUES ((SELECT MAX(id) FROM journal_entries), (SELECT MIN(id) FROM accounts), 100, 0, 1)");
  (void)insert_row(
      db,
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "VALUES ((SELECT MAX(id) FROM journal_entries), (SELECT MAX(id) FROM accounts), 0, 100, 2)");
  return line;
}

TEST(RegisterRules, TheKeptPayeesAreMadeByTheRulesTheProgramSet) {
  const std::string gap(1, bank_register_service::kRegisterWordGap);
  struct Case {
    const char* what;
    const db::RegisterRules* rules;  // none: the program's own, as its start set them
    std::string payee;
    std::string words;
  };
  const Case cases[] = {
      {"the register's own", nullptr, "acme",
       gap + "acme" + gap + gap + gap + "deposit \u2014 acme" + gap + gap + gap},
      {"a stand-in's", &kStandInRules, "key of Deposit \u2014 Acme from bank_register",
       "words of Deposit \u2014 Acme with 1 other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Made under the program's rules; opened again under the case's, as a program would open it.
    fresh_company(dir.path()).reset();
    std::optional<RegisterRulesFor> rules;
    if (c.rules) rules.emplace(c.rules);
    auto db = db::Database::open(dir / "accounting.db");
    ASSERT_TRUE(db) << db.error().message;
    const std::int64_t line = write_deposit(**db);
    const TextRows rows = query_rows(
        **db, "SELECT payee, CAST(words AS TEXT) FROM perf_register_payees WHERE line_id = " + std::to_string(line));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.payee);
    EXPECT_EQ(rows[0][1], c.words);
    // Made again from the books all at once, the rows come out the same.
    run_sql(**db, "DELETE FROM perf_register_payees");
    {
      auto conn = (*db)->lock();
      ASSERT_TRUE(db::rebuild_register_payees(conn));
    }
    EXPECT_EQ(query_rows(**db, "SELECT payee, CAST(words AS TEXT) FROM perf_register_payees WHERE line_id = " +
                                   std::to_string(line)),
              rows);
  }
}

TEST(RegisterRules, AProgramWithoutThemIsRefusedAtTheOpeningAndTheFileKept) {
  struct Case {
    const char* what;
    const db::RegisterRules* rules;
  };
  const Case cases[] = {
      {"none set", nullptr},
      {"a payee key without searched words", &kKeyAlone},
      {"searched words without a payee key", &kWordsAlone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::int64_t line = 0;
    {
      auto db = fresh_company(dir.path());
      line = write_deposit(*db);
    }
    for (const auto& file : {dir / "accounting.db", dir / "new.db"}) {
      SCOPED_TRACE(file.filename().string());
      {
        RegisterRulesFor rules(c.rules);
        EXPECT_FALSE(db::register_rules_set());
        auto refused = db::Database::open(file);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find("perf_register_payees"), std::string::npos) << refused.error().message;
        EXPECT_NE(refused.error().message.find(db::kRegisterRulesMissing), std::string::npos)
            << refused.error().message;
      }
      // The program's own rules back: the same file opens, its books as they were.
      ASSERT_TRUE(db::register_rules_set());
      auto db = db::Database::open(file);
      ASSERT_TRUE(db) << db.error().message;
      if (file.filename() == "accounting.db") {
        EXPECT_EQ(query_rows(**db, "SELECT payee FROM perf_register_payees WHERE line_id = " + std::to_string(line)),
                  (TextRows{{"acme"}}));
      }
    }
  }
}

// The functions are registered on a connection once: registered again, SQLite would expire every
// statement prepared on it, so each cached statement would be prepared again after every notice
// of another program's commit. Other rules set since are taken up, and a connection opened after
// another closed (a handle SQLite may give the same address) has them as its own.
TEST(RegisterRules, TheFunctionsAreRegisteredOnceOnAConnectionAndAgainForOtherRules) {
  constexpr std::string_view kPayee =
      "SELECT vq_register_payee('bank_register', 'Deposit \u2014 Acme', NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL)";
  constexpr std::string_view kCached = "SELECT COUNT(*) FROM journal_entries WHERE entry_date >= ?1";
  struct Case {
    const char* what;
    // What is done between two runs of a cached statement on the company's connection.
    void (*between)(db::Database&, db::Connection&);
    const db::RegisterRules* rules;  // set before `between`; none: the program's own
    std::string payee;               // what the payee function answers after it
    bool prepared_again;
  };
  const Case cases[] = {
      {"registered again with the same rules",
       [](db::Database&, db::Connection& c) { ASSERT_TRUE(db::make_register_functions(c)); }, nullptr, "acme", false},
      {"another program's commit noticed",
       [](db::Database& db, db::Connection&) {
         write_behind_the_back(db.file(), "UPDATE accounts SET name = name || ' ' WHERE id = (SELECT MIN(id) FROM accounts)");
         db::notice_outside_writes(db);
       },
       nullptr, "acme", false},
      {"registered again under other rules",
       [](db::Database&, db::Connection& c) { ASSERT_TRUE(db::make_register_functions(c)); }, &kStandInRules,
       "key of Deposit \u2014 Acme from bank_register", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto db = fresh_company(dir.path());
    ASSERT_TRUE(db);
    auto conn = db->lock();
    const auto run_cached = [&]() -> int {
      auto st = conn.prepare(kCached);
      EXPECT_TRUE(st) << st.error().message;
      if (!st) return -1;
      st->bind_all(std::string("2024-01-01"));
      EXPECT_TRUE(st->step());
      return sqlite3_stmt_status(st->raw(), SQLITE_STMTSTATUS_REPREPARE, 0);
    };
    const int before = run_cached();
    ASSERT_GE(before, 0);
    std::optional<RegisterRulesFor> rules;
    if (c.rules) rules.emplace(c.rules);
    c.between(*db, conn);
    EXPECT_EQ(run_cached() > before, c.prepared_again);
    auto payee = conn.prepare(kPayee);
    ASSERT_TRUE(payee) << payee.error().message;
    auto row = payee->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(payee->text_view(0), c.payee);
  }
  // Companies opened one after another, each closed first.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    auto db = fresh_company(dir.path());
    ASSERT_TRUE(db);
    auto conn = db->lock();
    auto payee = conn.prepare(kPayee);
    ASSERT_TRUE(payee) << payee.error().message;
    auto row = payee->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(payee->text_view(0), "acme");
  }
}

}  // namespace
}  // namespace velquorn::test
