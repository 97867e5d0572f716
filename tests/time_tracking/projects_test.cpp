// Projects and their staff through their commands: the totals worked out with the list, the
// input check in its order, what update and delete write (audit rows included), the delete guard,
// and the staff upsert that answers the pair's own row.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "time_tracking/time_tracking_fixture.h"

namespace velquorn::test {
namespace {

// Drives the project and staff commands and checks both their replies and the rows they store. The
// tests make their customers, employees and projects with the fixture's helpers, then run
// commands: `ok` where the call must succeed, `refused` for the text of a refusal, `call` for the
// raw reply. Counts taken before a call and compared after it show that a refusal wrote nothing.
// Where a test runs a table of cases, the case's name or input goes into the failure message.
// States the commands do not offer are set up with direct SQL.
class ProjectsTest : public TimeTrackingTest {};

TEST_F(ProjectsTest, TotalsPriceEachEntryAtItsOwnRateElseTheProjectsAndStayNullWithoutTime) {
  const auto cust = customer("Acme Ltd");
  const auto priced = project({{"name", "Priced"}, {"hourly_rate", 40}, {"customer_id", cust}});
  // 90 minutes at the entry's own rate of 50 give 75, and 30 minutes at the project's 40 give 20:
  // together 2 hours and 95.
  entry({{"project_id", priced}, {"duration_minutes", 90}, {"hourly_rate", 50}});
  entry({{"project_id", priced}, {"duration_minutes", 30}});
  // An entry rate of 0 is a rate and not a missing one, so the hour comes to 0 and not to the
  // project's 40.
  const auto zero_rate = project({{"name", "Zero rate entry"}, {"hourly_rate", 40}});
  entry({{"project_id", zero_rate}, {"duration_minutes", 60}, {"hourly_rate", 0}});
  // With no rate on the entry or the project the time still counts, 45 / 60 = 0.75 hours, and the
  // amount is 0 rather than null.
  const auto unpriced = project({{"name", "No rate anywhere"}});
  entry({{"project_id", unpriced}, {"duration_minutes", 45}});
  // The flags do not change the totals: both hours count at 10, although one is not billable and
  // the other is already billed.
  const auto counted = project({{"name", "Billed and not billable"}, {"hourly_rate", 10}});
  entry({{"project_id", counted}, {"duration_minutes", 60}, {"is_billable", false}});
  entry({{"project_id", counted}, {"duration_minutes", 60}, {"is_billed", true}});
  // No entries at all gives null for both totals, which sets a project without time apart from one
  // whose time is worth 0.
  project({{"name", "Empty"}, {"hourly_rate", 99}});

  struct Case {
    const char* name;
    // nullopt stands for a JSON null in the reply.
    std::optional<double> hours, amount;
  };
  const std::vector<Case> cases = {
      {"Priced", 2.0, 95.0},
      {"Zero rate entry", 1.0, 0.0},
      {"No rate anywhere", 0.75, 0.0},
      {"Billed and not billable", 2.0, 20.0},
      {"Empty", std::nullopt, std::nullopt},
  };
  const auto list = ok("get_projects", {{"filter", json::object()}});
  // The lookup by name below would not notice a project too many; this does.
  ASSERT_EQ(list.size(), cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = std::find_if(list.begin(), list.end(), [&](const json& p) { return p["name"] == c.name; });
    ASSERT_NE(it, list.end());
    const json& p = *it;
    if (c.hours) EXPECT_DOUBLE_EQ(p["total_hours"].get<double>(), *c.hours);
    else EXPECT_TRUE(p["total_hours"].is_null());
    if (c.amount) EXPECT_DOUBLE_EQ(p["total_amount"].get<double>(), *c.amount);
    else EXPECT_TRUE(p["total_amount"].is_null());
    // The single read agrees with the list.
    EXPECT_EQ(ok("get_project", {{"id", p["id"]}}), p);
  }
  EXPECT_EQ(ok("get_project", {{"id", priced}})["customer_name"], "Acme Ltd");
}

TEST_F(ProjectsTest, CustomerNameFallsBackToThePersonAndIsNullWhenEveryPartIsBlank) {
  // A company name of spaces counts as blank, so the name falls through to Ann.
  const auto ann = customer("  ", "Ann");
  // Each part is empty or a space, so the customer's name is null and not an empty text.
  const auto nobody = customer("", " ", "");
  const auto a = project({{"name", "A"}, {"customer_id", ann}});
  const auto b = project({{"name", "B"}, {"customer_id", nobody}});
  const auto c = project({{"name", "C"}});
  EXPECT_EQ(ok("get_project", {{"id", a}})["customer_name"], "Ann");
  EXPECT_TRUE(ok("get_project", {{"id", b}})["customer_name"].is_null());
  EXPECT_TRUE(ok("get_project", {{"id", c}})["customer_name"].is_null());
}

TEST_F(ProjectsTest, ListFiltersByCustomerAndExactStatusAndPagesByName) {
  const auto acme = customer("Acme");
  // Odd numbers belong to Acme, even ones to no customer, and P5 alone is on hold. So Acme has P1,
  // P3 and P5, of which P1 and P3 are active.
  for (int i = 1; i <= 5; ++i)
    project({{"name", fmt::format("P{}", i)}, {"customer_id", i % 2 ? json(acme) : json(nullptr)},
             {"status", i == 5 ? "on_hold" : "active"}});
  // Written by SQL, because create_project refuses this status.
  exec("INSERT INTO projects (name, status) VALUES ('Z archived', 'archived')");
  // Joins the names in the order of the reply, so each expected text checks the filter and the
  // sorting at once.
  auto names = [&](json filter) {
    std::vector<std::string> out;
    for (const auto& p : ok("get_projects", {{"filter", std::move(filter)}})) out.push_back(p["name"]);
    return fmt::format("{}", fmt::join(out, ","));
  };
  struct Case {
    json filter;
    const char* expected;
  };
  // Status is compared exactly, so `Active` finds nothing. Page 2 at two per page skips P1 and P2
  // and gives P3 and P4. A page size of 0 still gives one row, and page 2 without a size is empty
  // because the first page holds all six. The search for `acme` goes by the customer's name and
  // ignores case, as no project name contains the word.
  const std::vector<Case> cases = {
      {json::object(), "P1,P2,P3,P4,P5,Z archived"},
      {{{"customer_id", acme}}, "P1,P3,P5"},
      {{{"status", "on_hold"}}, "P5"},
      {{{"status", "Active"}}, ""},
      {{{"customer_id", acme}, {"status", "active"}}, "P1,P3"},
      {{{"page", 2}, {"per_page", 2}}, "P3,P4"},
      {{{"per_page", 0}}, "P1"},
      {{{"page", 2}}, ""},
      {{{"search", "acme"}}, "P1,P3,P5"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.filter), c.expected) << c.filter.dump();
  // A stored word the program does not write reads as active.
  const auto all = ok("get_projects", {{"filter", {{"search", "archived"}}}});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["status"], "active");
}

TEST_F(ProjectsTest, TheInputCheckRefusesInOrderAndWritesNothing) {
  struct Case {
    json record;
    // nullopt when the record must be accepted.
    std::optional<std::string> refusal;
  };
  // Where a record breaks two rules, the refusal shows which is checked first: the blank name
  // before the budget hours, the budget hours before the hourly rate, the start date before the
  // end date. Date errors come as `invalid args` and not as validation errors. 2024-02-30 has the
  // right form but is no calendar day, and 2024-2-5 lacks its leading zeros.
  const std::vector<Case> cases = {
      {{{"name", "   "}, {"budget_hours", -1}}, "Validation error: Project name cannot be empty"},
      {{{"name", "X"}, {"start_date", "2024/02/05"}},
       "invalid args `project` for command `create_project`: Start date must be a date written YYYY-MM-DD, not \"2024/02/05\"."},
      {{{"name", "X"}, {"start_date", "2024-13-01"}},
       "invalid args `project` for command `create_project`: Start date must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {{{"name", "X"}, {"end_date", "soon"}}, "invalid args `project` for command `create_project`: End date must be a date written YYYY-MM-DD, not \"soon\"."},
      {{{"name", "X"}, {"budget_hours", -1}, {"hourly_rate", -1}},
       "Validation error: Budget hours cannot be negative"},
      {{{"name", "X"}, {"budget_amount", -0.01}}, "Validation error: Budget amount cannot be negative"},
      {{{"name", "X"}, {"hourly_rate", -5}}, "Validation error: Hourly rate cannot be negative"},
      {{{"name", "X"}, {"hourly_rate", 1e300}},
       "Validation error: Hourly rate must be a number no larger than 9,999,999.99 either way"},
      {{{"name", "X"}, {"start_date", "2024-02-30"}, {"end_date", "2024-2-5"}, {"budget_hours", 0}},
       "invalid args `project` for command `create_project`: Start date must be a date written YYYY-MM-DD, not \"2024-02-30\"."},
      {{{"name", "X"}, {"end_date", "2024-2-5"}}, "invalid args `project` for command `create_project`: End date must be a date written YYYY-MM-DD, not \"2024-2-5\"."},
      {{{"name", "X"}, {"start_date", ""}}, std::nullopt},
  };
  // The record with the empty start date has to stay the last accepted one: the query after the
  // loop reads the project with the highest id and would otherwise look at another row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    // Counted anew for each case, since an accepted record adds rows.
    const auto before = count("projects");
    const auto audits = count("audit_log");
    auto reply = call("create_project", {{"project", c.record}});
    if (c.refusal) {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.text, *c.refusal);
      EXPECT_EQ(count("projects"), before);
      EXPECT_EQ(count("audit_log"), audits);
    } else {
      EXPECT_TRUE(reply.ok) << reply.text;
    }
  }
  // A blank date is no date: stored as none, never as ''.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM projects WHERE start_date IS NULL AND id = (SELECT MAX(id) FROM projects)"), 1);
  // The reader refuses a status the program does not know before any check.
  EXPECT_FALSE(call("create_project", {{"project", {{"name", "X"}, {"status", "archived"}}}}).ok);
  // Here the name is absent and not blank; only the refusal is checked, not its text.
  EXPECT_FALSE(call("create_project", {{"project", {{"description", "no name"}}}}).ok);
}

TEST_F(ProjectsTest, CreateDefaultsAndUpdateRewritesEveryColumnWithTheirAuditRows) {
  const auto cust = customer("Acme");
  // The id sent along is not used: the new row gets its own, and the rest of the test works with
  // the id from the reply.
  const auto created = ok("create_project", {{"project", {{"id", 999}, {"name", "Site"}, {"customer_id", cust},
                                                          {"description", "d"}, {"budget_hours", 40},
                                                          {"hourly_rate", 80}, {"status", "on_hold"},
                                                          {"is_billable", false}}}});
  const auto id = created["id"].get<std::int64_t>();
  EXPECT_NE(id, 999);
  EXPECT_EQ(created["status"], "on_hold");
  // The pair is the value before and after the write. A create has NULL before, a delete has NULL
  // after, and the audit text holds just the name.
  EXPECT_EQ(last_audit("projects"), std::make_pair(std::string("NULL"), std::string(R"({"name":"Site"})")));

  // Only id and name are sent, and the update is no patch: a column left out is cleared or returns
  // to its default. So the budget of 40 becomes null, on_hold becomes active and is_billable turns
  // from false to true. A caller has to send the whole record to keep its values.
  const auto updated = ok("update_project", {{"project", {{"id", id}, {"name", "Site 2"}}}});
  for (const char* cleared : {"customer_id", "description", "budget_hours", "hourly_rate", "start_date"})
    EXPECT_TRUE(updated[cleared].is_null()) << cleared;
  EXPECT_EQ(updated["status"], "active");
  EXPECT_EQ(updated["is_billable"], true);
  EXPECT_EQ(last_audit("projects"),
            std::make_pair(std::string(R"({"name":"Site"})"), std::string(R"({"name":"Site 2"})")));

  // Without id: the name is checked first, then the bare sentence; nothing is written.
  const auto audits = count("audit_log");
  EXPECT_EQ(refused("update_project", {{"project", {{"name", " "}}}}),
            "Validation error: Project name cannot be empty");
  EXPECT_EQ(refused("update_project", {{"project", {{"name", "Ok"}}}}), "Project ID required");
  EXPECT_EQ(count("audit_log"), audits);

  // An id without a row: refused, nothing written, not even an audit row.
  EXPECT_EQ(refused("update_project", {{"project", {{"id", 4242}, {"name", "Ghost"}}}}),
            "Not found: Project 4242 not found");
  EXPECT_EQ(count("audit_log"), audits);
  EXPECT_EQ(refused("get_project", {{"id", 4242}}), "Not found: Project 4242 not found");
  // Customer 777 does not exist. rfind from position 0 can match only at the start, so this checks
  // the prefix and leaves the rest of the text open.
  EXPECT_EQ(refused("create_project", {{"project", {{"name", "Orphan"}, {"customer_id", 777}}}}).rfind("Validation error", 0), 0u);
}

TEST_F(ProjectsTest, DeleteIsGuardedByTimeTimersAndBillsAndTakesItsStaffAlong) {
  const auto emp = employee("Ann", "Lee");
  const auto with_time = project({{"name", "With time"}});
  entry({{"project_id", with_time}});
  // This project has a timer but no time entry, so its refusal below comes from the timer alone.
  const auto with_timer = project({{"name", "With timer"}});
  ok("start_timer", {{"timer", {{"project_id", with_timer}, {"started_at", "x"}}}});
  const auto staffed = project({{"name", "Staffed"}});
  ok("assign_employee_to_project", {{"assignment", {{"project_id", staffed}, {"employee_id", emp}}}});
  const auto invoiced = project({{"name", "Invoiced"}});
  const auto cust = customer("Acme");
  exec(fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                   "project_id) VALUES ('INV-T1', {}, '2024-06-01', '2024-06-30', 'draft', {})",
                   cust, invoiced));

  const std::string guard =
      "Validation error: Cannot delete project with existing time, mileage, payroll, or bill "
      "history. Deactivate it instead.";
  // Both kinds of time give the same refusal, and the attempt leaves no audit row.
  for (auto id : {with_time, with_timer}) {
    const auto audits = count("audit_log");
    EXPECT_EQ(refused("delete_project", {{"id", id}}), guard);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM projects WHERE id = ?1", id), 1);
    EXPECT_EQ(count("audit_log"), audits);
  }
  // For the invoiced project only the start of the refusal is compared; the row must still be
  // there.
  EXPECT_EQ(refused("delete_project", {{"id", invoiced}}).rfind("Validation error", 0), 0u);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM projects WHERE id = ?1", invoiced), 1);

  EXPECT_TRUE(ok("delete_project", {{"id", staffed}}).is_null());
  // This counts the whole table, which held nothing but Ann's assignment to Staffed, so 0 means it
  // went with the project.
  EXPECT_EQ(count("project_employees"), 0);
  EXPECT_EQ(last_audit("projects"), std::make_pair(std::string(R"({"name":"Staffed"})"), std::string("NULL")));

  // An id without a row: null, and no history, since nothing was removed.
  const auto logged = count("audit_log");
  EXPECT_TRUE(ok("delete_project", {{"id", 5151}}).is_null());
  EXPECT_EQ(count("audit_log"), logged);
}

TEST_F(ProjectsTest, StaffUpsertKeepsOneRowPerPairAndAnswersItsOwnId) {
  // The lower-case name matters for the sorting at the end: `B` is byte 66 and `a` is 97, so Bert
  // comes first.
  const auto anna = employee("anna", "Zed");
  const auto bert = employee("Bert", "Young");
  const auto site = project({{"name", "Site"}, {"hourly_rate", 50}});
  // Completed, so anna's assignment to it must not appear among her active projects.
  const auto done = project({{"name", "Done"}, {"status", "completed"}});

  const auto first = ok("assign_employee_to_project",
                        {{"assignment", {{"project_id", site}, {"employee_id", anna}, {"hourly_rate", 85}}}});
  // Kept to show that assigning the pair again does not reset the time of the first assignment.
  const auto assigned_at = text("SELECT assigned_at FROM project_employees WHERE id = ?1", first.get<std::int64_t>());
  // Another insert in between: the answer must still be the pair's row, not the latest insert.
  ok("assign_employee_to_project", {{"assignment", {{"project_id", done}, {"employee_id", anna}}}});
  struct Step {
    const char* what;
    json assignment;  // null: unassign
    std::optional<double> rate;
    bool active;
  };
  // The steps build on one another, all on the one row for anna and Site, so their order matters.
  // Unassigning keeps the row and its rate of 85 and only makes it inactive. Assigning again
  // without a rate clears the 85 instead of bringing it back. The last step stores 0 as a rate and
  // not as NULL.
  const std::vector<Step> steps = {
      {"unassign", nullptr, 85.0, false},
      {"assign again without a rate", {{"project_id", site}, {"employee_id", anna}}, std::nullopt, true},
      {"assign an active pair at 90", {{"project_id", site}, {"employee_id", anna}, {"hourly_rate", 90}}, 90.0, true},
      {"rate 0 stays 0", {{"project_id", site}, {"employee_id", anna}, {"hourly_rate", 0}}, 0.0, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.assignment.is_null()) {
      EXPECT_TRUE(ok("unassign_employee_from_project", {{"projectId", site}, {"employeeId", anna}}).is_null());
    } else {
      // The reply is the id from the first assignment each time; a second row would have another.
      EXPECT_EQ(ok("assign_employee_to_project", {{"assignment", s.assignment}}), first);
    }
    // Bert joins Site only after the loop, so one row per pair means a count of 1 at each step.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM project_employees WHERE project_id = ?1", site), 1);
    EXPECT_EQ(integer("SELECT is_active FROM project_employees WHERE id = ?1", first.get<std::int64_t>()), s.active);
    const auto rate = text("SELECT CAST(hourly_rate AS TEXT) FROM project_employees WHERE id = ?1",
                           first.get<std::int64_t>());
    // A NULL rate reads as no text. If a rate is expected and NULL is stored, `nan` parses to a
    // NaN, which equals nothing, so the check fails instead of throwing.
    if (s.rate) EXPECT_EQ(std::stod(rate.value_or("nan")), *s.rate);
    else EXPECT_FALSE(rate.has_value());
    EXPECT_EQ(text("SELECT assigned_at FROM project_employees WHERE id = ?1", first.get<std::int64_t>()), assigned_at);
  }
  // Unassigning twice, or a pair without a row, is no error.
  EXPECT_TRUE(ok("unassign_employee_from_project", {{"projectId", done}, {"employeeId", bert}}).is_null());

  ok("assign_employee_to_project", {{"assignment", {{"project_id", site}, {"employee_id", bert}}}});
  // Both changes come after the assignments: the staff list must still show an inactive employee
  // and a cancelled project.
  exec(fmt::format("UPDATE employees SET is_active = 0 WHERE id = {}", bert));
  exec(fmt::format("UPDATE projects SET status = 'cancelled' WHERE id = {}", site));
  const auto staff = ok("get_project_employees", {{"projectId", site}});
  ASSERT_EQ(staff.size(), 2u);
  EXPECT_EQ(staff[0]["employee_name"], "Bert Young");  // byte order: upper case first
  EXPECT_EQ(staff[1]["employee_name"], "anna Zed");
  EXPECT_EQ(staff[1]["project_name"], "Site");
  // Only active assignments on active projects: Site is cancelled and Done completed.
  EXPECT_EQ(ok("get_employee_projects", {{"employeeId", anna}}), json::array());

  const auto writes = count("project_employees");
  // Project 999 does not exist, and the next call names no employee; neither may add a row.
  EXPECT_EQ(refused("assign_employee_to_project", {{"assignment", {{"project_id", 999}, {"employee_id", anna}}}})
                .rfind("Validation error", 0), 0u);
  EXPECT_FALSE(call("assign_employee_to_project", {{"assignment", {{"project_id", site}}}}).ok);
  EXPECT_EQ(count("project_employees"), writes);
  // Staff assignments leave no insert in the audit log, unlike the creation of a project.
  EXPECT_EQ(audit_rows("project_employees", "INSERT"), 0);
}

}  // namespace
}  // namespace velquorn::test
