// Depreciation runs and disposal: one entry per month for every asset due, the latest month taken
// back, catch-up months and the gain or loss of a disposal, and the refusals that write nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assets/assets_fixture.h"
#include "services/ledger/ledger_service.h"
#include "support/recorded_rows.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// Accepts the prefix followed by exactly eight characters, each a digit or an uppercase A to F.
// "DEP-0012AB9F" passes; a lowercase letter, a shorter tail or another prefix fails. The length is
// settled first, so the loop below can start right after the prefix.
bool is_number_of(const std::string& number, const std::string& prefix) {
  if (number.size() != prefix.size() + 8 || number.compare(0, prefix.size(), prefix) != 0) return false;
  // The cast to unsigned char matters because std::isdigit is undefined for a negative char other
  // than EOF.
  for (std::size_t i = prefix.size(); i < number.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(number[i])) && !(number[i] >= 'A' && number[i] <= 'F'))
      return false;
  return true;
}

// Adds readers for posted entries to the asset fixture. lines_of gives what the database holds and
// line builds the text expected of it, so the two must agree on column names, their order and the
// number format.
class DepreciationRunTest : public AssetsTest {
 protected:
  // account number, debit, credit, description of each line of an entry, in line order.
  std::string lines_of(std::int64_t entry) {
    // Sorting by line_order makes the text independent of the order in which the rows were stored,
    // and line_order itself is among the compared columns.
    return rows_as_text(*db,
                        "SELECT a.account_number, l.debit_amount, l.credit_amount, l.description, "
                        "l.line_order FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                        "WHERE l.journal_entry_id = " + std::to_string(entry) + " ORDER BY l.line_order");
  }
  // Renders one line the way rows_as_text does. Seventeen significant digits identify a double
  // exactly, so an amount that is off by a rounding error shows up, while 100 still prints as
  // "100". The closing newline lets expected lines be joined with +.
  std::string line(std::string_view number, double debit, double credit, std::string_view text, int order) {
    return fmt::format("account_number={} debit_amount={:.17g} credit_amount={:.17g} description={} line_order={}\n",
                       number, debit, credit, text, order);
  }
  // The source is spliced into the SQL between quotes, so it must be a plain word without a quote
  // of its own.
  std::int64_t entries(std::string_view source) {
    return integer(std::string("SELECT COUNT(*) FROM journal_entries WHERE source_type = '") +
                   std::string(source) + "'");
  }
};

// The default van owes January to December 2024. A run through June 2025 therefore posts twelve
// entries and stops, and the same run repeated finds no month left.
TEST_F(DepreciationRunTest, NothingDueWritesNothing) {
  // Compared as a whole object, so a run with nothing to do still has to answer both fields: an
  // empty array and a zero total.
  const json nothing = {{"entries", json::array()}, {"total", 0.0}};
  EXPECT_EQ(post_through("2024-12-31"), nothing);  // an empty register
  // With method none and a life of zero months the land does not fall due, so the months found
  // below are the van's alone.
  save({{"method", "none"}, {"useful_life_months", 0}, {"name", "Land"}});
  const auto van = save();
  EXPECT_EQ(post_through("2024-01-30"), nothing);  // January's end not reached yet
  EXPECT_EQ(entries("depreciation"), 0);
  EXPECT_EQ(post_through("2025-06-30")["entries"].size(), 12u);
  EXPECT_EQ(post_through("2025-06-30"), nothing);  // every month posted
  // The register shows the last month posted, not the date the run was asked to reach.
  EXPECT_EQ(listed(van)["depreciated_through"], "2024-12-31");
  // June has thirty days, so a date of the right shape is still refused when the calendar has no
  // such day. The error comes from reading the arguments, before a run begins.
  EXPECT_EQ(refused("post_depreciation", {{"throughDate", "2024-06-31"}}),
            "invalid args `throughDate` for command `post_depreciation`: Through date must be a date written YYYY-MM-DD, not \"2024-06-31\".");
}

// The van owes 1,200.00 / 12 = 100.00 a month from January and the desk 600.00 / 6 = 100.00 a
// month from February. The run posts 100.00 and then 200.00, in total 300.00. Both assets owe a
// full first month although they went into service on the 15th and the 20th.
TEST_F(DepreciationRunTest, OneEntryPerMonthForEveryAssetDue) {
  const auto van = save();
  const auto desk = save({{"name", "Desk"}, {"in_service_date", "2024-02-20"}, {"cost", 600},
                          {"useful_life_months", 6}});
  const auto run = post_through("2024-03-15");  // March is not over
  // An assertion that stops the test, because the entries are indexed from here on.
  ASSERT_EQ(run["entries"].size(), 2u);
  // The keys are compared as vectors, so the order of the fields in the reply is fixed along with
  // their names.
  EXPECT_EQ(keys_of(run), (std::vector<std::string>{"entries", "total"}));
  EXPECT_EQ(keys_of(run["entries"][0]),
            (std::vector<std::string>{"period_end", "journal_entry_id", "amount", "assets"}));
  EXPECT_EQ(run["entries"][0]["period_end"], "2024-01-31");
  EXPECT_EQ(run["entries"][0]["assets"], 1);
  // 2024 is a leap year, so the month ends on the 29th.
  EXPECT_EQ(run["entries"][1]["period_end"], "2024-02-29");
  EXPECT_EQ(run["entries"][1]["assets"], 2);
  EXPECT_DOUBLE_EQ(run["entries"][1]["amount"].get<double>(), 200);
  EXPECT_DOUBLE_EQ(run["total"].get<double>(), 300);

  // February: both assets, on one expense account, each on lines of its own in list order.
  const auto feb = run["entries"][1]["journal_entry_id"].get<std::int64_t>();
  EXPECT_EQ(lines_of(feb), line("6600", 100, 0, "Depreciation \u2014 Delivery van", 1) +
                               line("1510", 0, 100, "Depreciation \u2014 Delivery van", 2) +
                               line("6600", 100, 0, "Depreciation \u2014 Desk", 3) +
                               line("1510", 0, 100, "Depreciation \u2014 Desk", 4));
  EXPECT_TRUE(is_number_of(*text("SELECT entry_number FROM journal_entries WHERE id = ?1", feb), "DEP-"));
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", feb),
            "Depreciation for the month ending 2024-02-29");
  // The three flags are joined without spaces: adjusting 1, posted 1, closing 0 give "110". The
  // source id of a depreciation entry is the entry's own id, as it can cover several assets.
  EXPECT_EQ(text("SELECT entry_date || ' ' || source_id || ' ' || is_adjusting || is_posted || is_closing "
                 "FROM journal_entries WHERE id = ?1", feb),
            "2024-02-29 " + std::to_string(feb) + " 110");
  // The register keeps one row per asset and month, and here both rows point to the same entry.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM fixed_asset_depreciation WHERE journal_entry_id = ?1", feb), 2);
  // The van has had January and February, 2 x 100.00. The desk has had February alone, so 600.00 -
  // 100.00 = 500.00 is left.
  EXPECT_DOUBLE_EQ(listed(van)["accumulated"].get<double>(), 200);
  EXPECT_DOUBLE_EQ(listed(desk)["book_value"].get<double>(), 500);
  // The expense account must agree with the total the run answered.
  EXPECT_DOUBLE_EQ(posted("6600"), 300);
}

// An asset added with an earlier in-service date owes the months already posted for others:
// they get entries of their own, and the undo of such a month takes all of them.
TEST_F(DepreciationRunTest, BackMonthsAddedLaterAndTheirUndo) {
  save();
  post_through("2024-03-31");
  // 240.00 over the default twelve months is 20.00 a month from February. The van already has
  // February and March, so the second run has only the printer's two months to post.
  const auto late = save({{"name", "Printer"}, {"in_service_date", "2024-02-01"}, {"cost", 240}});
  const auto run = post_through("2024-03-31");
  ASSERT_EQ(run["entries"].size(), 2u);
  EXPECT_EQ(run["entries"][0]["period_end"], "2024-02-29");
  EXPECT_EQ(run["entries"][1]["period_end"], "2024-03-31");
  // The van's March entry from the first run and the printer's from the second stand side by side
  // under one date.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE entry_date = '2024-03-31'"), 2);

  // The command answers the month end it took back. One call removes both entries of March
  // together with their register rows, because it works by month and not by entry.
  EXPECT_EQ(ok("undo_last_depreciation"), "2024-03-31");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE entry_date = '2024-03-31'"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM fixed_asset_depreciation WHERE period_end = '2024-03-31'"), 0);
  // The printer falls back one month and keeps its February.
  EXPECT_EQ(listed(late)["depreciated_through"], "2024-02-29");
  EXPECT_EQ(ok("undo_last_depreciation"), "2024-02-29");
  EXPECT_EQ(ok("undo_last_depreciation"), "2024-01-31");
  // With no month left the command succeeds and answers null; it is not an error to ask once too
  // often.
  EXPECT_TRUE(ok("undo_last_depreciation").is_null());
  EXPECT_EQ(count("journal_entries"), 0);
}

// Undoing a month makes it due again. The entry that replaces it must carry a number different
// from the removed one, and the accumulated amount goes from 100.00 to zero and back, not to
// 200.00.
TEST_F(DepreciationRunTest, PostUndoPostAgain) {
  const auto van = save();
  const auto first = post_through("2024-01-31")["entries"][0]["journal_entry_id"].get<std::int64_t>();
  // The number is copied out now, since the undo deletes the row it is read from.
  const auto number = *text("SELECT entry_number FROM journal_entries WHERE id = ?1", first);
  ok("undo_last_depreciation");
  EXPECT_DOUBLE_EQ(listed(van)["accumulated"].get<double>(), 0);
  const auto again = post_through("2024-01-31")["entries"][0]["journal_entry_id"].get<std::int64_t>();
  EXPECT_NE(*text("SELECT entry_number FROM journal_entries WHERE id = ?1", again), number);
  EXPECT_DOUBLE_EQ(listed(van)["accumulated"].get<double>(), 100);
}

// A refused run leaves nothing of the months it had posted before the refusal.
TEST_F(DepreciationRunTest, RefusedRunRollsBackWhole) {
  save();
  // January is the first month the run has to post, and its entry is dated on the closing date
  // itself. The refusal shows that the closing date belongs to the closed period.
  close_books("2024-01-31");
  // All comparisons in this test are of the stored rows before and after, so a leftover entry,
  // line or register row would be noticed.
  const auto before = stored_rows(*db);
  EXPECT_EQ(refused("post_depreciation", {{"throughDate", "2024-04-30"}}),
            "Validation error: The books are closed through 2024-01-31, so a new journal entry dated "
            "2024-01-31 is not allowed. The closed period must keep the figures that were reported and "
            "filed. Post a correcting entry in the current open period instead (or reopen the period "
            "first, if that is genuinely what you intend).");
  EXPECT_EQ(stored_rows(*db), before);

  ASSERT_TRUE(ledger_service::reopen_books_through(*db, std::nullopt));
  // January is open again and the last run of this test posts into it, so the snapshot held of the
  // closed period must go too.
  closed_snapshot.reset();
  // A failure at the third month, after two were written in the same call.
  exec("CREATE TEMP TRIGGER refuse_march BEFORE INSERT ON fixed_asset_depreciation "
       "WHEN NEW.period_end = '2024-03-31' BEGIN SELECT RAISE(ABORT, 'no March'); END");
  // Taken afresh after the reopening, so the comparison covers the failed run and nothing else.
  const auto reopened = stored_rows(*db);
  // Only the fact of a refusal is checked here, not its wording. The row comparison that follows
  // shows that January and February went back along with March.
  EXPECT_NE(refused("post_depreciation", {{"throughDate", "2024-04-30"}}), "");
  EXPECT_EQ(stored_rows(*db), reopened);
  exec("DROP TRIGGER refuse_march");
  // January to April post in full once the trigger is gone, so the failed run left each of the
  // four months due.
  EXPECT_EQ(post_through("2024-04-30")["entries"].size(), 4u);
}

// The latest posted month ends on the closing date, so taking it back would change closed figures.
// The wording differs from that of a refused run: it speaks of removing depreciation, not of a new
// journal entry.
TEST_F(DepreciationRunTest, UndoRefusals) {
  save();
  post_through("2024-03-31");
  close_books("2024-03-31");
  auto before = stored_rows(*db);
  EXPECT_EQ(refused("undo_last_depreciation"),
            "Validation error: The books are closed through 2024-03-31, so removing depreciation dated "
            "2024-03-31 is not allowed. The closed period must keep the figures that were reported and "
            "filed. Post a correcting entry in the current open period instead (or reopen the period "
            "first, if that is genuinely what you intend).");
  EXPECT_EQ(stored_rows(*db), before);
}

// A disposal entry clears the depreciation accumulated up to it, so taking a month back underneath
// it would leave the two out of step. The disposal has to be undone first, and only then can its
// catch-up months be taken back.
TEST_F(DepreciationRunTest, UndoWaitsForTheDisposal) {
  const auto van = save();
  post_through("2024-03-31");
  ok("dispose_fixed_asset", {{"request", {{"asset_id", van}, {"date", "2024-06-10"}}}});  // catches up April, May
  const auto before = stored_rows(*db);
  EXPECT_EQ(refused("undo_last_depreciation"),
            "Validation error: Delivery van was disposed of after that month; undo the disposal first.");
  EXPECT_EQ(stored_rows(*db), before);
  // Undoing the disposal answers null and leaves April and May posted, which is why the next undo
  // answers May.
  EXPECT_TRUE(ok("undo_asset_disposal", {{"assetId", van}}).is_null());
  EXPECT_EQ(ok("undo_last_depreciation"), "2024-05-31");  // a catch-up month like any other
  EXPECT_EQ(listed(van)["depreciated_through"], "2024-04-30");
}

// The worked example: 12,000.00 over 60 months, posted through March 2024 (3,000.00), sold on
// 2024-06-10 for 8,500.00: April and May are caught up and the sale posts a loss of 100.00.
TEST_F(DepreciationRunTest, DisposalPostsItsLoss) {
  // This makes 200.00 a month, and January 2023 to March 2024 is fifteen months.
  const auto van = save({{"cost", 12000}, {"useful_life_months", 60}, {"in_service_date", "2023-01-01"},
                         {"acquired_date", "2023-01-01"}});
  post_through("2024-03-31");
  ASSERT_DOUBLE_EQ(listed(van)["accumulated"].get<double>(), 3000);
  bank_account("1010");
  const auto entry = ok("dispose_fixed_asset", {{"request",
                                                 {{"asset_id", van},
                                                  {"date", "2024-06-10"},
                                                  {"proceeds", 8500},
                                                  {"proceeds_account_id", account("1010")}}}})
                         .get<std::int64_t>();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'depreciation' AND "
                    "entry_date IN ('2024-04-30', '2024-05-31')"),
            2);
  const std::string d = "Disposal of Delivery van";
  // Seventeen months at 200.00 give the 3,400.00 cleared from 1510, which leaves a book value of
  // 8,600.00 against 8,500.00 received. The debits, 3,400.00 + 8,500.00 + 100.00, equal the cost
  // of 12,000.00 credited to 1500.
  EXPECT_EQ(lines_of(entry), line("1510", 3400, 0, d, 1) + line("1010", 8500, 0, d, 2) +
                                 line("1500", 0, 12000, d, 3) +
                                 line(*text("SELECT account_number FROM accounts WHERE system_role = "
                                            "'asset_disposal_gain_loss'"),
                                      100, 0, "Loss on " + d, 4));
  // Here the source id is the asset, unlike a depreciation entry, which names itself, and the
  // entry is not marked as adjusting.
  EXPECT_EQ(text("SELECT entry_date || ' ' || source_type || ' ' || source_id || ' ' || is_adjusting || "
                 "' ' || description FROM journal_entries WHERE id = ?1", entry),
            "2024-06-10 asset_disposal " + std::to_string(van) + " 0 " + d);
  EXPECT_TRUE(is_number_of(*text("SELECT entry_number FROM journal_entries WHERE id = ?1", entry), "FA-"));
  const auto a = listed(van);
  EXPECT_EQ(a["status"], "disposed");
  EXPECT_EQ(a["disposed_date"], "2024-06-10");
  EXPECT_DOUBLE_EQ(a["disposal_proceeds"].get<double>(), 8500);
  EXPECT_EQ(integer("SELECT disposal_journal_entry_id FROM fixed_assets WHERE id = ?1", van), entry);
  // June is never depreciated.
  EXPECT_EQ(post_through("2024-12-31")["entries"].size(), 0u);
}

// Each case saves an asset of its own, so the cases do not disturb one another in the shared
// books. No month is posted beforehand: what is debited to 1510 comes from the months the disposal
// itself catches up.
TEST_F(DepreciationRunTest, DisposalFigures) {
  bank_account("1010");
  // Found by its role, so the expected lines do not depend on the number the chart of accounts
  // gives it.
  const auto gain_loss = *text("SELECT account_number FROM accounts WHERE system_role = 'asset_disposal_gain_loss'");
  struct Case {
    const char* what;
    json asset;
    json request;  // asset_id added
    // The order is accumulated depreciation, proceeds, cost, then gain or loss. A line whose
    // amount would be zero is left out, so an asset sold at book value has no gain or loss line.
    std::vector<std::string> lines;  // "account debit credit"
    // What the register keeps after rounding to the cent: 0.004 and -50 are stored as 0, and 0.005
    // as 0.01.
    double stored_proceeds;
  };
  // Worked figures: half a cent becomes 0.01, so the loss is 1,200.00 - 0.01 = 1,199.99. Sold on 5
  // March, the van has two months behind it and a book value of 1,000.00. Sold on 5 February it
  // stands at 1,100.00, so 1,150.50 brings a gain of 50.50, credited.
  const Case cases[] = {
      {"proceeds under half a cent are none", {}, {{"date", "2024-01-20"}, {"proceeds", 0.004}},
       {"1500 0 1200", gain_loss + " 1200 0"}, 0},
      {"negative proceeds count as none", {}, {{"date", "2024-01-20"}, {"proceeds", -50}},
       {"1500 0 1200", gain_loss + " 1200 0"}, 0},
      {"half a cent is a cent", {}, {{"date", "2024-01-20"}, {"proceeds", 0.005}, {"proceeds_account_id", account("1010")}},
       {"1010 0.01 0", "1500 0 1200", gain_loss + " 1199.99 0"}, 0.01},
      {"land scrapped for nothing", {{"method", "none"}, {"useful_life_months", 0}, {"cost", 50000}},
       {{"date", "2024-09-01"}}, {"1500 0 50000", gain_loss + " 50000 0"}, 0},
      {"sold at book value", {}, {{"date", "2024-03-05"}, {"proceeds", 1000}, {"proceeds_account_id", account("1010")}},
       {"1510 200 0", "1010 1000 0", "1500 0 1200"}, 1000},
      {"sold at a gain", {}, {{"date", "2024-02-05"}, {"proceeds", 1150.5}, {"proceeds_account_id", account("1010")}},
       {"1510 100 0", "1010 1150.5 0", "1500 0 1200", gain_loss + " 0 50.5"}, 1150.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto id = save(c.asset);
    json request = c.request;
    request["asset_id"] = id;
    const auto entry = ok("dispose_fixed_asset", {{"request", request}}).get<std::int64_t>();
    // SQLite's %g drops trailing zeros and keeps six significant digits. That is just enough for
    // 1199.99; a case with a larger amount and cents would need another format.
    const auto text_lines = rows_as_text(
        *db,
        "SELECT printf('%s %g %g', a.account_number, l.debit_amount, l.credit_amount) AS l FROM "
        "journal_entry_lines l JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = " +
            std::to_string(entry) + " ORDER BY l.line_order");
    std::string expected;
    // The prefix is the column alias of the query, as rows_as_text writes each value after its
    // column's name.
    for (const auto& l : c.lines) expected += "l=" + l + "\n";
    EXPECT_EQ(text_lines, expected);
    EXPECT_DOUBLE_EQ(listed(id)["disposal_proceeds"].get<double>(), c.stored_proceeds);
  }
}

// Each request breaks one rule, on a van posted through May. The rows are compared once after all
// of them, so none may leave a trace.
TEST_F(DepreciationRunTest, DisposalRefusalsWriteNothing) {
  const auto van = save();
  post_through("2024-05-31");
  bank_account("1010");
  const auto before = stored_rows(*db);
  struct Case {
    json request;
    const char* text;
  };
  // The 14th is one day before the van was acquired. Proceeds of 0.005 round to a cent and so need
  // an account, whereas 0.004 would count as none. 31 May collides with the month already posted
  // to that same day.
  const Case cases[] = {
      {{{"asset_id", van}, {"date", "2024-06-31"}},
       "invalid args `request` for command `dispose_fixed_asset`: Date must be a date written YYYY-MM-DD, not \"2024-06-31\"."},
      {{{"asset_id", 999}, {"date", "2024-06-30"}}, "Not found: Fixed asset 999 not found"},
      {{{"asset_id", van}, {"date", "2024-01-14"}}, "Validation error: It can't be disposed of before it was acquired."},
      {{{"asset_id", van}, {"date", "2024-06-30"}, {"proceeds", 0.005}},
       "Validation error: Choose the account the money from the sale went into."},
      {{{"asset_id", van}, {"date", "2024-05-31"}},
       "Validation error: Depreciation is posted for Delivery van through 2024-05-31, after it was "
       "disposed of. Undo those months first."},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("dispose_fixed_asset", {{"request", c.request}}), c.text);
  EXPECT_EQ(stored_rows(*db), before);

  // Disposed on a month's last day: that month is not depreciated.
  ok("undo_last_depreciation");
  // The date that was refused above passes now that May has been taken back.
  ok("dispose_fixed_asset", {{"request", {{"asset_id", van}, {"date", "2024-05-31"}}}});
  EXPECT_EQ(listed(van)["depreciated_through"], "2024-04-30");
  EXPECT_EQ(refused("dispose_fixed_asset", {{"request", {{"asset_id", van}, {"date", "2024-06-30"}}}}),
            "Validation error: Delivery van was already disposed of.");
  ok("undo_asset_disposal", {{"assetId", van}});
  EXPECT_EQ(refused("undo_asset_disposal", {{"assetId", van}}),
            "Validation error: That asset hasn't been disposed of.");
  // An unknown id gets the same answer as an asset that is still in use, not a "not found".
  EXPECT_EQ(refused("undo_asset_disposal", {{"assetId", 999}}),
            "Validation error: That asset hasn't been disposed of.");
  // Disposed on the day it was bought.
  EXPECT_GT(ok("dispose_fixed_asset", {{"request", {{"asset_id", save()}, {"date", "2024-01-15"}}}}).get<std::int64_t>(), 0);
}

// A catch-up month in the closed period, or a disposal dated there, refuses the whole disposal.
TEST_F(DepreciationRunTest, ClosedPeriodRefusesTheDisposal) {
  // The van is posted through February and the books are closed through March, so its next month
  // falls into the closed period.
  const auto van = save();
  post_through("2024-02-29");
  close_books("2024-03-31");
  const auto before = stored_rows(*db);
  // The disposal date is open, but March has to be caught up first and its entry would be dated on
  // the closing date.
  EXPECT_EQ(refused("dispose_fixed_asset", {{"request", {{"asset_id", van}, {"date", "2024-06-10"}}}}),
            "Validation error: The books are closed through 2024-03-31, so a new journal entry dated "
            "2024-03-31 is not allowed. The closed period must keep the figures that were reported and "
            "filed. Post a correcting entry in the current open period instead (or reopen the period "
            "first, if that is genuinely what you intend).");
  // February is posted and March is not over on the 10th, so there is no month to catch up. This
  // refusal comes from the date of the disposal itself, as its wording shows.
  EXPECT_EQ(refused("dispose_fixed_asset", {{"request", {{"asset_id", van}, {"date", "2024-03-10"}}}}),
            "Validation error: The books are closed through 2024-03-31, so disposing of an asset dated "
            "2024-03-10 is not allowed. The closed period must keep the figures that were reported and "
            "filed. Post a correcting entry in the current open period instead (or reopen the period "
            "first, if that is genuinely what you intend).");
  EXPECT_EQ(stored_rows(*db), before);
}

// Post then undo, and dispose then undo with its catch-up months, leave the books as they were.
TEST_F(DepreciationRunTest, RoundTripsLeaveTheBooksAsTheyWere) {
  const auto van = save();
  // A second asset with another method and life makes the round trip cover a run with more than
  // one asset in a month.
  save({{"name", "Desk"}, {"cost", 600}, {"useful_life_months", 6}, {"method", "declining_balance"}});
  const auto start = books_text();
  post_through("2024-03-31");
  // One undo for each of January, February and March, whatever the number of assets in them.
  for (int i = 0; i < 3; ++i) ok("undo_last_depreciation");
  EXPECT_EQ(books_text(), start);

  post_through("2024-02-29");
  bank_account("1010");
  // A new baseline, since the two posted months and the bank account belong to the state that must
  // come back.
  const auto with_bank = books_text();
  ok("dispose_fixed_asset", {{"request", {{"asset_id", van}, {"date", "2024-06-10"}, {"proceeds", 700},
                                          {"proceeds_account_id", account("1010")}}}});
  // Makes sure the comparison can see a disposal at all; without it, a text that missed the change
  // would let the final check pass.
  EXPECT_NE(books_text(), with_bank);
  ok("undo_asset_disposal", {{"assetId", van}});
  // The disposal caught up March to May and its undo leaves them in place, so they are taken back
  // newest first before the texts can match.
  for (const char* month : {"2024-05-31", "2024-04-30", "2024-03-31"})
    EXPECT_EQ(ok("undo_last_depreciation"), month);
  EXPECT_EQ(books_text(), with_bank);
}

}  // namespace
}  // namespace velquorn::test
