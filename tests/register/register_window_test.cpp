// The register in windows: every window of a request, walked end to end, holds exactly the lines
// the whole listing has (balances included) in the request's order, with the totals of what it
// matched; the kept register follows every write; bad requests (a window of every line among
// them) are refused.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "register/register_fixture.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/register_listing.h"
#include "services/banking/register_window.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

std::int64_t cents(const json& amount) { return std::llround(amount.get<double>() * 100); }
// The Num column of the fixture's rows: a check number, or nothing.
int num(const json& row) { return row["reference"].is_string() ? std::stoi(row["reference"].get<std::string>()) : 0; }

class RegisterWindows : public RegisterTest {
 protected:
  std::int64_t acct = 0;

  // Forty entries over twenty days (two a day), a voided check and a check waiting to print.
  void SetUp() override {
    static SeededCompany seed;
    static std::int64_t seeded_acct = 0;
    if (set_up_from(seed)) {
      acct = seeded_acct;
      return;
    }
    acct = bank_account();
    std::int64_t to_void = 0;
    for (int i = 0; i < 40; ++i) {
      const std::string date = fmt::format("2024-01-{:02}", 1 + i / 2);
      switch (i % 4) {
        case 0: {
          const auto id = check(acct, date, 10 + i,
                                {{"reference", std::to_string(1000 + i)},
                                 {"payee", i % 8 == 0 ? "Acme Supply" : "Beta Parts"}});
          if (i == 4) to_void = id;
          break;
        }
        case 1:
          deposit(acct, date, 100 + i, {{"payee", "Harbor Co"}});
          break;
        case 2:
          write(entry(acct, "withdrawal", date, 5.25, {{"memo", fmt::format("fee {}", i)}}));
          break;
        default:
          deposit(acct, date, 40, {{"payee", "Dana"}, {"memo", "refund"}});
      }
    }
    ok("void_check", {{"request", {{"kind", "register"}, {"id", to_void}, {"void_date", "2024-02-01"}}}});
    check(acct, "2024-02-02", 77, {{"payee", "Acme Supply"}, {"to_print", true}});
    seed.keep(*db);
    seeded_acct = acct;
  }

  json window(json request) { return ok("get_bank_register", {{"bankAccountId", acct}, {"window", request}}); }
  // A posted journal entry of `lines` on `date`.
  bool post_entry(const char* number, const char* date, std::vector<models::JournalEntryLine> lines) {
    models::JournalEntry e;
    e.entry_number = number;
    e.entry_date = date;
    e.description = fmt::format("{} lines", lines.size());
    e.is_posted = true;
    e.lines = std::move(lines);
    return ledger_service::post(*db, e).has_value();
  }
  void every_window_holds_the_whole_listings_lines();
};

struct Case {
  const char* name;
  json request;  // without offset and limit
  std::int64_t matched;
};

// Where a row of a window stands in the whole listing (newest first); -1 when it is not there.
std::ptrdiff_t place_in(const json& whole, const json& row, std::vector<bool>& taken) {
  for (std::size_t k = 0; k < whole.size(); ++k)
    if (!taken[k] && whole[k] == row) {
      taken[k] = true;
      return static_cast<std::ptrdiff_t>(k);
    }
  return -1;
}

// The same with every register made ready behind its first screen, however short.
class WarmedRegisterWindows : public RegisterWindows {
 protected:
  void SetUp() override {
    // Every register made behind its first screen, and read in as many stretches as there are
    // cores to read them; their snapshots given the time a loaded machine takes to open them,
    // since these tests ask for the register made that way.
    bank_register_service::set_register_making(
        {.warm_from_lines = 1, .lines_per_stretch = 1, .snapshots_within_ms = 120000});
    RegisterWindows::SetUp();
  }
  void TearDown() override {
    RegisterWindows::TearDown();
    bank_register_service::set_register_making({});
  }
  // Another account's register kept in this one's place, so that the next opening screen of
  // this one is read without it and starts making it.
  void keep_another() {
    if (other == 0) other = bank_account("Savings", "1020", "savings");
    ok("get_bank_register", {{"bankAccountId", other}, {"window", {{"sort", "payee"}}}});
  }
  std::int64_t other = 0;
};

void RegisterWindows::every_window_holds_the_whole_listings_lines() {
  const json whole = whole_register(acct);
  ASSERT_EQ(whole.size(), 42u);

  const std::vector<Case> cases = {
      {"newest first", json::object(), 42},
      {"oldest first", {{"direction", "asc"}}, 42},
      {"payments", {{"show", "payments"}}, 21},
      {"deposits by amount", {{"show", "deposits"}, {"sort", "deposit"}}, 21},
      {"checks by number", {{"show", "checks"}, {"sort", "num"}, {"direction", "asc"}}, 11},
      {"checks to print", {{"show", "to_print"}}, 1},
      {"a payee in any case", {{"search", "ACME"}}, 6},
      {"a memo word", {{"search", " refund "}}, 10},
      {"an amount", {{"search", "$40.00"}}, 10},
      {"a stretch of days", {{"from", "2024-01-05"}, {"to", "2024-01-10"}}, 12},
      {"payee order", {{"sort", "payee"}, {"direction", "asc"}}, 42},
      {"memo order", {{"sort", "memo"}, {"direction", "desc"}}, 42},
      {"category order", {{"sort", "category"}}, 42},
      {"payments by size in days", {{"sort", "payment"}, {"from", "2024-01-05"}, {"show", "payments"}}, 17},
      {"deposits by payee going down", {{"sort", "payee"}, {"direction", "desc"}, {"show", "deposits"}}, 21},
      {"categories in days", {{"sort", "category"}, {"direction", "asc"}, {"from", "2024-01-05"}, {"to", "2024-01-10"}}, 12},
      {"numbers going down, searched", {{"sort", "num"}, {"search", "acme"}}, 6},
      {"nothing found", {{"search", "no such payee"}}, 0},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json shown = json::array();
    std::vector<bool> taken(whole.size(), false);
    std::vector<std::ptrdiff_t> places;
    std::int64_t payments = 0;
    std::int64_t deposits = 0;
    for (std::int64_t offset = 0;; offset += 5) {
      json request = c.request;
      request["offset"] = offset;
      request["limit"] = 5;
      const json w = window(request);
      ASSERT_EQ(w["total"], 42);
      ASSERT_EQ(w["matched"], c.matched);
      ASSERT_EQ(w["offset"], offset);
      if (w["lines"].empty()) {
        EXPECT_TRUE(w["opening_balance"].is_null());
        break;
      }
      std::ptrdiff_t earliest = -1;
      for (const auto& row : w["lines"]) {
        const auto at = place_in(whole, row, taken);
        ASSERT_GE(at, 0) << "a window line that the whole listing does not have: " << row.dump();
        places.push_back(at);
        earliest = std::max(earliest, at);
        shown.push_back(row);
        if (!row["voided"].get<bool>()) {
          payments += cents(row["payment"]);
          deposits += cents(row["deposit"]);
        }
      }
      const json& first = whole[static_cast<std::size_t>(earliest)];
      EXPECT_EQ(cents(w["opening_balance"]), cents(first["balance"]) - cents(first["deposit"]) + cents(first["payment"]));
      if (w["lines"].size() < 5) {
        EXPECT_EQ(cents(w["payments"]), payments);
        EXPECT_EQ(cents(w["deposits"]), deposits);
      }
    }
    ASSERT_EQ(static_cast<std::int64_t>(shown.size()), c.matched);

    const std::string sort = c.request.value("sort", "date");
    const bool asc = c.request.value("direction", "desc") == "asc";
    if (sort == "date") {
      // The listing's own order, or its reverse.
      EXPECT_TRUE(asc ? std::is_sorted(places.rbegin(), places.rend()) : std::is_sorted(places.begin(), places.end()));
      continue;
    }
    for (std::size_t k = 1; k < shown.size(); ++k) {
      const json& a = shown[k - 1];
      const json& b = shown[k];
      auto text = [&](const json& row) {
        auto text_of = [&](const char* key) { return row[key].is_null() ? std::string() : row[key].get<std::string>(); };
        // The Memo column: a register entry's memo; another line's memo, else its description.
        const std::string memo = !row["entry_type"].is_null() || !text_of("memo").empty() ? text_of("memo")
                                                                                           : text_of("description");
        std::string t = sort == "memo" ? memo : sort == "payee" ? text_of("payee") : text_of("category");
        std::ranges::transform(t, t.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return t;
      };
      int order = 0;
      if (sort == "payment" || sort == "deposit") order = (cents(a[sort]) > cents(b[sort])) - (cents(a[sort]) < cents(b[sort]));
      else if (sort == "num") order = (num(a) > num(b)) - (num(a) < num(b));
      else order = text(a).compare(text(b));
      if (order == 0) EXPECT_LT(places[k - 1], places[k]) << "ties keep the listing's order";
      else EXPECT_EQ(order < 0, asc) << a.dump() << " before " << b.dump();
    }
  }
}

TEST_F(RegisterWindows, EveryWindowHoldsTheWholeListingsLinesInTheAskedOrder) {
  every_window_holds_the_whole_listings_lines();
}

TEST_F(WarmedRegisterWindows, EveryWindowHoldsTheWholeListingsLinesInTheAskedOrder) {
  keep_another();
  window({{"limit", 5}});
  ASSERT_TRUE(bank_register_service::register_kept(*db, acct)) << "made behind the first screen";
  every_window_holds_the_whole_listings_lines();
}

TEST_F(WarmedRegisterWindows, ARegisterMadeInStretchesKeepsTheListingsOrderWithinADayAndAnEntry) {
  // A day's entries written out of order by id, and an entry with three lines on the account
  // whose line orders run against their ids, one of them left empty.
  deposit(acct, "2024-01-03", 1.11);
  ASSERT_TRUE(post_entry("JE-3", "2024-01-03",
                         {journal_line("1010", 3, 0, 3), journal_line("1010", 4, 0, 1), journal_line("1010", 5, 0, 2),
                          journal_line("6400", 0, 12, 0)}));
  deposit(acct, "2024-01-02", 2.22);
  ASSERT_TRUE(db->lock().exec("UPDATE journal_entry_lines SET line_order = NULL WHERE debit_amount = 5").has_value());
  keep_another();
  window({{"limit", 1}});
  ASSERT_TRUE(bank_register_service::register_kept(*db, acct)) << "made behind the first screen";
  const json whole = whole_register(acct);
  ASSERT_EQ(whole.size(), 47u);
  json reversed = whole;
  std::ranges::reverse(reversed);
  EXPECT_EQ(window({{"limit", 1000}})["lines"], whole);
  EXPECT_EQ(window({{"limit", 1000}, {"direction", "asc"}})["lines"], reversed);
}

TEST_F(RegisterWindows, AListingReadInStretchesIsTheListingReadWhole) {
  // Entries out of date order by id, and one entry with two lines on the account.
  deposit(acct, "2023-12-31", 1.11);
  check(acct, "2024-01-10", 2.22);
  ASSERT_TRUE(post_entry("JE-2", "2024-01-07",
                         {journal_line("1010", 3, 0, 1), journal_line("1010", 4, 0, 2), journal_line("6400", 0, 7, 3)}));
  // A line order left empty, as a file written elsewhere may have it.
  ASSERT_TRUE(db->lock().exec("UPDATE journal_entry_lines SET line_order = NULL WHERE debit_amount = 4").has_value());
  // Each line read, by its line id; a stretch's also with the line order it gave.
  using Read = std::map<std::int64_t, json>;
  Read whole;
  ASSERT_TRUE(bank_register_service::each_register_line(*db, acct, [&](models::RegisterLine&& l, std::int64_t id) {
    EXPECT_TRUE(whole.emplace(id, json(l)).second) << "line " << id << " read twice";
  }).has_value());
  ASSERT_EQ(whole.size(), 46u);
  std::map<std::int64_t, std::optional<std::int64_t>> line_orders;
  {
    auto c = db->lock();
    auto st = c.prepare("SELECT id, line_order FROM journal_entry_lines WHERE account_id = ?1");
    ASSERT_TRUE(st.has_value());
    st->bind_all(ledger("1010"));
    for (auto row = st->step(); row && *row; row = st->step()) line_orders[*st->get_int64(0)] = *st->get_opt_int64(1);
  }
  ASSERT_EQ(line_orders.size(), whole.size());
  using Placed = std::map<std::int64_t, std::optional<std::int64_t>>;
  const auto walk = [&](const bank_register_service::EntryStretch& stretch, Read& into, Placed& placed) {
    return bank_register_service::each_stretch_line(
        *db, acct, stretch, [&](models::RegisterLine&& l, const bank_register_service::StretchPlace& place) {
          EXPECT_TRUE(into.emplace(place.line_id, json(l)).second) << "line " << place.line_id << " read twice";
          placed[place.line_id] = place.line_order;
        });
  };
  // One stretch; a few; more than there are entries to cut between.
  for (const int n : {1, 3, 7, 100}) {
    SCOPED_TRACE(n);
    Read read;
    Placed placed;
    std::size_t filled = 0;
    std::int64_t last = 0;
    const auto stretches = bank_register_service::register_stretches(*db, acct, n);
    ASSERT_TRUE(stretches.has_value());
    ASSERT_EQ(stretches->size(), static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const auto* stretch = &(*stretches)[static_cast<std::size_t>(k)];
      // Stretches run on from one another, from every id to every id.
      if (k == 0) EXPECT_EQ(stretch->first_entry, std::numeric_limits<std::int64_t>::min());
      else EXPECT_EQ(stretch->first_entry, last + 1);
      last = stretch->last_entry;
      const std::size_t before = read.size();
      ASSERT_TRUE(walk(*stretch, read, placed).has_value());
      // Each holds the lines it was cut with, which its reader makes room for.
      EXPECT_EQ(read.size() - before, static_cast<std::size_t>(stretch->lines));
      filled += read.size() > before ? 1 : 0;
    }
    EXPECT_EQ(last, std::numeric_limits<std::int64_t>::max());
    if (n > 1) { EXPECT_GT(filled, 1u); }
    EXPECT_EQ(read, whole);
    EXPECT_EQ(placed, line_orders);
  }
}

TEST_F(RegisterWindows, AShortRegistersFirstScreenLeavesTheRestUnread) {
  const auto other = bank_account("Savings", "1020", "savings");
  ok("get_bank_register", {{"bankAccountId", other}, {"window", {{"sort", "payee"}}}});
  window({{"limit", 5}});
  EXPECT_FALSE(bank_register_service::register_kept(*db, acct));
}

TEST_F(WarmedRegisterWindows, WritesWhileTheRegisterIsMadeAreNeverMissed) {
  // A write of this program's right behind the first screen.
  keep_another();
  const json opened = window({{"limit", 1}});
  deposit(acct, "2024-03-01", 1000.01, {{"payee", "Late Payer"}});
  json found = window({{"search", "late payer"}});
  ASSERT_EQ(found["matched"], 1);
  EXPECT_EQ(cents(found["lines"][0]["balance"]), cents(opened["lines"][0]["balance"]) + 100001);
  EXPECT_EQ(window({{"sort", "payee"}})["total"], 43);

  // Another program's commit to the file while the register is made.
  keep_another();
  window({{"limit", 1}});
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE bank_register_details SET payee = 'Zed' WHERE payee = 'Dana'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
  }
  found = window({{"search", "zed"}, {"sort", "payee"}});
  EXPECT_EQ(found["matched"], 10);
  EXPECT_EQ(window({{"sort", "payee"}, {"direction", "desc"}, {"limit", 1}})["lines"][0]["payee"], "Zed");

  // The company closed while its register is made: nothing is left behind to read it.
  keep_another();
  window({{"limit", 1}});
}

TEST_F(RegisterWindows, ChecksToPrintComeWithEveryWindowWhateverItsFilters) {
  const json w = window({{"search", "refund"}, {"limit", 1}});
  ASSERT_EQ(w["checks_to_print"].size(), 1u);
  EXPECT_EQ(w["checks_to_print"][0]["payee"], "Acme Supply");
  EXPECT_EQ(w["checks_to_print"][0]["to_print"], true);
}

TEST_F(RegisterWindows, TheKeptRegisterFollowsEveryWriteAndEveryAccount) {
  const json before = window({{"limit", 1}});
  deposit(acct, "2024-03-01", 1000.01);
  const json after = window({{"limit", 1}});
  EXPECT_EQ(after["total"], before["total"].get<int>() + 1);
  EXPECT_EQ(cents(after["lines"][0]["balance"]), cents(before["lines"][0]["balance"]) + 100001);
  EXPECT_EQ(cents(after["opening_balance"]), cents(before["lines"][0]["balance"]));

  // A row changed behind the kept lines (another writer's statement on this connection) shows too.
  exec("UPDATE bank_register_details SET payee = 'Zed' WHERE payee = 'Dana'");
  EXPECT_EQ(window({{"search", "zed"}})["matched"], 10);

  const auto savings = bank_account("Savings", "1020", "savings");
  const json other = window({{"limit", 1}});
  EXPECT_EQ(ok("get_bank_register", {{"bankAccountId", savings}, {"window", json::object()}})["total"], 0);
  EXPECT_EQ(window({{"limit", 1}}), other);
}

TEST_F(RegisterWindows, AColumnsOrderKeptFromAnEarlierSortFollowsTheBooks) {
  const auto first_payee = [&](const char* direction) {
    return window({{"sort", "payee"}, {"direction", direction}, {"limit", 1}})["lines"][0]["payee"];
  };
  EXPECT_EQ(first_payee("asc"), nullptr);  // the withdrawals have no payee
  EXPECT_EQ(first_payee("desc"), "Harbor Co");
  deposit(acct, "2024-01-01", 2.5, {{"payee", "Zephyr"}});
  EXPECT_EQ(first_payee("desc"), "Zephyr");
  exec("UPDATE bank_register_details SET payee = 'zz top' WHERE payee = 'Dana'");
  const json w = window({{"sort", "payee"}, {"direction", "desc"}, {"limit", 11}});
  ASSERT_EQ(w["lines"].size(), 11u);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(w["lines"][k]["payee"], "zz top");
  EXPECT_EQ(w["lines"][10]["payee"], "Zephyr");
  // The balances stay those of the whole register, the new line's included.
  const json whole = whole_register(acct);
  const json& zephyr = w["lines"][10];
  const auto at = std::ranges::find_if(whole, [&](const json& row) { return row["payee"] == "Zephyr"; });
  ASSERT_NE(at, whole.end());
  EXPECT_EQ(cents(zephyr["balance"]), cents((*at)["balance"]));
}

TEST_F(RegisterWindows, TheOpeningScreenReadBeforeTheRegisterIsKeptIsTheKeptRegistersScreen) {
  // Another account's register kept in its place makes the next opening screen of this one read
  // only its newest lines; a sorted window keeps this one's, whose opening screen is then cut.
  const auto savings = bank_account("Savings", "1020", "savings");
  deposit(savings, "2024-01-03", 12.5);
  const auto keep_other = [&] { ok("get_bank_register", {{"bankAccountId", savings}, {"window", {{"sort", "payee"}}}}); };
  // A line alone in the newest month; a stretch across both months; every line; more than there are.
  for (const int limit : {1, 3, 42, 100}) {
    SCOPED_TRACE(limit);
    keep_other();
    const json read = window({{"limit", limit}});
    window({{"sort", "payee"}});
    const json kept = window({{"limit", limit}});
    EXPECT_EQ(read, kept);
    ASSERT_EQ(read["lines"].size(), static_cast<std::size_t>(std::min(limit, 42)));
  }
  // After a write into an earlier month and another void, with the same answers.
  deposit(acct, "2024-01-01", 0.07);
  const auto spoiled = check(acct, "2024-02-03", 3.33);
  ok("void_check", {{"request", {{"kind", "register"}, {"id", spoiled}, {"void_date", "2024-02-03"}}}});
  keep_other();
  const json read = window({{"limit", 7}});
  window({{"sort", "payee"}});
  EXPECT_EQ(read, window({{"limit", 7}}));
  EXPECT_EQ(read["total"], 45);
}

TEST_F(RegisterWindows, TheNumOrderReadsEachReferenceAsTheNumberItSpells) {
  const auto savings = bank_account("Savings", "1020", "savings");
  // Letters in either case, an exponent, hexadecimal, and texts that spell no finite number (0).
  const char* references[] = {"1E2", "0X1A", "12", "7", "INF", "N/A", "\u216B"};
  for (int k = 0; k < 7; ++k)
    check(savings, fmt::format("2024-01-{:02}", 1 + k), 1 + k, {{"reference", references[k]}});
  for (const char* direction : {"asc", "desc"}) {
    SCOPED_TRACE(direction);
    const json w = ok("get_bank_register",
                      {{"bankAccountId", savings}, {"window", {{"sort", "num"}, {"direction", direction}}}});
    std::vector<std::string> order;
    for (const auto& row : w["lines"]) order.push_back(row["reference"].get<std::string>());
    // The texts read as 0 tie, and keep the register's order (newest first) either way.
    const std::vector<std::string> zeros = {"\u216B", "N/A", "INF"};
    const std::vector<std::string> numbers = {"7", "12", "0X1A", "1E2"};
    std::vector<std::string> expected = zeros;
    if (std::string_view(direction) == "asc") {
      expected.insert(expected.end(), numbers.begin(), numbers.end());
    } else {
      expected.assign(numbers.rbegin(), numbers.rend());
      expected.insert(expected.end(), zeros.begin(), zeros.end());
    }
    EXPECT_EQ(order, expected);
  }
}

TEST_F(RegisterWindows, ARequestOutsideWhatAWindowTakesIsRefused) {
  const struct {
    json request;
    const char* text;
  } refusals[] = {
      {{{"sort", "amount"}}, "Validation error: Unknown register sort 'amount'"},
      {{{"direction", "up"}}, "Validation error: Unknown sort direction 'up'"},
      {{{"show", "cleared"}}, "Validation error: Unknown register filter 'cleared'"},
      {{{"offset", -1}}, "Validation error: The window's offset can't be negative"},
      {{{"limit", -1}}, "Validation error: A register window holds 1 to 1000 lines"},
      {{{"limit", 0}}, "Validation error: A register window holds 1 to 1000 lines"},
      {{{"limit", 1001}}, "Validation error: A register window holds 1 to 1000 lines"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(refused("get_bank_register", {{"bankAccountId", acct}, {"window", r.request}}), r.text) << r.request.dump();
  EXPECT_EQ(refused("get_bank_register", {{"bankAccountId", 999}, {"window", json::object()}}),
            "Not found: bank account 999 not found");
}

}  // namespace
}  // namespace velquorn::test
