// The custom transaction report: every journal line of the period in date, entry and line order,
// the "manual" reading of entries without a source, the account and source filters alone and
// together, the group labels and the totals.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/reply_outlet.h"
#include "db/month_balances.h"
#include "report_listings/listings_fixture.h"
#include "services/reports/custom_transaction_window.h"
#include "services/reports/report_service.h"

namespace velquorn::test {
namespace {

class CustomTransactionsTest : public ListingsTest {
 protected:
  void SetUp() override {
    ListingsTest::SetUp();
    const auto north = insert("INSERT INTO classes (name) VALUES ('North')");
    // Rent: the expense line has no memo of its own and shows the entry's.
    post({.date = "2024-03-15",
          .lines = {{"6200", 500, 0, "", north}, {"1000", 0, 500, "Check 12"}},
          .description = "Rent"});
    // An entry stored with the empty source word and no description at all.
    post({.date = "2024-03-02", .lines = {{"6400", 20, 0}, {"1000", 0, 20}}, .source_type = ""});
    // A sale on the same day as the rent, posted later; its lines are stored out of line order.
    const auto sale = post({.date = "2024-03-15",
                            .lines = {{"1000", 75, 0}, {"4000", 0, 75}},
                            .source_type = "sales_receipt",
                            .description = "Sale"});
    exec(fmt::format("UPDATE journal_entry_lines SET line_order = 3 - line_order "
                     "WHERE journal_entry_id = {}",
                     sale));
    post({.date = "2024-04-01",
          .lines = {{"6200", 300, 0}, {"1000", 0, 300}},
          .source_type = "manual",
          .description = "April rent"});
    post({.date = "2024-02-29", .lines = {{"6300", 40, 0}, {"1000", 0, 40}}});
  }

  json run(json extra, std::string start = "2024-03-01", std::string end = "2024-03-31") {
    extra["startDate"] = start;
    extra["endDate"] = end;
    return ok("get_custom_transaction_report", extra);
  }
  // The same report as its reply's text, for same_reply.
  std::string run_text(json extra, std::string start, std::string end) {
    extra["startDate"] = start;
    extra["endDate"] = end;
    return ok_text("get_custom_transaction_report", extra);
  }

  static std::vector<std::string> rows_of(const json& r) {
    std::vector<std::string> out;
    for (const auto& row : r["rows"]) {
      out.push_back(fmt::format(
          "{}|{}|{}|{}|{}|{}|{}|{}|{}", row["entry_date"].get<std::string>(),
          row["account_number"].get<std::string>(), row["account_name"].get<std::string>(),
          row["description"].get<std::string>(), row["source_type"].get<std::string>(),
          row["debit"].get<double>(), row["credit"].get<double>(),
          row["class_name"].is_null() ? "-" : row["class_name"].get<std::string>(),
          row["group"].get<std::string>()));
    }
    return out;
  }
};

TEST_F(CustomTransactionsTest, ListsTheMonthsLinesInDateEntryAndLineOrderWithTotals) {
  const json r = run(json::object());
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{
                            "2024-03-02|6400|Office Supplies||manual|20|0|-|",
                            "2024-03-02|1000|Cash||manual|0|20|-|",
                            "2024-03-15|6200|Rent Expense|Rent|manual|500|0|North|",
                            "2024-03-15|1000|Cash|Check 12|manual|0|500|-|",
                            "2024-03-15|4000|Sales Revenue|Sale|sales_receipt|0|75|-|",
                            "2024-03-15|1000|Cash|Sale|sales_receipt|75|0|-|",
                        }));
  EXPECT_EQ(r["total_debit"], 595.0);
  EXPECT_EQ(r["total_credit"], 595.0);
  EXPECT_EQ(r["start_date"], "2024-03-01");
  EXPECT_EQ(r["end_date"], "2024-03-31");
}

TEST_F(CustomTransactionsTest, FiltersNarrowByAccountAndBySourceWord) {
  struct Case {
    const char* label;
    json args;
    std::size_t rows;
    double debit, credit;
  };
  const std::int64_t cash = account("1000");
  const std::vector<Case> cases = {
      {"cash account", {{"accountId", cash}}, 3, 75, 520},
      {"entries without a source read as manual", {{"sourceType", "manual"}}, 4, 520, 520},
      {"the empty word is no filter", {{"sourceType", ""}}, 6, 595, 595},
      {"null is no filter", {{"sourceType", nullptr}}, 6, 595, 595},
      {"the word is compared exactly", {{"sourceType", "Manual"}}, 0, 0, 0},
      {"both filters", {{"accountId", cash}, {"sourceType", "sales_receipt"}}, 1, 75, 0},
      {"an account without lines", {{"accountId", account("6500")}}, 0, 0, 0},
      {"an account that does not exist", {{"accountId", 987654}}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const json r = run(c.args);
    EXPECT_EQ(r["rows"].size(), c.rows) << c.label;
    EXPECT_EQ(r["total_debit"].get<double>(), c.debit) << c.label;
    EXPECT_EQ(r["total_credit"].get<double>(), c.credit) << c.label;
  }
  // A stored "manual" word and a missing one both answer to the filter.
  const json april = run({{"sourceType", "manual"}}, "2024-04-01", "2024-04-30");
  EXPECT_EQ(april["rows"].size(), 2u);
}

TEST_F(CustomTransactionsTest, GroupLabelsFollowTheExactGroupWord) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"groupBy", "month"}}, "2024-03"},
      {{{"groupBy", "Month"}}, ""},
      {{{"groupBy", "none"}}, ""},
      {{{"groupBy", nullptr}}, ""},
      {json::object(), ""},
  };
  for (const auto& [args, label] : cases) {
    const json r = run(args);
    ASSERT_EQ(r["rows"].size(), 6u);
    for (const auto& row : r["rows"]) EXPECT_EQ(row["group"], label) << args.dump();
  }
  const json by_account = run({{"groupBy", "account"}, {"accountId", account("6200")}});
  ASSERT_EQ(by_account["rows"].size(), 1u);
  EXPECT_EQ(by_account["rows"][0]["group"], "6200 Rent Expense");
  // Grouping labels rows; it does not reorder them.
  EXPECT_EQ(rows_of(run({{"groupBy", "account"}}))[1],
            "2024-03-02|1000|Cash||manual|0|20|-|1000 Cash");
}

TEST_F(CustomTransactionsTest, ABackwardPeriodHasNoRows) {
  const json r = run(json::object(), "2024-03-31", "2024-03-01");
  EXPECT_TRUE(r["rows"].empty());
  EXPECT_EQ(r["total_debit"], 0.0);
  EXPECT_EQ(r["total_credit"], 0.0);
}

TEST_F(CustomTransactionsTest, TheReplyWrittenAsLinesAreReadIsTheRecordsJsonAlsoInPieces) {
  // Enough lines, with long memos, for the reply to leave in several pieces.
  for (int i = 0; i < 400; ++i) {
    post({.date = fmt::format("2024-03-{:02}", 1 + i % 28),
          .lines = {{"6200", 1.25 + i, 0, fmt::format("{} {}", std::string(400, 'm'), i)},
                    {"1000", 0, 1.25 + i}},
          .source_type = i % 3 == 0 ? std::optional<std::string>("sales_receipt") : std::nullopt,
          .description = "Bulk"});
  }
  struct Case {
    const char* label;
    std::optional<std::int64_t> account;
    std::optional<std::string> source, group;
  };
  const std::vector<Case> cases = {
      {"every line by month", std::nullopt, std::nullopt, "month"},
      {"one account by account", account("6200"), std::nullopt, "account"},
      {"one source ungrouped", std::nullopt, "manual", std::nullopt},
      {"nothing found", account("6500"), std::nullopt, "month"},
  };
  for (const auto& c : cases) {
    auto record = report_service::build_custom_transaction_report(*db, "2024-03-01", "2024-03-31",
                                                                  c.account, c.source, c.group);
    ASSERT_TRUE(record) << c.label;
    const std::string expected = json(*record).dump();

    // Without an outlet the whole text comes back.
    auto whole = report_service::custom_transaction_report_text(*db, "2024-03-01", "2024-03-31",
                                                                c.account, c.source, c.group);
    ASSERT_TRUE(whole) << c.label;
    EXPECT_EQ(whole->text, expected) << c.label;

    // With one, the pieces handed on and what is left make the same text.
    std::vector<std::string> pieces;
    std::string joined;
    {
      ReplyOutlet outlet([&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
      });
      auto sent = report_service::custom_transaction_report_text(
          *db, "2024-03-01", "2024-03-31", c.account, c.source, c.group);
      ASSERT_TRUE(sent) << c.label;
      for (const auto& p : pieces) joined += p;
      joined += sent->text;
    }
    EXPECT_EQ(joined, expected) << c.label;
    // The whole month is beyond one piece: some of it left before the report was done.
    if (record->rows.size() > 800) { EXPECT_FALSE(pieces.empty()) << c.label; }
  }

  // A reader that goes away stops the report with an error instead of a cut-off reply.
  ReplyOutlet gone([](std::string_view) { return false; });
  auto stopped = report_service::custom_transaction_report_text(*db, "2024-03-01", "2024-03-31",
                                                                std::nullopt, std::nullopt, "month");
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().to_string().find("reader went away"), std::string::npos);
}

// The screen's rows of a whole report: each run of consecutive lines of one label headed by
// its label and sums (to the cent) when the report groups, the lines alone when it does not.
json laid_out(const json& whole, bool grouped) {
  json rows = json::array();
  std::optional<std::size_t> heading;
  std::int64_t debit = 0, credit = 0;
  for (const auto& line : whole["rows"]) {
    if (grouped && (!heading || rows[*heading]["group"] != line["group"])) {
      heading = rows.size();
      debit = credit = 0;
      rows.push_back({{"kind", "group"}, {"group", line["group"]}, {"debit", 0.0}, {"credit", 0.0}, {"line", nullptr}});
    }
    if (heading) {
      debit += *db::line_cents(line["debit"].get<double>());
      credit += *db::line_cents(line["credit"].get<double>());
      rows[*heading]["debit"] = db::amount_of(debit);
      rows[*heading]["credit"] = db::amount_of(credit);
    }
    rows.push_back({{"kind", "line"}, {"group", ""}, {"debit", nullptr}, {"credit", nullptr}, {"line", line}});
  }
  return rows;
}

TEST_F(CustomTransactionsTest, WindowsHoldTheSameRowsAsTheWholeReportLaidOut) {
  // Two long months (runs of one month longer than a mark's stretch), entries of two and three
  // lines (short runs of one account), classes and sources mixed.
  const auto east = insert("INSERT INTO classes (name) VALUES ('East')");
  for (int i = 0; i < 420; ++i) {
    const double amount = 3.1 + i * 0.7;
    std::vector<Line> lines = {{"6200", amount, 0, fmt::format("Line {}", i), i % 5 == 0 ? std::optional(east) : std::nullopt}};
    if (i % 5 == 0) lines.push_back({"6200", 1.05, 0});
    lines.push_back({"1000", 0, amount + (i % 5 == 0 ? 1.05 : 0)});
    post({.date = fmt::format("2024-{:02}-{:02}", 3 + i / 280, 1 + i % 28),
          .lines = lines,
          .source_type = i % 3 == 0 ? std::optional<std::string>("sales_receipt") : std::nullopt,
          .description = "Bulk"});
  }
  struct Filter {
    const char* label;
    json args;
  };
  const std::vector<Filter> filters = {
      {"every line", json::object()},
      {"one account", {{"accountId", account("6200")}}},
      {"one source", {{"sourceType", "sales_receipt"}}},
  };
  const std::vector<std::pair<json, bool>> groupings = {
      {nullptr, false}, {"month", true}, {"account", true}, {"Month", false}};
  const std::vector<std::int64_t> limits = {1, 7, 1000};
  // Whole months, and from the middle of one month to the middle of another; the outline read from
  // the totals kept by day where they answer the request (a mark at each day), and from the lines
  // with marks as far apart as the program keeps them, and close enough for many of them to stand
  // inside entries and for runs of one label to outgrow them.
  struct Plan {
    bool from_days;
    std::string start, end;
    std::int64_t every;
  };
  const std::vector<Plan> plans = {{true, "2024-03-01", "2024-05-31", report_service::kCustomTransactionMarkEvery},
                                   {true, "2024-03-10", "2024-05-17", report_service::kCustomTransactionMarkEvery},
                                   {false, "2024-03-01", "2024-05-31", report_service::kCustomTransactionMarkEvery},
                                   {false, "2024-03-01", "2024-05-31", 5},
                                   {false, "2024-03-10", "2024-05-17", 5}};
  // The whole report a window is held against does not depend on how windows find their place, so
  // it is read once for each request and kept for the plans that ask it again.
  struct Whole {
    json report, rows;
  };
  std::map<std::string, Whole> wholes;
  // Nor does a window: the first plan to ask it holds it against the whole report row by row, and
  // the others against that one's reply, where a difference is held row by row again.
  std::map<std::string, std::string> first_replies;
  for (const auto& [from_days, start, end, every] : plans) {
    report_service::set_custom_transaction_outline_from_days(from_days);
    report_service::set_custom_transaction_marks_every(every);
    for (const auto& f : filters) {
      for (const auto& [group, grouped] : groupings) {
        json args = f.args;
        args["groupBy"] = group;
        auto [at, fresh] = wholes.try_emplace(fmt::format("{} {} {} {}", start, end, f.label, group.dump()));
        if (fresh) {
          at->second.report = run(args, start, end);
          at->second.rows = laid_out(at->second.report, grouped);
        }
        const json& whole = at->second.report;
        const json& rows = at->second.rows;
        const auto total = static_cast<std::int64_t>(rows.size());
        ASSERT_GT(whole["rows"].size(), 0u);
        for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{1}, std::int64_t{511}, std::int64_t{512},
                                          std::int64_t{513}, std::int64_t{1000}, total - 3, total, total + 5}) {
          for (const std::int64_t limit : limits) {
            SCOPED_TRACE(fmt::format("{}, grouped by {}, {} to {}, rows {} + {}, marks every {}, {}", f.label,
                                     group.dump(), start, end, offset, limit, every, from_days ? "days" : "lines"));
            args["window"] = {{"offset", offset}, {"limit", limit}};
            std::string text = run_text(args, start, end);
            auto [first_reply, first_time] = first_replies.try_emplace(
                fmt::format("{} {} {} {} {} {}", start, end, f.label, group.dump(), offset, limit));
            if (!first_time && same_reply(text, first_reply->second)) continue;
            const json w = parsed_reply(text);
            if (first_time) first_reply->second = std::move(text);
            EXPECT_EQ(w["total_rows"], total);
            EXPECT_EQ(w["offset"], offset);
            EXPECT_EQ(w["total_debit"], whole["total_debit"]);
            EXPECT_EQ(w["total_credit"], whole["total_credit"]);
            // The window's rows against the whole's at their places, compared where they lie rather
            // than copied out first.
            const auto first = std::clamp<std::int64_t>(offset, 0, total);
            const auto last = std::clamp<std::int64_t>(offset + limit, 0, total);
            ASSERT_EQ(static_cast<std::int64_t>(w["rows"].size()), last - first);
            for (auto k = first; k < last; ++k)
              ASSERT_EQ(w["rows"][static_cast<std::size_t>(k - first)], rows[static_cast<std::size_t>(k)]) << "row " << k;
          }
        }
        args["window"] = {{"offset", 0}, {"limit", 1}};
        const json w = run(args, start, end);
        bool classed = false;
        std::set<std::string> sources;
        for (const auto& line : whole["rows"]) {
          classed = classed || !line["class_name"].is_null();
          sources.insert(line["source_type"].get<std::string>());
        }
        EXPECT_EQ(w["classed"], classed) << f.label;
        EXPECT_EQ(w["sources"], json(sources)) << f.label;
      }
    }
  }
  report_service::set_custom_transaction_marks_every(report_service::kCustomTransactionMarkEvery);
  report_service::set_custom_transaction_outline_from_days(true);
}

TEST_F(CustomTransactionsTest, AWindowAfterAWriteShowsTheBooksAsTheyNowAre) {
  const json window = {{"offset", 0}, {"limit", 1000}};
  const json before = run({{"groupBy", "month"}, {"window", window}});
  ASSERT_EQ(before["total_rows"], 7);  // one heading and six lines
  post({.date = "2024-03-20", .lines = {{"6400", 12.5, 0}, {"1000", 0, 12.5}}, .description = "Pens"});
  const json after = run({{"groupBy", "month"}, {"window", window}});
  EXPECT_EQ(after["total_rows"], 9);
  EXPECT_EQ(after["total_debit"], 607.5);
  EXPECT_EQ(after["rows"][0]["debit"], 607.5);
  EXPECT_EQ(after["rows"], laid_out(run({{"groupBy", "month"}}), true));
}

TEST_F(CustomTransactionsTest, AWindowOutsideOneToAThousandRowsIsRefused) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"offset", 0}, {"limit", 0}}, "A window holds 1 to 1000 rows"},
      {{{"offset", 0}, {"limit", 1001}}, "A window holds 1 to 1000 rows"},
      {{{"offset", -1}, {"limit", 10}}, "The window's offset can't be negative"},
  };
  for (const auto& [window, text] : cases) {
    const std::string err = refused("get_custom_transaction_report",
                                    {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}, {"window", window}});
    EXPECT_NE(err.find(text), std::string::npos) << window.dump() << ": " << err;
  }
}

TEST_F(CustomTransactionsTest, AMistypedArgumentIsRefusedBeforeAnyRead) {
  EXPECT_FALSE(refused("get_custom_transaction_report",
                       {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}, {"accountId", "x"}})
                   .empty());
  EXPECT_FALSE(refused("get_custom_transaction_report", {{"startDate", "2024-03-01"}}).empty());
}

}  // namespace
}  // namespace velquorn::test
