// Windows of a register long enough to span many months, read without the whole register kept:
// every window, wherever it starts and whichever way it runs, holds the same rows as the whole
// listing at those places, each with the running balance a plain sum of the lines before it
// gives; the other orders' windows hold the rows of the whole listing sorted by their key; and a
// searched window holds those of them the search keeps.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "register/register_fixture.h"
#include "services/banking/reconciliation_window.h"
#include "services/banking/register_window.h"

namespace velquorn::test {
namespace {

std::int64_t amount_cents(const json& amount) { return std::llround(amount.get<double>() * 100); }

class LongRegisterWindows : public RegisterTest {
 protected:
  std::int64_t acct = 0;
  std::int64_t other = 0;
  static constexpr int kEntries = 420;

  // Entries over fourteen months, three a day on some days, every seventh with a second line on
  // the bank account (so one entry gives two rows), written behind the posting core and the
  // month balances made from them after.
  void SetUp() override {
    static SeededCompany seed;
    static std::int64_t seeded_acct = 0, seeded_other = 0;
    if (set_up_from(seed)) {
      acct = seeded_acct;
      other = seeded_other;
      return;
    }
    acct = bank_account();
    other = bank_account("Savings", "1020", "savings");
    const auto bank = ledger("1010");
    const auto expense = ledger("6000");
    exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
        "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
        "SELECT printf('LR-%05d', i), date('2023-01-01', '+' || (i * 425 / {1}) || ' days'), "
        "'Payee ' || (i % 13), 'journal', 1 FROM n",
        kEntries - 1, kEntries));
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT id, {0}, description, CASE WHEN id % 3 = 0 THEN 10 + (id * 37) % 500 ELSE 0 END, "
        "CASE WHEN id % 3 = 0 THEN 0 ELSE 1 + (id * 53) % 300 + 0.25 END, 1 FROM journal_entries "
        "WHERE entry_number LIKE 'LR-%'",
        bank));
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT id, {0}, 'second', 0, 7.5, 2 FROM journal_entries "
        "WHERE entry_number LIKE 'LR-%' AND id % 7 = 0",
        bank));
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT e.id, {0}, 'offset', SUM(l.credit_amount), SUM(l.debit_amount), 3 "
        "FROM journal_entries e JOIN journal_entry_lines l ON l.journal_entry_id = e.id "
        "WHERE e.entry_number LIKE 'LR-%' GROUP BY e.id",
        expense));
    {
      auto c = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
    }
    seed.keep(*db);
    seeded_acct = acct;
    seeded_other = other;
  }
  void TearDown() override {
    bank_register_service::set_register_making({});
    RegisterTest::TearDown();
  }

  json window(json request) { return ok("get_bank_register", {{"bankAccountId", acct}, {"window", request}}); }
  // The same window as its reply's text, for same_reply.
  std::string window_text(json request) {
    return ok_text("get_bank_register", {{"bankAccountId", acct}, {"window", std::move(request)}});
  }
  // Another account's register kept in this one's place, so that a window of this one is read
  // straight from the books.
  void keep_other() { ok("get_bank_register", {{"bankAccountId", other}, {"window", {{"sort", "payee"}}}}); }
};

TEST_F(LongRegisterWindows, WindowsAnywhereHoldTheWholeListingsRowsWithPlainSumBalances) {
  const json whole = whole_register(acct);
  const auto n = static_cast<std::int64_t>(whole.size());
  ASSERT_EQ(n, kEntries + kEntries / 7);
  // The register asked whole is the same listing, its balances a plain sum of the lines from the oldest.
  ASSERT_EQ(ok("get_bank_register", {{"bankAccountId", acct}, {"limit", 0}}), whole);
  // The whole list in each order, as places in it: the listing's, or sorted by the column with
  // ties in the listing's order whichever the direction. Each row's key is made once a sort.
  auto in_order = [&](const std::string& sort, bool asc) {
    std::vector<std::size_t> places(whole.size());
    for (std::size_t k = 0; k < places.size(); ++k) places[k] = k;
    if (sort == "date") {
      if (asc) std::ranges::reverse(places);
      return places;
    }
    auto key = [&](const json& r) -> json {
      if (sort == "num") return 0;
      const auto lower = [](const json& text) {
        std::string p = text.is_string() ? text.get<std::string>() : "";
        std::ranges::transform(p, p.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return p;
      };
      if (sort == "payee") return lower(r["payee"]);
      if (sort == "category") return lower(r["category"]);
      // The Memo column of a line that is no register entry: its memo, else its description.
      if (sort == "memo") return lower(r["memo"].is_string() && !r["memo"].get<std::string>().empty() ? r["memo"] : r["description"]);
      return amount_cents(r[sort]);
    };
    std::vector<json> keys;
    keys.reserve(whole.size());
    for (const auto& r : whole) keys.push_back(key(r));
    std::ranges::stable_sort(places, [&](std::size_t a, std::size_t b) { return asc ? keys[a] < keys[b] : keys[b] < keys[a]; });
    return places;
  };

  // A window in date order walks from the top, or finds its month first from a start this far in
  // (then its day from the kept counts of the month's days, or, while the totals are being built,
  // walks from the month's edge); the other orders cut the register kept, whatever the seek.
  struct Way {
    std::int64_t seek_from;
    const char* sort;
    bool building = false;
    const char* search = "";
  };
  constexpr auto kNever = std::numeric_limits<std::int64_t>::max();
  const Way ways[] = {{1, "date"},
                      {150, "date"},
                      {1, "date", true},
                      {kNever, "date"},
                      {kNever, "payment"},
                      {kNever, "deposit"},
                      {kNever, "num"},
                      {kNever, "payee"},
                      {kNever, "memo"},
                      {kNever, "category"},
                      {1, "date", false, "Payee 7"},
                      {kNever, "payment", false, "payee 1"},
                      {kNever, "memo", false, "SECOND"}};
  // A search keeps the lines whose description (the only words these lines have but their
  // category) holds it, whatever the case.
  const auto lower = [](std::string t) {
    std::ranges::transform(t, t.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return t;
  };
  // A window's rows do not depend on the way it is read: the first way to ask a window holds it
  // against the whole listing row by row, and the others against that one's reply, where a
  // difference is held row by row again.
  std::map<std::string, std::string> first_replies;
  for (const auto& [seek_from, sort, building, search] : ways) {
    bank_register_service::set_register_making({.seek_from_lines = seek_from});
    exec(building ? "INSERT INTO perf_totals_build (id, token) VALUES (1, 42)" : "DELETE FROM perf_totals_build");
    const bool by_date = std::string_view(sort) == "date";
    const std::string needle = lower(search);
    {
      for (const bool asc : {false, true}) {
        // The rows the window should hold, by their places in the whole listing.
        std::vector<std::size_t> expected;
        for (const auto at : in_order(sort, asc))
          if (lower(whole[at]["description"].get<std::string>()).find(needle) != std::string::npos) expected.push_back(at);
        const auto matched = static_cast<std::int64_t>(expected.size());
        if (!needle.empty()) { ASSERT_TRUE(matched > 0 && matched < n / 2) << matched; }
        for (const std::int64_t start : {std::int64_t{0}, std::int64_t{1}, std::int64_t{59}, std::int64_t{150},
                                         std::int64_t{333}, n - 1, n, n + 5}) {
          for (const std::int64_t limit : {std::int64_t{1}, std::int64_t{37}, std::int64_t{1000}}) {
            SCOPED_TRACE(fmt::format("seek from {}{}, {} {}, searched '{}', from {} for {}", seek_from,
                                     building ? " (totals being built)" : "", sort, asc ? "asc" : "desc", search,
                                     start, limit));
            if (by_date) keep_other();
            json request = {{"sort", sort}, {"direction", asc ? "asc" : "desc"}, {"offset", start}, {"limit", limit}};
            if (!needle.empty()) request["search"] = search;
            std::string text = window_text(request);
            auto [first_reply, first_time] = first_replies.try_emplace(request.dump());
            if (!first_time && same_reply(text, first_reply->second)) continue;
            const json w = parsed_reply(text);
            if (first_time) first_reply->second = std::move(text);
            ASSERT_EQ(w["total"], n);
            ASSERT_EQ(w["matched"], matched);
            const auto first = std::min(start, matched);
            const auto last = std::min(start + limit, matched);
            ASSERT_EQ(static_cast<std::int64_t>(w["lines"].size()), last - first);
            for (auto k = first; k < last; ++k)
              ASSERT_EQ(w["lines"][static_cast<std::size_t>(k - first)], whole[expected[static_cast<std::size_t>(k)]]) << k;
            if (first == last) {
              EXPECT_TRUE(w["opening_balance"].is_null());
              continue;
            }
            // The balance before the window's oldest line (the listing runs newest first), each of
            // its rows being the whole listing's at the place asserted above.
            std::int64_t opening = std::numeric_limits<std::int64_t>::max();
            std::size_t oldest = 0;
            for (auto k = first; k < last; ++k) {
              const auto at = expected[static_cast<std::size_t>(k)];
              if (k == first || at > oldest) {
                oldest = at;
                const json& row = w["lines"][static_cast<std::size_t>(k - first)];
                opening = amount_cents(row["balance"]) - amount_cents(row["deposit"]) + amount_cents(row["payment"]);
              }
            }
            EXPECT_EQ(amount_cents(w["opening_balance"]), opening);
          }
        }
      }
    }
  }
}

// A filtered window in date order, or one between two dates, read straight from the books (the
// filter's lines found by month, then walked by the date index) holds exactly what the same
// window of the kept register holds: its lines with their balances, what it matched, its totals
// without voided entries and its opening balance. The long register gains checks and withdrawals
// written in it (some waiting to print, one voided, one written before the register kept its
// details), money in, and lines cleared in a finished reconciliation and in one not finished.
TEST_F(LongRegisterWindows, FilteredWindowsReadFromTheBooksHoldTheKeptRegistersRows) {
  std::int64_t spoiled = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string date = fmt::format("2023-{:02}-{:02}", 1 + (i * 7) % 12, 1 + (i * 11) % 28);
    if (i % 5 == 0) {
      deposit(acct, date, 30 + i, {{"payee", "Harbor Co"}});
    } else if (i % 5 == 1) {
      write(entry(acct, "withdrawal", date, 4.5 + i, {{"memo", "fee"}}));
    } else {
      const auto id = check(acct, date, 12 + i, {{"reference", std::to_string(2000 + i)}, {"to_print", i % 4 == 0}});
      if (i == 7) spoiled = id;
    }
  }
  ok("void_check", {{"request", {{"kind", "register"}, {"id", spoiled}, {"void_date", "2023-09-14"}}}});
  // Money out written in the register before it kept its details (an upgrade gives them theirs):
  // kind and number read from the text, the number only before the payee's dash and the memo (the
  // last parenthesis closing the text), blank space no number.
  const char* const undetailed[] = {"Check #77 \u2014 Old Payee", "Check", "Checking fee", "Withdrawal #12 \u2014 Cash",
                                    "Withdrawal # \u2014 Cash", "Withdrawal #\u2014 Cash", "Transfer #  (moved)",
                                    "Transfer # (a) (b)", "Transfer out #9", "Transfer in # \t", "Deposit # \u2014 (tip)",
                                    "Deposit # \u2014 (a) (b)", "Withdrawal #(x)", "Withdrawal", "Withdrawal 12",
                                    "Transfer outward #4"};
  int old_entry = 0;
  for (const char* text : undetailed) {
    const auto number = fmt::format("OLD-{}", ++old_entry);
    exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
                     "VALUES ('{}', '2023-05-{:02}', '{}', 'bank_register', 1)",
                     number, old_entry, text));
    exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, "
                     "line_order) SELECT id, {0}, 0, 19.5, 1 FROM journal_entries WHERE entry_number = '{2}' UNION ALL "
                     "SELECT id, {1}, 19.5, 0, 2 FROM journal_entries WHERE entry_number = '{2}'",
                     ledger("1010"), ledger("6000"), number));
  }
  // Money out numbered or not: a paycheck's number in the entry's text or in a pay run's own line,
  // a "#" with no number after it, an entry with two lines on the account (each shows its own
  // text, or the entry's when it has none), and withdrawals with a number and with blank space.
  struct Numbered {
    const char* number;
    const char* source;
    const char* text;
    const char* line_text;
    const char* second_line_text;  // a second line on the bank, or none
  };
  const Numbered numbered[] = {{"PN-1", "journal", "Paycheck #A7 \u2014 Ann", "", nullptr},
                               {"PN-2", "journal", "Paycheck # 7", "", nullptr},
                               {"PN-3", "payroll", "Pay run 5", "Paycheck #P9 \u2014 Bo", nullptr},
                               {"PN-4", "journal", "Paycheck # none", "Paycheck #Z1", ""},
                               {"PN-5", "journal", "Paid Paycheck #Q2", "", "own text"}};
  for (const auto& [number, source, text, line_text, second] : numbered) {
    exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
                     "VALUES ('{}', '2023-06-0{}', '{}', '{}', 1)",
                     number, number[3], text, source));
    exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                     "credit_amount, line_order) SELECT id, {0}, '{2}', 0, 40, 1 FROM journal_entries WHERE "
                     "entry_number = '{1}' UNION ALL SELECT id, {3}, NULL, {4}, 0, 3 FROM journal_entries WHERE "
                     "entry_number = '{1}'",
                     ledger("1010"), number, line_text, ledger("6000"), second ? 55 : 40));
    if (second)
      exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                       "credit_amount, line_order) SELECT id, {0}, '{2}', 0, 15, 2 FROM journal_entries WHERE "
                       "entry_number = '{1}'",
                       ledger("1010"), number, second));
  }
  write(entry(acct, "withdrawal", "2023-06-07", 9, {{"reference", "W-1"}}));
  write(entry(acct, "withdrawal", "2023-06-08", 8, {{"reference", "\u00a0 \t"}}));
  {
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
  }
  const auto line_ids = [&](std::string_view when) {
    auto c = db->lock();
    return db::query_all(c,
                         fmt::format("SELECT jel.id FROM journal_entry_lines jel JOIN journal_entries je ON je.id = "
                                     "jel.journal_entry_id WHERE jel.account_id = {} AND jel.id % 9 = 0 AND "
                                     "je.entry_number NOT LIKE 'OLD-%' AND {}",
                                     ledger("1010"), when),
                         [](const db::Statement& st) { return st.get_int64(0); })
        .value_or(std::vector<std::int64_t>{});
  };
  // Every ninth line cleared (but those written without details, which go again): those up to May
  // in a finished reconciliation, the rest in one open.
  const auto finished = start(acct, "2023-05-31", 0);
  for (const auto line : line_ids("je.entry_date <= '2023-05-31'")) clear(finished, line);
  exec(fmt::format("UPDATE bank_reconciliations SET status = 'finalized', statement_ending_balance = (SELECT "
                   "SUM(jel.debit_amount - jel.credit_amount) FROM bank_reconciliation_items i JOIN journal_entry_lines "
                   "jel ON jel.id = i.journal_entry_line_id WHERE i.reconciliation_id = {0}) WHERE id = {0}",
                   finished));
  const auto open = start(acct, "2023-12-31", 0);
  for (const auto line : line_ids("je.entry_date > '2023-05-31'")) clear(open, line);

  const json whole = whole_register(acct);
  const auto n = static_cast<std::int64_t>(whole.size());
  // What the check writer steps through, counted from the whole listing.
  std::int64_t written = 0;
  for (const auto& row : whole)
    if (row["source_type"] == "bank_register" && (row["entry_type"] == "check" || row["entry_type"] == "withdrawal") &&
        row["payment"].get<double>() > 0)
      ++written;
  ASSERT_EQ(written, 58);

  struct Span {
    const char* from;
    const char* to;
  };
  const Span spans[] = {{"", ""}, {"2023-03-17", ""}, {"", "2023-10-02"}, {"2023-02-14", "2023-02-20"}, {"2023-04-30", "2024-01-05"}};
  std::vector<json> requests;
  for (const char* show : {"all", "payments", "deposits", "uncleared", "to_print", "written"})
    for (const auto& [from, to] : spans) {
      if (std::string_view(show) == "all" && !*from && !*to) continue;
      for (const bool asc : {false, true})
        for (const auto& [start, limit] : {std::pair<std::int64_t, std::int64_t>{0, 1000}, {0, 1}, {3, 40}, {141, 1},
                                           {141, 40}, {399, 40}, {n - 1, 40}, {n, 1}}) {
            json r = {{"show", show}, {"direction", asc ? "asc" : "desc"}, {"offset", start}, {"limit", limit}};
            if (*from) r["from"] = from;
            if (*to) r["to"] = to;
            requests.push_back(std::move(r));
          }
    }
  // The kept register's windows first (the account's register kept by a sort), then the same read
  // straight from the books with another account's register kept in its place.
  const auto same_either_way = [&](const std::vector<json>& asked) {
    ok("get_bank_register", {{"bankAccountId", acct}, {"window", {{"sort", "payee"}}}});
    std::vector<std::string> kept;
    for (const auto& r : asked) kept.push_back(window_text(r));
    keep_other();
    // What each filter matched over the whole register, from the last window asked of it.
    std::map<std::string, std::string> last_of_show;
    for (std::size_t k = 0; k < asked.size(); ++k) {
      SCOPED_TRACE(asked[k].dump());
      std::string w = window_text(asked[k]);
      EXPECT_TRUE(same_reply(w, kept[k]));
      if (!asked[k].contains("from") && !asked[k].contains("to")) last_of_show[asked[k]["show"]] = std::move(w);
    }
    std::map<std::string, std::int64_t> matched;
    for (const auto& [show, w] : last_of_show) matched[show] = parsed_reply(w)["matched"];
    return matched;
  };
  EXPECT_EQ(same_either_way(requests)["written"], written);
  // The checks filter reads an entry's kind and number from its text while the books hold some
  // written before their details were kept, and without them.
  std::vector<json> checks;
  for (auto r : requests)
    if (r["show"] == "payments") {
      r["show"] = "checks";
      checks.push_back(std::move(r));
    }
  const auto numbered_out = [&] {
    std::int64_t n = 0;
    for (const auto& row : whole_register(acct))
      if (row["entry_type"] == "check" || (row["reference"].is_string() && row["payment"].get<double>() > 0)) ++n;
    return n;
  };
  EXPECT_EQ(same_either_way(checks)["checks"], numbered_out());
  // The books hold no register entry without its details but for this test's while.
  exec("DELETE FROM journal_entry_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries WHERE entry_number "
       "LIKE 'OLD-%')");
  exec("DELETE FROM journal_entries WHERE entry_number LIKE 'OLD-%'");
  {
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
  }
  EXPECT_EQ(same_either_way(checks)["checks"], numbered_out());
}

// The filtered windows read from the books follow every kind of write: the figures by month kept
// for one state of the books are brought up to the next over the months the write touched, and
// each window after it holds exactly what the kept register's does. Each step writes one thing
// (of those the filters read) into months the figures already hold, into one they do not, or
// out of one they do, after every filter's figures were kept at the state before it.
TEST_F(LongRegisterWindows, FilteredWindowsFollowEveryKindOfWrite) {
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vq-shown-{}", ::getpid());
  std::filesystem::create_directories(dir);
  std::vector<std::int64_t> checks;
  for (int i = 0; i < 24; ++i) {
    const std::string date = fmt::format("2023-{:02}-{:02}", 1 + (i * 5) % 12, 2 + (i * 13) % 26);
    if (i % 4 == 0) write(entry(acct, "withdrawal", date, 6.5 + i));
    else checks.push_back(check(acct, date, 20 + i, {{"reference", std::to_string(3000 + i)}, {"to_print", i % 3 == 0}}));
  }
  // Every ninth line of the account up to March but the last cleared in a reconciliation left
  // open (few enough months for the figures to follow it month by month when it is finished).
  const auto open = start(acct, "2023-03-31", 0);
  std::vector<std::int64_t> lines_to_march;
  {
    auto c = db->lock();
    auto ids = db::query_all(
        c,
        fmt::format("SELECT jel.id FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
                    "WHERE jel.account_id = {} AND jel.id % 9 = 0 AND je.entry_date <= '2023-03-31'",
                    ledger("1010")),
        [](const db::Statement& st) { return st.get_int64(0); });
    ASSERT_TRUE(ids.has_value());
    lines_to_march = std::move(*ids);
  }
  ASSERT_GT(lines_to_march.size(), 2u);
  for (std::size_t k = 0; k + 1 < lines_to_march.size(); ++k) clear(open, lines_to_march[k]);

  std::vector<json> requests;
  for (const char* show : {"payments", "deposits", "uncleared", "to_print", "written", "checks", "all"})
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"", ""}, {"2023-03-17", "2023-10-02"}}) {
      if (std::string_view(show) == "all" && !*from) continue;
      for (const auto& [asc, start_at, limit] :
           {std::tuple<bool, std::int64_t, std::int64_t>{false, 0, 1000}, {false, 30, 25}, {true, 45, 25}}) {
        json r = {{"show", show}, {"direction", asc ? "asc" : "desc"}, {"offset", start_at}, {"limit", limit}};
        if (*from) r["from"] = from;
        if (*to) r["to"] = to;
        requests.push_back(std::move(r));
      }
    }
  // Read from the books first (the figures brought up from the state before), then held against
  // the kept register's windows of the same state.
  const auto same_either_way = [&](std::string_view after) {
    SCOPED_TRACE(after);
    keep_other();
    std::vector<std::string> read;
    for (const auto& r : requests) read.push_back(window_text(r));
    ok("get_bank_register", {{"bankAccountId", acct}, {"window", {{"sort", "payee"}}}});
    for (std::size_t k = 0; k < requests.size(); ++k) {
      SCOPED_TRACE(requests[k].dump());
      EXPECT_TRUE(same_reply(read[k], window_text(requests[k])));
    }
  };
  const auto month_balances_again = [&] {
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
  };
  same_either_way("the figures first worked out");

  check(acct, "2023-04-11", 77.25, {{"reference", "4100"}, {"to_print", true}});
  same_either_way("a check posted in a month held");
  deposit(acct, "2024-05-03", 310);
  same_either_way("a deposit posted in a month of no line before");
  ok("update_bank_register_entry",
     {{"journalEntryId", checks[3]}, {"entry", entry(acct, "check", "2024-05-20", 41, {{"reference", "3004"}})}});
  same_either_way("a check moved to another month");
  clear(open, lines_to_march.back());
  clear(open, lines_to_march.front(), false);
  same_either_way("lines cleared and uncleared");
  exec(fmt::format("UPDATE bank_reconciliations SET statement_ending_balance = (SELECT SUM(jel.debit_amount - "
                   "jel.credit_amount) FROM bank_reconciliation_items i JOIN journal_entry_lines jel ON jel.id = "
                   "i.journal_entry_line_id WHERE i.reconciliation_id = {0}) WHERE id = {0}",
                   open));
  ok("finalize_bank_reconciliation", {{"reconciliationId", open}});
  same_either_way("a reconciliation finished");
  ok("reopen_bank_reconciliation", {{"reconciliationId", open}});
  same_either_way("a reconciliation reopened");
  ok("void_check", {{"request", {{"kind", "register"}, {"id", checks[5]}, {"void_date", "2024-01-20"}}}});
  same_either_way("a check voided in a later month");
  // Printing numbers a check written without one and takes it off the checks waiting to print.
  const auto unnumbered = check(acct, "2023-09-09", 12, {{"to_print", true}});
  same_either_way("a check to print posted");
  ok("print_register_checks", {{"request", {{"bank_account_id", acct}, {"journal_entry_ids", {unnumbered}}}},
                               {"filePath", (dir / "checks.pdf").string()}});
  same_either_way("a check printed");
  ok("delete_bank_reconciliation", {{"reconciliationId", open}});
  same_either_way("a reconciliation deleted");
  // An entry taken away behind the posting core, and every line of a month with it.
  exec(fmt::format("DELETE FROM journal_entries WHERE id = {}", checks[7]));
  exec("DELETE FROM journal_entries WHERE entry_date LIKE '2023-08-%'");
  month_balances_again();
  same_either_way("entries deleted");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The count of entries that weighs a window's walk by date against a sort of the account's lines
// is the books' own, not an estimate from the largest id: it stays exact when entries are removed
// (leaving gaps in the ids) and added, and agrees with the windows read either way.
TEST_F(LongRegisterWindows, TheEntryCountThatPicksAWindowsReadIsExact) {
  const auto counted = [&] {
    auto c = db->lock();
    auto n = bank_register_service::journal_entry_count(c);
    EXPECT_TRUE(n.has_value());
    return n.value_or(-1);
  };
  EXPECT_EQ(counted(), integer("SELECT COUNT(*) FROM journal_entries"));
  const json before = window({{"offset", 0}, {"limit", 1000}});
  // Every other entry of the books, and its lines, taken away; one added.
  exec("DELETE FROM journal_entry_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries WHERE id % 2 = 0)");
  exec("DELETE FROM journal_entries WHERE id % 2 = 0");
  exec("INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
       "VALUES ('LR-X', '2023-06-01', 'late', 'journal', 1)");
  exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
                   "SELECT id, {0}, 5, 0, 1 FROM journal_entries WHERE entry_number = 'LR-X' UNION ALL "
                   "SELECT id, {0}, 0, 5, 2 FROM journal_entries WHERE entry_number = 'LR-X'",
                   ledger("6000")));
  const auto left = integer("SELECT COUNT(*) FROM journal_entries");
  EXPECT_EQ(counted(), left);
  EXPECT_LT(left, integer("SELECT MAX(id) FROM journal_entries") * 2 / 3);
  {
    // The month balances follow the lines written behind the posting core.
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
  }
  EXPECT_EQ(counted(), left);
  // The windows hold the lines left, in the same order however they are read.
  const json after = window({{"offset", 0}, {"limit", 1000}});
  std::vector<json> kept;
  for (const auto& l : before["lines"])
    if (l["journal_entry_id"].get<std::int64_t>() % 2 != 0) kept.push_back(l["journal_entry_id"]);
  std::vector<json> shown;
  for (const auto& l : after["lines"]) shown.push_back(l["journal_entry_id"]);
  EXPECT_EQ(shown, kept);
}

// The worksheet of a long register in date order, read by a range of its lines without the
// worksheet built: near either end by a walk of the entries from the worksheet's oldest line, deep
// in by the account's lines sorted. Another reconciliation holds the oldest months' lines but a
// few (so the oldest line left stands far back among held ones) and every ninth line after up to
// its own statement, and some lines are cleared in this one; every window holds exactly the whole
// worksheet's lines at its places, either way round.
TEST_F(LongRegisterWindows, WorksheetWindowsInDateOrderHoldTheWholeWorksheetsLines) {
  const auto bank = ledger("1010");
  exec(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                   "status) VALUES ({}, '2023-10-31', 0, 'finalized')",
                   acct));
  exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                   "SELECT (SELECT MAX(id) FROM bank_reconciliations), l.id FROM journal_entry_lines l "
                   "JOIN journal_entries e ON e.id = l.journal_entry_id WHERE l.account_id = {} "
                   "AND ((e.entry_date <= '2023-03-31' AND l.id % 17 <> 0) OR (l.id % 9 = 0 AND e.entry_date <= '2023-10-31'))",
                   bank));
  // It ties out: its ending balance is what it cleared.
  exec("UPDATE bank_reconciliations SET statement_ending_balance = (SELECT round(SUM(l.debit_amount - "
       "l.credit_amount), 2) FROM bank_reconciliation_items i JOIN journal_entry_lines l ON l.id = "
       "i.journal_entry_line_id WHERE i.reconciliation_id = bank_reconciliations.id) WHERE status = 'finalized'");
  const auto rec = start(acct, "2023-11-30", 0);
  const json whole = ok("get_reconciliation_worksheet", {{"reconciliationId", rec}})["lines"];
  for (std::size_t k = 0; k < whole.size(); k += 5) clear(rec, whole[k]["journal_entry_line_id"].get<std::int64_t>());
  const json lines = ok("get_reconciliation_worksheet", {{"reconciliationId", rec}})["lines"];
  const auto n = static_cast<std::int64_t>(lines.size());
  ASSERT_GT(n, 200);
  const auto early = std::ranges::count_if(lines, [](const json& l) { return l["entry_date"] <= "2023-03-31"; });
  ASSERT_GE(early, 1);
  ASSERT_LT(early, 15);

  const auto builds = bank_reconciliation_service::worksheet_builds();
  for (const bool asc : {true, false}) {
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{1}, std::int64_t{40}, std::int64_t{150},
                                     n - 30, n - 1, n, n + 3}) {
      for (const std::int64_t limit : {std::int64_t{1}, std::int64_t{50}, std::int64_t{1000}}) {
        SCOPED_TRACE(fmt::format("{} from {} for {}", asc ? "oldest first" : "newest first", start, limit));
        const json w = ok("get_reconciliation_worksheet",
                          {{"reconciliationId", rec},
                           {"window", {{"direction", asc ? "asc" : "desc"}, {"offset", start}, {"limit", limit}}}});
        ASSERT_EQ(w["total"], n);
        const auto first = std::min(start, n);
        const auto last = std::min(start + limit, n);
        ASSERT_EQ(static_cast<std::int64_t>(w["lines"].size()), last - first);
        for (auto k = first; k < last; ++k)
          ASSERT_EQ(w["lines"][static_cast<std::size_t>(k - first)],
                    lines[static_cast<std::size_t>(asc ? k : n - 1 - k)])
              << k;
      }
    }
  }
  EXPECT_EQ(bank_reconciliation_service::worksheet_builds(), builds);
}


// The worksheet's count, its cleared figures and the day a window starts on come from the
// worksheet days the connection keeps; after every kind of write that changes which lines a
// worksheet lists or who holds them, and after items written behind the program's back, the
// windows give what the whole worksheet, read from its lines, gives.
TEST_F(LongRegisterWindows, TheWorksheetsCountFollowsEveryWriteThatMovesItsLines) {
  const auto bank = ledger("1010");
  exec(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
                   "status) VALUES ({}, '2023-04-30', 0, 'finalized')",
                   acct));
  const auto finalized = integer("SELECT MAX(id) FROM bank_reconciliations");
  exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                   "SELECT {}, l.id FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id "
                   "WHERE l.account_id = {} AND e.entry_date <= '2023-04-30' AND l.id % 4 <> 0",
                   finalized, bank));
  const auto rec = start(acct, "2023-11-30", 0);
  // Another reconciliation's worksheet kept in this one's place, so that a window reads the books.
  const auto other_rec = start(other, "2023-11-30", 0);
  const auto line_on = [&](std::string_view where) {
    return integer(fmt::format("SELECT l.id FROM journal_entry_lines l JOIN journal_entries e ON e.id = "
                               "l.journal_entry_id WHERE l.account_id = {} AND {} ORDER BY l.id LIMIT 1",
                               bank, where));
  };

  const auto agrees = [&](std::string_view after) {
    SCOPED_TRACE(after);
    const json whole = ok("get_reconciliation_worksheet", {{"reconciliationId", rec}});
    const json& lines = whole["lines"];
    const auto n = static_cast<std::int64_t>(lines.size());
    const auto cleared = std::ranges::count_if(lines, [](const json& l) { return l["cleared"].get<bool>(); });
    for (const bool asc : {true, false}) {
      for (const std::int64_t start : {std::int64_t{0}, n / 2, n - 3}) {
        ok("get_reconciliation_worksheet", {{"reconciliationId", other_rec}, {"window", {{"sort", "amount"}}}});
        const json w = ok("get_reconciliation_worksheet",
                          {{"reconciliationId", rec},
                           {"window", {{"direction", asc ? "asc" : "desc"}, {"offset", start}, {"limit", 10}}}});
        ASSERT_EQ(w["total"], n);
        ASSERT_EQ(w["cleared_count"], cleared);
        ASSERT_EQ(w["uncleared_count"], n - cleared);
        for (const char* figure : {"cleared_deposits", "cleared_payments", "cleared_balance", "difference"})
          ASSERT_EQ(amount_cents(w[figure]), amount_cents(whole[figure])) << figure;
        const auto last = std::min(start + 10, n);
        ASSERT_EQ(static_cast<std::int64_t>(w["lines"].size()), last - start);
        for (auto k = start; k < last; ++k)
          ASSERT_EQ(w["lines"][static_cast<std::size_t>(k - start)],
                    lines[static_cast<std::size_t>(asc ? k : n - 1 - k)])
              << (asc ? "oldest first " : "newest first ") << k;
      }
    }
  };
  agrees("the worksheet as started");

  const json sheet = ok("get_reconciliation_worksheet", {{"reconciliationId", rec}});
  for (std::size_t k = 0; k < sheet["lines"].size(); k += 3) clear(rec, sheet["lines"][k]["journal_entry_line_id"].get<std::int64_t>());
  for (std::size_t k = 0; k < sheet["lines"].size(); k += 9)
    clear(rec, sheet["lines"][k]["journal_entry_line_id"].get<std::int64_t>(), false);
  agrees("lines cleared and some uncleared again");

  // The reconciliation that held the oldest months goes, and its items with it.
  exec(fmt::format("DELETE FROM bank_reconciliations WHERE id = {}", finalized));
  agrees("the other reconciliation removed");

  // A cleared line moved to another account; a cleared entry moved past the statement and one
  // from past it moved before; a line's amount changed; a cleared entry removed with its lines,
  // and another removed with its lines first.
  const auto cleared_line = [&](int nth) {
    return integer(fmt::format("SELECT journal_entry_line_id FROM bank_reconciliation_items WHERE reconciliation_id = {} "
                               "ORDER BY journal_entry_line_id LIMIT 1 OFFSET {}",
                               rec, nth));
  };
  exec(fmt::format("UPDATE journal_entry_lines SET account_id = {} WHERE id = {}", ledger("1020"), cleared_line(0)));
  exec(fmt::format("UPDATE journal_entries SET entry_date = '2023-12-20' WHERE id = (SELECT journal_entry_id FROM "
                   "journal_entry_lines WHERE id = {})",
                   cleared_line(5)));
  exec(fmt::format("UPDATE journal_entries SET entry_date = '2023-02-02' WHERE id = (SELECT journal_entry_id FROM "
                   "journal_entry_lines WHERE id = {})",
                   line_on("e.entry_date > '2023-11-30'")));
  const auto changed = cleared_line(7);
  exec(fmt::format("UPDATE journal_entry_lines SET credit_amount = credit_amount + 1.25 WHERE journal_entry_id = "
                   "(SELECT journal_entry_id FROM journal_entry_lines WHERE id = {0}) AND line_order = 3; "
                   "UPDATE journal_entry_lines SET debit_amount = debit_amount + 1.25 WHERE id = {0}",
                   changed));
  exec(fmt::format("DELETE FROM journal_entries WHERE id = (SELECT journal_entry_id FROM journal_entry_lines WHERE id = {})",
                   cleared_line(9)));
  const auto gone = integer(fmt::format("SELECT journal_entry_id FROM journal_entry_lines WHERE id = {}", cleared_line(11)));
  exec(fmt::format("DELETE FROM journal_entry_lines WHERE journal_entry_id = {}", gone));
  exec(fmt::format("DELETE FROM journal_entries WHERE id = {}", gone));
  agrees("lines moved, changed and removed");

  // Items written and removed by another program, then a hosted session starting: the stamp
  // differs, and the kept days are made again.
  {
    sqlite3* bare = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db->path().string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::string sql = fmt::format(
        "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) SELECT {0}, l.id "
        "FROM journal_entry_lines l WHERE l.account_id = {1} AND l.id NOT IN (SELECT journal_entry_line_id FROM "
        "bank_reconciliation_items) ORDER BY l.id LIMIT 4; "
        "DELETE FROM bank_reconciliation_items WHERE id = (SELECT MIN(id) FROM bank_reconciliation_items)",
        rec, bank);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(bare, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(bare);
  }
  {
    auto c = db->lock();
    ASSERT_TRUE(db::check_month_balances(c).has_value());
  }
  agrees("items written behind the program's back");
  // The lines written around the posting core leave the month totals to be made again.
  auto c = db->lock();
  ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
}

}  // namespace
}  // namespace velquorn::test
