// The pay-run life cycle through the commands: creation and its refusals, editing a draft
// paycheck, approval, processing into the books with splits and leave, deletion, the queries,
// and the journal lines' arithmetic.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "payroll/payroll_fixture.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/pay_run_journal.h"
#include "services/payroll/pto_service.h"
#include "support/text_pattern.h"

namespace velquorn::test {
namespace {

// Drives pay runs through the same named commands a client would send, then reads the stored rows
// back with SQL to see what each command really wrote. The helpers build on one another: one makes
// the arguments, two send them expecting success or refusal, and one carries a run from draft
// through approval to processing. That order is binding, since processing refuses a run that has
// not been approved. Paycheck edits start from a complete default input, so a test names just what
// it changes. Some later tests skip the commands and call the leave and journal services directly.
class PayRuns : public PayrollTest {
 protected:
  // The arguments of create_pay_run for a period from 2026-02-28; null ids leave the key out.
  static json run_args(json ids, std::string pay_date, bool off_cycle) {
    // The period is fixed at fourteen days whatever the pay date, and the pay date goes in as
    // given, so a malformed one can be sent to test its refusal.
    json args = {{"payPeriodStart", "2026-02-28"}, {"payPeriodEnd", "2026-03-13"},
                 {"payDate", pay_date}, {"offCycle", off_cycle}};
    // A missing key and an empty list mean different things to the command: without the key it
    // looks for everyone who can be paid, while an empty list is refused.
    if (!ids.is_null()) args["employeeIds"] = ids;
    return args;
  }
  // Returns the command's reply, the draft run with its paychecks under "items", so a test can
  // check figures without a second query.
  json create(json ids, std::string pay_date = "2026-03-13", bool off_cycle = false) {
    return ok("create_pay_run", run_args(ids, pay_date, off_cycle));
  }
  // Returns the refusal's text for comparison; a creation that succeeds where this is called is a
  // test failure.
  std::string refused_create(json ids, std::string pay_date = "2026-03-13",
                             bool off_cycle = false) {
    return refused("create_pay_run", run_args(ids, pay_date, off_cycle));
  }
  // Leaves a processed run behind, which also bars later runs in the same year from taking an
  // earlier pay date. Tests that call it must keep their dates ascending.
  std::int64_t process(json ids, std::string pay_date = "2026-03-13") {
    auto run = create(ids, pay_date);
    const auto id = run["id"].get<std::int64_t>();
    ok("approve_pay_run", {{"id", id}});
    ok("process_pay_run", {{"id", id}});
    return id;
  }
  std::int64_t account(const char* number) {
    return integer(std::string("SELECT id FROM accounts WHERE account_number = '") + number + "'");
  }
  // Holds a full set of pay figures because a missing key can refuse the whole edit, as leaving
  // out commission does. Keys in the argument replace a default of the same name or are added
  // beside it.
  static json input(json more = json::object()) {
    json in = {{"regular_hours", 80}, {"overtime_hours", 0}, {"bonus", 0},
               {"commission", 0},     {"reimbursements", 0}, {"ytd_gross_wages", 0}};
    for (auto& [k, v] : more.items()) in[k] = v;
    return in;
  }
};

// The steps build on each other: the first two refusals need a database with no employee and then
// with just a contractor, so adding anyone earlier would change the message received.
TEST_F(PayRuns, CreationRefusals) {
  EXPECT_EQ(refused_create(nullptr), "Validation error: No active employees found");
  const auto contractor = employee({{"first_name", "Cy"}, {"employment_type", "contractor"}});
  EXPECT_EQ(refused_create(nullptr),
            "Validation error: No one to pay: every active employee is set up as a contractor or "
            "has left.");
  // These three stand on either side of the period's first day, 2026-02-28: one is inactive with
  // no leaving date, one left the day before, and one left on the day itself and can still be paid
  // on a regular run.
  const auto inactive = employee({{"first_name", "Ina"}, {"is_active", false}});
  const auto left = employee({{"first_name", "Lee"}, {"termination_date", "2026-02-27"}});
  const auto on_start = employee({{"first_name", "Sam"}, {"termination_date", "2026-02-28"}});
  struct Case {
    const char* what;
    json ids;
    std::string pay_date;
    bool off_cycle;
    std::string text;
  };
  // Each row is wrong in one way, so the text shows which check spoke. The inactive employee is
  // tried off-cycle on purpose: an off-cycle run admits people who have left, but not someone
  // inactive without a leaving date.
  const std::vector<Case> cases = {
      {"date shape", json::array({on_start}), "2026-3-5", false,
       "invalid args `payDate` for command `create_pay_run`: Pay date must be a date written "
       "YYYY-MM-DD, not \"2026-3-5\"."},
      {"empty list", json::array(), "2026-03-13", false,
       "Validation error: Choose at least one employee to pay."},
      {"unknown id", json::array({42}), "2026-03-13", false,
       "Validation error: Employee 42 isn't an active employee, so they can't be paid on a run."},
      {"contractor", json::array({contractor}), "2026-03-13", false,
       "Validation error: Cy Stone is set up as a contractor. Contractors aren't paid through "
       "payroll — no withholding and no W-2. Pay them as a vendor, and their payments go on a "
       "1099-NEC."},
      {"inactive without leaving", json::array({inactive}), "2026-03-13", true,
       "Validation error: Employee " + std::to_string(inactive) +
           " isn't an active employee, so they can't be paid on a run."},
      {"left before the period", json::array({left}), "2026-03-13", false,
       "Validation error: Lee Stone left on 2026-02-27, before this pay period. Pay anything "
       "still owed on an off-cycle run."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refused_create(c.ids, c.pay_date, c.off_cycle), c.text) << c.what;
  // Must come before the first successful creation below; it proves that no refusal above left a
  // run row behind.
  EXPECT_EQ(count("pay_runs"), 0);
  create(json::array({left}), "2026-03-13", true);  // off-cycle pays someone who left
  // A pay date is a real day, not text that merely starts like one.
  EXPECT_EQ(refused_create(json::array({on_start}), "2026-03-13x", false),
            "invalid args `payDate` for command `create_pay_run`: Pay date must be a date written "
            "YYYY-MM-DD, not \"2026-03-13x\".");
  // Leaving on the first day of the period still counts as being there for it, so this regular run
  // is accepted.
  create(json::array({on_start}), "2026-03-13");
  // Sets the leaving date and the inactive flag together. With the flag alone the employee would
  // be refused, as the inactive case above shows; the date is what opens the off-cycle run.
  exec("UPDATE employees SET termination_date = '2026-01-01', is_active = 0 WHERE id = " +
       std::to_string(on_start));
  EXPECT_EQ(create(json::array({on_start}), "2026-03-13", true)["items"].size(), 1u)
      << "inactive and left: accepted off-cycle";

  process(json::array({employee({{"first_name", "Pat"}})}), "2026-06-15");
  // The order rule is tested at its edge: with a processed run on 2026-06-15, the day before is
  // refused and the same day, just below, is accepted. The drafts made earlier do not count, since
  // the rule speaks of processed runs.
  EXPECT_NE(refused_create(json::array({left}), "2026-06-14", true)
                .find("Pay runs must be entered in chronological order: a processed run dated "
                      "2026-06-15 already exists this year."),
            std::string::npos);
  create(json::array({left}), "2026-06-15", true);
  // The balance is entered for employee 1 while the run pays Lee, who was created third, so
  // opening balances hold back the whole run and not just the employee they belong to. The covered
  // day itself is refused and the next day accepted.
  exec("INSERT INTO prior_payroll (employee_id, tax_year, as_of) VALUES (1, 2027, '2027-03-31')");
  EXPECT_NE(refused_create(json::array({left}), "2027-03-31", true)
                .find("Prior-payroll opening balances cover wages through 2027-03-31."),
            std::string::npos);
  create(json::array({left}), "2027-04-01", true);
}

TEST_F(PayRuns, PaychecksByNameWithDefaultHours) {
  // Two people share a last name and the first names run against the last names, so sorting by
  // first name, by id or by the order asked would each give a different list from the one
  // expected.
  const auto zed = employee({{"first_name", "Zed"}, {"last_name", "Adams"}});
  const auto amy = employee({{"first_name", "Amy"}, {"last_name", "Brown"},
                             {"pay_frequency", "semimonthly"}});
  const auto bob = employee({{"first_name", "Bob"}, {"last_name", "Adams"},
                             {"pay_frequency", "monthly"}});
  auto run = create(json::array({amy, zed, bob, zed}));
  ASSERT_EQ(run["items"].size(), 3u) << "a repeated id is paid once";
  // Default hours are a 2,080-hour year divided by the pay periods: 2080 / 12 = 173.33 monthly,
  // 2080 / 24 = 86.67 semimonthly and 2080 / 26 = 80 for Zed.
  const std::vector<std::pair<std::string, double>> expected = {
      {"Bob Adams", 173.33}, {"Zed Adams", 80}, {"Amy Brown", 86.67}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run["items"][i]["employee_name"], expected[i].first);
    EXPECT_DOUBLE_EQ(run["items"][i]["regular_hours"].get<double>(), expected[i].second);
  }
  double gross = 0;
  for (const auto& item : run["items"]) gross += item["gross_pay"].get<double>();
  // A tolerance is used because adding doubles in another order can change the last bits of the
  // sum.
  EXPECT_NEAR(run["total_gross_pay"].get<double>(), gross, 1e-9);
  // The same employee who gets 80 hours on a regular run starts at 0 off-cycle, so nothing is paid
  // there until hours or amounts are entered.
  auto off = create(json::array({zed}), "2026-03-13", true);
  EXPECT_DOUBLE_EQ(off["items"][0]["regular_hours"].get<double>(), 0);
  EXPECT_EQ(off["run_type"], "off_cycle");
}

TEST_F(PayRuns, AFailureOnTheThirdEmployeeLeavesNothing) {
  for (const char* name : {"Ann", "Ben", "Cal"}) employee({{"last_name", name}});
  // The trigger relies on ids counting up from 1. The last names are in alphabetical order too, so
  // employee 3 is also last by name, and the failure comes when the other two have already been
  // worked through.
  exec("CREATE TRIGGER third_fails BEFORE INSERT ON payroll_items WHEN NEW.employee_id = 3 "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The trigger's own text is not what is looked for: the caller gets a general sentence about the
  // records.
  EXPECT_NE(refused_create(nullptr).find("The change does not fit the records already kept"), std::string::npos);
  // Both counts must be zero, since a run row without its paychecks would be as wrong as two
  // paychecks out of three.
  EXPECT_EQ(count("pay_runs"), 0);
  EXPECT_EQ(count("payroll_items"), 0);
}

TEST_F(PayRuns, DraftEditApproveProcess) {
  // The opening leave balances and the accrual rate are chosen so that use and accrual both show
  // in the final figures.
  const auto id = employee({{"pay_type", "hourly"}, {"pay_rate", 25}, {"state", "TX"},
                            {"pto_accrual_rate", 2}, {"pto_balance", 10}, {"sick_balance", 8}});
  const auto tax = local_tax("City", {{"default_rate", 0.01}});
  ok("assign_local_tax_to_employee",
     {{"assignment", {{"employee_id", id}, {"local_tax_id", tax}, {"is_active", true}}}});
  auto run = create(json::array({id}));
  const auto run_id = run["id"].get<std::int64_t>();
  EXPECT_TRUE(TextPattern("PR-[0-9A-F]{8}").matches(run["pay_run_number"].get<std::string>()));
  // Sends year-to-date wages far from the truth, together with reimbursements and an advance, to
  // show which of the figures reach gross pay and tax.
  auto item = ok("update_payroll_item",
                 {{"payRunId", run_id},
                  {"employeeId", id},
                  {"input", input({{"vacation_hours", 4}, {"sick_hours", 2}, {"reimbursements", 30},
                                   {"advance_amount", 100}, {"ytd_gross_wages", 999999},
                                   {"wage_allocations", json::array()}})}});
  // 80 regular, 4 vacation and 2 sick hours at 25 give 86 x 25 = 2,150. The 30 reimbursed and the
  // 100 advanced are paid out but are not wages.
  EXPECT_DOUBLE_EQ(item["gross_pay"].get<double>(), 2150.00);
  // An edit keeps the paycheck's id, so anything that refers to the paycheck still finds it.
  EXPECT_EQ(item["id"], run["items"][0]["id"]);
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM payroll_local_taxes"), 21.50)
      << "year-to-date wages come from the books, not the page";
  // The run's own totals must follow the edit. With one paycheck on the run, its deductions and
  // the run's are the same number.
  EXPECT_DOUBLE_EQ(real("SELECT total_deductions FROM pay_runs"),
                   item["total_deductions"].get<double>());
  auto taxes = ok("get_payroll_item_local_taxes", {{"payrollItemId", item["id"]}});
  ASSERT_EQ(taxes.size(), 1u);
  EXPECT_EQ(taxes[0]["tax_name"], "City");

  // Each step is tried out of turn as well as in turn: processing a draft, approving twice,
  // editing after approval and processing twice are all refused.
  EXPECT_EQ(refused("process_pay_run", {{"id", run_id}}),
            "Business rule violation: Pay run must be approved before processing");
  ok("approve_pay_run", {{"id", run_id}});
  EXPECT_EQ(refused("approve_pay_run", {{"id", run_id}}),
            "Business rule violation: Pay run must be in draft status to approve");
  EXPECT_EQ(refused("update_payroll_item",
                    {{"payRunId", run_id}, {"employeeId", id}, {"input", input()}}),
            "Business rule violation: Can only update payroll items in draft pay runs");
  // Checked after approval and before processing, so a break in the books found here cannot come
  // from the real posting.
  EXPECT_TRUE(books_invariants(*db));
  ok("process_pay_run", {{"id", run_id}});
  // The wording is the same as for a draft because the status must be exactly approved; a
  // processed run no longer is, and so cannot post twice.
  EXPECT_EQ(refused("process_pay_run", {{"id", run_id}}),
            "Business rule violation: Pay run must be approved before processing");

  auto stored = ok("get_pay_run", {{"id", run_id}});
  EXPECT_EQ(stored["status"], "processed");
  EXPECT_EQ(stored["posting_version"], 3);
  EXPECT_TRUE(stored["processed_at"].is_string());
  EXPECT_TRUE(stored["approved_by"].is_null());
  const auto entry = stored["journal_entry_id"].get<std::int64_t>();
  EXPECT_TRUE(TextPattern("JE-[0-9A-F]{8}")
                  .matches(*text("SELECT entry_number FROM journal_entries WHERE id = ?1", entry)));
  EXPECT_EQ(text("SELECT source_type FROM journal_entries WHERE id = ?1", entry), "payroll");
  EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE id = ?1", entry), "2026-03-13");
  // No splits were saved for this paycheck, yet processing leaves a row that holds all its hours.
  EXPECT_DOUBLE_EQ(real("SELECT hours FROM payroll_item_splits"), 86) << "80 + 4 + 2 hours";
  // Vacation goes 10 + 2 accrued - 4 used = 8, and sick leave 8 - 2 = 6. Those three movements are
  // the three ledger rows counted below.
  EXPECT_DOUBLE_EQ(real("SELECT pto_balance FROM employees WHERE id = ?1", id), 8.00);
  EXPECT_DOUBLE_EQ(real("SELECT sick_balance FROM employees WHERE id = ?1", id), 6.00);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger WHERE pay_run_id = ?1", run_id), 3);
  // The advance is posted as a debit to its own account, apart from wages, and the balance query
  // further down reports the same 100 as still owed.
  EXPECT_DOUBLE_EQ(real("SELECT debit_amount FROM journal_entry_lines WHERE account_id = ?1",
                        account("1310")),
                   100.00);
  EXPECT_EQ(refused("delete_pay_run", {{"id", run_id}}),
            "Cannot delete a processed pay run. It has already been recorded in the ledger.");
  EXPECT_DOUBLE_EQ(ok("get_advance_balance", {{"employeeId", id}}).get<double>(), 100.00);

  // A draft can be deleted where the processed run was refused, and the count below shows that the
  // processed one stays.
  auto draft = create(json::array({id}), "2026-03-27");
  ok("delete_pay_run", {{"id", draft["id"]}});
  EXPECT_EQ(count("pay_runs"), 1);
  auto listed = ok("get_pay_runs", {{"filter", json::object()}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["employee_count"], 1);
  // The stored status is "processed" in small letters; the filter compares case as well, so this
  // finds nothing and raises no error.
  EXPECT_EQ(ok("get_pay_runs", {{"filter", {{"status", "Processed"}}}}).size(), 0u);
  // The run's period end and pay date are both 2026-03-13, so a filter that starts a day later
  // leaves it out.
  EXPECT_EQ(ok("get_pay_runs", {{"filter", {{"date_from", "2026-03-14"}}}}).size(), 0u);
}

TEST_F(PayRuns, InputsThatDoNotDecodeChangeNothing) {
  const auto id = employee({{"state", "TX"}});
  auto run = create(json::array({id}));
  // Kept so that the stored figure can be compared after all the refusals; an edit applied in part
  // would move it.
  const double gross = run["items"][0]["gross_pay"].get<double>();
  json no_commission = input();
  no_commission.erase("commission");
  json bad_allocation = input({{"wage_allocations", json::array({{{"hours", 8}}})}});
  struct Case {
    const char* what;
    json in;
    const char* names;
  };
  // Nothing is coerced: 1 is not taken for true, and a null is not taken for a key left out, even
  // where leaving it out would be fine. The refusal must name the field at fault.
  for (const Case& c : std::vector<Case>{
           {"commission is required even with no bonus", no_commission, "commission"},
           {"an allocation without a base rate refuses the whole input", bad_allocation,
            "base_rate"},
           {"a number where a flag belongs", input({{"supplemental_flat", 1}}), "supplemental_flat"},
           {"null where a default applies", input({{"tips", nullptr}}), "tips"}}) {
    const auto text = refused("update_payroll_item",
                              {{"payRunId", run["id"]}, {"employeeId", id}, {"input", c.in}});
    EXPECT_NE(text.find(c.names), std::string::npos) << c.what << ": " << text;
  }
  EXPECT_DOUBLE_EQ(real("SELECT gross_pay FROM payroll_items"), gross);
  // The counterpart to the refusals above: a null work state is accepted, and the stray employee
  // id of 99 neither moves the paycheck nor stops the edit.
  auto item =
      ok("update_payroll_item",
         {{"payRunId", run["id"]},
          {"employeeId", id},
          {"input",
           input({{"employee_id", 99}, {"work_state", nullptr}, {"wage_allocations", nullptr}})}});
  EXPECT_EQ(item["employee_id"], id) << "keys that are not fields are ignored";
  EXPECT_TRUE(item["wage_allocations"].empty()) << "a null list of allocations is none";
  EXPECT_EQ(refused("update_payroll_item",
                    {{"payRunId", run["id"]}, {"employeeId", id + 1}, {"input", input()}}),
            "Not found: Employee " + std::to_string(id + 1) + " not found");
}

TEST_F(PayRuns, AClosedPeriodLeavesTheRunApproved) {
  const auto id = employee({{"state", "TX"}});
  auto run = create(json::array({id}));
  ok("approve_pay_run", {{"id", run["id"]}});
  // The period has to be closed after approval, because approval itself refuses a run in a closed
  // period and processing would never be reached.
  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  EXPECT_NE(refused("process_pay_run", {{"id", run["id"]}}).find("a pay run"), std::string::npos);
  // Processing is all or nothing: the status, splits, journal and posting version must all stand
  // as they did, so the run can be processed once the period is open again.
  EXPECT_EQ(text("SELECT status FROM pay_runs"), "approved");
  EXPECT_EQ(count("payroll_item_splits"), 0);
  EXPECT_EQ(count("journal_entries"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pay_runs WHERE posting_version IS NULL"), 1);
}

// Approval promises processing: a run that would post nothing (an hourly paycheck of 0 hours, an
// edit to it refused) or that lies in a closed period is not approved, and nothing is written.
TEST_F(PayRuns, ApprovalRefusesWhatProcessingWouldRefuse) {
  const auto id = employee({{"pay_type", "hourly"}, {"pay_rate", 25}, {"state", "TX"}});
  // Made off-cycle because that is what gives an hourly employee 0 hours, and so a run with
  // nothing to post.
  const auto run = create(json::array({id}), "2026-03-13", true)["id"].get<std::int64_t>();
  EXPECT_DOUBLE_EQ(real("SELECT regular_hours FROM payroll_items"), 0);
  // A picture of the stored rows, compared after each refusal, catches a stray write in places a
  // count of one table would miss.
  const auto before = stored_rows(*db);
  // 1e308 is still a finite number, but times a rate of 25 it would overflow a double. The limit
  // of 8,784 is 366 days of 24 hours.
  EXPECT_EQ(refused("update_payroll_item",
                    {{"payRunId", run}, {"employeeId", id}, {"input", input({{"regular_hours", 1e308}})}}),
            "Validation error: Regular hours must be a number of hours no larger than 8,784 (a "
            "year's) either way");
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(refused("approve_pay_run", {{"id", run}}),
            "Validation error: Journal entry must have at least one line");
  EXPECT_EQ(stored_rows(*db), before);

  // Eight hours at 25 give 200 to post, which removes the empty-entry refusal and leaves the
  // closed period as the one reason for the next.
  ok("update_payroll_item", {{"payRunId", run}, {"employeeId", id}, {"input", input({{"regular_hours", 8}})}});
  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  // A fresh picture is needed, since the edit and the closing date have changed rows since the
  // first one.
  const auto closed = stored_rows(*db);
  EXPECT_NE(refused("approve_pay_run", {{"id", run}}).find("a pay run"), std::string::npos);
  EXPECT_EQ(stored_rows(*db), closed);

  exec("UPDATE company_settings SET period_closed_through = NULL");
  ok("approve_pay_run", {{"id", run}});
  EXPECT_EQ(count("journal_entries"), 0);  // the trial posting left nothing behind
  EXPECT_EQ(count("payroll_item_splits"), 0);
  EXPECT_EQ(count("pto_ledger"), 0);
  ok("process_pay_run", {{"id", run}});
  EXPECT_EQ(text("SELECT status FROM pay_runs"), "processed");
  EXPECT_EQ(count("journal_entries"), 1);
}

TEST_F(PayRuns, SplitsChargeTheWagesByHours) {
  // 23,400 a year over 26 periods is 900 a paycheck, which divides evenly in the 30 to 10
  // proportion used below.
  const auto id = employee({{"pay_rate", 23400}, {"state", "TX"}});
  exec("INSERT INTO classes (name) VALUES ('North'), ('South')");
  auto run = create(json::array({id}));
  const auto item = run["items"][0]["id"];
  const auto a = account("6000");
  const auto b = account("6100");
  // One bad split refuses the whole list, the good one of 5 hours included.
  EXPECT_EQ(refused("save_payroll_item_splits",
                    {{"payrollItemId", item},
                     {"splits", json::array({{{"hours", 5}}, {{"hours", -1}}})}}),
            "Validation error: Hours on a split can't be negative.");
  // The zero-hour split sits in the middle, so the second one returned is really the third one
  // sent, its 10.005 hours rounded to hundredths.
  auto saved = ok("save_payroll_item_splits",
                  {{"payrollItemId", item},
                   {"splits", json::array({{{"class_id", 1}, {"account_id", a}, {"hours", 30}},
                                           {{"hours", 0}},
                                           {{"class_id", 2}, {"account_id", b}, {"hours", 10.005}}})}});
  ASSERT_EQ(saved.size(), 2u) << "zero-hour splits are dropped";
  EXPECT_DOUBLE_EQ(saved[1]["hours"].get<double>(), 10.01);
  // Saving replaces the earlier splits and does not add to them. With 10.01 hours still in place
  // the first share would be 900 x 30 / 40.01 = 674.83, not the 675.00 expected.
  ok("save_payroll_item_splits",
     {{"payrollItemId", item},
      {"splits", json::array({{{"class_id", 1}, {"account_id", a}, {"hours", 30}},
                              {{"class_id", 2}, {"account_id", b}, {"hours", 10}}})}});
  EXPECT_EQ(refused("save_payroll_item_splits", {{"payrollItemId", 999}, {"splits", json::array()}}),
            "Not found: That paycheck isn't on a pay run.");
  ok("approve_pay_run", {{"id", run["id"]}});
  ok("process_pay_run", {{"id", run["id"]}});
  // The description filter is needed because account 6100 also receives the employer taxes; by
  // account alone the query could read a tax line.
  const std::string wages =
      "SELECT debit_amount FROM journal_entry_lines WHERE description LIKE 'Wages%' AND "
      "account_id = ?1";
  // The splits hold 40 hours against 80 paid, so they act as proportions: 900 x 30 / 40 = 675 and
  // 900 x 10 / 40 = 225.
  EXPECT_DOUBLE_EQ(real(wages, a), 675.00);
  EXPECT_DOUBLE_EQ(real(wages, b), 225.00);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE description LIKE "
                    "'Employer Taxes%' AND account_id = ?1",
                    b),
            2)
      << "employer taxes split by class but stay on their account";
  EXPECT_EQ(refused("save_payroll_item_splits", {{"payrollItemId", item}, {"splits", json::array()}}),
            "Business rule violation: This pay run has been processed: its checks have posted "
            "where they were charged.");
}

TEST_F(PayRuns, LeaveAccrualRules) {
  struct Case {
    const char* what;
    json fields;
    std::vector<std::string> pay_dates;
    double balance;
  };
  // The balances work out as 78 + 4 = 82 held to 80; 85 left alone and not cut down to the cap;
  // 0.05 x (80 + 4) hours = 4.2; and two accruals of 8, since two of the three pay dates fall in
  // March. The monthly case must stay last: its processed run of 2026-04-10 would make a later
  // case dated 2026-03-13 out of order.
  const std::vector<Case> cases = {
      {"capped at the maximum", {{"pto_accrual_rate", 4}, {"pto_max_accrual", 80}, {"pto_balance", 78}},
       {"2026-03-13"}, 80},
      {"nothing above the cap", {{"pto_accrual_rate", 4}, {"pto_max_accrual", 80}, {"pto_balance", 85}},
       {"2026-03-13"}, 85},
      {"per hour worked", {{"pto_accrual_rate", 0.05}, {"pto_accrual_period", "per_hour_worked"}},
       {"2026-03-13"}, 4.2},
      {"monthly: once a month",
       {{"pto_accrual_rate", 8}, {"pto_accrual_period", "monthly"}},
       {"2026-03-13", "2026-03-27", "2026-04-10"}, 16},
  };
  for (const Case& c : cases) {
    json fields = c.fields;
    fields["state"] = "TX";
    const auto id = employee(fields);
    for (const auto& date : c.pay_dates) {
      auto run = create(json::array({id}), date);
      // One side is made a std::string because comparing two char pointers would compare
      // addresses, not text. The overtime shows that accrual per hour counts overtime hours too.
      if (c.what == std::string("per hour worked"))
        ok("update_payroll_item", {{"payRunId", run["id"]},
                                   {"employeeId", id},
                                   {"input", input({{"overtime_hours", 4}})}});
      ok("approve_pay_run", {{"id", run["id"]}});
      ok("process_pay_run", {{"id", run["id"]}});
    }
    EXPECT_NEAR(real("SELECT pto_balance FROM employees WHERE id = ?1", id), c.balance, 1e-9)
        << c.what;
  }
}

TEST_F(PayRuns, LeaveLedgerRows) {
  const auto id = employee({{"pto_balance", 10}});
  struct Case {
    const char* leave;
    double hours;
    double balance;
  };
  // The rows run against one balance in turn, so their order matters. Hours are rounded to
  // hundredths before they count: 0.004 becomes 0, and 1.125 becomes 1.13 in either direction,
  // which brings 11.13 back to 10. Sick leave may go below zero.
  for (const Case& c : std::vector<Case>{{"vacation", 0.004, 10},
                                         {"vacation", 1.125, 11.13},
                                         {"vacation", -1.125, 10},
                                         {"sick", -12, -12},
                                         {"Sick", 2, 12}}) {
    auto r = pto_service::insert_pto_entry(*db, id, std::nullopt, "2026-03-01", c.leave,
                                           "adjustment", c.hours, "by hand");
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(*r, c.balance) << c.leave << " " << c.hours;
  }
  auto rows = ok("get_pto_ledger", {{"employeeId", id}});
  EXPECT_EQ(rows[0]["leave_type"], "Sick") << "newest first, the text kept as given";
  EXPECT_DOUBLE_EQ(rows[0]["balance_after"].get<double>(), 12);
  // An employee who does not exist has an empty ledger; the query does not refuse.
  EXPECT_EQ(ok("get_pto_ledger", {{"employeeId", 999}}).size(), 0u);
  // "Sick" moved the vacation balance under a row of its own type; a vacation row brings the
  // newest vacation row back in line with the balance.
  ASSERT_TRUE(pto_service::insert_pto_entry(*db, id, std::nullopt, "2026-03-02", "vacation",
                                            "adjustment", 0.01, std::nullopt));
}

TEST_F(PayRuns, JournalLinesBalanceToTheCent) {
  // The run and its paychecks live in memory and are never stored, so these figures test the line
  // arithmetic apart from any tax calculation.
  models::PayRun run;
  run.pay_run_number = "PR-1";
  run.posting_version = 2;
  models::PayrollItem p;
  p.gross_pay = 1000;
  p.net_pay = 760;
  p.employer_social_security = 62;
  p.employer_medicare = 14.5;
  p.employer_futa = 6;
  p.employer_suta = 27;
  run.items = {p};
  // The builder takes pointers to the paychecks, so they are taken from run.items after it is
  // filled; assigning the vector again can leave old pointers dangling, and each later call takes
  // new ones.
  auto lines = pay_run_journal::build_pay_run_journal_lines(*db, run, {&run.items[0]});
  ASSERT_TRUE(lines) << lines.error().message;
  struct Line {
    std::string description;
    double debit, credit;
  };
  // Employer taxes are 62 + 14.50 + 6 + 27 = 109.50. Liabilities are what was withheld plus those
  // taxes, 1000 - 760 + 109.50 = 349.50, so debits and credits both come to 1,109.50.
  const std::vector<Line> expected = {{"Wages - Pay Run PR-1", 1000, 0},
                                      {"Employer Taxes - Pay Run PR-1", 109.50, 0},
                                      {"Net Pay - Pay Run PR-1", 0, 760},
                                      {"Payroll Tax Liabilities - Pay Run PR-1", 0, 349.50}};
  ASSERT_EQ(lines->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*lines)[i].description, expected[i].description);
    EXPECT_DOUBLE_EQ((*lines)[i].debit_amount, expected[i].debit);
    EXPECT_DOUBLE_EQ((*lines)[i].credit_amount, expected[i].credit);
    EXPECT_EQ((*lines)[i].line_order, static_cast<int>(i + 1));
  }

  std::vector<models::PayrollItem> thirds(3);
  // The amounts add up to 100.00, but each rounds to 33.33, which makes 99.99. The missing cent
  // has to land on one line, or the entry would not balance.
  const double amounts[] = {33.334, 33.333, 33.333};
  const std::optional<std::int64_t> classes[] = {std::nullopt, 1, 2};
  for (int i = 0; i < 3; ++i) {
    thirds[i].employee_id = i + 1;
    thirds[i].gross_pay = amounts[i];
    thirds[i].class_id = classes[i];
    thirds[i].net_pay = 50;
  }
  // Net pay is now 150 against wages of 100 with no employer taxes, so the liabilities line must
  // turn over and debit 50 to balance.
  run.items = thirds;
  lines = pay_run_journal::build_pay_run_journal_lines(
      *db, run, {&run.items[0], &run.items[1], &run.items[2]});
  ASSERT_TRUE(lines);
  ASSERT_GE(lines->size(), 3u);
  // The classless paycheck was given first, so its place at the end comes from the builder's
  // ordering and not from the input.
  EXPECT_EQ((*lines)[0].class_id, 1) << "entries with a class come first";
  EXPECT_DOUBLE_EQ((*lines)[0].debit_amount, 33.33);
  EXPECT_DOUBLE_EQ((*lines)[1].debit_amount, 33.33);
  EXPECT_FALSE((*lines)[2].class_id);
  EXPECT_DOUBLE_EQ((*lines)[2].debit_amount, 33.34) << "the classless entry takes the remainder";
  auto back = lines->back();
  EXPECT_EQ(back.description, "Payroll Tax Liabilities - Pay Run PR-1");
  EXPECT_DOUBLE_EQ(back.debit_amount, 50.00) << "net pay above wages: the liabilities line debits";

  // No paychecks give no lines and no error; turning down an empty entry is left to a later step.
  auto none = pay_run_journal::build_pay_run_journal_lines(*db, run, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // A run posted before paychecks kept their class takes each employee's own class, read for
  // the whole run at once, whatever its paychecks hold.
  exec("INSERT INTO classes (name) VALUES ('Field'), ('Office')");
  const auto field = integer("SELECT id FROM classes WHERE name = 'Field'");
  const auto office = integer("SELECT id FROM classes WHERE name = 'Office'");
  // These employees have to be stored, unlike the paychecks, because their class is looked up in
  // the database.
  const std::int64_t staff[] = {employee({{"state", "TX"}, {"class_id", field}}),
                                employee({{"state", "TX"}, {"class_id", office}})};
  // The posting version selects the rule: at 1 the class comes from the employee, while the
  // version 2 lines above took it from the paycheck.
  run.posting_version = 1;
  run.items = std::vector<models::PayrollItem>(2);
  for (int i = 0; i < 2; ++i) {
    run.items[i].employee_id = staff[i];
    // With no class on the paychecks, any class that appears on a line must have come from the
    // employee.
    run.items[i].class_id = std::nullopt;
    run.items[i].gross_pay = 100.0 * (i + 1);
    run.items[i].net_pay = 80.0 * (i + 1);
  }
  lines = pay_run_journal::build_pay_run_journal_lines(*db, run, {&run.items[0], &run.items[1]});
  ASSERT_TRUE(lines) << lines.error().message;
  // Summed by class, so the check depends neither on the order of the lines nor on how many there
  // are; the differing amounts of 100 and 200 would show up two classes swapped.
  std::map<std::int64_t, double> wages_by_class;
  for (const auto& l : *lines)
    if (l.description && l.description->starts_with("Wages") && l.class_id)
      wages_by_class[*l.class_id] += l.debit_amount;
  EXPECT_EQ(wages_by_class, (std::map<std::int64_t, double>{{field, 100.0}, {office, 200.0}}));
}

TEST_F(PayRuns, LocalTaxSummaryCountsProcessedRunsOfThePeriod) {
  const auto id = employee({{"state", "TX"}});
  const auto city = local_tax("City", {{"display_order", 1}});
  local_tax("Unused", {{"display_order", 2}});
  ok("assign_local_tax_to_employee",
     {{"assignment", {{"employee_id", id}, {"local_tax_id", city}, {"is_active", true}}}});
  process(json::array({id}), "2026-03-13");
  create(json::array({id}), "2026-03-31");  // a draft never counts
  // The end date is the pay date itself, which shows that the period includes its last day.
  auto lines = ok("get_local_tax_summary", {{"startDate", "2026-03-01"}, {"endDate", "2026-03-13"}});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["tax_name"], "City");
  EXPECT_DOUBLE_EQ(lines[0]["total_tax_amount"].get<double>(), 20.00);
  // A tax with no rows at all still gets a line at zero, unlike a tax that has rows but none that
  // count.
  EXPECT_DOUBLE_EQ(lines[1]["total_tax_amount"].get<double>(), 0);
  // The draft dated 2026-03-31 lies inside this period, so City's absence also shows that a draft
  // does not bring its line back.
  lines = ok("get_local_tax_summary", {{"startDate", "2026-03-14"}, {"endDate", "2026-12-31"}});
  ASSERT_EQ(lines.size(), 1u) << "a tax whose rows all lie outside the period has no line";
  EXPECT_EQ(lines[0]["tax_name"], "Unused");
}

TEST_F(PayRuns, StateCertificates) {
  struct Case {
    const char* state;
    std::string code;
    json form;
    bool has_tax;
    std::size_t fields, statuses, rate_tables, notes, rates;
  };
  // Colorado has a table for 2025 alone, to be found when 2026 is asked for. New Jersey, Georgia
  // and the made-up XYZ have no row on purpose.
  exec("INSERT INTO state_tax_tables (state_code, tax_year, tax_type, flat_rate, allowance_value, "
       "additional_exemption, additional_allowance_value, standard_deduction_single, "
       "standard_deduction_married, is_active) VALUES "
       "('CA', 2026, 'bracketed', NULL, 154, 0, 1000, 0, 0, 1), "
       "('TX', 2026, 'no_tax', NULL, 0, 0, 0, 0, 0, 1), "
       "('CO', 2025, 'flat_rate', 0.044, 0, 0, 0, 15000.4, 30000, 1), "
       "('ND', 2026, 'bracketed', NULL, 0, 0, 0, 0, 0, 1), "
       "('AZ', 2026, 'flat_rate', 0.025, 0, 0, 0, 0, 0, 1)");
  // The state code is trimmed and put in capitals, and an unknown one gets a plain answer, not a
  // refusal. States without a table report no income tax here, yet New Jersey still brings its
  // rate tables and note and Georgia a fifth filing status, so those do not depend on the stored
  // rows.
  const std::vector<Case> cases = {
      {" ca ", "CA", "DE 4", true, 2, 4, 0, 0, 0},
      {"TX", "TX", nullptr, false, 0, 4, 0, 0, 0},
      {"NJ", "NJ", nullptr, false, 0, 4, 5, 1, 0},
      {"co", "CO", "DR 0004", true, 1, 4, 0, 0, 0},
      {"ND", "ND", nullptr, true, 0, 4, 0, 0, 0},
      {"AZ", "AZ", "A-4", true, 1, 4, 0, 0, 8},
      {"GA", "GA", nullptr, false, 0, 5, 0, 0, 0},
      {"XYZ", "XYZ", nullptr, false, 0, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto cert = ok("get_state_certificate", {{"state", c.state}, {"taxYear", 2026}});
    EXPECT_EQ(cert["state"], c.code);
    EXPECT_EQ(cert["form"], c.form) << c.state;
    EXPECT_EQ(cert["has_income_tax"], c.has_tax) << c.state;
    EXPECT_EQ(cert["fields"].size(), c.fields) << c.state;
    EXPECT_EQ(cert["filing_statuses"].size(), c.statuses) << c.state;
    EXPECT_EQ(cert["rate_tables"].size(), c.rate_tables) << c.state;
    EXPECT_EQ(cert["notes"].size(), c.notes) << c.state;
    EXPECT_EQ(cert["elected_rates"].size(), c.rates) << c.state;
  }
  auto ca = ok("get_state_certificate", {{"state", "CA"}, {"taxYear", 2026}});
  EXPECT_EQ(ca["fields"][0]["label"], "Regular withholding allowances (DE 4)");
  // The dollar figures in the help come from the stored table, 154 and 1000, written with a
  // thousands separator; changing the inserted row means changing this text.
  EXPECT_EQ(ca["fields"][0]["help"],
            "Line 1 of the DE 4, from Worksheet A. $154 each off annual wages.");
  EXPECT_EQ(ca["fields"][1]["help"],
            "Additional allowances for estimated deductions, from DE 4 Worksheet B. $1,000 each.");
  auto co = ok("get_state_certificate", {{"state", "CO"}, {"taxYear", 2026}});
  // The stored 15000.4 is shown in whole dollars as $15,000.
  EXPECT_EQ(co["fields"][0]["help"],
            "Line 2 of the DR 0004, in dollars, in place of the default. With no DR 0004, the "
            "default from the W-4: $15,000, or $30,000 married filing jointly.")
      << "the latest active table of an earlier year";
  // Asked without a tax year, which the command accepts. This is the state with an income tax but
  // no form of its own in the cases above.
  EXPECT_EQ(ok("get_state_certificate", {{"state", "ND"}})["uses_federal_w4"], true);
  EXPECT_EQ(ok("get_state_certificate", {{"state", "AZ"}, {"taxYear", 2026}})["fields"][0]["label"],
            "Withholding percentage (A-4)");
}

}  // namespace
}  // namespace velquorn::test
