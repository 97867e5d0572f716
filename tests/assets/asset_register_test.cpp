// The fixed-asset register and the depreciation schedule: the save checks in their order, the
// figures frozen once months are posted, the delete guard, and the schedule's months and amounts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets_fixture.h"
#include "common/dates.h"
#include "services/ledger/fixed_asset_service.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// Row order is kept, so the result can be compared position by position with a worked list of
// months.
std::vector<double> amounts_of(const json& rows) {
  std::vector<double> out;
  for (const auto& r : rows) out.push_back(r["amount"].get<double>());
  return out;
}

// The worked schedules, in service 2024-01-15 unless the case says otherwise.
TEST_F(AssetsTest, WorkedSchedules) {
  struct Case {
    // Printed by SCOPED_TRACE, so a failure inside the loop says which schedule it belongs to.
    const char* what;
    json changes;
    std::vector<double> amounts;  // the first ones, or all when `whole`
    // False for a long schedule where only the opening months are worked by hand; the end is still
    // held by last_accumulated and last_book_value.
    bool whole;
    const char* first_end;
    const char* last_end;
    double last_accumulated;
    double last_book_value;
  };
  // Declining balance takes twice the straight-line rate of the book value: at 12 months that is
  // 1200 × 2/12 = 200.00, then 1000 × 2/12 = 166.67. With salvage, 1000 × 2/6 = 333.33, and so on
  // until 131.69 is left; a third of that would be 43.90, which goes below the salvage value of
  // 100, so the last month takes just 31.69. Coming over in July after six months of a 12-month
  // life leaves (1000 - 400) / 6 = 100 a month.
  const Case cases[] = {
      {"straight line", {}, std::vector<double>(12, 100.0), true, "2024-01-31", "2024-12-31", 1200, 0},
      {"declining balance, 12 months", {{"method", "declining_balance"}}, {200.00, 166.67, 138.89},
       false, "2024-01-31", "2024-12-31", 1200, 0},
      {"declining balance with salvage",
       {{"method", "declining_balance"}, {"cost", 1000}, {"salvage_value", 100}, {"useful_life_months", 6}},
       {333.33, 222.22, 148.15, 98.77, 65.84, 31.69}, true, "2024-01-31", "2024-06-30", 900, 100},
      {"coming over part-way",
       {{"in_service_date", "2023-01-10"}, {"depreciation_start", "2023-07-01"}, {"cost", 1000},
        {"prior_depreciation", 400}},
       std::vector<double>(6, 100.0), true, "2023-07-31", "2023-12-31", 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rows = schedule(asset(c.changes));
    ASSERT_FALSE(rows.empty());
    auto amounts = amounts_of(rows);
    // Cuts the schedule to the months worked by hand. A schedule shorter than that would be padded
    // with zeros, and so still fail the comparison.
    if (!c.whole) amounts.resize(c.amounts.size());
    // The doubles are compared exactly, so the service has to return amounts already rounded to
    // cents.
    EXPECT_EQ(amounts, c.amounts);
    EXPECT_EQ(rows.front()["period_end"], c.first_end);
    EXPECT_EQ(rows.back()["period_end"], c.last_end);
    EXPECT_DOUBLE_EQ(rows.back()["accumulated"].get<double>(), c.last_accumulated);
    EXPECT_DOUBLE_EQ(rows.back()["book_value"].get<double>(), c.last_book_value);
    // These records carry no id, so no month can have been posted for them.
    for (const auto& r : rows) EXPECT_EQ(r["posted"], false);
  }
  // The coming-over case starts from its prior depreciation.
  EXPECT_DOUBLE_EQ(schedule(asset(cases[3].changes))[0]["accumulated"].get<double>(), 500);
  // The reply's keys, in their order.
  EXPECT_EQ(keys_of(schedule(asset())[0]),
            (std::vector<std::string>{"period_end", "amount", "accumulated", "book_value", "posted"}));
}

TEST_F(AssetsTest, ScheduleEdges) {
  struct Case {
    const char* what;
    json changes;
    std::size_t rows;
    // Null goes together with a row count of 0, and tells the loop to look at no dates.
    const char* first_end;  // nullptr: no rows
    const char* last_end;
  };
  // Service in March with a start in January would count as minus two months used and stretch the
  // life to 14 rows; the count stops at zero, so 12 remain. A start in January 2025 uses up all 12
  // months and leaves none. The month of disposal gets no depreciation, even when the asset goes
  // on its last day, so a disposal in May ends the schedule at April. Prior depreciation of
  // 1199.996 leaves 0.004, too little to make a row.
  const Case cases[] = {
      {"leap February", {{"in_service_date", "2024-02-10"}}, 12, "2024-02-29", "2025-01-31"},
      {"common February", {{"in_service_date", "2023-02-10"}}, 12, "2023-02-28", "2024-01-31"},
      {"in service on the 31st", {{"in_service_date", "2024-01-31"}}, 12, "2024-01-31", "2024-12-31"},
      {"start before service counts no months", {{"in_service_date", "2024-03-01"}, {"depreciation_start", "2024-01-20"}},
       12, "2024-01-31", "2024-12-31"},
      {"empty start is no start", {{"depreciation_start", ""}}, 12, "2024-01-31", "2024-12-31"},
      {"life used up before the start", {{"depreciation_start", "2025-01-01"}}, 0, nullptr, nullptr},
      {"prior depreciation takes it all", {{"prior_depreciation", 1200}}, 0, nullptr, nullptr},
      {"not depreciated", {{"method", "none"}, {"useful_life_months", 0}}, 0, nullptr, nullptr},
      {"disposed mid-month", {{"disposed_date", "2024-05-15"}}, 4, "2024-01-31", "2024-04-30"},
      {"disposed on a month's last day", {{"disposed_date", "2024-05-31"}}, 4, "2024-01-31", "2024-04-30"},
      {"remaining under half a cent ends it", {{"prior_depreciation", 1199.996}}, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rows = schedule(asset(c.changes));
    ASSERT_EQ(rows.size(), c.rows);
    // An empty schedule has no front or back row to read, so the loop must go on before the dates
    // are looked at.
    if (!c.first_end) continue;
    EXPECT_EQ(rows.front()["period_end"], c.first_end);
    EXPECT_EQ(rows.back()["period_end"], c.last_end);
  }
  struct Refusal {
    json changes;
    const char* text;
  };
  // A date that can't be read is refused as a bad argument, which names the field and quotes the
  // text, while a life out of range is a validation error. 1201 months is one past the limit; 1200
  // is accepted below.
  const Refusal refusals[] = {
      {{{"in_service_date", "2024-02-30"}}, "invalid args `asset` for command `get_depreciation_schedule`: In service date must be a date written YYYY-MM-DD, not \"2024-02-30\"."},
      {{{"in_service_date", "2024-13-01"}}, "invalid args `asset` for command `get_depreciation_schedule`: In service date must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {{{"disposed_date", "soon"}}, "invalid args `asset` for command `get_depreciation_schedule`: Disposed date must be a date written YYYY-MM-DD, not \"soon\"."},
      {{{"useful_life_months", 1201}}, "Validation error: Enter the useful life (in years or months)"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(refused("get_depreciation_schedule", {{"asset", asset(r.changes)}}), r.text) << r.changes.dump();
  // The longest life is taken whole.
  EXPECT_EQ(schedule(asset({{"useful_life_months", 1200}, {"cost", 120000}})).size(), 1200u);
}

// The offset moves by calendar month and ignores the day it starts from, so a date on the 31st
// can't spill over a shorter month.
TEST_F(AssetsTest, MonthEndCountsWholeMonths) {
  namespace fa = fixed_asset_service;
  struct Case {
    const char* date;
    int k;
    const char* end;
  };
  // January 31 plus one month is February 29, not a day in March. An offset of 0 gives the end of
  // the date's own month, negative offsets cross into the year before, and 25 months from January
  // 2024 reach February 2026, a common year with 28 days.
  const Case cases[] = {{"2024-01-31", 1, "2024-02-29"}, {"2024-03-15", -1, "2024-02-29"},
                        {"2023-03-01", -1, "2023-02-28"}, {"2024-12-05", 1, "2025-01-31"},
                        {"2024-01-10", -1, "2023-12-31"}, {"2024-06-30", 0, "2024-06-30"},
                        {"2024-01-01", 25, "2026-02-28"}};
  for (const auto& c : cases) {
    auto d = fa::parse_date(c.date);
    // The result must hold a date before it is dereferenced below.
    ASSERT_TRUE(d) << c.date;
    EXPECT_EQ(dates::format(fa::month_end(*d, c.k)), c.end) << c.date << " " << c.k;
  }
  // The month and day need two digits each; a short form is refused, not padded, and the message
  // repeats the text as it was given.
  auto bad = fa::parse_date("2024-1-5");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "2024-1-5 is not a date");
}

// A posted month keeps what was posted; the months after it spread what is left again, also for
// a record the page is still editing; with and without an id the unposted rows are the same.
TEST_F(AssetsTest, PostedMonthKeepsItsOwnAmount) {
  // With nothing posted yet, the id must make no difference to the rows.
  const auto id = save();
  EXPECT_EQ(schedule(asset({{"id", id}})), schedule(asset()));
  post_through("2024-01-31");
  // The id finds the posted January, while the cost of 2400 comes from the record passed in and is
  // never saved. January therefore stays at 100 although 2400 over 12 months would be 200.
  const auto rows = schedule(asset({{"id", id}, {"cost", 2400}}));
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0]["posted"], true);
  EXPECT_DOUBLE_EQ(rows[0]["amount"].get<double>(), 100);
  EXPECT_DOUBLE_EQ(rows[1]["amount"].get<double>(), 209.09);  // 2,300 over the 11 months left
  EXPECT_EQ(rows[1]["posted"], false);
  // Eleven months of 209.09 come to 2,299.99, so the rounding must be made up within the rows for
  // the total to end on the full cost.
  EXPECT_DOUBLE_EQ(rows.back()["accumulated"].get<double>(), 2400);
}

TEST_F(AssetsTest, SaveChecksInOrder) {
  // Compared again after the refusals, to show that none of them wrote anything.
  const auto before = stored_rows(*db);
  struct Case {
    json changes;
    const char* text;
  };
  // Several records break two rules at once, and the expected text shows which check comes first:
  // a start before service wins over a cost of 0, and a cost of 0 over a negative salvage value.
  // The limits are tested at their edges too: salvage equal to the cost is refused, and prior
  // depreciation of 1200.005 is half a cent too much where 1200.004 is accepted below. A name made
  // only of spaces, the wide U+3000 included, counts as empty.
  const Case cases[] = {
      {{{"name", " \t\u3000"}}, "Give the asset a name"},
      {{{"depreciation_start", "2024-01-14"}, {"cost", 0}},
       "Depreciation can't start before the asset was in service"},
      {{{"cost", 0}, {"salvage_value", -1}}, "Enter what the asset cost"},
      {{{"cost", -5}}, "Enter what the asset cost"},
      {{{"salvage_value", 1200}, {"prior_depreciation", -1}}, "Salvage value must be less than the cost"},
      {{{"salvage_value", -0.01}}, "Salvage value must be less than the cost"},
      {{{"prior_depreciation", 1200.01}, {"method", "linear"}},
       "Depreciation already taken can't be more than the cost less salvage value"},
      {{{"prior_depreciation", 1200.005}}, "Depreciation already taken can't be more than the cost less salvage value"},
      {{{"prior_depreciation", -1}}, "Depreciation already taken can't be more than the cost less salvage value"},
      {{{"method", "Straight_line"}, {"useful_life_months", 0}}, "Method must be straight line, declining balance or none"},
      {{{"useful_life_months", 0}, {"asset_account_id", 999999}}, "Enter the useful life (in years or months)"},
      {{{"useful_life_months", 1201}}, "Enter the useful life (in years or months)"},
      {{{"asset_account_id", 999999}, {"accumulated_account_id", 999998}}, "Choose the asset account"},
      {{{"accumulated_account_id", 999998}}, "Choose the accumulated depreciation account"},
      {{{"expense_account_id", 999997}}, "Choose the depreciation expense account"},
      {{{"expense_account_id", account("1510")}},
       "Depreciation expense and accumulated depreciation are different accounts"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("save_fixed_asset", {{"asset", asset(c.changes)}}),
              std::string("Validation error: ") + c.text)
        << c.changes.dump();
  // The dates are read before any of the service's checks, in their order in the record.
  const Case not_dates[] = {
      {{{"name", ""}, {"acquired_date", "x"}}, "invalid args `asset` for command `save_fixed_asset`: Acquired date must be a date written YYYY-MM-DD, not \"x\"."},
      {{{"acquired_date", "2024-02-30"}, {"in_service_date", "y"}}, "invalid args `asset` for command `save_fixed_asset`: Acquired date must be a date written YYYY-MM-DD, not \"2024-02-30\"."},
      {{{"in_service_date", "y"}, {"depreciation_start", "z"}}, "invalid args `asset` for command `save_fixed_asset`: In service date must be a date written YYYY-MM-DD, not \"y\"."},
      {{{"depreciation_start", "z"}, {"cost", 0}}, "invalid args `asset` for command `save_fixed_asset`: Depreciation start must be a date written YYYY-MM-DD, not \"z\"."},
  };
  for (const auto& c : not_dates)
    EXPECT_EQ(refused("save_fixed_asset", {{"asset", asset(c.changes)}}), c.text) << c.changes.dump();
  // Covers both tables of refusals, the service's checks and the unreadable dates.
  EXPECT_EQ(stored_rows(*db), before);

  // What the checks let through, stored as the register keeps it.
  const json accepted[] = {
      {{"salvage_value", 0}, {"prior_depreciation", 1200}},
      {{"prior_depreciation", 1200.004}},
      {{"method", "none"}, {"useful_life_months", 0}, {"expense_account_id", account("1510")}},
      {{"depreciation_start", "2024-01-15"}},
      {{"in_service_date", "2024-01-10"}, {"acquired_date", "2024-02-01"}},
  };
  // save() gives -1 when no id comes back, so a positive number means the record was accepted.
  // Among the edges, method none needs neither a useful life nor an expense account that differs
  // from the accumulated one, and an asset may be acquired after it went into service.
  for (const auto& changes : accepted) EXPECT_GT(save(changes), 0) << changes.dump();

  // Each field here is changed on its way in or deliberately left alone: the name is trimmed, an
  // empty start becomes null, an empty description stays empty, and 1000.006 is rounded to
  // 1000.01.
  const auto id = save({{"name", "  Forklift  "}, {"depreciation_start", ""}, {"cost", 1000.006},
                        {"description", ""}});
  const auto a = listed(id);
  EXPECT_EQ(a["name"], "Forklift");
  EXPECT_TRUE(a["depreciation_start"].is_null());
  EXPECT_EQ(a["description"], "");
  EXPECT_DOUBLE_EQ(a["cost"].get<double>(), 1000.01);
  // With no prior depreciation and no month posted, nothing has accumulated, the book value is the
  // whole cost and there is no month to name as the last one.
  EXPECT_DOUBLE_EQ(a["accumulated"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(a["book_value"].get<double>(), 1000.01);
  EXPECT_TRUE(a["depreciated_through"].is_null());
  EXPECT_EQ(a["status"], "active");
}

TEST_F(AssetsTest, PostedMonthsFreezeTheFiguresTheyRestOn) {
  // The empty start is stored as null, which lets a later record without the field count as
  // unchanged.
  const auto id = save({{"depreciation_start", ""}});
  post_through("2024-02-29");
  // The date is the end of the last posted month, and the name is the one on record.
  const std::string frozen =
      "Validation error: Depreciation has been posted for Delivery van through 2024-02-29. Undo "
      "those months first to change its cost, life, method or accounts.";
  const auto before = stored_rows(*db);
  // Each entry changes a single figure, so each is shown to be frozen by itself. One cent is
  // enough, and so is moving the service date by a day within the same month, though the
  // schedule's months would not move.
  const json refusals[] = {
      {{"cost", 1200.01}},
      {{"salvage_value", 0.01}},
      {{"prior_depreciation", 0.01}},
      {{"useful_life_months", 24}},
      {{"method", "declining_balance"}},
      {{"in_service_date", "2024-01-16"}},
      {{"depreciation_start", "2024-01-20"}},
      {{"accumulated_account_id", account("1000")}},
      {{"expense_account_id", account("6200")}},
  };
  for (const auto& changes : refusals) {
    json a = asset(changes);
    // The id makes the save a change to the posted asset; without it the record would be taken as
    // a new one and accepted.
    a["id"] = id;
    EXPECT_EQ(refused("save_fixed_asset", {{"asset", a}}), frozen) << changes.dump();
  }
  EXPECT_EQ(stored_rows(*db), before);

  // What may change, a cost within half a cent included; an absent start is no change.
  json a = asset({{"name", "Old van"}, {"notes", "blue"}, {"acquired_date", "2023-12-01"},
                  {"asset_account_id", account("1000")}, {"cost", 1200.004}, {"description", "x"}});
  a["id"] = id;
  // Getting the same id back shows that the asset was updated and not added a second time.
  EXPECT_EQ(ok("save_fixed_asset", {{"asset", a}}), id);
  const auto stored = listed(id);
  EXPECT_EQ(stored["name"], "Old van");
  EXPECT_EQ(stored["notes"], "blue");
  // 1200.004 is within half a cent of the stored cost, so it passes as unchanged and the register
  // still reads 1200.
  EXPECT_DOUBLE_EQ(stored["cost"].get<double>(), 1200);
  EXPECT_EQ(stored["asset_account_id"], account("1000"));

  // A missing asset, and the delete guard until the months are undone.
  json missing = asset();
  missing["id"] = 424242;
  EXPECT_EQ(refused("save_fixed_asset", {{"asset", missing}}), "Not found: Fixed asset 424242 not found");
  EXPECT_EQ(refused("delete_fixed_asset", {{"id", 424242}}), "Not found: Fixed asset 424242 not found");
  // The guard names the asset as it was renamed just above.
  EXPECT_EQ(refused("delete_fixed_asset", {{"id", id}}),
            "Validation error: Old van has depreciation or a disposal posted; it stays on record. Undo "
            "those first.");
  // January and February were posted, and each call takes back one month, so the delete is allowed
  // only after the second.
  ok("undo_last_depreciation");
  ok("undo_last_depreciation");
  EXPECT_TRUE(ok("delete_fixed_asset", {{"id", id}}).is_null());
  EXPECT_EQ(ok("list_fixed_assets"), json::array());
}

TEST_F(AssetsTest, ListOrderAndDerivedFigures) {
  // Saved in an order unlike the expected one, so a list by id would fail. Anvil comes before
  // Truck although it was saved later with the same service date, and Desk comes last once
  // disposed of, despite having the earliest date.
  const auto truck = save({{"name", "Truck"}, {"in_service_date", "2024-03-01"}});
  const auto anvil = save({{"name", "Anvil"}, {"in_service_date", "2024-03-01"}, {"prior_depreciation", 100.004}});
  // The acquired date moves back with the service date, because the default of January 2024 would
  // fall after the disposal.
  const auto desk = save({{"name", "Desk"}, {"in_service_date", "2023-06-01"}, {"acquired_date", "2023-06-01"}});
  ok("dispose_fixed_asset", {{"request", {{"asset_id", desk}, {"date", "2023-06-01"}}}});
  std::vector<std::int64_t> order;
  for (const auto& a : ok("list_fixed_assets")) order.push_back(a["id"].get<std::int64_t>());
  EXPECT_EQ(order, (std::vector<std::int64_t>{anvil, truck, desk}));
  const auto a = listed(anvil);
  // Prior depreciation of 100.004 is kept as 100, and 1200 less 100 gives the book value of 1100.
  EXPECT_DOUBLE_EQ(a["accumulated"].get<double>(), 100);
  EXPECT_DOUBLE_EQ(a["book_value"].get<double>(), 1100);
  EXPECT_EQ(keys_of(a), (std::vector<std::string>{
                            "id", "name", "description", "asset_account_id", "accumulated_account_id",
                            "expense_account_id", "acquired_date", "in_service_date", "cost",
                            "salvage_value", "useful_life_months", "method", "prior_depreciation",
                            "depreciation_start", "status", "disposed_date", "disposal_proceeds",
                            "notes", "accumulated", "book_value", "depreciated_through"}));
  // A disposed asset is changed by nothing, however small.
  json same = listed(desk);
  // The record goes back exactly as it was listed, so the refusal rests on the disposal and not on
  // any difference found.
  EXPECT_EQ(refused("save_fixed_asset", {{"asset", same}}),
            "Validation error: Desk was disposed of; undo that to change it.");
  // No months were posted for Desk by this test; its disposal is enough to keep it on record.
  EXPECT_EQ(refused("delete_fixed_asset", {{"id", desk}}),
            "Validation error: Desk has depreciation or a disposal posted; it stays on record. Undo "
            "those first.");
}

}  // namespace
}  // namespace velquorn::test
