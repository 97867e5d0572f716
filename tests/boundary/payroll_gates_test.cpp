// The payroll operations that hold the employees' numbers back behind the host's key, answered by
// the host on a table of inputs as they were answered while each was written by hand: the reply,
// the rows stored (numbers sealed, so only their form is compared), the audit rows and the
// notices. The expected values below were recorded from the hand-written operations; the same
// inputs, in the same order, on the same company, must leave the same traces.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/remote_company.h"
#include "common/clock.h"
#include "common/sha256.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;

// What a sealed number or a clock leaves in a row differs on every run; its form does not.
std::string masked(std::string text) {
  // Matches the ENC: prefix and the run of base64-style characters, colons, underscores and
  // hyphens after it, so a quote, comma or bar ends the match and the text around the sealed value
  // stays in the comparison. ENC: with nothing behind it is left as it stands, because the class
  // must match at least once. Being static, both patterns are compiled once, on the first call.
  static const std::regex sealed(R"(ENC:[A-Za-z0-9+/=:_\-]+)");
  // A date counts as a clock only when a time follows it: 2026-12-29 12:00:00 and
  // 2026-12-29T12:00:00.123Z are both masked, while a bare 2026-12-29 stays and is compared.
  static const std::regex clock(R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(\.\d+)?Z?)");
  // Each sealed value turns into the same text, so a trace still shows that a column was sealed,
  // and would differ if the number were stored in plain form or not at all.
  text = std::regex_replace(text, sealed, "ENC:sealed");
  return std::regex_replace(text, clock, "<time>");
}

// Holds one encrypted company and three payroll sessions for the whole table of cases. Whether the
// host counts as locked is decided here by one thing, the host_key pointer each session carries:
// unlock() sets it and lock() clears it on all three together, with the database untouched.
// traces() then turns what the company stores into text whose digest can be compared.
class PayrollGateAgreement : public RemoteCompanyTest {
 protected:
  // The traces hold plain dates (a PTO entry's day, a paycheck's) that no mask reaches, and the
  // replies a tax year: the day is pinned, at noon so that it is that day in every time zone
  // within twelve hours of UTC.
  void SetUp() override {
    using namespace std::chrono;
    // Pinned before the base SetUp, so that anything stamped while the company is being made
    // already carries this day.
    clock::set_fixed(sys_days{year{2026} / December / 29} + hours{12});
    RemoteCompanyTest::SetUp();
    const std::uint8_t payroll = AreaGrants::bit(Area::payroll);
    // The second member is what a session may look at and the third what it may change: writer and
    // holder have both, while reader has only the first and is refused when it tries to create an
    // employee. Two sessions that can write are needed for the lease case, where one holds the
    // record the other wants.
    writer = session(21, "Wren", AreaGrants{false, payroll, payroll});
    holder = session(22, "Hal", AreaGrants{false, payroll, payroll});
    reader = session(23, "Rae", AreaGrants{false, payroll, 0});
    // The W-2 replies show both values. They also feed the blanks of the direct-deposit settings:
    // an empty company_identification comes back as 1123456789, the digit 1 followed by the nine
    // digits of this tax id, and an empty immediate_origin_name as Gate Payroll.
    exec_sql(*db, "UPDATE company_settings SET company_name = 'Gate Payroll', tax_id = '12-3456789' WHERE id = 1");
    // Sealing is turned on before the first case creates an employee, so the numbers the cases
    // send are sealed from the start.
    auto on = credential_service::enable_encryption(*db, host_key, "correct horse");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the cases don't run against
    // a company without its key.
    ASSERT_TRUE(on) << on.error().message;
    // Comes after the sessions have been assigned: assigning one later would replace its host_key
    // pointer along with the rest.
    unlock();
  }
  void TearDown() override {
    // The reverse of SetUp: the base cleans up while the day is still pinned, then the fixed
    // moment is cleared. It is not part of the fixture and would otherwise carry over into tests
    // that run later in the same process.
    RemoteCompanyTest::TearDown();
    clock::set_fixed(std::nullopt);
  }
  void unlock() {
    // The sessions borrow the address of the fixture's own key; none of them owns it. Calling this
    // twice in a row changes nothing.
    for (auto* s : {&writer, &holder, &reader}) s->host_key = &host_key;
  }
  void lock() {
    // A null pointer stands for a locked host: an operation that needs the key then answers
    // host_locked. host_key itself is left alone, so unlock() can restore the same key without the
    // passphrase.
    for (auto* s : {&writer, &holder, &reader}) s->host_key = nullptr;
  }

  // The rows these operations write and their audit rows, numbers and clocks masked (a pay run's
  // number is drawn at random, so its rows are left out).
  std::string traces() {
    // One text with a section for each table; the loop below walks it line by line and keeps the
    // sections of the tables that matter here.
    const std::string all = stored_rows(*db);
    std::string kept;
    // Carries the decision from a table's heading to the rows under it; false at first, so any
    // text ahead of the first heading is dropped.
    bool keep = false;
    std::size_t at = 0;
    while (at < all.size()) {
      // find returns npos when the last line has no newline, and min turns that into the end of
      // the text. at then moves to one past it, which ends the loop.
      const std::size_t end = std::min(all.find('\n', at), all.size());
      // A view into all, valid because all is const and outlives the loop; characters are copied
      // only for lines that are kept.
      const std::string_view line(all.data() + at, end - at);
      // A heading ends in a colon and has no bar in it, as employees: does; a line with a bar
      // counts as data even if it happens to end in a colon. Each heading decides afresh, so the
      // first table whose name begins with none of the three prefixes switches keeping off again.
      // Because these are prefixes, a new table whose name starts with employee would join the
      // traces and change the digests.
      if (!line.empty() && line.back() == ':' && line.find('|') == std::string_view::npos)
        keep = line.starts_with("employee") || line.starts_with("direct_deposit") || line.starts_with("pto_ledger");
      // The heading itself passes through here too, so the kept text says which table the rows
      // belong to.
      if (keep) kept.append(line).push_back('\n');
      at = end + 1;
    }
    // Audit rows are joined in id order, so their sequence counts as well as their content.
    // COALESCE is needed because in SQL joining a NULL with || makes the whole line NULL, and
    // group_concat passes over NULLs: an entry without old values would vanish from the trace
    // unnoticed. With no entry at all group_concat yields NULL, which is why an empty string
    // stands ready at the end.
    kept += query_text(*db,
                       "SELECT group_concat(line, char(10)) FROM (SELECT action || '|' || table_name || '|' || "
                       "record_id || '|' || COALESCE(user_id, '') || '|' || COALESCE(old_values, '') || '|' || "
                       "COALESCE(new_values, '') AS line FROM audit_log "
                       "WHERE table_name IN ('employees', 'direct_deposit_settings', 'w2') ORDER BY id)")
                .value_or("");
    // Masking comes last, over rows and audit entries together, since sealed numbers and clocks
    // may stand in either.
    return masked(std::move(kept));
  }

  // Declared ahead of the sessions, which hold pointers to it: members are destroyed in reverse
  // order, so the key outlives them.
  security::SessionKey host_key;
  // Members rather than locals of the test, because the cases keep their addresses while lock()
  // and unlock() change them between requests.
  boundary::RemoteSession writer, holder, reader;
};

// One request with everything expected of it. The views refer to string literals; arrange and who
// reach into the fixture, so a case is of use only inside the test that builds it.
struct GateCase {
  std::string_view name;
  // Runs just before the request and sets the lock, a lease or a pay run. What it does lasts:
  // nothing undoes it before the next case.
  std::function<void()> arrange;
  // Points at one of the fixture's sessions instead of holding a copy, so that lock() and unlock()
  // reach the very session the request is sent with.
  boundary::RemoteSession* who;
  std::string_view operation;
  // Sent as built, null and arrays included, because the reading of badly shaped arguments is part
  // of what is compared.
  json args;
  std::string_view reply;    // as sent, numbers and clocks masked
  std::string_view notices;  // the notices it sent
  std::string_view traces;   // the sha256 of the traces the company holds after it
};

json employee(json more = json::object()) {
  // A small record that the cases can store as it is. 52000 a year over 26 biweekly periods is
  // 2000 a paycheck, which is the box1_wages the W-2 replies show for each employee.
  json e = {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}};
  // A member given in more replaces the one above or is added to it: {"pay_rate":"lots"} swaps out
  // the 52000, while {"id":1,"job_title":"Cook"} makes five members. With the default empty object
  // the loop does nothing.
  for (auto& [k, v] : more.items()) e[k] = v;
  return e;
}

json settings(json more = json::object()) {
  // A complete set that can be stored as it is. The three empty strings are filled from the
  // company's own name and tax id on saving. The null offset_account means that no new number is
  // being given: saved after 1234-5678, it leaves the last four digits at 5678, while the null
  // offset_routing does clear the routing number.
  json s = {{"bank_account_id", nullptr},  {"odfi_routing", "011000015"},   {"odfi_name", "First Test Bank"},
            {"company_name", "Gate Pay"},  {"company_identification", ""}, {"immediate_origin", ""},
            {"immediate_origin_name", ""}, {"entry_description", "PAYROLL"}, {"balanced", false},
            {"offset_routing", nullptr},   {"offset_account", nullptr},    {"offset_account_type", "checking"}};
  // Overrides work as in employee(): the case with odfi_routing 123 changes that member alone, so
  // the refusal can only come from it.
  for (auto& [k, v] : more.items()) s[k] = v;
  return s;
}

// All the cases run on one company, in the order listed, and build on what the earlier ones
// stored. The five creations that succeed take ids 1 to 5, later cases name some of those ids, and
// the digest after a case covers the rows left by those before it. Inserting, dropping or moving a
// case that stores something therefore changes the ids, versions or digests expected from there
// on. From the second case on, a refused one repeats the digest of the case above it.
TEST_F(PayrollGateAgreement, EachInputIsAnsweredAndStoredAsTheHandWrittenOperationsDid) {
  // Does nothing, so the host stays locked or unlocked as the case before left it; it is used
  // where the answer does not turn on the key, such as arguments of the wrong shape.
  const auto none = [] {};
  // Stays in force until a later case calls open, held, freed or paid, each of which unlocks
  // first.
  const auto locked = [this] { lock(); };
  // Used even where the host is already unlocked, so that the case states what it needs and does
  // not depend on its neighbour for it.
  const auto open = [this] { unlock(); };
  // Gives the holder a lease on employee 1, so the writer's update is answered record_busy with
  // the holder's name in its details.
  const auto held = [this] {
    unlock();
    lease(holder, "employees", 1);
  };
  // Releases that lease through the session that took it. Without this, later updates of employee
  // 1 would stop at record_busy and never reach the version check that the stale case is about.
  const auto freed = [this] {
    unlock();
    // The reply is not looked at here: if the lease were still held, the stale case itself would
    // get another answer and fail.
    ask(holder, "release_lease", {{"table", "employees"}, {"id", 1}});
  };
  // Everyone on the roster paid once in the year the reports are asked for.
  const auto paid = [this] {
    // Needs employees 1, 2 and 3, so it can run only after the creating cases. Employees 4 and 5
    // are not in the run, which is why the W-2 replies list three people and total wages of 3
    // times 2000, or 6000.
    unlock();
    // The period covers 14 days, 28 February to 13 March with both ends counted, which fits the
    // biweekly pay frequency. The pay date lies in 2026, the tax_year the reports ask for.
    const json run = ask(writer, "create_pay_run", {{"pay_period_start", "2026-02-28"}, {"pay_period_end", "2026-03-13"},
                                                    {"pay_date", "2026-03-13"}, {"employee_ids", {1, 2, 3}}});
    // run is const, and nlohmann's const operator[] needs the key to exist, so a failed creation
    // has to stop here. ASSERT returns from the enclosing function, which compiles only because
    // the lambda returns void.
    ASSERT_TRUE(run.contains("id")) << run.dump();
    // The run goes through its steps in order, approved and then processed, and each step answers
    // null on success; an error object would compare unequal and be shown.
    ASSERT_EQ(ask(writer, "approve_pay_run", {{"id", run["id"]}}), json(nullptr));
    ASSERT_EQ(ask(writer, "process_pay_run", {{"id", run["id"]}}), json(nullptr));
  };
  // Written with separators, while what comes back has only the digits: employee 3's Social
  // Security number appears as 123456789 in the full report and as 6789 in the short one, and the
  // bank account leaves 1012 as its last four. The three are passed together, so a case that sends
  // them while the host is locked is refused as a whole, with nothing stored.
  const auto numbers = json{{"ssn", "123-45-6789"}, {"bank_routing_number", "021 000 021"},
                            {"bank_account_number", "9876-5432-1012"}};
  // Several cases fix the order of the checks by being wrong in two ways. A malformed number sent
  // to a locked host gets the validation message, so the digits are checked before the key is
  // asked for; numbers without an id on a locked host get host_locked, so the key comes before the
  // id. Values without digits, such as n/a or none, need no key, and the record goes through even
  // while the host is locked.
  const std::vector<GateCase> cases = {
      // Creating: the reader's refusals, the numbers' own checks, the lock, then stored.
      {"create no args", none, &writer, "create_employee", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct EmployeeArgs"}})",
       R"([])", "ed724653e71740a29fd515370a6b7d4e51f8fe0d0cf5345a3869f145688f5658"},
      {"create text", none, &writer, "create_employee", "x", R"({"err":{"code":"invalid_args","message":"invalid type: string \"x\", expected struct EmployeeArgs"}})",
       R"([])", "ed724653e71740a29fd515370a6b7d4e51f8fe0d0cf5345a3869f145688f5658"},
      {"create array", none, &writer, "create_employee", json::array({employee()}), R"({"id":1,"employee_number":null,"first_name":"Eve","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":null,"pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":null,"bank_account_type":null,"ssn_last_four":null,"is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":0.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":3})",
       R"([{"id":1,"kind":"row_changed","table":"employees"}])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create empty", none, &writer, "create_employee", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `employee`"}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create not a record", none, &writer, "create_employee", {{"employee", 7}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `7`, expected struct Employee"}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create bad member", none, &writer, "create_employee", {{"employee", employee({{"pay_rate", "lots"}})}}, R"({"err":{"code":"invalid_args","message":"invalid value for field `pay_rate`: expected a number, found the string \"lots\""}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create bad version", none, &writer, "create_employee",
       {{"employee", employee()}, {"expected_row_version", "one"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"one\", expected i64"}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create bad ssn", locked, &writer, "create_employee", {{"employee", employee({{"ssn", "923-45-6789"}})}}, R"({"err":{"code":"validation","message":"SSN must be 9 digits and cannot begin with 9, 000, or 666."}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create bad routing", locked, &writer, "create_employee",
       {{"employee", employee({{"bank_routing_number", "02100002"}})}}, R"({"err":{"code":"validation","message":"A bank routing number must be 9 digits."}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create locked", locked, &writer, "create_employee", {{"employee", employee(numbers)}}, R"({"err":{"code":"host_locked","message":"The host machine is locked, so the encryption key for Social Security and bank account numbers it keeps can't be read. Unlock Velquorn on the host machine, then try again."}})",
       R"([])", "1ddcb290ef8dcd47767149e18c09927d4bd4bce139976fb06f53a4f9702322c7"},
      {"create locked no digits", locked, &writer, "create_employee",
       {{"employee", employee({{"ssn", "n/a"}, {"first_name", "Nia"}})}}, R"({"id":2,"employee_number":null,"first_name":"Nia","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":null,"pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":null,"bank_account_type":null,"ssn_last_four":null,"is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":0.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":3})",
       R"([{"id":2,"kind":"row_changed","table":"employees"}])", "b2ada922b8155b4f5a50140f31254eef13f12dab00c1060c6a225ecb05cefa81"},
      {"create bad status", open, &writer, "create_employee",
       {{"employee", employee({{"ssn", "123456789"}, {"state_filing_status", "bogus"}})}}, R"({"err":{"code":"validation","message":"Validation error: \"bogus\" isn't a state filing status."}})",
       R"([])", "b2ada922b8155b4f5a50140f31254eef13f12dab00c1060c6a225ecb05cefa81"},
      {"create reader", open, &reader, "create_employee", {{"employee", employee()}}, R"({"err":{"code":"not_permitted","message":"You can look at payroll, but not change it."}})",
       R"([])", "b2ada922b8155b4f5a50140f31254eef13f12dab00c1060c6a225ecb05cefa81"},
      {"create sealed", open, &writer, "create_employee", {{"employee", employee(numbers)}}, R"({"id":3,"employee_number":null,"first_name":"Eve","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":null,"pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":"1012","bank_account_type":null,"ssn_last_four":"6789","is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":0.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":5})",
       R"([{"id":3,"kind":"row_changed","table":"employees"}])", "8ec6770b171458201e0dee2a3d68fd15033fb4aecae8228e91abdde865b1270b"},
      {"create with version", open, &writer, "create_employee",
       {{"employee", employee({{"first_name", "Vic"}})}, {"expected_row_version", 4}}, R"({"id":4,"employee_number":null,"first_name":"Vic","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":null,"pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":null,"bank_account_type":null,"ssn_last_four":null,"is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":0.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":3})",
       R"([{"id":4,"kind":"row_changed","table":"employees"}])", "4a9e6c614a1da4ae4ca2257ad66969166175fc85e74aa16c2a2f8a89403885fe"},
      {"create by position", open, &writer, "create_employee", json::array({employee({{"first_name", "Pos"}})}), R"({"id":5,"employee_number":null,"first_name":"Pos","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":null,"pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":null,"bank_account_type":null,"ssn_last_four":null,"is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":0.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":3})",
       R"([{"id":5,"kind":"row_changed","table":"employees"}])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      // Updating: the same, then the missing id, the lease, the version and the service's own check.
      {"update not a record", none, &writer, "update_employee", {{"employee", "x"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"x\", expected struct Employee"}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update bad ssn", locked, &writer, "update_employee",
       {{"employee", employee({{"id", 1}, {"ssn", "9"}})}}, R"({"err":{"code":"validation","message":"SSN must be 9 digits and cannot begin with 9, 000, or 666."}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update locked", locked, &writer, "update_employee",
       {{"employee", employee({{"id", 1}, {"bank_account_number", "5555"}})}}, R"({"err":{"code":"host_locked","message":"The host machine is locked, so the encryption key for Social Security and bank account numbers it keeps can't be read. Unlock Velquorn on the host machine, then try again."}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update missing id", open, &writer, "update_employee", {{"employee", employee()}}, R"({"err":{"code":"invalid_args","message":"Employee ID required"}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update missing id locked", locked, &writer, "update_employee", {{"employee", employee(numbers)}}, R"({"err":{"code":"host_locked","message":"The host machine is locked, so the encryption key for Social Security and bank account numbers it keeps can't be read. Unlock Velquorn on the host machine, then try again."}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update held", held, &writer, "update_employee", {{"employee", employee({{"id", 1}})}}, R"({"err":{"code":"record_busy","message":"Hal is editing this record.","details":{"holder":"Hal"}}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update stale", freed, &writer, "update_employee",
       {{"employee", employee({{"id", 1}})}, {"expected_row_version", 99}}, R"({"err":{"code":"stale","message":"This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again.","details":{"table":"employees","id":1,"row_version":3}}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update gone", open, &writer, "update_employee",
       {{"employee", employee({{"id", 999}})}, {"expected_row_version", 1}}, R"({"err":{"code":"not_found","message":"That record no longer exists.","details":null}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update bad version", open, &writer, "update_employee",
       {{"employee", employee({{"id", 1}})}, {"expected_row_version", "one"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"one\", expected i64"}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update bad status", open, &writer, "update_employee",
       {{"employee", employee({{"id", 1}, {"state_filing_status", "bogus"}})}}, R"({"err":{"code":"validation","message":"Validation error: \"bogus\" isn't a state filing status."}})",
       R"([])", "48c2e2f8596b60db7bdd200c1cf50d2f374e794f274ab0ece9750b5352c410a0"},
      {"update no numbers locked", locked, &writer, "update_employee",
       {{"employee", employee({{"id", 1}, {"job_title", "Cook"}, {"pto_balance", 8}})}}, R"({"id":1,"employee_number":null,"first_name":"Eve","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":"Cook","pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":null,"bank_account_type":null,"ssn_last_four":null,"is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":8.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":7})",
       R"([{"id":1,"kind":"row_changed","table":"employees"}])", "1e2b89928c63020067a0c0242d3a6a652b6e821bdc1a7f5b17d854cef50c46df"},
      {"update versioned", open, &writer, "update_employee",
       {{"employee", employee({{"id", 1}, {"job_title", "Chef"}, {"ssn", "234-56-7891"}})},
        {"expected_row_version", 7}},
       R"({"id":1,"employee_number":null,"first_name":"Eve","last_name":"Stone","email":null,"phone":null,"address_line1":null,"address_line2":null,"city":null,"state":null,"postal_code":null,"country":null,"hire_date":null,"termination_date":null,"employment_type":"full_time","department":null,"job_title":"Chef","pay_type":"salary","pay_rate":52000.0,"pay_frequency":"biweekly","filing_status":"single","multiple_jobs":false,"dependent_credit":0.0,"other_income":0.0,"deductions":0.0,"extra_withholding":0.0,"tax_filing_status":null,"federal_allowances":0,"state_allowances":0,"additional_withholding":0.0,"state_filing_status":null,"state_additional_allowances":0,"state_exemption_amount":0.0,"state_withholding_rate":null,"state_withholding_exempt":false,"state_rate_table":null,"state_extra_withholding":0.0,"state_reduced_withholding":0.0,"bank_name":null,"bank_routing_number":null,"bank_account_number":null,"bank_account_last_four":null,"bank_account_type":null,"ssn_last_four":"7891","is_shareholder_owner":false,"shareholder_health_insurance":0.0,"fica_exempt":false,"futa_exempt":false,"suta_exempt":false,"retirement_plan_type":"none","retirement_contribution_type":"percent","retirement_contribution_value":0.0,"employer_match_percent":0.0,"employer_match_limit":0.0,"health_insurance_premium":0.0,"health_insurance_pretax":true,"dental_insurance_premium":0.0,"vision_insurance_premium":0.0,"hsa_contribution":0.0,"overtime_multiplier":1.5,"double_time_multiplier":2.0,"overtime_rule":"weekly_40","pto_accrual_rate":0.0,"pto_accrual_period":"per_pay_period","pto_balance":0.0,"pto_max_accrual":0.0,"sick_balance":0.0,"work_state":null,"is_international":false,"work_country":"US","class_id":null,"wage_account_id":null,"pay_lines":[],"is_active":true,"created_at":"<time>","updated_at":"<time>","row_version":12})",
       R"([{"id":1,"kind":"row_changed","table":"employees"}])", "0f603c310dd9a15297f4ebafb66f573c9378b711b38b0e6bea9a7b526987ffed"},
      {"update absent row", open, &writer, "update_employee", {{"employee", employee({{"id", 999}})}}, R"({"err":{"code":"not_found","message":"Not found: Employee 999 not found"}})",
       R"([])", "0f603c310dd9a15297f4ebafb66f573c9378b711b38b0e6bea9a7b526987ffed"},
      // The direct-deposit settings: a new offset account number waits for the host's key.
      {"settings none", none, &writer, "save_direct_deposit_settings", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct SettingsArgs"}})",
       R"([])", "0f603c310dd9a15297f4ebafb66f573c9378b711b38b0e6bea9a7b526987ffed"},
      {"settings not a record", none, &writer, "save_direct_deposit_settings", {{"settings", 3}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `3`, expected struct DirectDepositSettings"}})",
       R"([])", "0f603c310dd9a15297f4ebafb66f573c9378b711b38b0e6bea9a7b526987ffed"},
      {"settings bad member", none, &writer, "save_direct_deposit_settings",
       {{"settings", settings({{"balanced", "yes"}})}}, R"({"err":{"code":"invalid_args","message":"invalid value for field `balanced`: expected true or false, found the string \"yes\""}})",
       R"([])", "0f603c310dd9a15297f4ebafb66f573c9378b711b38b0e6bea9a7b526987ffed"},
      {"settings locked", locked, &writer, "save_direct_deposit_settings",
       {{"settings", settings({{"offset_account", "1234-5678"}, {"offset_routing", "021000021"}})}}, R"({"err":{"code":"host_locked","message":"The host machine is locked, so the bank account numbers it keeps can't be read. Unlock Velquorn on the host machine, then try again."}})",
       R"([])", "0f603c310dd9a15297f4ebafb66f573c9378b711b38b0e6bea9a7b526987ffed"},
      {"settings locked no digits", locked, &writer, "save_direct_deposit_settings",
       {{"settings", settings({{"offset_account", "none"}})}}, R"({"bank_account_id":null,"odfi_routing":"011000015","odfi_name":"First Test Bank","company_name":"Gate Pay","company_identification":"1123456789","immediate_origin":"1123456789","immediate_origin_name":"Gate Payroll","entry_description":"PAYROLL","balanced":false,"offset_routing":null,"offset_account_last_four":null,"offset_account_type":"checking","complete":true})",
       R"([])", "f86d6dafa41d366342d8a80e7dcef9213456cf64734aeae63ff517f760b004b7"},
      {"settings bad routing", open, &writer, "save_direct_deposit_settings",
       {{"settings", settings({{"odfi_routing", "123"}})}}, R"({"err":{"code":"validation","message":"Validation error: 123 isn't a valid routing number — check it against your bank's ACH details."}})",
       R"([])", "f86d6dafa41d366342d8a80e7dcef9213456cf64734aeae63ff517f760b004b7"},
      {"settings reader", open, &reader, "save_direct_deposit_settings", {{"settings", settings()}}, R"({"err":{"code":"not_permitted","message":"You can look at payroll, but not change it."}})",
       R"([])", "f86d6dafa41d366342d8a80e7dcef9213456cf64734aeae63ff517f760b004b7"},
      {"settings sealed", open, &writer, "save_direct_deposit_settings",
       {{"settings", settings({{"offset_account", "1234-5678"}, {"offset_routing", "021000021"}})}}, R"({"bank_account_id":null,"odfi_routing":"011000015","odfi_name":"First Test Bank","company_name":"Gate Pay","company_identification":"1123456789","immediate_origin":"1123456789","immediate_origin_name":"Gate Payroll","entry_description":"PAYROLL","balanced":false,"offset_routing":"021000021","offset_account_last_four":"5678","offset_account_type":"checking","complete":true})",
       R"([])", "99c2f00ba27782e25a9030d67e191f9c2d548d8bc795895b9f7c58626dcc62da"},
      {"settings by position", open, &writer, "save_direct_deposit_settings", json::array({settings()}), R"({"bank_account_id":null,"odfi_routing":"011000015","odfi_name":"First Test Bank","company_name":"Gate Pay","company_identification":"1123456789","immediate_origin":"1123456789","immediate_origin_name":"Gate Payroll","entry_description":"PAYROLL","balanced":false,"offset_routing":null,"offset_account_last_four":"5678","offset_account_type":"checking","complete":true})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      // The W-2 report: the last four digits for anyone who reads payroll; whole numbers only for a
      // payroll writer, while they can be read, and audited.
      {"w2 none", paid, &reader, "get_w2_report", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct W2ReportArgs"}})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 text year", none, &reader, "get_w2_report", {{"tax_year", "2026"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"2026\", expected i32"}})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 huge year", none, &reader, "get_w2_report", {{"tax_year", 3000000000LL}}, R"({"err":{"code":"invalid_args","message":"invalid value: integer `3000000000`, expected i32"}})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 null flag", none, &reader, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a boolean"}})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 reader short", open, &reader, "get_w2_report", {{"tax_year", 2026}}, R"({"tax_year":2026,"employer_ein":"12-3456789","employer_name":"Gate Payroll","employer_address":null,"employees":[{"employee_id":1,"tax_year":2026,"employee_ssn":"7891","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":3,"tax_year":2026,"employee_ssn":"6789","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":2,"tax_year":2026,"employee_ssn":null,"employee_first_name":"Nia","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null}],"total_wages":6000.0,"total_federal_tax":468.45000000000005,"total_ss_tax":372.0,"total_medicare_tax":87.0,"total_state_tax":300.0})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 reader short locked", locked, &reader, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", false}}, R"({"tax_year":2026,"employer_ein":"12-3456789","employer_name":"Gate Payroll","employer_address":null,"employees":[{"employee_id":1,"tax_year":2026,"employee_ssn":"7891","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":3,"tax_year":2026,"employee_ssn":"6789","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":2,"tax_year":2026,"employee_ssn":null,"employee_first_name":"Nia","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null}],"total_wages":6000.0,"total_federal_tax":468.45000000000005,"total_ss_tax":372.0,"total_medicare_tax":87.0,"total_state_tax":300.0})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 reader full", open, &reader, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", true}}, R"({"err":{"code":"not_permitted","message":"Filling in W-2s takes the employees' Social Security numbers, so it's for people who can change payroll."}})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 writer full locked", locked, &writer, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", true}}, R"({"err":{"code":"host_locked","message":"The host machine is locked, so the Social Security numbers it keeps can't be read. Unlock Velquorn on the host machine, then try again."}})",
       R"([])", "c755c9d2197d6b92dd7f961220299442fe3d3dfc13c13601dd71b64af5a8cbcf"},
      {"w2 writer full", open, &writer, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", true}}, R"({"tax_year":2026,"employer_ein":"12-3456789","employer_name":"Gate Payroll","employer_address":null,"employees":[{"employee_id":1,"tax_year":2026,"employee_ssn":"234567891","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":3,"tax_year":2026,"employee_ssn":"123456789","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":2,"tax_year":2026,"employee_ssn":null,"employee_first_name":"Nia","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null}],"total_wages":6000.0,"total_federal_tax":468.45000000000005,"total_ss_tax":372.0,"total_medicare_tax":87.0,"total_state_tax":300.0})",
       R"([])", "4e1b3627d1f15c174093ab20a02671c581681296945ba11e6da6c8ba22eeb96d"},
      {"w2 by position", open, &writer, "get_w2_report", json::array({2026, true}), R"({"tax_year":2026,"employer_ein":"12-3456789","employer_name":"Gate Payroll","employer_address":null,"employees":[{"employee_id":1,"tax_year":2026,"employee_ssn":"234567891","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":3,"tax_year":2026,"employee_ssn":"123456789","employee_first_name":"Eve","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null},{"employee_id":2,"tax_year":2026,"employee_ssn":null,"employee_first_name":"Nia","employee_last_name":"Stone","employee_address":null,"employee_city":null,"employee_state":null,"employee_zip":null,"box1_wages":2000.0,"box2_federal_tax":156.15,"box3_ss_wages":2000.0,"box4_ss_tax":124.0,"box5_medicare_wages":2000.0,"box6_medicare_tax":29.0,"box7_ss_tips":0.0,"box16_state_wages":2000.0,"box17_state_tax":100.0,"state_code":null,"box12":[],"box13_retirement_plan":false,"box14":[],"box15_employer_state_id":null,"box18_local_wages":0.0,"box19_local_tax":0.0,"box20_locality":null}],"total_wages":6000.0,"total_federal_tax":468.45000000000005,"total_ss_tax":372.0,"total_medicare_tax":87.0,"total_state_tax":300.0})",
       R"([])", "b087ba903440e47fbdd7a4b165bb3f0abc00251fe586dea2bf34bba3ac19b901"},
  };
  // Row versions follow from earlier cases as well: employee 1 is created at 3, is still at 3 when
  // the stale case sends 99, and stands at 7 after the first update, so 7 is what the next one
  // must send to get through and reach 12. An update replaces the whole record, and members left
  // out go back to their defaults: pto_balance is 8.0 after the first update and 0.0 after the
  // next, which does not name it.
  for (const auto& c : cases) {
    // Nearly all the cases share one of four operations, so the name is what tells them apart in a
    // failure.
    SCOPED_TRACE(std::string(c.name));
    c.arrange();
    // Counted after arrange, so notices from a lease or from the pay run are not charged to the
    // request itself.
    const std::size_t seen = notices().size();
    // The reply is masked too, because created_at and updated_at are in it. The comparison is on
    // the text of dump(), so a member that moves, or a number that changes form from 52000.0 to
    // 52000, is a difference.
    const std::string reply = masked(ask(*c.who, c.operation, c.args).dump());
    // A notice is expected only when an employee was created or updated, and it carries the id,
    // the kind and the table but none of the record's values. Saving the direct-deposit settings
    // and reading the W-2 report expect an empty list.
    const std::string sent = notices_since(seen).dump();
    // Taken after the reply, so it includes what the request stored. A digest cannot say what
    // differed; for that, compare the text of traces() itself. It also catches effects the reply
    // does not show: the two full W-2 reports send no notice, yet each leaves a new digest,
    // because handing out whole numbers is written to the audit log, whereas the short report
    // leaves the digest as it was.
    const std::string left = sha256::hex_digest(traces());
    // The exact text also tells similar refusals apart. An update of id 999 that sends
    // expected_row_version is answered "That record no longer exists.", and one that leaves it out
    // "Employee 999 not found", so two different checks are covered. A creation reads the version
    // but does not compare it: 4 is accepted for a row that did not exist before, while the word
    // one is refused as a wrong type.
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(sent, c.notices);
    // EXPECT lets the loop go on after a difference. Since the cases build on each other, the
    // first one reported is the place to look: a row stored differently there stays in the traces
    // and makes later digests differ as well.
    EXPECT_EQ(left, c.traces);
    // With this variable set, to any value, each case prints its name, reply, notices and digest
    // as literals in the table's style. arrange, who, operation and args are not printed, so the
    // output has to be matched to the rows by name.
    if (std::getenv("VQ_PRINT_GATES"))
      std::printf("{\"%s\", R\"(%s)\", R\"(%s)\", \"%s\"},\n", std::string(c.name).c_str(), reply.c_str(),
                  sent.c_str(), left.c_str());
  }
}

}  // namespace
}  // namespace velquorn::test
