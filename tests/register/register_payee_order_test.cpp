// Windows of a register in payee order read from the payees kept in the file: they hold exactly
// what the same window of the kept register holds (its lines in the same order, ties in the
// register's own order whichever the direction, the same balances, totals and checks to print),
// and the whole listing sorted by its payees, through every write a payee hangs on: a vendor or
// customer renamed, a register entry's payee edited or its details gone, a document's number
// cleared, a line added to or taken from an entry, an entry's date moved, a bank account moved
// off its ledger account and back; also between two dates. Writes by another program are read
// beside the kept rows from the moment they are committed when the file's triggers noted them,
// and made good in the file at the next opening; those the triggers could not note (one of them
// dropped, a file from before the payees were kept) have the register's lines answer until then,
// and the rows are made again in steps beside the company's use from the next opening on.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error_log.h"
#include "common/text.h"
#include "db/database.h"
#include "db/migrations/fresh_schema.h"
#include "db/month_balances.h"
#include "db/register_payees.h"
#include "register/register_fixture.h"
#include "services/banking/register_date_window.h"
#include "services/banking/register_kept.h"
#include "services/banking/register_search_window.h"
#include "services/banking/register_window.h"
#include "support/bare_write.h"

namespace velquorn::test {
namespace {

class RegisterPayeeOrder : public RegisterTest {
 protected:
  std::int64_t acct = 0;
  std::int64_t bank = 0;
  std::int64_t expense = 0;
  std::int64_t paid_to = 0;      // the customer's entry, which gains a second bank line
  std::int64_t to_move = 0;      // an entry whose date moves

  // One entry written behind the posting core: its bank lines (amount > 0 money in, < 0 money
  // out, each with its own text) and one line on the expense account that balances them.
  std::int64_t post(std::string_view date, std::string_view source, std::string_view description,
                    const std::vector<std::pair<double, std::string>>& bank_lines, std::string_view names = "NULL, NULL") {
    exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, source_type, vendor_id, "
                     "customer_id, is_posted) VALUES ('PO-' || (SELECT COUNT(*) FROM journal_entries), '{}', '{}', "
                     "'{}', {}, 1)",
                     date, description, source, names));
    const std::int64_t id = integer("SELECT MAX(id) FROM journal_entries");
    double net = 0;
    int order = 1;
    for (const auto& [amount, text] : bank_lines) {
      net += amount;
      exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                       "credit_amount, line_order) VALUES ({}, {}, {}, {}, {}, {})",
                       id, bank, text.empty() ? "NULL" : "'" + text + "'", amount > 0 ? amount : 0,
                       amount < 0 ? -amount : 0, order++));
    }
    exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, "
                     "line_order) VALUES ({}, {}, {}, {}, {})",
                     id, expense, net < 0 ? -net : 0, net > 0 ? net : 0, order));
    return id;
  }

  void SetUp() override {
    RegisterTest::SetUp();
    acct = bank_account();
    bank = ledger("1010");
    expense = ledger("6000");
    // Register entries with payees that differ only in case (some beyond ASCII), one without a
    // payee, and several lines of one payee so that ties show their order.
    int day = 1;
    for (const char* payee : {"Émile Dupont", "ÉMILE DUPONT", "zoe", "Zoe", "Åsa", "", "Harbor Co", "Harbor Co",
                              "harbor co", "Álvaro"}) {
      json extra = json::object();
      if (*payee) extra["payee"] = payee;
      check(acct, fmt::format("2024-02-{:02}", day), 10 + day, extra);
      ++day;
    }
    deposit(acct, "2024-02-03", 75, {{"payee", "Zoe"}});
    check(acct, "2024-02-03", 4, {{"payee", "Harbor Co"}, {"to_print", true}});
    // One written before the register kept its details: read from its description.
    const auto old = check(acct, "2024-02-12", 9, {{"payee", "Temp"}});
    exec(fmt::format("DELETE FROM bank_register_details WHERE journal_entry_id = {}", old));
    exec(fmt::format("UPDATE journal_entries SET description = 'Check #77 \u2014 Old Payee (rent)' WHERE id = {}", old));

    exec("INSERT INTO vendors (company_name) VALUES ('Acme Supply')");
    const auto vendor = integer("SELECT MAX(id) FROM vendors");
    exec("INSERT INTO customers (company_name, first_name, last_name) VALUES ('  ', 'Ann', 'Lee')");
    const auto customer = integer("SELECT MAX(id) FROM customers");
    // A vendor's payment whose number stands as its reference, so the paycheck text in its
    // description names no payee while the number is there (marked void: it pays no bill).
    const auto paid = post("2024-02-14", "vendor_payment", "Paycheck #55 \u2014 Wrong Name", {{-30, ""}},
                           fmt::format("{}, NULL", vendor));
    exec(fmt::format("INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, check_number, "
                     "journal_entry_id, voided_at) VALUES ('VP-1', {0}, '2024-02-14', 30, '9001', {1}, '2024-02-20')",
                     vendor, paid));
    exec(fmt::format("UPDATE journal_entries SET source_id = (SELECT MAX(id) FROM vendor_payments) WHERE id = {}", paid));
    paid_to = post("2024-02-15", "received_payment", "Payment received", {{40, ""}}, fmt::format("NULL, {}", customer));
    post("2024-02-15", "payroll", "Payroll", {{-20, "Paycheck #12 \u2014 Sam Ortiz"}});
    to_move = post("2024-02-16", "journal", "Two paychecks", {{-7, "Paycheck #7 \u2014 beta"}, {-8, "Paycheck #8 \u2014 Alpha"}});
    post("2024-02-16", "journal", "Bank fee", {{-1.5, ""}});
    rebuild_totals();
  }

  // The books hold no register entry without its details (an upgrade gives them theirs) but for
  // this test's while.
  void TearDown() override {
    constexpr std::string_view kWithout =
        "(SELECT je.id FROM journal_entries je WHERE je.source_type = 'bank_register' AND NOT EXISTS "
        "(SELECT 1 FROM bank_register_details d WHERE d.journal_entry_id = je.id))";
    exec(fmt::format("DELETE FROM journal_entry_lines WHERE journal_entry_id IN {0}; "
                     "DELETE FROM journal_entries WHERE id IN {0}",
                     kWithout));
    rebuild_totals();
    RegisterTest::TearDown();
  }

  void rebuild_totals() {
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
  }

  json window(const models::RegisterWindowRequest& r) {
    auto w = bank_register_service::register_window(*db, acct, r);
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().message);
    return w ? json(*w) : json();
  }

  bool payees_kept() {
    auto c = db->lock();
    return db::register_payees_kept(c);
  }

  // Whether a window in payee order reads the payees (kept, or beside another connection's noted writes).
  bool payees_read() {
    auto c = db->lock();
    return db::register_payee_rows(c).has_value();
  }

  // The same windows as the register kept answers them: with the connection's triggers gone the
  // payees are not read, and they are put back after (nothing is written meanwhile), once for all
  // of them: making the payees again cost far more than the windows.
  std::vector<json> kept_register_windows(const std::vector<models::RegisterWindowRequest>& asked) {
    if (asked.empty()) return {};
    exec("DROP TRIGGER temp.vq_payees_bank_update");
    std::vector<json> kept;
    for (const auto& r : asked) {
      EXPECT_FALSE(payees_read());
      kept.push_back(window(r));
    }
    auto c = db->lock();
    EXPECT_TRUE(db::keep_register_payees(c).has_value());
    return kept;
  }
  json kept_register_window(const models::RegisterWindowRequest& r) { return kept_register_windows({r}).front(); }

  // Every window of a table of starts and lengths, both ways, against the whole listing sorted by
  // payee and, when the payees are read (`through_payees`), against the kept register's; with
  // `dated`, also a few windows of each span of a table of dates (from a day, through a day,
  // between two), against the listing's lines of those dates, and a few under each filter (once
  // between dates too), against the kept register's and, for money out and money in, the
  // listing's own lines of that kind; the filters also whenever another connection's writes are
  // read beside the kept rows.
  void expect_windows_hold_the_sorted_listing(bool through_payees = true, bool dated = false) {
    ASSERT_EQ(payees_read(), through_payees);
    // Compared with the kept register's after every window is read: making it puts back what the
    // connection keeps the payees with, which makes noted rows good in the file.
    std::vector<std::pair<models::RegisterWindowRequest, json>> read;
    const json whole = whole_register(acct);
    const auto n = static_cast<std::int64_t>(whole.size());
    ASSERT_GT(n, 10);
    const auto key = [](const json& row) {
      return unicode::to_lower(row["payee"].is_string() ? row["payee"].get<std::string>() : "");
    };
    struct Case {
      std::string show = "all";
      std::optional<std::string> from = std::nullopt, to = std::nullopt;
      // The starts (none: a table of them through the whole register) and lengths of its windows.
      std::vector<std::int64_t> starts = {}, limits = {3, 1000};
      // The lines the filter passes read by date and sorted, as when few pass a long register's
      // filter; else met on a walk of the payee index.
      bool sorted_by_date = false;
    };
    std::vector<Case> cases{{.limits = {1, 3, 1000}}};
    if (dated)
      cases.insert(cases.end(), {{.from = "2024-02-03", .starts = {0, 2}}, {.to = "2024-02-12", .starts = {0, 2}},
                                 {.from = "2024-02-05", .to = "2024-02-15", .starts = {0, 2}}});
    // Filters are read past the same rows as every line: with the dates, and beside noted writes.
    if (dated || (through_payees && !payees_kept())) {
      for (const char* show : {"payments", "deposits", "uncleared", "to_print", "written", "checks"})
        cases.push_back({.show = show, .starts = {0, 2, 7}});
      cases.push_back({.show = "payments", .from = "2024-02-05", .to = "2024-02-15", .starts = {0, 2, 7}});
      cases.push_back({.show = "payments", .starts = {0, 2, 7}, .sorted_by_date = true});
      cases.push_back({.show = "to_print", .starts = {0}, .sorted_by_date = true});
      cases.push_back(
          {.show = "deposits", .from = "2024-02-03", .to = "2024-02-15", .starts = {0, 1}, .sorted_by_date = true});
    }
    for (const auto& one : cases) {
      // The listing's lines the case keeps, where a row of it tells (every line, or one kind of money).
      const char* amount = one.show == "payments" ? "payment" : one.show == "deposits" ? "deposit" : nullptr;
      const bool listed = amount || one.show == "all";
      std::vector<json> kept;
      for (const auto& row : whole) {
        const auto date = row["date"].get<std::string>();
        if ((!one.from || date >= *one.from) && (!one.to || date <= *one.to) &&
            (!amount || row[amount].get<double>() > 0))
          kept.push_back(row);
      }
      const auto m = static_cast<std::int64_t>(kept.size());
      std::vector<std::int64_t> starts = one.starts;
      if (starts.empty()) starts = {0, 1, 4, n - 2, n - 1, n, n + 3};
      else if (listed) starts.push_back(m - 1);
      for (const bool asc : {true, false}) {
        std::vector<json> sorted = kept;
        std::ranges::stable_sort(sorted,
                                 [&](const json& a, const json& b) { return asc ? key(a) < key(b) : key(b) < key(a); });
        for (const std::int64_t start : starts) {
          for (const std::int64_t limit : one.limits) {
            SCOPED_TRACE(fmt::format("{} {} from {} for {}, dates {} to {}", one.show, asc ? "asc" : "desc", start,
                                     limit, one.from.value_or("-"), one.to.value_or("-")));
            const models::RegisterWindowRequest r{.offset = start,
                                                  .limit = limit,
                                                  .sort = "payee",
                                                  .direction = asc ? "asc" : "desc",
                                                  .search = std::nullopt,
                                                  .from = one.from,
                                                  .to = one.to,
                                                  .show = one.show};
            bank_register_service::set_register_making({.payee_sorted_up_to = one.sorted_by_date ? 1000 : 0});
            const json w = window(r);
            bank_register_service::set_register_making({});
            if (through_payees) read.emplace_back(r, w);
            ASSERT_EQ(w["total"], n);
            if (!listed) continue;
            ASSERT_EQ(w["matched"], m);
            const auto first = std::min(start, m);
            const auto last = std::min(start + limit, m);
            ASSERT_EQ(static_cast<std::int64_t>(w["lines"].size()), last - first);
            for (auto k = first; k < last; ++k)
              ASSERT_EQ(w["lines"][static_cast<std::size_t>(k - first)], sorted[static_cast<std::size_t>(k)]) << k;
          }
        }
      }
    }
    std::vector<models::RegisterWindowRequest> asked;
    for (const auto& [r, w] : read) asked.push_back(r);
    const std::vector<json> kept = kept_register_windows(asked);
    for (std::size_t k = 0; k < read.size(); ++k) {
      const auto& [r, w] = read[k];
      SCOPED_TRACE(fmt::format("{} {} from {} for {}, dates {} to {}", r.show, r.direction, r.offset, r.limit,
                               r.from.value_or("-"), r.to.value_or("-")));
      EXPECT_EQ(w, kept[k]);
    }
  }

  // The whole register in payee order, both ways, as the kept register has it.
  void expect_whole_payee_windows_as_kept() {
    for (const char* direction : {"asc", "desc"}) {
      const models::RegisterWindowRequest whole{.limit = 1000,
                                                .sort = "payee",
                                                .direction = direction,
                                                .search = std::nullopt,
                                                .from = std::nullopt,
                                                .to = std::nullopt};
      EXPECT_EQ(window(whole), kept_register_window(whole)) << direction;
    }
  }

  // A search, with the filter and dates it is asked under; `every_line` when it matches them all.
  struct Search {
    std::string text;
    std::string show = "all";
    std::optional<std::string> from = std::nullopt, to = std::nullopt;
    bool every_line = false;
  };

  // What a searched window reads its rows from: the kept rows standing for every line, the kept
  // rows beside another connection's noted commit, or the rows made so far while they are built in
  // steps beside the lines not made yet (and any noted commit).
  enum class Rows { kept, noted, being_built };

  // Each search's windows in date and payee order, both ways, at a few starts and lengths (one
  // past the first few lines, one reaching past the last), read from the rows as `rows` says each
  // way a search can go, each as whole JSON against the kept register's same window at the same
  // state of the books: every match met in one walk; past the first, the rest counted in SQL and
  // the window walked in its order; and that walk cut short after two rows, every match met again
  // instead.
  void expect_searches_hold(const std::vector<Search>& searches, Rows rows = Rows::kept) {
    ASSERT_EQ(payees_read(), rows != Rows::being_built);
    if (rows != Rows::being_built) {
      ASSERT_EQ(payees_kept(), rows == Rows::kept);
    } else {
      // The register kept from the last look let go, as it is with every write (here one of the
      // connection's own temp schema, which leaves the books as they are): kept, it answers a
      // window in date order while the rows are built.
      exec("CREATE TEMP TABLE IF NOT EXISTS moved (n INTEGER); INSERT INTO temp.moved VALUES (1)");
    }
    const struct {
      const char* what;
      bank_register_service::SearchWays ways;
    } kWays[] = {{"one walk", {.few_matches = 1'000'000, .walk_rows = std::nullopt}},
                 {"walked in order", {.few_matches = 1, .walk_rows = 1'000'000}},
                 {"every match met again", {.few_matches = 1, .walk_rows = 2}}};
    struct Read {
      models::RegisterWindowRequest r;
      std::vector<json> ways;
    };
    std::vector<Read> read;
    for (const auto& one : searches)
      for (const char* sort : {"date", "payee"})
        for (const char* direction : {"asc", "desc"})
          for (const auto& [start, limit] : {std::pair<std::int64_t, std::int64_t>{0, 2}, {2, 3}, {1, 1000}}) {
            Read each{.r = {.offset = start,
                            .limit = limit,
                            .sort = sort,
                            .direction = direction,
                            .search = one.text,
                            .from = one.from,
                            .to = one.to,
                            .show = one.show},
                      .ways = {}};
            for (const auto& way : kWays) {
              SCOPED_TRACE(fmt::format("'{}' {} {} {} from {} for {}, {}", one.text, one.show, sort, direction, start,
                                       limit, way.what));
              bank_register_service::set_search_ways(way.ways);
              auto w = bank_register_service::window_by_date(*db, acct, each.r);
              bank_register_service::set_search_ways({});
              ASSERT_TRUE(w.has_value()) << w.error().message;
              // Answered from the rows, not handed to the kept register.
              ASSERT_TRUE(w->has_value());
              if (one.every_line) {
                ASSERT_EQ((*w)->matched, (*w)->total);
              }
              each.ways.push_back(json(**w));
            }
            read.push_back(std::move(each));
          }
    // Compared after every window is read: the kept register's puts back what the connection
    // keeps the rows with, which makes noted rows good in the file. While the rows are built it
    // answers each window when no line is to be made afresh for one, and changes nothing.
    if (rows == Rows::being_built) bank_register_service::set_search_ways({.most_unbuilt_lines = -1});
    for (const auto& [r, ways] : read) {
      SCOPED_TRACE(fmt::format("'{}' {} {} {} from {} for {}", *r.search, r.show, r.sort, r.direction, r.offset,
                               r.limit));
      const json kept = rows == Rows::being_built ? window(r) : kept_register_window(r);
      for (std::size_t k = 0; k < ways.size(); ++k) EXPECT_EQ(ways[k], kept) << kWays[k].what;
    }
    bank_register_service::set_search_ways({});
  }

  std::string account_name(std::int64_t id) {
    return text("SELECT name FROM accounts WHERE id = ?1", id).value_or("");
  }

  // Closes the company and opens it again, as the next opening after another program wrote.
  void reopen() {
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
  }
};

TEST_F(RegisterPayeeOrder, WindowsHoldTheSortedListingThroughEveryWriteAPayeeHangsOn) {
  // What one write does to the books; `lines_moved` when the month totals must follow it.
  struct Write {
    const char* what;
    std::function<void()> write;
    bool lines_moved = false;
    bool dated = false;  // windows between dates too
  };
  const Write writes[] = {
      {"as written", [] {}, false, true},
      {"a vendor renamed", [&] { exec("UPDATE vendors SET company_name = 'Zenith Supply' WHERE company_name = 'Acme Supply'"); }},
      {"a customer renamed", [&] { exec("UPDATE customers SET first_name = 'Bea' WHERE last_name = 'Lee'"); }},
      {"a register payee edited", [&] { exec("UPDATE bank_register_details SET payee = 'aaron' WHERE payee = 'zoe'"); }},
      {"a register entry's details gone",
       [&] { exec("DELETE FROM bank_register_details WHERE payee = 'Álvaro'"); }},
      {"a document's number cleared", [&] { exec("UPDATE vendor_payments SET check_number = NULL"); }},
      {"a second bank line on an entry",
       [&] {
         exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                          "credit_amount, line_order) VALUES ({0}, {1}, 'Paycheck #90 \u2014 Mid Line', 5, 0, 7), "
                          "({0}, {2}, NULL, 0, 5, 8)",
                          paid_to, bank, expense));
       },
       true},
      {"that line taken away again",
       [&] { exec(fmt::format("DELETE FROM journal_entry_lines WHERE journal_entry_id = {} AND line_order IN (7, 8)", paid_to)); },
       true},
      {"an entry's date moved",
       [&] { exec(fmt::format("UPDATE journal_entries SET entry_date = '2024-02-01' WHERE id = {}", to_move)); }, true,
       true},
      {"the bank account moved off its ledger account and back",
       [&] {
         exec(fmt::format("UPDATE bank_accounts SET ledger_account_id = {} WHERE id = {}", ledger("1020"), acct));
         exec(fmt::format("UPDATE bank_accounts SET ledger_account_id = {} WHERE id = {}", bank, acct));
       }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    w.write();
    if (w.lines_moved) rebuild_totals();
    expect_windows_hold_the_sorted_listing(true, w.dated);
  }
}

// A build in steps of a few lines, with the test's hold after each step: `at_step(k)` runs
// after step k on the build's thread, and false stops the build there as closing would. The
// build starts inside the opening, and its first step can end before the opening has handed the
// company back: the hold waits until `reopen()` has the company in the test's hands, since what
// it runs reads the company the test holds.
class SteppedBuild {
 public:
  SteppedBuild(std::function<void()> reopen, std::function<bool(int)> at_step)
      : reopen_(std::move(reopen)), at_step_(std::move(at_step)) {
    db::set_register_payees_build_steps(3, 1);
    db::set_register_payees_build_hold([this] {
      opened_.wait();
      return at_step_(++steps_);
    });
  }
  ~SteppedBuild() {
    db::set_register_payees_build_hold({});
    db::set_register_payees_build_steps(2'000, 20'000);
  }
  SteppedBuild(const SteppedBuild&) = delete;
  SteppedBuild& operator=(const SteppedBuild&) = delete;

  // Closes the company and opens it again, which starts the build, and lets its steps go on.
  void reopen() {
    reopen_();
    opening_.set_value();
  }
  int steps() const { return steps_; }

 private:
  std::function<void()> reopen_;
  std::function<bool(int)> at_step_;
  std::promise<void> opening_;
  std::shared_future<void> opened_ = opening_.get_future().share();
  std::atomic<int> steps_{0};
};

TEST_F(RegisterPayeeOrder, AFileWhoseRowsMustBeMadeAgainOpensAtOnceAndBuildsThemInSteps) {
  // What happens while the build runs: nothing; the company's own writes and another program's
  // between two steps; the company closed after the first step, the build going on at the next
  // opening.
  enum class During { nothing, writes, closed };
  const struct {
    const char* what;
    During during;
  } cases[] = {{"left to build", During::nothing}, {"written to meanwhile", During::writes},
               {"closed after its first step", During::closed}};
  // The rows' indexes in the very texts a new file's schema makes them with, which a file whose
  // rows were made again holds too.
  const auto indexes_as_a_new_file_has_them = [&] {
    const std::string script(db::fresh_schema_script());
    for (const char* name : {"perf_register_payees_day", "perf_register_payees_order"}) {
      SCOPED_TRACE(name);
      const auto at = script.find(fmt::format("CREATE INDEX {}\n", name));
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(text(fmt::format("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = '{}'", name)),
                script.substr(at, script.find(';', at) - at));
    }
  };
  indexes_as_a_new_file_has_them();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // An earlier program's file, its triggers not as this program makes them: written unkept.
    write_behind_the_back(db->path(),
                          "DROP TRIGGER perf_payee_writes_details_update; UPDATE bank_register_details SET payee = "
                          "'Quay' WHERE payee = 'Zoe'");
    bool checked_at_once = false;
    {
      SteppedBuild build([&] { reopen(); }, [&](int step) {
        if (step != 1) return true;
        // Half built: the register's lines answer, with every write so far.
        checked_at_once = true;
        expect_windows_hold_the_sorted_listing(false);
        if (k.during == During::closed) return false;
        if (k.during == During::writes) {
          // A line the build has passed and one it has not, and a new entry, by the company; a
          // payee by another program, which the file's triggers note.
          exec("UPDATE customers SET first_name = 'Dee' WHERE last_name = 'Lee'");
          exec("UPDATE bank_register_details SET payee = 'Abel' WHERE payee = 'Álvaro'");
          post("2024-02-17", "journal", "Late fee", {{-2.5, "Paycheck #3 \u2014 Mid Build"}});
          rebuild_totals();
          write_behind_the_back(db->path(), "UPDATE vendors SET company_name = 'Basalt' WHERE company_name LIKE 'A%'");
        }
        return true;
      });
      build.reopen();
      ASSERT_TRUE(db::wait_for_register_payees(*db).has_value());
      if (k.during == During::closed) EXPECT_EQ(build.steps(), 1);
      else EXPECT_GT(build.steps(), 1);
    }
    EXPECT_TRUE(checked_at_once);
    if (k.during == During::closed) {
      // Stopped where it got to, kept in the file; the next opening goes on from there.
      EXPECT_GT(integer("SELECT next_line FROM perf_register_stamps WHERE name = 'payees'"), 0);
      // An earlier program, which knows nothing of the build, finds a trigger not as it makes
      // them, and makes every row itself rather than read those not made yet.
      EXPECT_EQ(integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%rows being built%'"), 1);
      EXPECT_FALSE(payees_read());
      reopen();
      ASSERT_TRUE(db::wait_for_register_payees(*db).has_value());
    }
    expect_windows_hold_the_sorted_listing();
    ASSERT_TRUE(payees_kept());
    EXPECT_EQ(integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%rows being built%'"), 0);
    indexes_as_a_new_file_has_them();
  }
}

// A step that throws, which is a fault of the program, ends the build as failed, as a failed
// step ends it, rather than ending the program: the fault is logged and answered to whoever
// waits, the register's lines answer meanwhile, and the next opening builds the rows.
TEST_F(RegisterPayeeOrder, ABuildInStepsThatThrowsEndsFailedAndTheNextOpeningBuildsTheRows) {
  const struct {
    const char* what;
    std::function<void()> thrown;
    const char* said;
  } cases[] = {
      {"a standard exception", [] { throw std::runtime_error("a step's own fault"); }, "a step's own fault"},
      {"an exception of another type", [] { throw 7; }, "no known type"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // An earlier program's file, its triggers not as this program makes them: written unkept.
    write_behind_the_back(db->path(),
                          "DROP TRIGGER perf_payee_writes_details_update; UPDATE bank_register_details SET payee = "
                          "'Quay' WHERE payee = 'Zoe'");
    std::mutex logged_mutex;
    std::vector<std::string> logged;
    auto previous = error_log::replace_sink([&](std::string_view line) {
      std::lock_guard g(logged_mutex);
      logged.emplace_back(line);
    });
    {
      SteppedBuild build([&] { reopen(); }, [&](int step) {
        if (step == 1) k.thrown();
        return true;
      });
      build.reopen();
      const auto waited = db::wait_for_register_payees(*db);
      ASSERT_FALSE(waited.has_value()) << "a build that threw answered as built";
      EXPECT_NE(waited.error().message.find(k.said), std::string::npos) << waited.error().message;
      EXPECT_EQ(build.steps(), 1);
    }
    error_log::replace_sink(std::move(previous));
    {
      std::lock_guard g(logged_mutex);
      EXPECT_EQ(std::ranges::count_if(logged, [&](const std::string& line) { return line.contains(k.said); }), 1)
          << fmt::format("{}", fmt::join(logged, "\n"));
    }
    // Half built: the register's lines answer, with the write above.
    expect_windows_hold_the_sorted_listing(false);
    reopen();
    ASSERT_TRUE(db::wait_for_register_payees(*db).has_value());
    expect_windows_hold_the_sorted_listing();
    ASSERT_TRUE(payees_kept());
  }
}

TEST_F(RegisterPayeeOrder, WritesOfAnotherConnectionAreReadAtOnceOrMadeGoodAtTheNextOpening) {
  // The file's triggers that count writes, as an earlier program's file lacks them.
  const auto no_counting = [&] {
    std::string sql;
    for (std::int64_t k = 0;; ++k) {
      const auto name = text(
          "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'perf\\_payee\\_writes\\_%' ESCAPE '\\' "
          "ORDER BY name LIMIT 1 OFFSET ?1",
          k);
      if (!name) return sql;
      sql += fmt::format("DROP TRIGGER {}; ", *name);
    }
  };
  // Who writes: another connection of this program (its own triggers keep the rows), or another
  // program with a bare connection of its own, which has none of this program's triggers: what
  // the file's triggers note of its writes is read beside the kept rows at once; what they could
  // not note (one of them dropped, a file from before the payees were kept) waits for the next
  // opening.
  enum class Writer { this_program, noted, unnoted };
  const struct {
    const char* what;
    Writer writer;
    std::function<std::string()> sql;
    bool lines_moved = false;
  } writes[] = {
      {"a customer renamed and a register payee edited, by another connection of this program", Writer::this_program,
       [] {
         return "UPDATE customers SET first_name = 'Cy' WHERE last_name = 'Lee'; "
                "UPDATE bank_register_details SET payee = 'Yves' WHERE payee = 'Åsa'";
       }},
      {"a vendor renamed, a document's number cleared, a register payee edited, an entry's details gone and the "
       "bank account moved off its ledger account and back",
       Writer::noted,
       [&] {
         return fmt::format(
             "UPDATE vendors SET company_name = 'Aardvark' WHERE company_name = 'Acme Supply'; "
             "UPDATE vendor_payments SET check_number = NULL; "
             "UPDATE bank_register_details SET payee = 'Zulu' WHERE payee = 'Harbor Co'; "
             "DELETE FROM bank_register_details WHERE payee = 'Álvaro'; "
             "UPDATE bank_accounts SET ledger_account_id = {1} WHERE id = {0}; "
             "UPDATE bank_accounts SET ledger_account_id = {2} WHERE id = {0}",
             acct, ledger("1020"), bank);
       }},
      {"a second bank line on an entry, an entry's date moved and an entry deleted with its lines", Writer::noted,
       [&] {
         return fmt::format(
             "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
             "credit_amount, line_order) VALUES ({0}, {1}, 'Paycheck #91 — Bare Line', 6, 0, 7), "
             "({0}, {2}, NULL, 0, 6, 8); "
             "UPDATE journal_entries SET entry_date = '2024-02-02' WHERE id = {3}; "
             "DELETE FROM journal_entry_lines WHERE journal_entry_id = (SELECT id FROM journal_entries WHERE "
             "description = 'Bank fee'); DELETE FROM journal_entries WHERE description = 'Bank fee'",
             paid_to, bank, expense, to_move);
       },
       true},
      {"a register payee edited after one of the file's triggers counting writes was dropped", Writer::unnoted,
       [] {
         return "DROP TRIGGER perf_payee_writes_details_update; UPDATE bank_register_details SET payee = 'Quay' "
                "WHERE payee = 'Zoe'";
       }},
      {"a file from before the payees were kept: an earlier program's schema, with a payee written", Writer::unnoted,
       [&] {
         return no_counting() +
                "DROP TABLE perf_register_payees; DROP TABLE perf_register_payee_writes; "
                "UPDATE bank_register_details SET payee = 'Quill' WHERE payee = 'zoe'; PRAGMA user_version = 157";
       }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    if (w.writer == Writer::this_program) {
      auto other = db::Database::open(db->path()).value();
      auto c = other->lock();
      ASSERT_TRUE(c.exec(w.sql()).has_value());
    } else {
      write_behind_the_back(db->path(), w.sql());
    }
    if (w.lines_moved) rebuild_totals();
    if (w.writer == Writer::unnoted) {
      // Until the company is opened again the register kept answers: the payees are not read.
      expect_windows_hold_the_sorted_listing(false);
      reopen();
    } else if (w.writer == Writer::noted) {
      // Read beside the noted writes until the rows are made good (at the first comparison with
      // the kept register, as at the next opening).
      EXPECT_FALSE(payees_kept());
    }
    expect_windows_hold_the_sorted_listing();
    // The rows as made good (or made again) in the file.
    ASSERT_TRUE(payees_kept());
    expect_whole_payee_windows_as_kept();
  }
}

TEST_F(RegisterPayeeOrder, AnotherProgramsNotedWritesAreMadeGoodByThisProgramsNextWrite) {
  // Another program's write that the file's triggers note, then one of this program's that a
  // payee hangs on: the noted rows are made good in the file with it, unless making them would
  // hold the write up (a ledger account moved: every line of it), which waits for the opening.
  const struct {
    const char* what;
    std::function<std::string()> theirs;
    const char* ours;
    bool made_good;
  } writes[] = {
      {"a register payee edited, then a vendor renamed here",
       [] { return std::string("UPDATE bank_register_details SET payee = 'Zulu' WHERE payee = 'Harbor Co'"); },
       "UPDATE vendors SET company_name = 'Zenith Supply' WHERE company_name = 'Acme Supply'", true},
      {"an entry deleted with its lines and a customer renamed, then a paycheck's text edited here",
       [] {
         return std::string(
             "DELETE FROM journal_entry_lines WHERE journal_entry_id = (SELECT id FROM journal_entries WHERE "
             "description = 'Bank fee'); DELETE FROM journal_entries WHERE description = 'Bank fee'; "
             "UPDATE customers SET first_name = 'Cy' WHERE last_name = 'Lee'");
       },
       "UPDATE journal_entry_lines SET description = 'Paycheck #8 \u2014 omega' WHERE description LIKE 'Paycheck #8 %'",
       true},
      {"the bank account moved off its ledger account and back, then a vendor renamed here",
       [&] {
         return fmt::format("UPDATE bank_accounts SET ledger_account_id = {1} WHERE id = {0}; "
                            "UPDATE bank_accounts SET ledger_account_id = {2} WHERE id = {0}",
                            acct, ledger("1020"), bank);
       },
       "UPDATE vendors SET company_name = 'Acme Supply' WHERE company_name = 'Zenith Supply'", false},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    write_behind_the_back(db->path(), w.theirs());
    rebuild_totals();
    ASSERT_FALSE(payees_kept());
    exec(w.ours);
    EXPECT_EQ(payees_kept(), w.made_good);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM perf_register_payee_marks") == 0, w.made_good);
    expect_whole_payee_windows_as_kept();
  }
}

TEST_F(RegisterPayeeOrder, SearchedWindowsHoldTheKeptRegistersThroughEveryWriteASearchReads) {
  // A second line on another account in a register entry makes it a split; in a journal entry
  // the larger of the two names its category.
  const std::int64_t split = integer("SELECT journal_entry_id FROM bank_register_details WHERE payee = 'Harbor Co' "
                                     "ORDER BY journal_entry_id LIMIT 1");
  const std::int64_t rent = ledger("6100");
  const auto other_lines = [&] {
    return fmt::format(
        "UPDATE journal_entry_lines SET debit_amount = debit_amount - 3 WHERE journal_entry_id = {0} AND account_id "
        "<> {1}; INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, "
        "line_order) VALUES ({0}, {2}, 3, 0, 9); "
        "UPDATE journal_entry_lines SET debit_amount = 5 WHERE journal_entry_id = {3} AND account_id = {4}; "
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES ({3}, {2}, 10, 0, 9)",
        split, bank, rent, to_move, expense);
  };
  const std::string expense_name = unicode::to_lower(account_name(expense)).substr(0, 4);
  // Words of every kind a search reads: payees in any case and beyond ASCII, a memo read from an
  // older entry's text, descriptions, a vendor, a customer, a category by its account's name;
  // amounts, alone and among words; under a filter and between dates; and nothing.
  const std::vector<Search> every{{"harbor"},
                                  {"ZOE"},
                                  {"émile"},
                                  {"rent"},
                                  {"paycheck #"},
                                  {"acme"},
                                  {"ann lee"},
                                  {expense_name},
                                  {"$40"},
                                  {"7"},
                                  {"1.5"},
                                  {"o", "payments"},
                                  {"e", "all", "2024-02-03", "2024-02-14"},
                                  {.text = "E", .every_line = true},
                                  {"zzz"}};
  // Who writes: this connection, or another program with a bare connection of its own, whose
  // writes the file's triggers note (`noted`) unless no kept row hangs on them.
  enum class Writer { this_connection, bare };
  const struct {
    const char* what;
    Writer writer;
    std::function<std::string()> sql;
    std::vector<Search> searches;
    bool lines_moved = false;
    bool noted = false;
  } writes[] = {
      {"as written", Writer::this_connection, [] { return std::string(); }, every},
      // Its lines are counted, and left out of the totals; its reversal's lines are the register's too.
      {"a check voided", Writer::this_connection,
       [&] {
         const auto voided = integer("SELECT journal_entry_id FROM bank_register_details WHERE payee = 'Émile Dupont'");
         ok("void_check", {{"request", {{"kind", "register"}, {"id", voided}, {"void_date", "2024-02-20"}}}});
         return std::string();
       },
       {{"émile"}, {"dupont", "payments"}, {"e", "all", "2024-02-01", "2024-02-14"}, {.text = "E", .every_line = true}}},
      {"an account renamed", Writer::this_connection,
       [&] { return fmt::format("UPDATE accounts SET name = 'Quokka Upkeep' WHERE id = {}", expense); },
       {{"quokka"}, {"upkeep", "payments"}}},
      {"an account renamed by another program", Writer::bare,
       [&] { return fmt::format("UPDATE accounts SET name = 'Wombat Care' WHERE id = {}", expense); },
       {{"wombat"}, {"quokka"}, {.text = "E", .every_line = true}}},
      {"a memo edited", Writer::this_connection,
       [] { return std::string("UPDATE bank_register_details SET memo = 'Quarterly dues' WHERE payee = 'Åsa'"); },
       {{"quarterly"}}},
      {"a memo edited by another program", Writer::bare,
       [] { return std::string("UPDATE bank_register_details SET memo = 'Yearly dues' WHERE payee = 'Åsa'"); },
       {{"yearly"}, {"quarterly"}, {"dues"}, {.text = "E", .every_line = true}}, false, true},
      {"other lines of entries changed", Writer::this_connection, other_lines,
       {{"split (2"}, {unicode::to_lower(account_name(rent)).substr(0, 4)}, {expense_name}}, true},
      {"an amount and a payee changed by another program", Writer::bare,
       [] {
         return std::string(
             "UPDATE journal_entry_lines SET credit_amount = 40 WHERE credit_amount = 1.5; "
             "UPDATE journal_entry_lines SET debit_amount = 40 WHERE debit_amount = 1.5; "
             "UPDATE bank_register_details SET payee = 'Yarrow' WHERE payee = 'zoe'");
       },
       {{"40"}, {"1.5"}, {"yarrow"}, {"zoe"}, {"o", "payments"}, {"e", "all", "2024-02-03", "2024-02-14"}}, true,
       true},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    const std::string sql = w.sql();
    if (w.writer == Writer::bare) {
      write_behind_the_back(db->path(), sql);
    } else if (!sql.empty()) {
      exec(sql);
    }
    if (w.lines_moved) rebuild_totals();
    ASSERT_EQ(payees_kept(), !w.noted);
    // Another program's write the file's triggers noted: read beside the kept rows from the moment
    // it is committed, then made good from the notes (as at the next opening) and read from the
    // rows.
    if (w.noted) expect_searches_hold(w.searches, Rows::noted);
    if (!payees_kept()) {
      auto c = db->lock();
      ASSERT_TRUE(db::keep_register_payees(c).has_value());
    }
    expect_searches_hold(w.searches);
  }
}

// Once the register is kept, a search in date order is answered from it rather than from the
// kept rows: the same windows as the rows give, and never those of a register made before a write.
TEST_F(RegisterPayeeOrder, SearchesInDateOrderAnsweredByTheKeptRegisterHoldTheRowsWindowsThroughWrites) {
  const std::string expense_name = unicode::to_lower(account_name(expense)).substr(0, 4);
  const std::vector<Search> searches{{"harbor"}, {"ZOE"},   {"émile"}, {"paycheck #"},         {"acme"},
                                     {"ann lee"}, {expense_name}, {"$40"}, {"1.5"}, {"o", "payments"},
                                     {"e", "all", "2024-02-03", "2024-02-14"}, {"quarterly"}, {"zzz"}};
  // Kept by a window in an order only the kept register answers.
  const auto keep_register = [&] {
    window({.offset = 0, .limit = 1, .sort = "memo"});
    ASSERT_TRUE(bank_register_service::kept_register::kept_now(*db, acct));
  };
  const auto expect_rows_windows = [&](bool kept) {
    for (const auto& one : searches)
      for (const char* direction : {"asc", "desc"})
        for (const auto& [start, limit] : {std::pair<std::int64_t, std::int64_t>{0, 2}, {2, 3}, {1, 1000}}) {
          const models::RegisterWindowRequest r{.offset = start, .limit = limit, .sort = "date",
                                                .direction = direction, .search = one.text, .from = one.from,
                                                .to = one.to, .show = one.show};
          SCOPED_TRACE(fmt::format("'{}' {} {} from {} for {}, register {}kept", one.text, one.show, direction, start,
                                   limit, kept ? "" : "not "));
          ASSERT_EQ(bank_register_service::kept_register::kept_now(*db, acct), kept);
          auto rows = bank_register_service::window_by_date(*db, acct, r);
          ASSERT_TRUE(rows.has_value()) << rows.error().message;
          ASSERT_TRUE(rows->has_value());
          EXPECT_EQ(window(r), json(**rows));
        }
  };
  const models::RegisterWindowRequest quarterly{.offset = 0, .limit = 10, .sort = "date", .search = "quarterly"};
  keep_register();
  expect_rows_windows(true);
  EXPECT_EQ(window(quarterly)["matched"], 0);
  // A memo a search finds, written after the register was kept: the register kept is let go, and
  // the next search reads the books as they are now, then the register made again answers.
  exec("UPDATE bank_register_details SET memo = 'Quarterly dues' WHERE payee = 'Åsa'");
  expect_rows_windows(false);
  const auto found = window(quarterly)["matched"];
  EXPECT_GT(found, 0);
  keep_register();
  expect_rows_windows(true);
  EXPECT_EQ(window(quarterly)["matched"], found);
}

TEST_F(RegisterPayeeOrder, SearchedWindowsWhileTheRowsAreBuiltInStepsHoldTheKeptRegisters) {
  const std::string expense_name = unicode::to_lower(account_name(expense)).substr(0, 4);
  // Words of every kind a search reads (payees in any case and beyond ASCII, a memo read from an
  // older entry's text, a check's number, a vendor, a customer, a category by its account's name),
  // amounts, a filter, dates, every line and nothing.
  const std::vector<Search> searches{{"harbor"},
                                     {"ÉMILE"},
                                     {"rent"},
                                     {"77"},
                                     {"acme"},
                                     {"ann lee"},
                                     {expense_name},
                                     {"$40"},
                                     {"1.5"},
                                     {"o", "payments"},
                                     {"e", "all", "2024-02-03", "2024-02-14"},
                                     {.text = "E", .every_line = true},
                                     {"zzz"}};
  const struct {
    const char* what;
    // After which steps of the build (of 3 line ids each) the windows are read, and after which
    // the company and another program write.
    std::vector<int> read_at;
    int write_at = 0;
  } cases[] = {{"read at the first, a middle and a late step", {1, 6, 12}},
               {"written to between steps, read after", {3, 4, 9}, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Another program drops one of the file's triggers: the next opening makes the rows again.
    write_behind_the_back(db->path(), "DROP TRIGGER perf_payee_writes_details_update");
    int read = 0;
    {
      SteppedBuild build([&] { reopen(); }, [&](int step) {
        if (step == k.write_at) {
          // A line the build has passed and one it has not, by the company; a payee and a memo by
          // another program, which the file's triggers note.
          exec("UPDATE bank_register_details SET payee = 'Abel Rent' WHERE payee = 'Álvaro'");
          exec("UPDATE bank_register_details SET memo = 'Harbor dues' WHERE payee = 'Zoe'");
          write_behind_the_back(db->path(), "UPDATE bank_register_details SET payee = 'Harborside' WHERE payee = "
                                            "'zoe'; UPDATE bank_register_details SET memo = 'Acme rent' WHERE "
                                            "payee = 'Åsa'");
        }
        if (std::ranges::find(k.read_at, step) == k.read_at.end()) return true;
        {
          auto c = db->lock();
          if (!db::register_payees_being_built(c)) return true;
        }
        SCOPED_TRACE(fmt::format("after step {}", step));
        expect_searches_hold(searches, Rows::being_built);
        ++read;
        return true;
      });
      build.reopen();
      ASSERT_TRUE(db::wait_for_register_payees(*db).has_value());
    }
    // Each read found the build under way: it reaches past the last step read.
    EXPECT_EQ(read, static_cast<int>(k.read_at.size()));
    // Another program's noted writes made good, as the next notice or opening makes them.
    if (!payees_kept()) {
      auto c = db->lock();
      ASSERT_TRUE(db::keep_register_payees(c).has_value());
    }
    expect_searches_hold(searches);
  }
}

TEST_F(RegisterPayeeOrder, TheRegisterKeptStandsThroughTheStepsOfTheRowsBuildButNotAWriteToTheBooks) {
  write_behind_the_back(db->path(), "DROP TRIGGER perf_payee_writes_details_update");
  // After each step, whether the register kept after the first still stands.
  std::vector<bool> kept_after;
  bool after_write = true;
  {
    SteppedBuild build([&] { reopen(); }, [&](int step) {
      if (step == 1) {
        EXPECT_TRUE(bank_register_service::kept_register::derived_register(*db, acct).has_value());
      } else if (step <= 4) {
        kept_after.push_back(bank_register_service::kept_register::kept_now(*db, acct));
      } else if (step == 5) {
        exec("UPDATE bank_register_details SET memo = 'Moved on' WHERE payee = 'Zoe'");
        after_write = bank_register_service::kept_register::kept_now(*db, acct);
      }
      return true;
    });
    build.reopen();
    ASSERT_TRUE(db::wait_for_register_payees(*db).has_value());
    ASSERT_GT(build.steps(), 5);
  }
  EXPECT_EQ(kept_after, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(after_write);
}

TEST_F(RegisterPayeeOrder, RowsWithoutTheirWordsAreMadeAgainAtTheNextOpening) {
  // The first of the file's triggers as a program whose rows hold no words makes it.
  const std::string marked =
      text("SELECT sql FROM sqlite_master WHERE name = 'perf_payee_writes_line_insert'").value_or("");
  std::string unmarked = marked;
  const std::string says = "SELECT 'rows with their words'; ";
  ASSERT_NE(unmarked.find(says), std::string::npos);
  unmarked.erase(unmarked.find(says), says.size());
  const std::string earlier_trigger = "DROP TRIGGER perf_payee_writes_line_insert; " + unmarked + "; ";
  // Words an earlier program's writes would leave behind: none, or another line's.
  const std::string stale =
      "UPDATE perf_register_payees SET words = (SELECT words FROM perf_register_payees ORDER BY line_id LIMIT 1), "
      "category_account = NULL; ";
  const struct {
    const char* what;
    std::string sql;
  } files[] = {
      {"an earlier program's table, without the columns",
       earlier_trigger +
           "ALTER TABLE perf_register_payees DROP COLUMN words; ALTER TABLE perf_register_payees DROP COLUMN "
           "category_account; ALTER TABLE perf_register_payees DROP COLUMN credit_cents; UPDATE perf_register_stamps "
           "SET next_line = NULL WHERE name = 'payees'"},
      {"rows an earlier program built over this one's", earlier_trigger + stale +
                                                             "UPDATE perf_register_stamps SET next_line = NULL WHERE "
                                                             "name = 'payees'"},
      {"rows an earlier program kept with triggers like its own", earlier_trigger + stale},
      {"rows whose build is marked done as an earlier program marks it", stale +
                                                                           "UPDATE perf_register_stamps SET next_line "
                                                                           "= NULL WHERE name = 'payees'"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    write_behind_the_back(db->path(), f.sql);
    reopen();
    ASSERT_TRUE(db::wait_for_register_payees(*db).has_value());
    expect_searches_hold({{"harbor"}, {"zoe"}, {"rent"}});
  }
}

}  // namespace
}  // namespace velquorn::test
