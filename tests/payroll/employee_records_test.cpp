// The employee records kept beside the roster, through the commands: leave set by hand, a
// contractor moved to vendors, garnishment orders, deletion and rehire, and new-hire reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Exercises the records that hang off an employee by running commands and reading the affected
// tables with SQL. Much of it concerns all-or-nothing writes: triggers and foreign keys force a
// failure partway through, and the tests then check that earlier writes were undone. Other tests
// fix the order of checks, the edges of accepted ranges, and which commands accept an id that
// matches no row. Dates rest on the test's today, 2024-06-15, which sets due dates and note texts.
class EmployeeRecords : public PayrollTest {
 protected:
  std::string id_text(std::int64_t id) { return std::to_string(id); }
  // The column name is joined into the SQL because a name cannot be bound as a parameter. NULL
  // reads as 0, so a test that must tell the two apart needs its own query.
  double balance(std::int64_t id, const char* column) {
    return real(std::string("SELECT COALESCE(") + column + ", 0) FROM employees WHERE id = ?1", id);
  }
  // Builds a complete order that passes the checks, because a missing field such as priority is
  // refused. Entries in more replace the defaults or add keys like id, so each test states just
  // what it changes.
  static json order(std::int64_t employee_id, json more = json::object()) {
    json g = {{"employee_id", employee_id}, {"garnishment_type", "creditor"},
              {"method", "fixed"},          {"amount", 50},
              {"percent", 0},               {"max_percent", 25},
              {"priority", 100},            {"is_active", true}};
    for (auto& [k, v] : more.items()) g[k] = v;
    return g;
  }
};

// --- leave balance set by hand --------------------------------------------------------------

TEST_F(EmployeeRecords, LeaveAdjustmentWritesTheDifference) {
  const auto id = employee({{"pto_balance", 40}});
  // The command takes the new balance, not the change; the ledger gets the difference, 32.5 - 40 =
  // -7.5.
  ok("adjust_pto_balance", {{"employeeId", id}, {"leaveType", "vacation"}, {"balance", 32.5},
                            {"date", "2024-06-15"}});
  EXPECT_DOUBLE_EQ(balance(id, "pto_balance"), 32.5);
  EXPECT_DOUBLE_EQ(real("SELECT hours FROM pto_ledger ORDER BY id DESC LIMIT 1"), -7.5);
  EXPECT_EQ(text("SELECT kind || '/' || note FROM pto_ledger ORDER BY id DESC LIMIT 1"),
            "adjustment/Adjusted by hand");

  // The count is taken after the first adjustment. The next one moves the balance by 0.004, too
  // little for a ledger row.
  const auto rows = count("pto_ledger");
  ok("adjust_pto_balance", {{"employeeId", id}, {"leaveType", "vacation"}, {"balance", 32.504},
                            {"date", "2024-06-15"}});
  EXPECT_EQ(count("pto_ledger"), rows) << "within half a cent writes nothing";

  // A NULL balance counts as 0, so setting 16 records 16 hours rather than a NULL difference.
  exec("UPDATE employees SET sick_balance = NULL WHERE id = " + id_text(id));
  ok("adjust_pto_balance", {{"employeeId", id}, {"leaveType", "sick"}, {"balance", 16},
                            {"date", "2024-06-15"}, {"note", ""}});
  EXPECT_DOUBLE_EQ(real("SELECT hours FROM pto_ledger ORDER BY id DESC LIMIT 1"), 16);
  EXPECT_EQ(text("SELECT note FROM pto_ledger ORDER BY id DESC LIMIT 1"), "")
      << "an empty note stays empty";
  ok("adjust_pto_balance", {{"employeeId", id}, {"leaveType", "sick"}, {"balance", -2},
                            {"date", "2024-06-15"}});
  EXPECT_DOUBLE_EQ(balance(id, "sick_balance"), -2) << "a negative balance is accepted";
}

TEST_F(EmployeeRecords, LeaveAdjustmentRefusalsChangeNothing) {
  // The opening balance writes one ledger row, the baseline for the count after the refusals.
  const auto id = employee({{"pto_balance", 12}});
  struct Case {
    json args;
    std::string text;
  };
  // The leave type must match in letter case. Dates must use dashes, must not be blank and must
  // exist in the calendar, so month 13 fails. The last case has valid arguments, and so gets as
  // far as looking up the employee.
  const std::vector<Case> cases = {
      {{{"employeeId", id}, {"leaveType", "Vacation"}, {"balance", 8}, {"date", "2026-02-03"}},
       "Validation error: Leave is vacation or sick"},
      {{{"employeeId", id}, {"leaveType", "vacation"}, {"balance", 8}, {"date", "2026/02/03"}},
       "invalid args `date` for command `adjust_pto_balance`: Date must be a date written YYYY-MM-DD, not \"2026/02/03\"."},
      {{{"employeeId", id}, {"leaveType", "vacation"}, {"balance", 8}, {"date", "  "}},
       "invalid args `date` for command `adjust_pto_balance`: Date must be a date written YYYY-MM-DD, not \"  \"."},
      {{{"employeeId", id}, {"leaveType", "vacation"}, {"balance", 8}, {"date", "2026-13-01"}},
       "invalid args `date` for command `adjust_pto_balance`: Date must be a date written YYYY-MM-DD, not \"2026-13-01\"."},
      {{{"employeeId", 999}, {"leaveType", "vacation"}, {"balance", 8}, {"date", "2026-01-01"}},
       "Not found: Employee 999 not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("adjust_pto_balance", c.args), c.text);
  EXPECT_EQ(count("pto_ledger"), 1) << "only the opening balance of create_employee";
  EXPECT_DOUBLE_EQ(balance(id, "pto_balance"), 12);
}

// --- contractor to vendor -------------------------------------------------------------------

TEST_F(EmployeeRecords, ContractorBecomesA1099Vendor) {
  // The SSN is given on purpose: the vendor check below expects tax_id to be NULL, which shows
  // that the number is not carried over.
  const auto cy = employee({{"first_name", "Cy"},
                            {"last_name", "Hale"},
                            {"employment_type", "contractor"},
                            {"email", "cy@example.com"},
                            {"phone", "555-0100"},
                            {"address_line1", "12 Oak St"},
                            {"city", "Dayton"},
                            {"state", "OH"},
                            {"postal_code", "45402"},
                            {"ssn", "123-45-6789"}});
  const auto vendor = ok("move_contractor_to_vendors", {{"employeeId", cy}}).get<std::int64_t>();
  // In SQL, joining NULL with || makes the whole text NULL, so one unset column would fail the
  // comparison. That is why tax_id is tested with IS NULL instead of being joined in.
  EXPECT_EQ(text("SELECT company_name || '|' || contact_name || '|' || email || '|' || phone || "
                 "'|' || address_line1 || '|' || city || '|' || state || '|' || postal_code || "
                 "'|' || tax_id_type || '|' || is_1099_eligible || '|' || w9_received || '|' || "
                 "(tax_id IS NULL) FROM vendors WHERE id = ?1",
                 vendor),
            "Cy Hale|Cy Hale|cy@example.com|555-0100|12 Oak St|Dayton|OH|45402|ssn|1|0|1");
  EXPECT_EQ(text("SELECT notes FROM vendors WHERE id = ?1", vendor),
            "Moved from payroll on 2024-06-15. Ask for a W-9 and enter their tax ID; payments "
            "from now on go on a 1099-NEC.");
  // The employee row is kept and made inactive, not deleted.
  EXPECT_EQ(ok("get_employee", {{"id", cy}})["is_active"], false);
  // The first move already made the employee inactive, and the second is still accepted: the
  // employment type decides, not whether the person is active.
  const auto again = ok("move_contractor_to_vendors", {{"employeeId", cy}}).get<std::int64_t>();
  EXPECT_NE(again, vendor) << "moving twice makes a second vendor";

  const auto part_time = employee({{"employment_type", "part_time"}});
  EXPECT_EQ(refused("move_contractor_to_vendors", {{"employeeId", part_time}}),
            "Validation error: Only someone set up as a contractor can be moved to vendors; an "
            "employee is paid through payroll.");
  EXPECT_EQ(refused("move_contractor_to_vendors", {{"employeeId", 999}}),
            "Not found: Employee 999 not found");
  // Both vendors come from moving the contractor twice; the two refusals added none.
  EXPECT_EQ(count("vendors"), 2);
  EXPECT_EQ(integer("SELECT is_active FROM employees WHERE id = ?1", part_time), 1);
}

TEST_F(EmployeeRecords, FailedVendorInsertLeavesTheContractorActive) {
  const auto cy = employee({{"employment_type", "contractor"}});
  // A trigger stands in for any failure of the vendor insert.
  exec("CREATE TRIGGER no_vendors BEFORE INSERT ON vendors BEGIN SELECT RAISE(ABORT, 'refused'); "
       "END");
  // The trigger's own text, 'refused' or 'stay', does not reach the caller. Both failures give
  // this general message.
  const std::string refused_change =
      "Database error: The change does not fit the records already kept, so it was not saved.";
  EXPECT_EQ(refused("move_contractor_to_vendors", {{"employeeId", cy}}), refused_change);
  EXPECT_EQ(integer("SELECT is_active FROM employees WHERE id = ?1", cy), 1);
  exec("DROP TRIGGER no_vendors");
  // And a failure of the employee update after the vendor was inserted takes the vendor back.
  exec("CREATE TRIGGER no_leaving BEFORE UPDATE OF is_active ON employees BEGIN "
       "SELECT RAISE(ABORT, 'stay'); END");
  EXPECT_EQ(refused("move_contractor_to_vendors", {{"employeeId", cy}}), refused_change);
  EXPECT_EQ(count("vendors"), 0);
  exec("DROP TRIGGER no_leaving");
  // A failed COMMIT (a foreign key checked only at the commit) is rolled back, not left open.
  exec("CREATE TRIGGER dangling AFTER UPDATE OF is_active ON employees BEGIN "
       "INSERT INTO garnishments (employee_id, garnishment_type) VALUES (999999, 'x'); END");
  // SQLite turns this setting off again at the next commit or rollback, so it has to come after
  // the trigger is created and right before the command it is meant for.
  exec("PRAGMA defer_foreign_keys = ON");
  EXPECT_NE(refused("move_contractor_to_vendors", {{"employeeId", cy}}).find("The record this refers to does not exist"),
            std::string::npos);
  EXPECT_EQ(count("vendors") + count("garnishments"), 0);
  EXPECT_EQ(integer("SELECT is_active FROM employees WHERE id = ?1", cy), 1);
  exec("DROP TRIGGER dangling");
  // With the trigger gone, the same move succeeds on the same connection, which it could not do if
  // the failed commit had left a transaction open.
  ok("move_contractor_to_vendors", {{"employeeId", cy}});
}

// --- garnishment orders ---------------------------------------------------------------------

TEST_F(EmployeeRecords, GarnishmentChecksComeBeforeAnyWrite) {
  const auto id = employee();
  struct Case {
    json more;
    std::string text;
  };
  // The second case breaks two rules, a negative percent and a maximum of 101, and expects the
  // message about negative amounts, so that check runs first. The method is compared exactly: a
  // capital letter or a trailing space is refused.
  const std::vector<Case> cases = {
      {{{"amount", -1}}, "Validation error: Garnishment amounts cannot be negative"},
      {{{"percent", -0.5}, {"max_percent", 101}},
       "Validation error: Garnishment amounts cannot be negative"},
      {{{"max_percent", -0.01}}, "Validation error: Max percent must be between 0 and 100"},
      {{{"max_percent", 100.01}}, "Validation error: Max percent must be between 0 and 100"},
      {{{"method", "Fixed"}}, "Validation error: Method must be 'fixed' or 'percent'"},
      {{{"method", "fixed "}}, "Validation error: Method must be 'fixed' or 'percent'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("create_garnishment", {{"garnishment", order(id, c.more)}}), c.text);
  // The order itself is valid, so this refusal comes from the foreign key on the employee and not
  // from the checks above.
  EXPECT_NE(refused("create_garnishment", {{"garnishment", order(999)}}).find("The record this refers to does not exist"),
            std::string::npos);
  // A missing field is not filled with a default; the refusal names it.
  auto missing = order(id);
  missing.erase("priority");
  EXPECT_NE(refused("create_garnishment", {{"garnishment", missing}}).find("priority"),
            std::string::npos);
  EXPECT_EQ(count("garnishments"), 0);
  // Both ends of the range are allowed, 0 as well as 100, and so is an amount of 0.
  for (double edge : {0.0, 100.0})
    ok("create_garnishment", {{"garnishment", order(id, {{"max_percent", edge}, {"amount", 0}})}});
  EXPECT_EQ(count("garnishments"), 2);
}

TEST_F(EmployeeRecords, GarnishmentLifeCycle) {
  const auto id = employee();
  const auto other = employee({{"first_name", "Ola"}});
  // A percent order keeps the amount sent with it: both 10 and 50 are stored and come back.
  const auto a = ok("create_garnishment",
                    {{"garnishment", order(id, {{"method", "percent"}, {"percent", 10},
                                                {"amount", 50}, {"description", ""}})}})
                     .get<std::int64_t>();
  const auto b = ok("create_garnishment",
                    {{"garnishment", order(id, {{"is_active", false}})}}).get<std::int64_t>();
  // The list includes inactive orders, so a caller that wants just the active ones has to look at
  // is_active.
  auto list = ok("get_garnishments", {{"employeeId", id}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], a) << "equal priorities by id";
  EXPECT_EQ(list[0]["percent"], 10);
  EXPECT_EQ(list[0]["amount"], 50);
  EXPECT_EQ(list[0]["description"], "");
  EXPECT_EQ(list[1]["is_active"], false);

  // Built for the other employee and with its own created_at. The update must ignore both while
  // still taking the new priority.
  auto changed = order(other, {{"id", a}, {"priority", 5}, {"created_at", "1999-01-01"}});
  ok("update_garnishment", {{"garnishment", changed}});
  EXPECT_EQ(integer("SELECT employee_id FROM garnishments WHERE id = ?1", a), id)
      << "an update never moves the order";
  EXPECT_NE(text("SELECT created_at FROM garnishments WHERE id = ?1", a), "1999-01-01");
  EXPECT_EQ(integer("SELECT priority FROM garnishments WHERE id = ?1", a), 5);

  EXPECT_EQ(refused("update_garnishment", {{"garnishment", order(id, {{"method", "x"}})}}),
            "Validation error: Method must be 'fixed' or 'percent'")
      << "the checks come before the id";
  EXPECT_EQ(refused("update_garnishment", {{"garnishment", order(id)}}),
            "Validation error: Garnishment ID required");
  // Updating an id that matches no row succeeds without inserting one, and deleting such an id
  // also succeeds. The final count of 1 is the first order, since the second was deleted.
  ok("update_garnishment", {{"garnishment", order(id, {{"id", 999}})}});
  ok("delete_garnishment", {{"id", b}});
  ok("delete_garnishment", {{"id", 999}});
  EXPECT_EQ(ok("get_garnishments", {{"employeeId", 999}}), json::array());
  EXPECT_EQ(count("garnishments"), 1);
}

// --- deletion and rehire --------------------------------------------------------------------

TEST_F(EmployeeRecords, DeletionOnlyWithoutHistory) {
  const auto clean = employee({{"pto_balance", 8}});
  ok("create_garnishment", {{"garnishment", order(clean)}});
  // Prior payroll and new-hire reports do not count as history that blocks a delete. They are
  // removed with the employee, as are the orders and the leave ledger.
  exec("INSERT INTO prior_payroll (employee_id, tax_year, as_of) VALUES (" + id_text(clean) +
       ", 2024, '2024-03-31')");
  exec("INSERT INTO new_hire_reports (employee_id, reported_on) VALUES (" + id_text(clean) +
       ", '2024-01-02')");
  ok("delete_employee", {{"id", clean}});
  EXPECT_EQ(count("employees"), 0);
  EXPECT_EQ(count("garnishments") + count("prior_payroll") + count("new_hire_reports") +
                count("pto_ledger"),
            0);
  // Deleting an employee who does not exist succeeds quietly, unlike adjusting leave or moving to
  // vendors, which answer "Not found".
  ok("delete_employee", {{"id", 999}});

  // One unbilled time entry is enough to block the delete; so is a single pay run for the next
  // employee.
  const auto timed = employee();
  exec("INSERT INTO time_entries (employee_id, entry_date, duration_minutes, is_billed) VALUES (" +
       id_text(timed) + ", '2024-06-01', 60, 0)");
  const auto paid = employee({{"first_name", "Pat"}});
  ok("create_pay_run", {{"payPeriodStart", "2024-06-01"}, {"payPeriodEnd", "2024-06-14"},
                        {"payDate", "2024-06-14"}, {"employeeIds", json::array({paid})}});
  for (auto id : {timed, paid})
    EXPECT_EQ(refused("delete_employee", {{"id", id}}),
              "Validation error: Cannot delete employee with existing payroll or time history. "
              "Deactivate it instead.");

  // A running timer refuses the last delete: the earlier deletes are undone with it.
  const auto running = employee({{"first_name", "Run"}, {"pto_balance", 4}});
  ok("create_garnishment", {{"garnishment", order(running)}});
  exec("INSERT INTO active_timers (employee_id, started_at) VALUES (" + id_text(running) +
       ", '2024-06-15T08:00:00')");
  EXPECT_NE(refused("delete_employee", {{"id", running}}).find("The record this refers to does not exist"), std::string::npos);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger WHERE employee_id = ?1", running), 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM garnishments WHERE employee_id = ?1", running), 1);
  exec("DELETE FROM active_timers");
}

TEST_F(EmployeeRecords, RehireClearsTheLeavingAndTheReport) {
  const auto id = employee({{"hire_date", "2020-01-06"}});
  // Set by SQL to give the employee both marks of having left, the inactive flag and the
  // termination date. Rehire must clear the two together.
  exec("UPDATE employees SET is_active = 0, termination_date = '2023-12-31' WHERE id = " +
       id_text(id));
  // Recorded before the rehire because the old report belongs to the old hire date. Rehire deletes
  // it, so the new hire shows as unreported.
  ok("mark_new_hire_reported", {{"employeeId", id}, {"reportedOn", "2020-01-10"}});
  ok("rehire_employee", {{"employeeId", id}, {"hireDate", "2024-06-03"}});
  EXPECT_EQ(text("SELECT hire_date || '|' || is_active || '|' || (termination_date IS NULL) FROM "
                 "employees WHERE id = ?1",
                 id),
            "2024-06-03|1|1");
  EXPECT_EQ(count("new_hire_reports"), 0);
  ok("rehire_employee", {{"employeeId", id}, {"hireDate", "2024-06-04"}});  // while active
  EXPECT_EQ(text("SELECT hire_date FROM employees WHERE id = ?1", id), "2024-06-04");
  // 2024 is a leap year, but February still has no day 30. Month and day need two digits, and an
  // empty date is refused rather than read as no date.
  for (const char* bad : {"2024-02-30", "2024-6-4", ""})
    EXPECT_EQ(refused("rehire_employee", {{"employeeId", id}, {"hireDate", bad}}),
              "invalid args `hireDate` for command `rehire_employee`: Hire date must be a date written "
              "YYYY-MM-DD, not \"" + std::string(bad) + "\".");
  EXPECT_EQ(refused("rehire_employee", {{"employeeId", 999}, {"hireDate", "2024-06-04"}}),
            "Not found: That employee no longer exists.");
}

// --- new-hire reporting ---------------------------------------------------------------------

TEST_F(EmployeeRecords, NewHireReportDueDatesAndAddresses) {
  // Today is 2024-06-15: a hire of 2024-05-26 is due today, one of 2024-05-25 was due yesterday.
  const auto due_today = employee({{"first_name", "Ann"}, {"last_name", "Zorn"},
                                   {"hire_date", "2024-05-26"}, {"address_line1", "12 Oak St"},
                                   {"city", "Dayton"}, {"state", "OH"}, {"postal_code", "45402"},
                                   {"ssn", "123-45-6789"}});
  // Someone who is no longer active is still listed: leaving does not remove the need to report
  // the hire.
  const auto late = employee({{"first_name", "Bo"}, {"last_name", "Young"},
                              {"hire_date", "2024-05-25"}, {"is_active", false}});
  // Has the same hire date as the row above, so the order falls to the last name, Adams before
  // Young. Contractors are listed as well.
  const auto late_reported = employee({{"first_name", "Cal"}, {"last_name", "Adams"},
                                       {"hire_date", "2024-05-25"},
                                       {"employment_type", "contractor"}});
  // Hired one day before the range starts, so this row is left out, as is the next employee, who
  // has no hire date.
  employee({{"first_name", "Old"}, {"hire_date", "2023-12-31"}});
  employee({{"first_name", "None"}});
  const auto odd = employee({{"first_name", "Odd"}});
  // An unreadable date is planted by SQL. The range compares text, so the row is still selected.
  exec("UPDATE employees SET hire_date = '2024-05-2x' WHERE id = " + id_text(odd));
  ok("mark_new_hire_reported", {{"employeeId", late_reported}, {"reportedOn", "2024-06-01"}});

  auto rows = ok("get_new_hire_report", {{"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["name"], "Cal Adams") << "same hire date by last name";
  EXPECT_EQ(rows[0]["reported_on"], "2024-06-01");
  // Its due date has passed as well, but a recorded report means it is not overdue.
  EXPECT_EQ(rows[0]["overdue"], false);
  EXPECT_EQ(rows[1]["employee_id"], late);
  // The due date is 20 days after hire: May 25 plus 20 days is June 14. A report is overdue from
  // the day after, so one due today, June 15, is not.
  EXPECT_EQ(rows[1]["due_date"], "2024-06-14");
  EXPECT_EQ(rows[1]["overdue"], true);
  // Separators stay when the parts are empty, and the ends are trimmed. The same rule leaves the
  // space before the first comma in "12 Oak St , Dayton".
  EXPECT_EQ(rows[1]["address"], ", ,");
  EXPECT_EQ(rows[2]["employee_id"], due_today) << "hire dates sort as text: 05-26 before 05-2x";
  EXPECT_EQ(rows[2]["due_date"], "2024-06-15");
  EXPECT_EQ(rows[2]["overdue"], false);
  EXPECT_EQ(rows[2]["address"], "12 Oak St , Dayton, OH 45402");
  EXPECT_EQ(rows[2]["ssn_last_four"], "6789");
  EXPECT_EQ(rows[3]["employee_id"], odd);
  // No due date can be worked out from an unreadable hire date, so it comes back empty and the row
  // is not called overdue. One bad row does not fail the report.
  EXPECT_EQ(rows[3]["due_date"], "");
  EXPECT_EQ(rows[3]["overdue"], false);
  // A range whose start is after its end gives an empty list, not a refusal.
  EXPECT_EQ(ok("get_new_hire_report", {{"startDate", "2024-12-31"}, {"endDate", "2024-01-01"}}),
            json::array());

  ok("mark_new_hire_reported", {{"employeeId", late}, {"reportedOn", "2024-06-10"}});
  // A second mark replaces the date; an employee has one report at a time.
  ok("mark_new_hire_reported", {{"employeeId", late}, {"reportedOn", "2024-06-12"}});
  EXPECT_EQ(text("SELECT reported_on FROM new_hire_reports WHERE employee_id = ?1", late),
            "2024-06-12");
  // A null date takes the mark away. The next call omits the key and finds no mark to remove, and
  // both are accepted.
  ok("mark_new_hire_reported", {{"employeeId", late}, {"reportedOn", nullptr}});
  ok("mark_new_hire_reported", {{"employeeId", late}});
  // The remaining report is that of the employee marked on June 1.
  EXPECT_EQ(count("new_hire_reports"), 1);
  EXPECT_EQ(refused("mark_new_hire_reported", {{"employeeId", late}, {"reportedOn", "06/12/2024"}}),
            "invalid args `reportedOn` for command `mark_new_hire_reported`: Reported on must be a date "
            "written YYYY-MM-DD, not \"06/12/2024\".");
  // Unlike rehire, which answers that the employee no longer exists, marking an unknown employee
  // is refused by the foreign key, so its text is the general one.
  EXPECT_NE(refused("mark_new_hire_reported", {{"employeeId", 999}, {"reportedOn", "2024-06-12"}})
                .find("The record this refers to does not exist"),
            std::string::npos);
  EXPECT_EQ(count("new_hire_reports"), 1);
}

}  // namespace
}  // namespace velquorn::test
