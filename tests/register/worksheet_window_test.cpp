// The reconciliation worksheet in windows: every window of a request, walked end to end, holds
// exactly the whole worksheet's lines in the request's order, and every window carries the whole
// worksheet's foot, after any tick too; bad requests are refused.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "db/in_transaction.h"
#include "register/register_fixture.h"
#include "services/banking/reconciliation_window.h"

namespace velquorn::test {
namespace {

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class WorksheetWindows : public RegisterTest {
 protected:
  std::int64_t acct = 0;
  std::int64_t rec = 0;
  std::vector<std::int64_t> lines;  // the February bank lines, oldest first
  std::int64_t march = 0;           // the bank line past the statement date

  // A reconciled January, then twenty-four February entries (checks to two payees, deposits, and
  // refunds of 40), one March check past the statement date, and every fourth line cleared.
  void SetUp() override {
    static SeededCompany seed;
    static std::int64_t seeded_acct = 0, seeded_rec = 0, seeded_march = 0;
    static std::vector<std::int64_t> seeded_lines;
    if (set_up_from(seed)) {
      acct = seeded_acct;
      rec = seeded_rec;
      lines = seeded_lines;
      march = seeded_march;
      return;
    }
    acct = bank_account();
    const auto opening = deposit(acct, "2024-01-05", 1000);
    const auto jan = start(acct, "2024-01-31", 1000);
    clear(jan, bank_line(opening, acct));
    ok("finalize_bank_reconciliation", {{"reconciliationId", jan}});
    for (int i = 0; i < 24; ++i) {
      const std::string date = fmt::format("2024-02-{:02}", 24 - i);  // written newest first
      std::int64_t id = 0;
      switch (i % 3) {
        case 0:
          id = check(acct, date, 10 + i, {{"payee", i % 2 == 0 ? "Acme Supply" : "Beta Parts"}});
          break;
        case 1:
          id = deposit(acct, date, 100 + i, {{"payee", "Harbor Co"}});
          break;
        default:
          id = deposit(acct, date, 40, {{"payee", "Dana"}, {"memo", "refund"}});
      }
      lines.push_back(bank_line(id, acct));
    }
    march = bank_line(check(acct, "2024-03-02", 5), acct);
    rec = start(acct, "2024-02-29", 1500);
    for (std::size_t k = 0; k < lines.size(); k += 4) clear(rec, lines[k]);
    seed.keep(*db);
    seeded_acct = acct;
    seeded_rec = rec;
    seeded_lines = lines;
    seeded_march = march;
  }

  void TearDown() override {
    bank_reconciliation_service::set_worksheet_ticking({});
    RegisterTest::TearDown();
  }

  json window(json request) {
    return ok("get_reconciliation_worksheet", {{"reconciliationId", rec}, {"window", request}});
  }
  json whole() { return ok("get_reconciliation_worksheet", {{"reconciliationId", rec}}); }

  // The foot of a window against the whole worksheet's.
  void expect_foot(const json& w, const json& sheet) {
    for (const char* figure : {"cleared_deposits", "cleared_payments", "cleared_balance", "difference", "book_balance"})
      EXPECT_EQ(w[figure], sheet[figure]) << figure;
    std::int64_t cleared = 0;
    for (const auto& l : sheet["lines"]) cleared += l["cleared"].get<bool>() ? 1 : 0;
    EXPECT_EQ(w["cleared_count"], cleared);
    EXPECT_EQ(w["uncleared_count"], static_cast<std::int64_t>(sheet["lines"].size()) - cleared);
    EXPECT_EQ(w["total"], sheet["lines"].size());
    EXPECT_EQ(w["reconciliation"], sheet["reconciliation"]);
  }
};

// What a search should keep, read straight off a line as the screen shows it.
bool found_by(const json& line, const std::string& needle) {
  if (needle.empty()) return true;
  const std::string words = lower(line["entry_number"].get<std::string>()) + "\n" +
                            lower(line["description"].is_null() ? "" : line["description"].get<std::string>());
  if (words.find(needle) != std::string::npos) return true;
  std::string digits;
  for (char ch : needle)
    if (ch != '$' && ch != ',') digits += ch;
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  return !digits.empty() && *end == '\0' && value > 0 &&
         std::llround(std::abs(line["amount"].get<double>()) * 100) == std::llround(value * 100);
}

TEST_F(WorksheetWindows, EveryWindowHoldsTheWholeWorksheetsLinesInTheAskedOrder) {
  const json sheet = whole();
  const json& all = sheet["lines"];
  ASSERT_EQ(all.size(), 24u);

  struct Case {
    const char* name;
    json request;          // without offset and limit
    std::int64_t matched;  // -1: as many as the search finds in the whole worksheet (not none)
  };
  const std::vector<Case> cases = {
      {"the worksheet's order", json::object(), 24},
      {"newest first", {{"direction", "desc"}}, 24},
      {"by entry", {{"sort", "entry"}}, 24},
      {"by description, descending", {{"sort", "description"}, {"direction", "desc"}}, 24},
      {"by amount", {{"sort", "amount"}}, 24},
      {"cleared ones last", {{"sort", "cleared"}}, 24},
      {"cleared ones first", {{"sort", "cleared"}, {"direction", "desc"}}, 24},
      {"a payee in any case", {{"search", "ACME"}}, -1},
      {"a memo word", {{"search", " refund "}}, -1},
      {"an amount", {{"search", "$40.00"}}, 8},
      {"a payment's amount as shown", {{"search", "$25"}}, 1},
      {"a search in amount order", {{"search", "harbor"}, {"sort", "amount"}, {"direction", "desc"}}, -1},
      {"nothing found", {{"search", "no such payee"}}, 0},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string needle = lower(c.request.value("search", ""));
    std::string trimmed = needle;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    std::vector<std::size_t> expected;  // places in the whole worksheet the search keeps
    for (std::size_t k = 0; k < all.size(); ++k)
      if (found_by(all[k], trimmed)) expected.push_back(k);
    if (c.matched >= 0) {
      ASSERT_EQ(static_cast<std::int64_t>(expected.size()), c.matched);
    } else {
      ASSERT_GT(expected.size(), 0u);
      ASSERT_LT(expected.size(), all.size());
    }

    std::vector<std::size_t> places;
    std::vector<bool> taken(all.size(), false);
    for (std::int64_t offset = 0;; offset += 7) {
      json request = c.request;
      request["offset"] = offset;
      request["limit"] = 7;
      const json w = window(request);
      ASSERT_EQ(w["matched"], expected.size());
      ASSERT_EQ(w["offset"], offset);
      expect_foot(w, sheet);
      if (w["lines"].empty()) break;
      for (const auto& row : w["lines"]) {
        std::size_t k = 0;
        while (k < all.size() && (taken[k] || all[k] != row)) ++k;
        ASSERT_LT(k, all.size()) << "a window line the whole worksheet does not have: " << row.dump();
        taken[k] = true;
        places.push_back(k);
      }
    }
    std::vector<std::size_t> sorted_places = places;
    std::ranges::sort(sorted_places);
    EXPECT_EQ(sorted_places, expected);

    const std::string sort = c.request.value("sort", "date");
    const bool asc = c.request.value("direction", "asc") == "asc";
    if (sort == "date") {
      EXPECT_TRUE(asc ? std::ranges::is_sorted(places) : std::is_sorted(places.rbegin(), places.rend()));
      continue;
    }
    // Keys in the asked direction; equal keys in the worksheet's own order.
    auto key = [&](const json& l) -> json {
      if (sort == "entry") return lower(l["entry_number"].get<std::string>());
      if (sort == "description") return lower(l["description"].is_null() ? "" : l["description"].get<std::string>());
      if (sort == "amount") return l["amount"];
      return l["cleared"];
    };
    for (std::size_t k = 1; k < places.size(); ++k) {
      const json a = key(all[places[k - 1]]);
      const json b = key(all[places[k]]);
      if (a == b) {
        EXPECT_LT(places[k - 1], places[k]) << "equal keys out of the worksheet's order";
      } else {
        EXPECT_EQ(a < b, asc) << a.dump() << " then " << b.dump();
      }
    }
  }
}

TEST_F(WorksheetWindows, EachWindowCarriesTheWholeWorksheetsFootAfterEveryTick) {
  struct Tick {
    std::size_t line;
    bool cleared;
  };
  // Deposits and checks on and off, a line ticked twice, a cleared line unticked, and the same
  // line back on.
  const Tick ticks[] = {{1, true}, {3, true}, {3, true}, {0, false}, {2, true}, {1, false}, {0, true}, {23, true}};
  for (const auto& t : ticks) {
    SCOPED_TRACE(fmt::format("line {} cleared {}", t.line, t.cleared));
    const json tick = ok("set_reconciliation_line_cleared", {{"reconciliationId", rec},
                                                              {"journalEntryLineId", lines[t.line]},
                                                              {"cleared", t.cleared},
                                                              {"changesOnly", true}});
    const json w = window({{"offset", 0}, {"limit", 3}, {"sort", "cleared"}});
    const json sheet = whole();
    expect_foot(w, sheet);
    EXPECT_EQ(tick["cleared_count"], w["cleared_count"]);
    EXPECT_EQ(tick["difference"], w["difference"]);
  }
  // The statement balances once its lines are ticked: the window's foot says so as the whole does.
  const json sheet = whole();
  std::int64_t deposits = 0;
  std::int64_t payments = 0;
  for (const auto& l : sheet["lines"]) {
    if (!l["cleared"].get<bool>()) continue;
    const auto c = std::llround(l["amount"].get<double>() * 100);
    (c >= 0 ? deposits : payments) += std::abs(c);
  }
  const json w = window(json::object());
  EXPECT_EQ(std::llround(w["cleared_deposits"].get<double>() * 100), deposits);
  EXPECT_EQ(std::llround(w["cleared_payments"].get<double>() * 100), payments);
  EXPECT_EQ(std::llround(w["cleared_balance"].get<double>() * 100), 100000 + deposits - payments);
}

// A tick moves the kept worksheet along: every window after it shows the lines and the foot a
// freshly built worksheet shows, in each order, without the worksheet being built again; a write
// that is no tick still builds it again.
TEST_F(WorksheetWindows, WindowsAfterTicksMatchAFreshWorksheetWithoutARebuild) {
  // The stable order of the whole worksheet's lines by cleared flag, in the asked direction.
  auto by_cleared = [](const json& all, bool asc) {
    std::vector<json> out;
    for (const bool flag : {!asc, asc})
      for (const auto& l : all)
        if (l["cleared"].get<bool>() == flag) out.push_back(l);
    return out;
  };
  auto expect_windows_match = [&](const json& sheet) {
    const json all = sheet["lines"];
    const json in_order = window({{"limit", 1000}});
    expect_foot(in_order, sheet);
    EXPECT_EQ(in_order["lines"], all);
    for (const bool asc : {true, false}) {
      const json w = window({{"limit", 1000}, {"sort", "cleared"}, {"direction", asc ? "asc" : "desc"}});
      EXPECT_EQ(w["lines"], json(by_cleared(all, asc))) << (asc ? "uncleared first" : "cleared first");
    }
    const json found = window({{"limit", 1000}, {"search", "acme"}});
    std::vector<json> expected;
    for (const auto& l : all)
      if (found_by(l, "acme")) expected.push_back(l);
    EXPECT_EQ(found["lines"], json(expected));
  };

  // A screen opening in date order reads its lines by their range and builds nothing; the first
  // sort builds the worksheet and keeps it.
  const auto before = bank_reconciliation_service::worksheet_builds();
  window(json::object());
  window({{"direction", "desc"}, {"offset", 3}});
  EXPECT_EQ(bank_reconciliation_service::worksheet_builds(), before);
  window({{"sort", "amount"}});
  const auto built = bank_reconciliation_service::worksheet_builds();
  EXPECT_EQ(built, before + 1);
  struct Tick {
    std::int64_t line;
    bool cleared;
  };
  // On and off, a deposit and a check, a line already cleared ticked again, a cleared line
  // unticked, the last line of the statement, and a line past the statement date (not shown).
  const Tick ticks[] = {{lines[1], true},  {lines[2], true},  {lines[0], true}, {lines[4], false},
                        {lines[23], true}, {lines[1], false}, {march, true},    {lines[4], true}};
  for (const auto& t : ticks) {
    SCOPED_TRACE(fmt::format("line {} cleared {}", t.line, t.cleared));
    ok("set_reconciliation_line_cleared", {{"reconciliationId", rec},
                                           {"journalEntryLineId", t.line},
                                           {"cleared", t.cleared},
                                           {"changesOnly", true}});
    expect_windows_match(whole());
  }
  EXPECT_EQ(bank_reconciliation_service::worksheet_builds(), built);

  // A deposit within the statement is a new line: the next window builds the worksheet again.
  deposit(acct, "2024-02-26", 77, {{"payee", "Acme Late"}});
  expect_windows_match(whole());
  EXPECT_EQ(bank_reconciliation_service::worksheet_builds(), built + 1);
}

// The kept worksheet holds its latest ticks apart from the earlier ones, settles them in with
// them every so many ticks, and past so many distinct lines ticked folds them all into a new copy
// of its lines. Walked end to end in two orders, the worksheet before the fold, after it, after
// more ticks on top of it and after ticks taken back across it, shows what a freshly built one
// shows, and it was never built again on the way. The settling and the fold come sooner here than
// in the program (a few thousand ticks of a worksheet as long took most of the area's time); the
// ticks take the same paths, and a walk still crosses several windows.
TEST_F(WorksheetWindows, TicksPastTheFoldStillMatchAFreshWorksheet) {
  constexpr std::size_t kMostRecentTicks = 8;
  constexpr std::size_t kMostTickedLines = 256;
  constexpr std::int64_t kWalkedWindowLines = 64;
  bank_reconciliation_service::set_worksheet_ticking(
      {.most_recent_ticks = kMostRecentTicks, .most_ticked_lines = kMostTickedLines});
  // Ticking this many distinct lines settles the latest ticks past the fold whatever came before.
  const std::size_t folded = kMostTickedLines + kMostRecentTicks + 1;
  // Deposits and checks of varied cents, all within the statement. They are the worksheet's bulk,
  // not what is tested: written through the register's command as the page writes them, but
  // committed once rather than once each (the command's own transaction nests in this one).
  std::vector<std::int64_t> many;
  const auto written = db::in_transaction(*db, [&](db::Connection&) -> Status {
    for (std::size_t i = 0; i < folded + 8; ++i) {
      const std::string date = fmt::format("2024-02-{:02}", 1 + i % 28);
      const double amount = 1 + static_cast<double>(i % 97) / 100;
      many.push_back(bank_line(i % 2 ? check(acct, date, amount) : deposit(acct, date, amount), acct));
    }
    return {};
  });
  ASSERT_TRUE(written) << written.error().message;
  // Every line of the worksheet, window after window, in an order, with the foot of each window
  // checked against the fresh worksheet's.
  auto walked = [&](const json& sheet, json request) {
    json out = json::array();
    for (std::int64_t offset = 0;; offset += kWalkedWindowLines) {
      request["offset"] = offset;
      request["limit"] = kWalkedWindowLines;
      json w = window(request);
      expect_foot(w, sheet);
      if (w["lines"].empty()) return out;
      for (auto& l : w["lines"]) out.push_back(std::move(l));
    }
  };
  auto expect_fresh = [&](const char* when) {
    SCOPED_TRACE(when);
    const json sheet = whole();
    ASSERT_EQ(sheet["lines"].size(), lines.size() + many.size());
    EXPECT_EQ(walked(sheet, json::object()), sheet["lines"]);
    // Cleared ones first: the ticked set, each line where the fresh worksheet's flags put it.
    json cleared_first = json::array();
    for (const bool flag : {true, false})
      for (const auto& l : sheet["lines"])
        if (l["cleared"].get<bool>() == flag) cleared_first.push_back(l);
    EXPECT_EQ(walked(sheet, {{"sort", "cleared"}, {"direction", "desc"}}), cleared_first);
  };
  auto tick = [&](std::int64_t line, bool cleared) {
    ok("set_reconciliation_line_cleared",
       {{"reconciliationId", rec}, {"journalEntryLineId", line}, {"cleared", cleared}, {"changesOnly", true}});
  };

  window({{"limit", 1}, {"sort", "amount"}});  // a sorted screen: the worksheet is built and kept
  const auto built = bank_reconciliation_service::worksheet_builds();
  // Up to the fold, with lines ticked again on the way: one of the latest, and one settled before
  // them, whose tick stands over its settled one until it is settled too.
  for (std::size_t i = 0; i < kMostTickedLines; ++i) {
    tick(many[i], true);
    if (i == kMostRecentTicks * 3) {
      tick(many[i], false);
      tick(many[i], true);
      tick(many[5], false);
      expect_fresh("a settled line ticked again among the latest");
    }
  }
  for (std::size_t i = kMostTickedLines; i < folded; ++i) tick(many[i], true);
  expect_fresh("just past the fold");
  // Ticks on top of the folded lines: the rest of the new ones, an old line ticked and a line
  // cleared before the worksheet was built taken back.
  for (std::size_t i = folded; i < many.size(); ++i) tick(many[i], true);
  tick(lines[1], true);
  tick(lines[0], false);
  // Ticks taken back across the fold: folded lines and one ticked after it.
  for (const std::size_t i : {std::size_t{0}, std::size_t{6}, kMostTickedLines / 2, folded - 1, many.size() - 1})
    tick(many[i], false);
  expect_fresh("ticks on and off after the fold");
  EXPECT_EQ(bank_reconciliation_service::worksheet_builds(), built);
}

TEST_F(WorksheetWindows, BadRequestsAreRefusedAndAnUnknownReconciliationIsNotFound) {
  struct Case {
    json request;
    const char* refusal;
  };
  const Case cases[] = {
      {{{"sort", "payee"}}, "Validation error: Unknown worksheet sort 'payee'"},
      {{{"direction", "up"}}, "Validation error: Unknown sort direction 'up'"},
      {{{"offset", -1}}, "Validation error: The window's offset can't be negative"},
      {{{"limit", 0}}, "Validation error: A worksheet window holds 1 to 1000 lines"},
      {{{"limit", 1001}}, "Validation error: A worksheet window holds 1 to 1000 lines"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("get_reconciliation_worksheet", {{"reconciliationId", rec}, {"window", c.request}}), c.refusal)
        << c.request.dump();
  EXPECT_EQ(refused("get_reconciliation_worksheet", {{"reconciliationId", 999}, {"window", json::object()}}),
            "Not found: reconciliation 999 not found");
  // A window past the end holds no lines but the foot.
  const json past = window({{"offset", 500}});
  EXPECT_TRUE(past["lines"].empty());
  EXPECT_EQ(past["matched"], 24);
}

}  // namespace
}  // namespace velquorn::test
