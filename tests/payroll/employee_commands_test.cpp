// Employees through their commands: the row and its defaults, pay lines, the opening and
// changed leave balances, the certificate fields, the identifying numbers (plain and encrypted,
// refused while encryption is locked), and the list.
#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"
#include "services/security/credential_service.h"

namespace velquorn::test {
namespace {

// Drives the employee commands end to end and then reads the tables directly, so a test sees both
// the reply and what was stored. A test usually creates a record, changes it through a load,
// overlay and save round trip, and compares columns, ledger lines or the refusal text. Refusal
// tests also count rows, because a refused save must leave employees and leave ledger as they
// were. The order of checks matters throughout: several cases carry two faults and expect the
// message of the one checked first. Encryption tests depend on when the session is unlocked or
// locked relative to the save.
class Employees : public PayrollTest {
 protected:
  json load(std::int64_t id) { return ok("get_employee", {{"id", id}}); }
  // The stored employee as the form sends it back, with the given changes.
  json updated(std::int64_t id, json changes) {
    // Starts from the loaded record, so a field not named in changes goes back as it was read. The
    // loaded record has no ssn and has null bank numbers, which is why a plain round trip counts
    // as giving no numbers.
    json e = load(id);
    for (auto& [k, v] : changes.items()) e[k] = v;
    return ok("update_employee", {{"employee", e}});
  }
  // The id is looked up again by name, so a test must use each class name once. The name is pasted
  // into the SQL and must not contain a single quote.
  std::int64_t class_id(std::string_view name) {
    exec(fmt::format("INSERT INTO classes (name) VALUES ('{}')", name));
    return integer(fmt::format("SELECT id FROM classes WHERE name = '{}'", name));
  }
  std::int64_t account(std::string_view number) { return account_id(*db, number); }
  // Renders each ledger row as one string, oldest first, so whole rows compare at once. Whole
  // hours print without decimals: 40.0 becomes "40", while -7.5 stays "-7.5".
  std::vector<std::string> ledger(std::int64_t id) {
    std::vector<std::string> out;
    // The guard and the statement are locals, so both are released on return, before the test
    // issues its next command.
    auto c = db->lock();
    auto st = c.prepare("SELECT leave_type, hours, balance_after, note, entry_date FROM pto_ledger "
                        "WHERE employee_id = ?1 ORDER BY id");
    st->bind_all(id);
    // The outer dereference unwraps the step's result; the value inside says whether a row is
    // there, and the loop ends when it is false.
    while (*st->step())
      out.push_back(fmt::format("{} {} {} {} {}", *st->get_text(0), *st->get_real(1),
                                *st->get_real(2), *st->get_text(3), *st->get_text(4)));
    return out;
  }
};

TEST_F(Employees, ACreateStoresTheRecordAndAnswersItWithoutTheNumbers) {
  const json reply = ok("create_employee",
                        {{"employee",
                          {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000},
                           {"ssn", "123-45-6789"}, {"bank_routing_number", "021000021"},
                           {"bank_account_number", "000123456789"}}}});
  ASSERT_TRUE(reply.is_object());
  EXPECT_FALSE(reply.contains("ssn"));
  EXPECT_TRUE(reply["bank_routing_number"].is_null());
  EXPECT_TRUE(reply["bank_account_number"].is_null());
  EXPECT_EQ(reply["bank_account_last_four"], "6789");
  EXPECT_EQ(reply["ssn_last_four"], "6789");
  EXPECT_EQ(reply["retirement_plan_type"], "none");
  EXPECT_TRUE(reply["country"].is_null()) << "every listed column is set, so no table default";
  EXPECT_EQ(reply["pay_lines"], json::array());
  const auto id = reply["id"].get<std::int64_t>();
  // Dashes are dropped before storing. The column holds the plain digits here because this test
  // never turns encryption on, despite the column's name.
  EXPECT_EQ(text("SELECT ssn_encrypted FROM employees WHERE id = ?1", id), "123456789");
  // Account numbers are kept as text; as an integer, the three leading zeros would be lost.
  EXPECT_EQ(text("SELECT bank_account_number FROM employees WHERE id = ?1", id), "000123456789");
  EXPECT_EQ(integer("SELECT row_version FROM employees WHERE id = ?1", id), 4);
  // Create must answer with the same record that a later get returns, so a field added to one
  // reply has to appear in the other.
  EXPECT_EQ(load(id), reply);
}

TEST_F(Employees, RecordsThatDoNotDecodeAreRefusedBeforeAnythingIsWritten) {
  // The first record lacks pay_rate, the second has a pay_type in the wrong letter case, and the
  // third gives a text class_id inside a pay line. One bad nested value is enough to refuse the
  // whole record.
  for (const json& e : std::vector<json>{
           {{"first_name", "A"}, {"last_name", "B"}},
           {{"first_name", "A"}, {"last_name", "B"}, {"pay_rate", 1}, {"pay_type", "Hourly"}},
           {{"first_name", "A"}, {"last_name", "B"}, {"pay_rate", 1}, {"pay_lines", {{{"class_id", "x"}}}}},
       })
    EXPECT_FALSE(call("create_employee", {{"employee", e}}).ok) << e.dump();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employees"), 0);
}

TEST_F(Employees, TheNumbersAreCheckedFirstAndRefusedBare) {
  struct Case {
    json ssn;
    json routing;
    // Here accepted means that the numbers passed. The record is still refused afterwards for its
    // negative allowances, which is why the table is empty at the end.
    const char* refusal;  // nullptr: accepted
  };
  const char* ssn = "SSN must be 9 digits and cannot begin with 9, 000, or 666.";
  const char* routing = "A bank routing number must be 9 digits.";
  // Digits are counted after other characters are dropped: "0210-0002-1" has nine and passes. An
  // SSN with no digits, such as "" or "no digits", counts as not given, so the routing number is
  // judged next. When both are bad, the SSN is reported. A middle group of 00 is accepted, and
  // 999999999 passes as a routing number because its length is what counts, not a checksum.
  for (const Case& c : std::vector<Case>{
           {"123-00-4567", nullptr, nullptr},
           {"000-12-3456", nullptr, ssn},
           {"666-12-3456", nullptr, ssn},
           {"912-34-5678", nullptr, ssn},
           {"12345678", nullptr, ssn},
           {"1234567890", nullptr, ssn},
           {"", "0210-0002-1", nullptr},
           {"no digits", "12345678", routing},
           {"912345678", "1234", ssn},
           {nullptr, "999999999", nullptr},
       }) {
    json e = {{"first_name", "A"}, {"last_name", "B"}, {"pay_rate", 1},
              {"ssn", c.ssn},      {"bank_routing_number", c.routing},
              {"state_allowances", -1}};  // a later check, never reached when a number is bad
    auto reply = call("create_employee", {{"employee", e}});
    // The number refusals arrive without the "Validation error: " prefix that the later allowance
    // check carries, so whole texts are compared.
    if (c.refusal)
      EXPECT_EQ(reply.text, c.refusal) << c.ssn << " " << c.routing;
    else
      EXPECT_EQ(reply.text, "Validation error: State allowances can't be negative.") << c.ssn;
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employees"), 0);
}

TEST_F(Employees, NumbersNotGivenKeepTheStoredOnes) {
  const auto id = employee({{"ssn", "123456789"}, {"bank_routing_number", "021000021"},
                            {"bank_account_number", "987654321"}});
  // An empty ssn means keep the stored one, not clear it. The account number is also kept, because
  // the loaded record sends it back as null.
  updated(id, {{"ssn", ""}, {"bank_routing_number", "111000025"}});
  EXPECT_EQ(text("SELECT ssn_encrypted FROM employees WHERE id = ?1", id), "123456789");
  EXPECT_EQ(text("SELECT bank_routing_number FROM employees WHERE id = ?1", id), "111000025");
  EXPECT_EQ(text("SELECT bank_account_number FROM employees WHERE id = ?1", id), "987654321");
  // The last four follow the account number that was kept, 987654321, and are not blanked by a
  // save that gives none.
  EXPECT_EQ(text("SELECT bank_account_last_four FROM employees WHERE id = ?1", id), "4321");
  // A short account number is its own last four.
  updated(id, {{"bank_account_number", "42"}});
  EXPECT_EQ(text("SELECT bank_account_last_four FROM employees WHERE id = ?1", id), "42");
  // The form's text in the last-four fields is not taken for the stored digits.
  updated(id, {{"ssn_last_four", "not digits"}});
  EXPECT_EQ(text("SELECT ssn_last_four FROM employees WHERE id = ?1", id), "6789");
}

TEST_F(Employees, WithEncryptionOnTheNumbersAreStoredEncrypted) {
  // Encryption has to be on before the create, since the numbers are encrypted as the row is
  // written.
  enable_encryption();
  const auto id = employee({{"ssn", "123-45-6789"}, {"bank_routing_number", "021000021"},
                            {"bank_account_number", "000123456789"}});
  ASSERT_NE(id, 0);
  for (const char* column : {"ssn_encrypted", "bank_routing_number", "bank_account_number"}) {
    auto stored = text(fmt::format("SELECT {} FROM employees WHERE id = ?1", column), id);
    ASSERT_TRUE(stored) << column;
    EXPECT_TRUE(stored->starts_with("ENC:")) << column;
    // Decrypted lengths show what was encrypted: nine digits for the SSN, although eleven
    // characters were sent with the dashes, and all twelve for the account, leading zeros
    // included. The column is wrapped in std::string because comparing two char pointers would
    // compare addresses.
    EXPECT_EQ(credential_service::decrypt_if_encrypted(*db, *session_key, *stored).size(),
              std::string(column) == "bank_account_number" ? 12u : 9u);
  }
  // The last four stay readable beside the encrypted value, so showing them needs no decryption.
  EXPECT_EQ(text("SELECT ssn_last_four FROM employees WHERE id = ?1", id), "6789");
  // Even with the session unlocked, the reply leaves the full bank numbers null.
  const json reply = load(id);
  EXPECT_TRUE(reply["bank_account_number"].is_null());
  EXPECT_TRUE(reply["bank_routing_number"].is_null());
}

TEST_F(Employees, WhileEncryptionIsLockedASaveIsRefusedAndWritesNothing) {
  enable_encryption();
  // This create carries a number, so it has to come before the session is locked.
  const auto id = employee({{"bank_account_number", "55554444"}});
  lock_session();
  // Taken after locking, which also shows that an employee can still be read while encryption is
  // locked.
  const std::string before = load(id).dump();
  const auto ledger_rows = integer("SELECT COUNT(*) FROM pto_ledger");

  // The opening balance of 8 would add a ledger row, so the ledger count below catches a create
  // that wrote leave before it was refused.
  json fresh = {{"first_name", "New"}, {"last_name", "Hire"}, {"pay_rate", 1},
                {"ssn", "123456789"},  {"pto_balance", 8}};
  const std::string refusal = refused("create_employee", {{"employee", fresh}});
  EXPECT_NE(refusal.find("Unlock encryption first (Settings \u2192 Encryption), then save again."),
            std::string::npos)
      << refusal;
  // The name and balance changes would be fine alone. Sending them with a new account number
  // checks that the refusal covers the whole save and does not store the harmless part.
  json change = load(id);
  change["last_name"] = "Changed";
  change["pto_balance"] = 40;
  change["bank_account_number"] = "11112222";
  EXPECT_NE(refused("update_employee", {{"employee", change}}).find("Unlock encryption first"),
            std::string::npos);

  EXPECT_EQ(integer("SELECT COUNT(*) FROM employees"), 1);
  EXPECT_EQ(load(id).dump(), before);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger"), ledger_rows);
  // A save without numbers needs no password.
  change.erase("bank_account_number");
  EXPECT_EQ(ok("update_employee", {{"employee", change}})["last_name"], "Changed");
}

TEST_F(Employees, PayLinesKeepOnlyWhatDiffersFromTheDefaultLine) {
  // The employee's default line is class two with account nine. Of the six lines sent, {two} and
  // {two, nine} match it and are dropped, {two, seven} is kept once although sent twice, {nine} is
  // kept because it has no class, and the empty line is dropped.
  const auto two = class_id("Two");
  const auto nine = account("6000");
  const auto seven = account("5000");
  const auto id = employee({{"class_id", two}, {"wage_account_id", nine}});
  const json reply = updated(id, {{"pay_lines",
                                   {{{"class_id", two}},
                                    {{"class_id", two}, {"account_id", nine}},
                                    {{"class_id", two}, {"account_id", seven}},
                                    {{"account_id", nine}},
                                    {{"class_id", two}, {"account_id", seven}},
                                    json::object()}}});
  EXPECT_EQ(reply["pay_lines"], json({{{"class_id", two}, {"account_id", seven}},
                                      {{"class_id", nullptr}, {"account_id", nine}}}));
  // Kept lines are renumbered. Had they held their places in the list sent, the highest would be 3
  // and not 1.
  EXPECT_EQ(integer("SELECT MAX(sort_order) FROM employee_pay_lines WHERE employee_id = ?1", id), 1);

  // Without a class on the employee, a line with just account nine is the default line and is
  // dropped, where above it was kept.
  const auto plain = employee({{"wage_account_id", nine},
                               {"pay_lines", {{{"account_id", nine}}, {{"account_id", seven}}}}});
  EXPECT_EQ(load(plain)["pay_lines"], json({{{"class_id", nullptr}, {"account_id", seven}}}));

  // An empty list is a real value: it clears the stored lines.
  EXPECT_EQ(updated(id, {{"pay_lines", json::array()}})["pay_lines"], json::array());
  // The unknown account fails on its foreign key, not in an early check, so the changed last name
  // must be rolled back along with the pay lines.
  auto bad = call("update_employee",
                  {{"employee", [&] {
                     json e = load(id);
                     e["pay_lines"] = {{{"account_id", 987654}}};
                     e["last_name"] = "Unsaved";
                     return e;
                   }()}});
  EXPECT_NE(bad.text.find("The record this refers to does not exist"), std::string::npos);
  EXPECT_EQ(load(id)["last_name"], "Stone") << "the failed update is undone whole";
}

TEST_F(Employees, LeaveBalancesAreRecordedInTheLeaveLedger) {
  // An opening sick balance of 0.004 is too small for a ledger row, yet the employee row keeps it
  // exactly as given.
  const auto id = employee({{"pto_balance", 40}, {"sick_balance", 0.004}});
  EXPECT_EQ(ledger(id), std::vector<std::string>{"vacation 40 40 Starting balance 2024-06-15"});
  EXPECT_DOUBLE_EQ(real("SELECT sick_balance FROM employees WHERE id = ?1", id), 0.004);

  struct Step {
    double pto, sick;
    std::vector<std::string> added;
  };
  // The steps run on one employee, and each starts from the balances the step before it left.
  // Going from 40 to 32.5 records -7.5; from 32.5 to 32.504 records nothing. Sick leave from 0.004
  // to 8 differs by 7.996 and is recorded as 8.
  for (const Step& s : std::vector<Step>{
           {32.5, 0.004, {"vacation -7.5 32.5 Changed on the employee form 2024-06-15"}},
           {32.504, 0.004, {}},
           {32.504, 8, {"sick 8 8 Changed on the employee form 2024-06-15"}},
           {32.504, 8, {}},
       }) {
    const auto before = ledger(id);
    updated(id, {{"pto_balance", s.pto}, {"sick_balance", s.sick}});
    auto after = ledger(id);
    // Compares just the rows this step added. That works because the ledger is read in id order
    // and the step does not remove rows.
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before.size()), after.end()),
              s.added)
        << s.pto << " " << s.sick;
  }
}

TEST_F(Employees, CertificateFieldsAreCheckedAndNormalised) {
  struct Case {
    json fields;
    const char* refusal;  // nullptr: accepted
  };
  // A blank status passes, so its case fails on the allowances instead. The work state decides the
  // rate table rule even when it is empty: home state CT does not make F or N valid once
  // work_state is sent as "NY" or "". State codes match in either letter case. The withholding
  // rate is a fraction, so 0.02 means 2.0% and 2 is refused.
  for (const Case& c : std::vector<Case>{
           {{{"state_filing_status", " married "}}, nullptr},
           {{{"state_filing_status", "Single"}},
            "Validation error: \"Single\" isn't a state filing status."},
           {{{"state_filing_status", "  "}, {"state_allowances", -1}},
            "Validation error: State allowances can't be negative."},
           {{{"state_additional_allowances", -2}},
            "Validation error: State allowances can't be negative."},
           {{{"state_exemption_amount", -0.01}},
            "Validation error: The state exemption amount can't be negative."},
           {{{"state", "ct"}, {"state_rate_table", "n"}}, nullptr},
           {{{"work_state", "NY"}, {"state", "CT"}, {"state_rate_table", "F"}},
            "Validation error: New Jersey's NJ-W4 rate table is A, B, C, D or E."},
           {{{"work_state", "ct"}, {"state_rate_table", "G"}},
            "Validation error: Connecticut's CT-W4 withholding code is A, B, C, D, E or F (or no "
            "CT-W4 on file)."},
           {{{"work_state", ""}, {"state", "CT"}, {"state_rate_table", "N"}},
            "Validation error: New Jersey's NJ-W4 rate table is A, B, C, D or E."},
           {{{"state_withholding_rate", 0.02}}, nullptr},
           {{{"state_withholding_rate", 2}},
            "Validation error: Arizona's A-4 rate is one of 0.5%, 1.0%, 1.5%, 2.0%, 2.5%, 3.0% or "
            "3.5% (or 0% with no Arizona tax expected)."},
       }) {
    json e = {{"first_name", "A"}, {"last_name", "B"}, {"pay_rate", 1}};
    for (auto& [k, v] : c.fields.items()) e[k] = v;
    auto reply = call("create_employee", {{"employee", e}});
    if (c.refusal)
      EXPECT_EQ(reply.text, c.refusal) << c.fields.dump();
    else
      EXPECT_TRUE(reply.ok) << c.fields.dump() << ": " << reply.text;
  }
  // Three cases above expect no refusal; a row from any other case would raise this count.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employees"), 3);
  // The status is checked without its outer spaces but stored with them, unlike the rate table
  // code, which is stored trimmed and in upper case.
  EXPECT_EQ(text("SELECT state_filing_status FROM employees WHERE state_filing_status LIKE '%married%'"),
            " married ");
  EXPECT_EQ(text("SELECT state_rate_table FROM employees WHERE state = 'ct'"), "N");

  // Outside Connecticut a padded lower-case code is normalised too, and the reduced withholding is
  // rounded to cents, 12.3456 to 12.35.
  const auto id = employee({{"state", "TX"}, {"state_rate_table", " b "},
                            {"state_reduced_withholding", 12.3456}});
  EXPECT_EQ(text("SELECT state_rate_table FROM employees WHERE id = ?1", id), "B");
  EXPECT_DOUBLE_EQ(real("SELECT state_reduced_withholding FROM employees WHERE id = ?1", id), 12.35);
  // A blank code is stored as NULL, and a negative reduced withholding becomes 0 rather than being
  // refused as negative allowances are.
  updated(id, {{"state_rate_table", "   "}, {"state_reduced_withholding", -5}});
  EXPECT_EQ(text("SELECT state_rate_table FROM employees WHERE id = ?1", id), std::nullopt);
  EXPECT_DOUBLE_EQ(real("SELECT state_reduced_withholding FROM employees WHERE id = ?1", id), 0);
}

TEST_F(Employees, UpdatesNeedAnIdAndAStoredRow) {
  json e = {{"first_name", "A"}, {"last_name", "B"}, {"pay_rate", 1}};
  EXPECT_EQ(refused("update_employee", {{"employee", e}}), "Validation error: Employee ID required");
  // The record still has no id, so getting the SSN message shows that the numbers are checked
  // before the id.
  e["ssn"] = "000000000";
  EXPECT_EQ(refused("update_employee", {{"employee", e}}),
            "SSN must be 9 digits and cannot begin with 9, 000, or 666.");
  e.erase("ssn");
  e["id"] = 4242;
  EXPECT_EQ(refused("update_employee", {{"employee", e}}), "Not found: Employee 4242 not found");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger"), 0);

  // This employee has no leave and adds no ledger row. The duplicate below asks for 8 hours, so a
  // ledger count of 0 proves that its opening entry was not left behind.
  employee({{"employee_number", "E-1"}});
  EXPECT_NE(refused("create_employee",
                    {{"employee", {{"first_name", "C"}, {"last_name", "D"}, {"pay_rate", 1},
                                   {"employee_number", "E-1"}, {"pto_balance", 8}}}})
                .find("Another record already has this"),
            std::string::npos);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employees"), 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pto_ledger"), 0);
}

TEST_F(Employees, TheListFiltersOrdersAndPages) {
  const std::vector<std::tuple<const char*, const char*, const char*, const char*, int>> people = {
      {"Abc", "Young", "ay@example.com", "Ops", 1},
      {"Bob", "Smith", "bob@example.com", "Sales", 1},
      {"Cy", "Adams", "CY.SMITH@EXAMPLE.COM", "Ops", 0},
      {"Dee", "Adams", "dee@example.com", "ops", 2},
  };
  // Written straight to the table to plant values the commands would not store, such as pay_type
  // 'Hourly', along with a NULL frequency and an is_active of 2.
  for (const auto& [first, last, email, dept, active] : people)
    exec(fmt::format("INSERT INTO employees (first_name, last_name, pay_rate, email, department, "
                     "is_active, pay_type, pay_frequency) VALUES ('{}', '{}', 1, '{}', '{}', {}, "
                     "'Hourly', NULL)",
                     first, last, email, dept, active));
  auto names = [&](json filter) {
    std::vector<std::string> out;
    for (const auto& r : ok("get_employees", {{"filter", filter}})) out.push_back(r["full_name"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Sorted by last name, then first name: both Adams rows come first, Cy before Dee.
  EXPECT_EQ(names(json::object()), (V{"Cy Adams", "Dee Adams", "Bob Smith", "Abc Young"}));
  // The underscore works as a LIKE wildcard for one character, so "a_c" finds "Abc".
  EXPECT_EQ(names({{"search", "a_c"}}), V{"Abc Young"});
  EXPECT_EQ(names({{"search", "smith"}}), (V{"Cy Adams", "Bob Smith"}));
  EXPECT_EQ(names({{"search", "smith"}, {"department", "Ops"}}), V{"Cy Adams"});
  EXPECT_EQ(names({{"is_active", false}}), V{"Cy Adams"});
  // Dee's is_active of 2 matches neither the true nor the false filter, though her row reads as
  // inactive below.
  EXPECT_EQ(names({{"is_active", true}}), (V{"Bob Smith", "Abc Young"}));
  // A page size of 0 is raised to 1, so page 2 is the second person. A negative page likewise
  // becomes the first page.
  EXPECT_EQ(names({{"per_page", 0}, {"page", 2}}), V{"Dee Adams"});
  EXPECT_EQ(names({{"page", -3}, {"per_page", 2}}), (V{"Cy Adams", "Dee Adams"}));
  EXPECT_EQ(names({{"search", "nobody"}}), V{});
  const json row = ok("get_employees", {{"filter", {{"search", "Dee"}}}})[0];
  // Stored values that are not recognised or are NULL come back as defaults instead of failing the
  // whole list.
  EXPECT_EQ(row["pay_type"], "salary");
  EXPECT_EQ(row["pay_frequency"], "biweekly");
  EXPECT_EQ(row["is_active"], false);
  EXPECT_EQ(row.size(), 12u);
  // Without a filter the list filters nothing.
  EXPECT_EQ(ok("get_employees", json::object()).size(), 4u);
  // The page must be a number; the text "1" is refused, not converted.
  EXPECT_FALSE(call("get_employees", {{"filter", {{"page", "1"}}}}).ok);
}

}  // namespace
}  // namespace velquorn::test
