// The totals over trips, and paying trips back: the entry a payment posts (its lines, texts and
// accounts), every refusal leaving the books and trips as they were, the undo from any trip of a
// payment, in a closed period and twice, and two payments of the same trips at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "mileage/mileage_fixture.h"
#include "services/ledger/ledger_service.h"
#include "services/mileage/mileage_service.h"

namespace velquorn::test {
namespace {

class MileagePaymentTest : public MileageTest {
 protected:
  // One posted line as the tests compare it: the account by its number, not its id, and both
  // amounts, of which the unused side is 0.
  struct Line {
    std::string account;
    std::string text;
    double debit;
    double credit;
  };
  // Reads the lines in line_order, which must run from 1 without gaps: the count sets how many
  // positions are asked for, so a gap would show as a line with empty account and text.
  std::vector<Line> lines_of(std::int64_t entry_id) {
    std::vector<Line> out;
    const auto n = integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry_id);
    for (std::int64_t i = 1; i <= n; ++i) {
      // Only the column name is formatted into the statement; the entry id and the position are
      // bound as ?1 and ?2.
      const auto sql = [&](const char* col) {
        return fmt::format("SELECT {} FROM journal_entry_lines l JOIN accounts a ON a.id = "
                           "l.account_id WHERE l.journal_entry_id = ?1 AND l.line_order = ?2",
                           col);
      };
      out.push_back({text(sql("a.account_number"), entry_id, i).value_or(""),
                     text(sql("l.description"), entry_id, i).value_or(""),
                     real(sql("l.debit_amount"), entry_id, i), real(sql("l.credit_amount"), entry_id, i)});
    }
    return out;
  }
};

// Four trips serve every case: 30 miles with vehicle, customer and project, 20 miles approved for
// the second customer, 5 miles without links, and 1 mile under an unknown status. Together they
// make 56 miles.
TEST_F(MileagePaymentTest, SummariesGroupAndHonourTheirOwnFields) {
  // The second customer has an empty company name and no first name, so its group must be named by
  // the last name alone, "Li".
  exec("INSERT INTO customers (customer_number, company_name, first_name, last_name) VALUES "
       "('C1', 'Acme', 'Bo', 'Li'), ('C2', '', NULL, 'Li')");
  exec("INSERT INTO projects (name) VALUES ('Bridge')");
  const auto car = vehicle("Car");
  // Gives each trip its own distance, so a sum of miles tells which trips went into a group. The
  // extra fields go in last and would win over the defaults.
  auto with = [&](const char* date, double miles, json extra) {
    auto f = trip_fields(date, miles * 0.7);
    f["distance"] = miles;
    f.update(extra);
    return trip(f);
  };
  const auto c1 = integer("SELECT id FROM customers WHERE customer_number = 'C1'");
  const auto c2 = integer("SELECT id FROM customers WHERE customer_number = 'C2'");
  const auto p = integer("SELECT id FROM projects WHERE name = 'Bridge'");
  with("2026-03-01", 30, {{"vehicle_id", car}, {"customer_id", c1}, {"project_id", p}});
  const auto approved_trip = with("2026-03-02", 20, {{"customer_id", c2}});
  with("2026-03-03", 5, json::object());
  ok("approve_mileage_entry", {{"id", approved_trip}});
  // Inserted directly, so that a status word of no known kind is in the table. Such a trip still
  // counts in the totals, though neither as pending nor as approved.
  exec("INSERT INTO mileage_entries (entry_date, starting_location, ending_location, distance, "
       "rate_per_mile, total_amount, status) VALUES ('2026-03-03', 'A', 'B', 1, 0.7, 0.7, 'odd')");

  using Groups = std::vector<std::tuple<std::int64_t, std::string, std::int64_t, double>>;
  // Keeps the order of the reply, so the comparison also holds the groups to their order: in the
  // cases below the group without a link, id 0, comes last.
  const auto groups = [&](const char* command, json filter) {
    Groups out;
    for (const auto& g : ok(command, {{"filter", filter}}))
      out.emplace_back(g["group_id"], g["group_name"], g["total_entries"], g["total_miles"]);
    return out;
  };
  struct Case {
    const char* command;
    json filter;
    Groups expected;
  };
  // By vehicle and by project the trips without a link are 20 + 5 + 1 = 26 miles. By customer the
  // 20 miles belong to "Li", which leaves 5 + 1 = 6 in the last group. A range without trips gives
  // no groups at all, not an empty one.
  const std::vector<Case> cases = {
      {"get_mileage_summary_by_vehicle", json::object(), {{car, "Car", 1, 30}, {0, "No Vehicle", 3, 26}}},
      {"get_mileage_summary_by_project", json::object(), {{p, "Bridge", 1, 30}, {0, "No Project", 3, 26}}},
      {"get_mileage_summary_by_customer", json::object(),
       {{c1, "Acme", 1, 30}, {c2, "Li", 1, 20}, {0, "No Customer", 2, 6}}},
      // status, is_billable and paging narrow no grouped summary
      {"get_mileage_summary_by_customer",
       {{"status", "approved"}, {"is_billable", true}, {"per_page", 1}},
       {{c1, "Acme", 1, 30}, {c2, "Li", 1, 20}, {0, "No Customer", 2, 6}}},
      {"get_mileage_summary_by_vehicle", {{"customer_id", c2}}, {{0, "No Vehicle", 1, 20}}},
      {"get_mileage_summary_by_vehicle", {{"project_id", p}}, {{car, "Car", 1, 30}}},
      {"get_mileage_summary_by_customer", {{"date_from", "2026-03-02"}, {"date_to", "2026-03-02"}},
       {{c2, "Li", 1, 20}}},
      {"get_mileage_summary_by_project", {{"date_from", "2027-01-01"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.command, c.filter.dump()));
    EXPECT_EQ(groups(c.command, c.filter), c.expected);
  }

  struct Totals {
    json filter;
    std::int64_t entries, pending, approved, other_words;
    double miles;
  };
  // Unfiltered, the pending trips are those of 30 and 5 miles, the approved one has 20 and the odd
  // one 1. On 2026-03-03 only the trips of 5 and 1 miles are left, so one is pending and one has
  // the other word.
  const std::vector<Totals> totals = {
      {json::object(), 4, 2, 1, 1, 56},
      // customer, project and status do not narrow the overall totals
      {{{"customer_id", c1}, {"project_id", p}, {"status", "approved"}}, 4, 2, 1, 1, 56},
      {{{"vehicle_id", car}}, 1, 1, 0, 0, 30},
      {{{"date_from", "2026-03-03"}, {"date_to", "2026-03-03"}}, 2, 1, 0, 1, 6},
      {{{"date_from", "2027-01-01"}}, 0, 0, 0, 0, 0},
  };
  for (const auto& t : totals) {
    SCOPED_TRACE(t.filter.dump());
    const auto s = ok("get_mileage_summary", {{"filter", t.filter}});
    EXPECT_EQ(s["total_entries"], t.entries);
    EXPECT_EQ(s["pending_count"], t.pending);
    EXPECT_EQ(s["approved_count"], t.approved);
    EXPECT_EQ(s["reimbursed_count"], 0);
    EXPECT_DOUBLE_EQ(s["total_miles"].get<double>(), t.miles);
    // Trips in neither count are the rest of the total: 4 - 2 - 1 = 1 for the whole table.
    EXPECT_EQ(t.entries - t.pending - t.approved, t.other_words);
  }
}

// The database is new, so the seven trips get the ids 1 to 7 and the literals 3 and 7 below name
// the third and the last. Asking for 7, 3, 7 must pay 7.00 twice, 14.00 in all, not 21.00.
TEST_F(MileagePaymentTest, RepeatedIdsPayEachTripOnceInIdOrder) {
  std::vector<std::int64_t> ids;
  for (int i = 1; i <= 7; ++i) ids.push_back(trip_on("2026-03-10", 7.0));
  ok("approve_mileage_entry", {{"id", 3}});
  ok("approve_mileage_entry", {{"id", 7}});
  // Changes the distance behind the commands' back, without pricing the trip again. The line must
  // then read 12.0 mi and still pay the stored 7.00.
  exec("UPDATE mileage_entries SET purpose = 'Client visit', distance = 12 WHERE id = 7");
  // Trip 3 gets an expense account of its own, while trip 7 has none and falls to 6900; the
  // expected lines show both.
  exec(fmt::format("UPDATE mileage_entries SET expense_account_id = {} WHERE id = 3", account("6400")));
  // The blanks around the date and the reference must be gone from what is stored.
  const auto reply = pay({7, 3, 7}, "  2026-03-31 ", std::string("  Check 1042  "));
  EXPECT_EQ(reply["entries"], 2);
  EXPECT_DOUBLE_EQ(reply["total"].get<double>(), 14.0);
  const auto entry = reply["journal_entry_id"].get<std::int64_t>();
  const std::string memo = "Mileage reimbursement (2 trips) \u2014 Check 1042";
  // Trips come in id order, 3 before 7, whatever the order asked for, and one bank line for the
  // whole sum closes the entry.
  const std::vector<std::tuple<std::string, std::string, double, double>> expected = {
      {"6400", "Mileage 2026-03-10 \u2014 Office to Client, 10.0 mi", 7.0, 0},
      {"6900", "Mileage 2026-03-10 \u2014 Office to Client, 12.0 mi (Client visit)", 7.0, 0},
      {"1000", memo, 0, 14.0},
  };
  const auto lines = lines_of(entry);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].account, std::get<0>(expected[i]));
    EXPECT_EQ(lines[i].text, std::get<1>(expected[i]));
    EXPECT_DOUBLE_EQ(lines[i].debit, std::get<2>(expected[i]));
    EXPECT_DOUBLE_EQ(lines[i].credit, std::get<3>(expected[i]));
  }
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry), memo);
  // The entry points to the lowest trip id paid, although the request began with 7.
  EXPECT_EQ(integer("SELECT source_id FROM journal_entries WHERE id = ?1", entry), 3);
  EXPECT_EQ(text("SELECT entry_date || ' ' || source_type FROM journal_entries WHERE id = ?1", entry),
            "2026-03-31 mileage_reimbursement");
  EXPECT_EQ(text("SELECT group_concat(status || ':' || reimbursed_on, ',') FROM mileage_entries "
                 "WHERE reimbursement_entry_id = ?1 ORDER BY id",
                 entry),
            "reimbursed:2026-03-31,reimbursed:2026-03-31");
  // The audit row keeps the ids as they were requested, the repeated 7 included, beside a total
  // that counts each trip once.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'journal_entries' AND "
                 "record_id = ?1",
                 entry),
            R"({"mileage_reimbursement":[7,3,7],"total":14.0})");
}

// A reference of blanks alone counts as none, so the memo must not end in a bare dash. The word
// "trips" stays the same for a single trip.
TEST_F(MileagePaymentTest, MemoCountsTripsAndTakesOnlyAReferenceWithText) {
  struct Case {
    std::optional<std::string> reference;
    const char* memo;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Mileage reimbursement (1 trips)"},
      {std::string("   "), "Mileage reimbursement (1 trips)"},
      {std::string(" ACH 7 "), "Mileage reimbursement (1 trips) \u2014 ACH 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference.value_or("(none)"));
    // Each case approves a new trip, because one already paid would be refused.
    const auto entry = pay({approved()}, "2026-03-31", c.reference)["journal_entry_id"].get<std::int64_t>();
    EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry), c.memo);
  }
}

// Rounding comes before the check for nothing to pay: 0.004 becomes 0.00 and is refused, while
// 0.005 becomes 0.01 and is paid. 12.345 goes up to 12.35. Zero and negative trips can be logged
// and approved, and are stopped only at payment.
TEST_F(MileagePaymentTest, AmountsComeToWholeCentsAndNothingIsNotPaid) {
  struct Case {
    double amount;
    double paid;  // 0: refused as nothing to reimburse
  };
  const std::vector<Case> cases = {{0.004, 0}, {0.005, 0.01}, {12.345, 12.35}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    const auto id = approved("2026-03-10", c.amount);
    if (c.paid == 0) {
      const auto before = books_and_trips();
      EXPECT_EQ(refused("reimburse_mileage_entries", pay_request({id}, "2026-03-31")),
                "Validation error: the 2026-03-10 trip from Office to Client has nothing to reimburse.");
      EXPECT_EQ(books_and_trips(), before);
      // After the refusal the trip is still unpaid, so the guard on paid trips does not stop its
      // deletion.
      ok("delete_mileage_entry", {{"id", id}});
      continue;
    }
    EXPECT_DOUBLE_EQ(pay({id})["total"].get<double>(), c.paid);
  }
}

// One good trip is used again in most cases and must stay unpaid throughout. Where it is sent
// together with a faulty one, the unchanged snapshot shows that a payment takes all its trips or
// none.
TEST_F(MileagePaymentTest, RefusalsNameTheFaultAndWriteNothing) {
  const auto ok1 = approved();
  const auto pending = trip_on("2026-03-11");
  const auto paid = approved("2026-03-12");
  pay({paid});
  const auto label = [](const char* date) {
    return fmt::format("the {} trip from Office to Client", date);
  };
  struct Case {
    const char* what;
    json args;
    std::string refusal;
  };
  // pay_request fills in the real bank account, so an unknown one has to be written over it.
  auto with_bank = pay_request({ok1}, "2026-03-31");
  with_bank["request"]["bank_account_id"] = 999;
  const std::vector<Case> cases = {
      {"no trips", pay_request({}, "2026-03-31"), "Validation error: Choose the trips to reimburse."},
      {"no date", pay_request({ok1}, ""), "Validation error: Enter the date the reimbursement was paid."},
      {"a day not on the calendar", pay_request({ok1}, "2026-02-30"),
       "Validation error: Enter the date the reimbursement was paid."},
      {"another form", pay_request({ok1}, "03/31/2026"),
       "Validation error: Enter the date the reimbursement was paid."},
      {"no such bank account", with_bank,
       "Validation error: Choose the bank account the money was paid from."},
      {"one pending trip among approved ones", pay_request({ok1, pending}, "2026-03-31"),
       fmt::format("Validation error: Approve {} before reimbursing it.", label("2026-03-11"))},
      {"a trip already paid", pay_request({ok1, paid}, "2026-03-31"),
       fmt::format("Validation error: {} has already been reimbursed.", label("2026-03-12"))},
      {"no such trip", pay_request({ok1, 404}, "2026-03-31"),
       "Not found: Mileage entry 404 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = books_and_trips();
    EXPECT_EQ(refused("reimburse_mileage_entries", c.args), c.refusal);
    EXPECT_EQ(books_and_trips(), before);
  }
  const auto before = books_and_trips();
  // A request without the bank account fails while its arguments are read, before the payment's
  // own checks. Finding the words at position 0 means that the refusal begins with them.
  EXPECT_EQ(refused("reimburse_mileage_entries", {{"request", {{"entry_ids", {ok1}}, {"date", "2026-03-31"}}}})
                .rfind("invalid args", 0),
            0u);
  EXPECT_EQ(books_and_trips(), before);
}

// The trip has an expense account of its own and would post nothing to 6900, yet the payment is
// still refused when 6900 cannot be found.
TEST_F(MileagePaymentTest, WithoutTheReimbursementsAccountNothingIsPaid) {
  auto fields = trip_fields();
  fields["expense_account_id"] = account("6400");
  const auto id = trip(fields);
  ok("approve_mileage_entry", {{"id", id}});
  // Both the role and the number are changed, so the account can be found by neither, while its
  // row stays in the table.
  exec("UPDATE accounts SET system_role = NULL, account_number = '6901' WHERE account_number = '6900'");
  const auto before = books_and_trips();
  EXPECT_EQ(refused("reimburse_mileage_entries", pay_request({id}, "2026-03-31")),
            "Not found: Account 6900 not found");
  EXPECT_EQ(books_and_trips(), before);
}

// The closing date itself belongs to the closed period: a payment dated 2026-03-31 is refused when
// the books are closed through that day. The trip is approved before the closing, so only the
// payment meets it.
TEST_F(MileagePaymentTest, PaymentInAClosedPeriodIsRefused) {
  const auto id = approved();
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2026-03-31"));
  const auto before = books_and_trips();
  EXPECT_NE(refused("reimburse_mileage_entries", pay_request({id}, "2026-03-31"))
                .find("The books are closed through 2026-03-31"),
            std::string::npos);
  EXPECT_EQ(books_and_trips(), before);
}

// Each round pays three new trips with one entry and undoes it from another of them, so first,
// middle and last must all set back the whole payment.
TEST_F(MileagePaymentTest, UndoFromAnyTripSetsTheWholePaymentBack) {
  for (int from = 0; from < 3; ++from) {
    SCOPED_TRACE(from);
    const std::vector<std::int64_t> ids = {approved(), approved(), approved()};
    const auto entry = pay(ids)["journal_entry_id"].get<std::int64_t>();
    // The answer is the number of trips set back, not the number asked for.
    EXPECT_EQ(ok("undo_mileage_reimbursement", {{"id", ids[from]}}), 3);
    EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM mileage_entries WHERE id IN ({},{},{}) AND "
                                  "status = 'approved' AND reimbursement_entry_id IS NULL AND "
                                  "reimbursed_on IS NULL",
                                  ids[0], ids[1], ids[2])),
              3);
    // The reversal is found by its link to the payment's entry. The period is open, so it takes
    // the payment's own date. Its four lines mirror three expense lines and one bank line.
    const auto reversal = integer("SELECT id FROM journal_entries WHERE reverses_entry_id = ?1", entry);
    EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE id = ?1", reversal), "2026-03-31");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND "
                      "description = 'Mileage reimbursement undone'",
                      reversal),
              4);
    // Twice, and from a trip never paid: nothing to undo.
    for (auto id : {ids[from], ids[(from + 1) % 3]})
      EXPECT_EQ(refused("undo_mileage_reimbursement", {{"id", id}}),
                "Validation error: This trip hasn't been reimbursed.");
    // Paid again: a new entry with a new number.
    const auto again = pay(ids)["journal_entry_id"].get<std::int64_t>();
    EXPECT_NE(text("SELECT entry_number FROM journal_entries WHERE id = ?1", again),
              text("SELECT entry_number FROM journal_entries WHERE id = ?1", entry));
    // The second payment can be undone like the first, so a trip may go through paying and undoing
    // more than once.
    ok("undo_mileage_reimbursement", {{"id", ids[0]}});
  }
  EXPECT_EQ(refused("undo_mileage_reimbursement", {{"id", 404}}), "Not found: Mileage entry 404 not found");
}

// A reversal cannot take the original's date once that period is closed, so it takes the current
// day, and its description keeps the original date.
TEST_F(MileagePaymentTest, UndoOfAPaymentInAClosedPeriodIsDatedToday) {
  const auto id = approved();
  const auto entry = pay({id}, "2026-03-31")["journal_entry_id"].get<std::int64_t>();
  ASSERT_TRUE(ledger_service::close_books_through(*db, "2026-06-30"));
  using namespace std::chrono;
  // Setup pins the clock in June 2024, which the closing through 2026-06-30 also covers. Today
  // must therefore be moved past that day before the undo.
  clock::set_fixed(sys_days{year{2026} / August / 3} + hours{12});
  EXPECT_EQ(ok("undo_mileage_reimbursement", {{"id", id}}), 1);
  EXPECT_EQ(text("SELECT entry_date || ' ' || description FROM journal_entries WHERE "
                 "reverses_entry_id = ?1",
                 entry),
            "2026-08-03 Mileage reimbursement undone (original dated 2026-03-31, in a closed period)");
}

// Such a trip has the status but no link to an entry. There is nothing to reverse, so the undo
// must change the status and leave the number of entries as it was.
TEST_F(MileagePaymentTest, UndoOfATripMarkedPaidByHandChangesOnlyItsStatus) {
  auto fields = trip_fields();
  fields["status"] = "reimbursed";
  const auto id = trip(fields);
  const auto entries = count("journal_entries");
  EXPECT_EQ(ok("undo_mileage_reimbursement", {{"id", id}}), 1);
  EXPECT_EQ(text("SELECT status FROM mileage_entries WHERE id = ?1", id), "approved");
  EXPECT_EQ(count("journal_entries"), entries);
  // A trip marked paid by hand cannot enter a payment.
  ok("update_mileage_entry", {{"entry", [&] { auto f = fields; f["id"] = id; return f; }()}});
  // The update above marked the trip as reimbursed again. The status alone is enough to refuse a
  // payment, even without an entry behind it.
  EXPECT_NE(refused("reimburse_mileage_entries", pay_request({id}, "2026-03-31")).find("already been reimbursed"),
            std::string::npos);
}

// Four threads race for the same two trips, first to pay and then to undo. One call must win each
// race and the others must fail, leaving a single payment entry and a single reversal.
TEST_F(MileagePaymentTest, TwoPaymentsOrUndoesAtOnceActOnce) {
  const std::vector<std::int64_t> ids = {approved(), approved()};
  models::ReimburseMileageRequest req{ids, "2026-03-31", bank, std::nullopt};
  int paid = 0;
  {
    std::vector<std::thread> runs;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i)
      runs.emplace_back([&] {
        if (mileage_service::post_mileage_reimbursement(*db, req)) ++done;
      });
    // The joins come before the counter is read, so every result is in it; they also keep the
    // captured locals alive for the threads.
    for (auto& t : runs) t.join();
    paid = done;
  }
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'mileage_reimbursement'"), 1);
  std::atomic<int> undone{0};
  {
    std::vector<std::thread> runs;
    for (int i = 0; i < 4; ++i)
      runs.emplace_back([&, i] {
        // The threads take turns between the two trips. Whichever undo comes first sets both back,
        // so a call from the other trip must fail as well.
        if (mileage_service::reverse_mileage_reimbursement(*db, ids[i % 2])) ++undone;
      });
    for (auto& t : runs) t.join();
  }
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal'"), 1);
}

}  // namespace
}  // namespace velquorn::test
