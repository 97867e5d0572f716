// Payroll through the host, on a company with encryption switched on: the employees' Social
// Security and bank numbers checked before anything else, stored encrypted only while the host
// holds its password, and never sent back; the documents and files that carry them out gated on
// what is stored and audited as exports; printed paychecks whose numbers go with their document;
// and every write finished as its contract says.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "boundary/command_binding.h"
#include "boundary/operation_table.h"
#include "boundary/remote_company.h"
#include "boundary/runner.h"
#include "common/base64.h"
#include "common/command_contract.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;

// Compared word for word with the reply, so a change to this wording on the host must be made here
// as well. The deposit and prenote files answer a locked host with a different sentence, spelled
// out in their own test.
constexpr std::string_view kNumbersLocked =
    "The host machine is locked, so the encryption key for Social Security and bank account numbers it keeps "
    "can't be read. Unlock Velquorn on the host machine, then try again.";
// Returned for a wrong count of digits as well as for a forbidden beginning: 1234-5678 has eight
// digits and 923-45-6789 has nine but starts with 9, and both get this sentence.
constexpr std::string_view kSsnWords = "SSN must be 9 digits and cannot begin with 9, 000, or 666.";
constexpr std::string_view kRoutingWords = "A bank routing number must be 9 digits.";

// The numbers seeded on the company, which no reply may carry whole.
constexpr std::string_view kSeededSsn = "234567891";
// Also the default account in depositor(), so a stored row, a reply or an audit row can be
// searched for one known value.
constexpr std::string_view kSeededAccount = "987654321012";

// One valid call of a write: what it works on, and how it must finish.
struct PayrollWrite {
  std::string_view operation;
  std::string_view table;  // the finished or announced row's table
  // Decides what check_finishing() expects: which notices, whether a lease survives, and whether
  // created_by and the audit log are looked at.
  Finish finish;
  // Runs just before its own call and not when the list is built, so a seed may use rows and ids
  // left by the calls above it in the list.
  std::function<std::pair<json, std::int64_t>()> seed;  // the arguments and the row (0: made by the call)
  // check_finishing() reads just the first entry and pairs it with each id from `parents`, so the
  // parents of one call must belong to one table. Setting `parents` without `before` would index
  // an empty vector.
  std::vector<std::string_view> before = {};           // tables announced first, with ids from `parents`
  std::function<std::vector<std::int64_t>()> parents = {};
};

// Puts sessions with different payroll rights on one company whose encryption is on, and lets a
// test switch the host between locked and unlocked at will. The helpers that make employees, pay
// runs and deposit settings go through the host as Pat, so they pass the same gates as the calls
// under test; bank_account() writes straight to the database.
class PayrollOperations : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    RemoteCompanyTest::SetUp();
    // The last two members of AreaGrants are masks of areas. Pat and Ann have the payroll bit in
    // both. Rita lacks it in the last, and the refusal of full Social Security numbers in
    // get_w2_report rests on that difference.
    const std::uint8_t payroll = AreaGrants::bit(Area::payroll);
    pat = session(11, "Pat", AreaGrants{false, payroll, payroll});
    ann = session(12, "Ann", AreaGrants{false, payroll, payroll});
    reader = session(13, "Rita", AreaGrants{false, payroll, 0});
    admin = session(1, "Admin", AreaGrants{true, 0x1F, 0x1F});
    // Gives the company a name, tax number and address before any test asks for W-2s, files or
    // printed paychecks.
    exec_sql(*db, "UPDATE company_settings SET company_name = 'Smith Payroll', tax_id = '12-3456789', "
                  "address_line1 = '1 Main St', city = 'Springfield', state = 'IL', postal_code = '62701' "
                  "WHERE id = 1");
    // Encryption goes on before unlock() lends the key to the sessions. ASSERT_TRUE ends SetUp
    // here on failure, with the service's message, instead of leaving each test to fail on a
    // missing key.
    auto on = credential_service::enable_encryption(*db, host_key, "correct horse");
    ASSERT_TRUE(on) << on.error().message;
    unlock();
  }
  // The host's password reaches every request of these sessions, or none.
  void unlock() {
    // The sessions get the address of the fixture's key and not a copy, so `host_key` has to
    // outlive their requests.
    for (auto* s : {&pat, &ann, &reader, &admin}) s->host_key = &host_key;
  }
  void lock() {
    // Takes the pointer away but leaves the key itself untouched, which is why unlock() can bring
    // the numbers back without asking for the password again.
    for (auto* s : {&pat, &ann, &reader, &admin}) s->host_key = nullptr;
  }

  // Members of `more` are added to the three basic ones or replace them: {"first_name", "Bo"}
  // gives Bo Stone with the same pay rate. Without an "id" in `more` the record has none, which
  // suits a create and is what the missing-id case of the update relies on.
  static json employee_record(json more = json::object()) {
    json e = {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}};
    for (auto& [k, v] : more.items()) e[k] = v;
    return e;
  }
  // Creates through the host, so a record with a number in it needs the host unlocked. A failure
  // is reported but doesn't stop the test: it goes on with 0 or whatever id came back, and the
  // later failures are consequences of this one.
  std::int64_t employee(json more = json::object()) {
    const json made = ask(pat, "create_employee", {{"employee", employee_record(std::move(more))}});
    EXPECT_TRUE(made.is_object() && made["id"].is_number_integer()) << made.dump();
    return made.is_object() ? made.value("id", std::int64_t{0}) : 0;
  }
  // An employee who can be paid by direct deposit. No Social Security number is stored, which the
  // locked-host test depends on when it still expects a W-2 PDF.
  std::int64_t depositor(std::string_view first, std::string_view account = kSeededAccount) {
    return employee({{"first_name", first},
                     {"bank_name", "Receiving Bank"},
                     {"bank_routing_number", "021000021"},
                     {"bank_account_number", account},
                     {"bank_account_type", "checking"}});
  }
  // The period is fixed at the 14 days from February 28 to March 13, 2026, whatever pay date is
  // passed. Callers that make several runs for the same employee tell them apart by the pay date
  // alone. A list such as {eve} becomes a JSON array of one id.
  std::int64_t draft_run(json ids, std::string_view pay_date = "2026-03-13") {
    const json run = ask(pat, "create_pay_run", {{"pay_period_start", "2026-02-28"},
                                                 {"pay_period_end", "2026-03-13"},
                                                 {"pay_date", pay_date},
                                                 {"employee_ids", std::move(ids)}});
    EXPECT_TRUE(run.is_object() && run["id"].is_number_integer()) << run.dump();
    return run.is_object() ? run.value("id", std::int64_t{0}) : 0;
  }
  // Takes the run through the whole sequence: draft, approved, processed. Both later steps answer
  // null on success, so an error reply shows up here as a mismatch.
  std::int64_t processed_run(json ids, std::string_view pay_date = "2026-03-13") {
    const auto run = draft_run(std::move(ids), pay_date);
    EXPECT_EQ(ask(pat, "approve_pay_run", {{"id", run}}), json(nullptr));
    EXPECT_EQ(ask(pat, "process_pay_run", {{"id", run}}), json(nullptr));
    return run;
  }
  // Written with SQL, linked to ledger account 1000. An INSERT from a SELECT adds no row when that
  // account isn't there, so the tests need it in the chart of accounts.
  std::int64_t bank_account() {
    exec_sql(*db, "INSERT INTO bank_accounts (name, account_type, ledger_account_id) SELECT 'Operating', "
                  "'checking', id FROM accounts WHERE account_number = '1000'");
    return query_int(*db, "SELECT MAX(id) FROM bank_accounts");
  }
  // Hands back the raw reply, because some callers check that it is a record and another searches
  // it for the offset account.
  json deposit_settings(json more = json::object()) {
    return ask(pat, "save_direct_deposit_settings", {{"settings", settings_record(std::move(more))}});
  }
  // Unbalanced, with no offset account, so the record holds no bank account number and can be
  // saved while the host is locked. Adding an "offset_account" through `more` makes the save need
  // the host's password.
  static json settings_record(json more = json::object()) {
    json s = {{"bank_account_id", nullptr},         {"odfi_routing", "011000015"},
              {"odfi_name", "First Test Bank"},     {"company_name", "Smith Payroll"},
              {"company_identification", "1123456789"}, {"immediate_origin", "123456789"},
              {"immediate_origin_name", "Smith and Sons"}, {"entry_description", "PAYROLL"},
              {"balanced", false},                  {"offset_routing", nullptr},
              {"offset_account", nullptr},          {"offset_account_type", "checking"}};
    for (auto& [k, v] : more.items()) s[k] = v;
    return s;
  }
  // Counts export rows of any user for one table. The name goes into the SQL as text, so pass
  // fixed names without quotes in them.
  std::int64_t exports(std::string_view table) {
    return query_int(*db, fmt::format("SELECT COUNT(*) FROM audit_log WHERE action = 'EXPORT' AND table_name = '{}'",
                                      table));
  }
  std::int64_t count(std::string_view table) { return query_int(*db, fmt::format("SELECT COUNT(*) FROM {}", table)); }


  // Each call once, on what its seed makes, checked against how its contract says it finishes:
  // notices in order (parents first), stamps, leases freed or kept, audit rows under the user.
  void check_finishing(const std::vector<PayrollWrite>& calls) {
    // The calls share one database and run in the order listed. Each assertion that begins with
    // ASSERT leaves this function, so the remaining calls are not tried after one fails that way.
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(call.operation));
      // The seed comes before the notice and audit counts are taken. Whatever it creates, approves
      // or prints on the way is therefore not mistaken for the work of the call itself.
      auto [args, id] = call.seed();
      // A lease is taken only when there is a row to hold beforehand, its table can be leased and
      // the call is expected to finish with something. update_employee on Eve qualifies;
      // create_pay_run has id 0 and does not.
      const bool leased = id != 0 && boundary::leases::lease_area(call.table).has_value() &&
                          call.finish != Finish::none;
      if (leased) {
        // Pat holds the lease himself, so it does not block his own call. What matters is whether
        // the call gives it up.
        ASSERT_EQ(lease(pat, call.table, id)["ttl_seconds"], 60);
      }
      // Read after the lease is taken, so notices that leasing might send don't count against the
      // call.
      const std::size_t seen = notices().size();
      // User 11 is Pat, who makes each of these calls.
      const std::int64_t audited = query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 11");
      const json reply = ask(pat, call.operation, args);
      // A write that answers null passes too, since contains() is false for anything that isn't an
      // object.
      ASSERT_FALSE(reply.contains("err")) << reply.dump();
      // For a create the row is known only from the answer, which is either the bare id or a
      // record with an "id". With Finish::none the id stays 0, and no notice is expected that
      // would need it.
      if (id == 0 && call.finish != Finish::none) {
        const json& made = reply.is_object() ? reply["id"] : reply;
        ASSERT_TRUE(made.is_number_integer()) << reply.dump();
        id = made.get<std::int64_t>();
      }
      nlohmann::json expected = nlohmann::json::array();
      // An empty std::function tests false, so calls without parents skip this. For
      // create_garnishment the expected list is Eve's employees row first, then the garnishments
      // row.
      if (call.parents)
        for (const auto parent : call.parents()) expected.push_back(notice("row_changed", call.before[0], parent));
      if (call.finish != Finish::none) expected.push_back(notice("row_changed", call.table, id));
      // Finish::update and Finish::write end the lease and announce that after the change.
      // Finish::light announces the change but leaves the lease with its holder, as when one
      // employee is removed from a pay run that is still being edited.
      const bool frees = call.finish == Finish::update || call.finish == Finish::write;
      if (frees && leased) expected.push_back(notice("record_freed", call.table, id));
      // The whole list is compared, so an extra notice, a missing one or a swapped pair fails just
      // as a wrong id does. For Finish::none without parents the list must be empty.
      EXPECT_EQ(notices_since(seen), expected);
      // Counts leases across the company, not just on this row, so it also fails if a seed or an
      // earlier call left one behind.
      EXPECT_EQ(leases_held(), leased && !frees ? 1u : 0u);
      // Only Finish::create is held to this. create_local_tax_definition and create_garnishment
      // also make rows but finish as writes, so their created_by isn't read here.
      if (call.finish == Finish::create) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT created_by FROM {} WHERE id = ?1", call.table), id), "Pat");
      }
      // Asks for more rows than before, not exactly one more, so a call that snapshots several
      // rows passes. Light and none finishes are not checked for a snapshot at all.
      if (call.finish == Finish::create || call.finish == Finish::update || call.finish == Finish::write) {
        EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 11"), audited)
            << "the change is snapshotted under the user's id";
      }
      // After a light finish the lease is still held and would spoil the next call's count. After
      // an update or a write it is already gone, so the reply is not looked at.
      if (leased) ask(pat, "release_lease", {{"table", call.table}, {"id", id}});
    }
  }

  // Owned by the fixture; the sessions and enable_encryption() work with this one object.
  security::SessionKey host_key;
  boundary::RemoteSession pat, reader, admin;
};

TEST_F(PayrollOperations, ALockedHostStoresNoNewNumberAndAnUnlockedOneStoresThemEncrypted) {
  lock();
  const auto plain = employee();
  EXPECT_GT(plain, 0) << "a create without numbers needs no password";
  // Counted after the plain employee is stored, so the refused create must leave exactly this
  // number of rows.
  const std::int64_t before = count("employees");
  EXPECT_EQ(ask(pat, "create_employee", {{"employee", employee_record({{"ssn", "123-45-6789"}})}}),
            err("host_locked", kNumbersLocked));
  // The update carries only an account number and gets the same sentence as a Social Security
  // number does: either kind is enough to need the password.
  EXPECT_EQ(ask(pat, "update_employee",
                {{"employee", employee_record({{"id", plain}, {"bank_account_number", "5555"}})}}),
            err("host_locked", kNumbersLocked));
  EXPECT_EQ(count("employees"), before);
  // Read from the table itself, since a reply gives the account number as null whether or not one
  // is stored.
  EXPECT_EQ(query_text(*db, "SELECT bank_account_number FROM employees WHERE id = ?1", plain), std::nullopt);

  unlock();
  // Spaces and dashes are accepted in what is sent: "021 000 021" counts as nine digits, and the
  // last four of "9876-5432-1012" come back as 1012.
  const json made = ask(pat, "create_employee",
                        {{"employee", employee_record({{"ssn", "123-45-6789"},
                                                       {"bank_routing_number", "021 000 021"},
                                                       {"bank_account_number", "9876-5432-1012"}})}});
  ASSERT_TRUE(made.is_object()) << made.dump();
  EXPECT_EQ(made["ssn_last_four"], "6789");
  EXPECT_EQ(made["bank_account_last_four"], "1012");
  // The two bank numbers keep their place in the record as null, while "ssn" is not a member of
  // the reply at all. A reader of these replies has to rely on the last-four members.
  EXPECT_TRUE(made["bank_routing_number"].is_null());
  EXPECT_TRUE(made["bank_account_number"].is_null());
  EXPECT_FALSE(made.contains("ssn"));
  const auto id = made["id"].get<std::int64_t>();
  // The replies can't show how a number was stored, so the columns are read directly. The "ENC:"
  // at the front is what marks a value as encrypted, and the routing number carries it like the
  // others.
  for (const char* column : {"ssn_encrypted", "bank_routing_number", "bank_account_number"}) {
    const auto stored = query_text(*db, fmt::format("SELECT {} FROM employees WHERE id = ?1", column), id);
    ASSERT_TRUE(stored) << column;
    EXPECT_TRUE(stored->starts_with("ENC:")) << column << " " << *stored;
  }
  // An update that sends no numbers keeps the stored ones, on a locked host too.
  lock();
  // Leaving a number out means keep it, not clear it. Removing bank details has its own call,
  // clear_employee_bank_details.
  json changed = employee_record({{"id", id}, {"job_title", "Cook"}});
  const json updated = ask(pat, "update_employee", {{"employee", changed}});
  ASSERT_TRUE(updated.is_object()) << updated.dump();
  EXPECT_EQ(updated["job_title"], "Cook");
  // The last four are still answered with the host locked, so showing them doesn't depend on the
  // key.
  EXPECT_EQ(updated["ssn_last_four"], "6789");
  EXPECT_TRUE(query_text(*db, "SELECT bank_account_number FROM employees WHERE id = ?1", id)->starts_with("ENC:"));
}

TEST_F(PayrollOperations, NumbersAreCheckedBeforeTheGateAndAnythingStored) {
  // On a locked host: a malformed number is refused for what it is, a good one for the lock, and
  // a value without digits is no number at all.
  lock();
  struct Case {
    json fields;
    json expected;  // the error, or null for a stored employee
  };
  // Each row shows which check answers first. "1234-5678" has eight digits and "123-45-67890" ten,
  // so both are refused for what they are. "n/a" and "--" have no digits, count as no number, and
  // the employee is stored even on a locked host. An account number of "12" meets the lock and not
  // a validation error, so two digits are not refused for their length.
  const std::vector<Case> cases = {
      {{{"ssn", "123-45-6789"}}, err("host_locked", kNumbersLocked)},
      {{{"ssn", "123 45 6789"}}, err("host_locked", kNumbersLocked)},
      {{{"ssn", "923-45-6789"}}, err("validation", kSsnWords)},
      {{{"ssn", "000-12-3456"}}, err("validation", kSsnWords)},
      {{{"ssn", "666-12-3456"}}, err("validation", kSsnWords)},
      {{{"ssn", "1234-5678"}}, err("validation", kSsnWords)},
      {{{"ssn", "123-45-67890"}}, err("validation", kSsnWords)},
      {{{"ssn", "n/a"}}, nullptr},
      {{{"ssn", ""}}, nullptr},
      {{{"bank_routing_number", "021000021"}}, err("host_locked", kNumbersLocked)},
      {{{"bank_routing_number", "02100002"}}, err("validation", kRoutingWords)},
      {{{"bank_routing_number", ""}}, nullptr},
      {{{"bank_routing_number", "--"}}, nullptr},
      // The Social Security number is checked first.
      {{{"ssn", "900000000"}, {"bank_routing_number", "1"}}, err("validation", kSsnWords)},
      {{{"bank_account_number", "12"}}, err("host_locked", kNumbersLocked)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    // The stored rows as one text, taken before the call, so a refusal can be shown to have
    // changed none of them.
    const std::string rows = stored_rows(*db);
    const json reply = ask(pat, "create_employee", {{"employee", employee_record(c.fields)}});
    // These cases do store an employee, so the rows are expected to change and aren't compared.
    if (c.expected.is_null()) {
      EXPECT_TRUE(reply.is_object() && reply["id"].is_number_integer()) << reply.dump();
    } else {
      EXPECT_EQ(err_only(reply), c.expected);
      EXPECT_EQ(stored_rows(*db), rows);
    }
  }
}

TEST_F(PayrollOperations, AnEmployeeUpdatePassesItsGatesInOrder) {
  // Created while the host is unlocked, because the record carries a number.
  const auto id = employee({{"ssn", "123456789"}});
  // Read once and used for all the cases below. That holds because each of them is refused, so the
  // row keeps this version until the successful update at the end.
  const auto version = query_int(*db, "SELECT row_version FROM employees WHERE id = ?1", id);
  struct Case {
    std::string_view name;
    std::function<void()> arrange;
    json args;
    std::string_view code;
  };
  // Sends the current version, so a case built with this is never stopped for being stale.
  // with({}) leaves out the id.
  const auto with = [&](json more) { return json{{"employee", employee_record(more)}, {"expected_row_version", version}}; };
  // The gates in the order they must answer: reading the arguments, checking the numbers, the
  // host's password, the id, the lease, the version, then the service's own rules. "reader" means
  // the reading of the arguments, where 7 is no employee, not Rita's session. Several cases carry
  // a later fault as well: "lease" has Ann's lease and a version one too low, and must answer
  // record_busy, not stale.
  const std::vector<Case> cases = {
      // Every fault at once: the reader's stops it first.
      {"reader", [] {}, json{{"employee", 7}}, "invalid_args"},
      {"own check", [&] { lock(); lease(ann, "employees", id); }, with({{"id", id}, {"ssn", "9"}}), "validation"},
      {"host locked", [&] { lock(); lease(ann, "employees", id); }, with({{"id", id}, {"ssn", "123456780"}}),
       "host_locked"},
      {"missing id", [&] { lease(ann, "employees", id); }, with({}), "invalid_args"},
      {"lease", [&] { lease(ann, "employees", id); },
       json{{"employee", employee_record({{"id", id}})}, {"expected_row_version", version - 1}}, "record_busy"},
      {"version", [] {}, json{{"employee", employee_record({{"id", id}})}, {"expected_row_version", version - 1}},
       "stale"},
      {"service", [] {}, with({{"id", id}, {"state_filing_status", "bogus"}}), "validation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Ann's lease and the lock are put in place before the counts are taken, so they aren't
    // charged to the refused call.
    c.arrange();
    const std::string rows = stored_rows(*db);
    const std::int64_t audited = audit_rows();
    const std::size_t seen = notices().size();
    const json reply = ask(pat, "update_employee", c.args);
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    EXPECT_EQ(reply["err"]["code"], c.code) << reply.dump();
    EXPECT_EQ(stored_rows(*db), rows);
    EXPECT_EQ(audit_rows(), audited);
    EXPECT_EQ(notices_since(seen), nlohmann::json::array());
    // Undone after each case, whether or not that case needed it. If Ann's lease stayed, "version"
    // would answer record_busy instead of stale, and if the lock stayed, a number sent by a later
    // case would be stopped there.
    ask(ann, "release_lease", {{"table", "employees"}, {"id", id}});
    unlock();
  }
  // The loop compares codes only; this fixes the words for the missing id too.
  EXPECT_EQ(err_only(ask(pat, "update_employee", with({}))), err("invalid_args", "Employee ID required"));
  // All gates passed: stored, stamped, snapshotted under the user and announced.
  const json done = ask(pat, "update_employee", with({{"id", id}, {"job_title", "Baker"}}));
  ASSERT_TRUE(done.is_object()) << done.dump();
  EXPECT_EQ(query_text(*db, "SELECT updated_by FROM employees WHERE id = ?1", id), "Pat");
  // Exactly one UPDATE row by Pat, although he tried many times above: the refused updates left
  // none, and the employee's creation is a different action.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'employees' AND action = 'UPDATE' "
                           "AND user_id = 11"),
            1);
}

TEST_F(PayrollOperations, WritesFinishAsTheirContractsSay) {
  // Eve is reused by many of the calls, so the seeds for calls that delete, void or need a clean
  // record make an employee or run of their own.
  const auto eve = employee();
  const auto bo = employee({{"first_name", "Bo"}});
  // Filled in by a seed while the calls run; the lambdas capture it by reference.
  std::int64_t tax = 0;
  // The order matters where one call needs what another made: assign_local_tax_to_employee uses
  // the definition created by the call just before it.
  const std::vector<PayrollWrite> calls = {
      {"create_employee", "employees", Finish::create,
       [&] { return std::pair{json{{"employee", employee_record()}}, std::int64_t{0}}; }},
      {"update_employee", "employees", Finish::update,
       [&] { return std::pair{json{{"employee", employee_record({{"id", eve}, {"job_title", "Chef"}})}}, eve}; }},
      {"delete_employee", "employees", Finish::write,
       [&] {
         // A separate employee is deleted, because Eve is still needed by the pay runs further
         // down.
         const auto gone = employee({{"first_name", "Gone"}});
         return std::pair{json{{"id", gone}}, gone};
       }},
      // Clearing details already cleared changes nothing and leaves no snapshot: the seed has some.
      {"clear_employee_bank_details", "employees", Finish::write,
       [&] {
         const auto held = depositor("Di");
         return std::pair{json{{"employee_id", held}}, held};
       }},
      {"create_pay_run", "pay_runs", Finish::create,
       [&] {
         return std::pair{json{{"pay_period_start", "2026-01-01"}, {"pay_period_end", "2026-01-14"},
                               {"pay_date", "2026-01-16"}, {"employee_ids", {eve}}},
                          std::int64_t{0}};
       }},
      {"approve_pay_run", "pay_runs", Finish::write,
       [&] {
         // The run is left as a draft, since approving is the call under test.
         const auto run = draft_run({eve}, "2026-01-30");
         return std::pair{json{{"id", run}}, run};
       }},
      {"delete_pay_run", "pay_runs", Finish::write,
       [&] {
         const auto run = draft_run({eve}, "2026-02-13");
         return std::pair{json{{"id", run}}, run};
       }},
      {"remove_payroll_item", "pay_runs", Finish::light,
       [&] {
         // Two employees, so that the run still has Eve on it after Bo is removed. The notice and
         // the lease concern the run, not the employee.
         const auto run = draft_run(json::array({eve, bo}), "2026-02-27");
         return std::pair{json{{"pay_run_id", run}, {"employee_id", bo}}, run};
       }},
      {"void_pay_run", "pay_runs", Finish::light,
       [&] {
         // Processed first, so that it is a finished run that gets voided.
         const auto run = processed_run({eve}, "2026-03-13");
         return std::pair{json{{"id", run}}, run};
       }},
      {"set_prior_payroll", "employees", Finish::light,
       [&] {
         const auto newcomer = employee({{"first_name", "New"}});
         // The figures agree with one another: on wages of 1000, 6.2 percent is 62 for Social
         // Security and 1.45 percent is 14.5 for Medicare, the same for employee and employer.
         return std::pair{json{{"prior",
                                {{"employee_id", newcomer}, {"tax_year", 2025}, {"as_of", "2025-06-30"},
                                 {"gross_wages", 1000}, {"box1_wages", 1000}, {"federal_tax", 100},
                                 {"state_tax", 0}, {"state_wages", 1000}, {"ss_taxable_wages", 1000},
                                 {"employee_ss_tax", 62}, {"medicare_taxable_wages", 1000},
                                 {"employee_medicare_tax", 14.5}, {"ss_tips", 0}, {"employer_ss_tax", 62},
                                 {"employer_medicare_tax", 14.5}, {"employer_futa", 6}}}},
                          newcomer};
       }},
      {"create_tax_payment", "tax_payments", Finish::none,
       [&] {
         // Finishes with nothing: no notice is expected, so the id stays 0 and the new payment's
         // id is not read from the reply.
         return std::pair{json{{"payment", {{"tax_type", "federal_941"}, {"payment_date", "2026-04-15"},
                                            {"amount", 100}, {"period_start", "2026-01-01"},
                                            {"period_end", "2026-03-31"}}}},
                          std::int64_t{0}};
       }},
      {"create_local_tax_definition", "local_tax_definitions", Finish::write,
       [&] {
         // A create that finishes as a write. The row is unknown beforehand, so no lease is taken,
         // and the id to expect in the notice comes from the reply.
         return std::pair{json{{"definition", {{"name", "City tax"}, {"tax_type", "flat"}, {"default_rate", 0.01},
                                               {"is_employer_paid", false}, {"is_active", true},
                                               {"display_order", 0}}}},
                          std::int64_t{0}};
       }},
      {"assign_local_tax_to_employee", "employees", Finish::light,
       [&] {
         // The newest definition is the one the previous call created. Moving either call would
         // change which row this finds, or leave none.
         tax = query_int(*db, "SELECT MAX(id) FROM local_tax_definitions");
         return std::pair{json{{"assignment", {{"employee_id", eve}, {"local_tax_id", tax}, {"is_active", true}}}},
                          eve};
       }},
      {"create_garnishment", "garnishments", Finish::write,
       [&] {
         // Eve is named as the parent after the seed, so a notice for her employees row must come
         // before the one for the garnishment.
         return std::pair{json{{"garnishment", {{"employee_id", eve}, {"garnishment_type", "child_support"},
                                                {"method", "fixed"}, {"amount", 50}, {"percent", 0},
                                                {"max_percent", 50}, {"priority", 1}, {"is_active", true}}}},
                          std::int64_t{0}};
       },
       {"employees"}, [&] { return std::vector<std::int64_t>{eve}; }},
      {"save_workers_comp_class", "workers_comp_classes", Finish::none,
       [&] {
         return std::pair{json{{"class", {{"code", "8810"}, {"rate_per_100", 0.2}, {"is_active", true}}}},
                          std::int64_t{0}};
       }},
  };
  check_finishing(calls);
}

// The rest of the writes of these Parts, one valid call each, by the same measure.
TEST_F(PayrollOperations, TheOtherWritesFinishAsTheirContractsSay) {
  // Eve has bank details because the prenote file near the end of the list needs an account to
  // send to.
  const auto eve = depositor("Eve");
  const auto bo = employee({{"first_name", "Bo"}, {"work_state", "CA"}});
  const auto bank = bank_account();
  ASSERT_TRUE(deposit_settings().is_object());
  // The newest row of a table, so it means a particular row only while nothing else has been
  // inserted there since. Seeds that rely on it run directly after the insert or call that made
  // the row.
  const auto last = [&](std::string_view table) { return query_int(*db, fmt::format("SELECT MAX(id) FROM {}", table)); };
  // The id stays 0 for calls that create their row or finish with nothing, matching what
  // check_finishing() expects.
  const auto seeded = [](json args, std::int64_t id = 0) { return std::pair{std::move(args), id}; };
  // A create's new id, whether answered bare or as its record's `id`.
  const auto id_in = [](const json& made) {
    // The two arms have different types, so the result is a temporary, and binding it to a const
    // reference keeps it alive for the rest of the lambda.
    const json& id = made.is_object() ? made.value("id", json()) : made;
    EXPECT_TRUE(id.is_number_integer()) << made.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : std::int64_t{0};
  };
  // The paycheck of one employee on one run, needed because some calls name the paycheck while
  // their lease and notice are on the run.
  const auto item_of = [&](std::int64_t run, std::int64_t who) {
    return query_int(*db, "SELECT id FROM payroll_items WHERE pay_run_id = ?1 AND employee_id = ?2", run, who);
  };
  // Has no id, so it can be sent to the create as it stands. The update copies it and adds the id.
  const json state_table = {{"state_code", "OH"},
                            {"tax_year", 2026},
                            {"tax_type", "bracketed"},
                            {"standard_deduction_single", 1000},
                            {"standard_deduction_married", 2000},
                            {"standard_deduction_married_separately", 1000},
                            {"standard_deduction_head_of_household", 1500},
                            {"allowance_value", 0},
                            {"additional_exemption", 0},
                            {"minimum_withholding_threshold", 0},
                            {"is_active", true}};
  const json definition = {{"name", "School tax"}, {"tax_type", "flat"}, {"default_rate", 0.01},
                           {"is_employer_paid", false}, {"is_active", true}, {"display_order", 0}};
  const json garnishment = {{"employee_id", eve}, {"garnishment_type", "child_support"}, {"method", "fixed"},
                            {"amount", 50}, {"percent", 0}, {"max_percent", 50}, {"priority", 1},
                            {"is_active", true}};
  // Carry ids from one seed to later calls. `tax` is set for the definition update and then used
  // by the brackets, the removal and the delete; `table_id` and `garnished` likewise go from an
  // update to the delete after it.
  std::int64_t tax = 0, garnished = 0, table_id = 0;
  const auto eve_parent = [&] { return std::vector<std::int64_t>{eve}; };
  // These calls form chains, so they can't be reordered freely: an update's seed makes or finds a
  // row, the calls after it work on that row, and the delete comes last.
  const std::vector<PayrollWrite> calls = {
      // Employees' records and life events.
      {"adjust_pto_balance", "pto_ledger", Finish::none,
       [&] {
         return seeded({{"employee_id", eve}, {"leave_type", "vacation"}, {"balance", 32.5},
                        {"date", "2026-01-05"}, {"note", "Carried over"}});
       }},
      {"mark_new_hire_reported", "new_hire_reports", Finish::none,
       [&] { return seeded({{"employee_id", bo}, {"reported_on", "2026-01-10"}}); }},
      {"terminate_employee", "employees", Finish::none,
       [&] {
         // Lee is also the employee the next call rehires. It finds him as the newest employee, so
         // no seed that adds an employee may be placed between the two.
         const auto leaving = employee({{"first_name", "Lee"}, {"hire_date", "2025-01-06"}});
         return seeded({{"request", {{"employee_id", leaving}, {"termination_date", "2026-01-09"},
                                     {"reason", "Moved away"}}}});
       }},
      {"rehire_employee", "employees", Finish::none,
       [&] { return seeded({{"employee_id", last("employees")}, {"hire_date", "2026-02-02"}}); }},
      {"move_contractor_to_vendors", "vendors", Finish::none,
       [&] {
         // Inserted with SQL as a contractor, who is then the newest employee and the one moved to
         // vendors.
         exec_sql(*db, "INSERT INTO employees (first_name, last_name, pay_rate, employment_type) "
                       "VALUES ('Cy', 'Hale', 0, 'contractor')");
         return seeded({{"employee_id", last("employees")}});
       }},
      {"delete_prior_payroll", "prior_payroll", Finish::none,
       [&] {
         // Gives Bo a prior payroll record to delete. It is the only one in this test, which is
         // why the table must be empty at the end.
         EXPECT_EQ(ask(pat, "set_prior_payroll",
                       {{"prior", {{"employee_id", bo}, {"tax_year", 2025}, {"as_of", "2025-06-30"},
                                   {"gross_wages", 1000}, {"box1_wages", 1000}, {"federal_tax", 100},
                                   {"state_tax", 0}, {"state_wages", 1000}, {"ss_taxable_wages", 1000},
                                   {"employee_ss_tax", 62}, {"medicare_taxable_wages", 1000},
                                   {"employee_medicare_tax", 14.5}, {"ss_tips", 0}, {"employer_ss_tax", 62},
                                   {"employer_medicare_tax", 14.5}, {"employer_futa", 6}}}})
                       .contains("err"),
                   false);
         return seeded({{"id", last("prior_payroll")}});
       }},
      // Workers' compensation.
      {"set_employee_workers_comp_class", "employee_workers_comp", Finish::none,
       [&] {
         const json made = ask(pat, "save_workers_comp_class",
                               {{"class", {{"code", "8810"}, {"rate_per_100", 0.2}, {"is_active", true}}}});
         return seeded({{"employee_id", bo}, {"class_id", id_in(made)}});
       }},
      {"delete_workers_comp_class", "workers_comp_classes", Finish::none,
       [&] {
         // A second class with its own code, so the one deleted is not the class just given to Bo.
         const json made = ask(pat, "save_workers_comp_class",
                               {{"class", {{"code", "9999"}, {"rate_per_100", 1.5}, {"is_active", true}}}});
         return seeded({{"id", id_in(made)}});
       }},
      // State tables and unemployment rates.
      {"create_state_tax_table", "state_tax_tables", Finish::write, [&] { return seeded({{"table", state_table}}); }},
      {"update_state_tax_table", "state_tax_tables", Finish::write,
       [&] {
         // Reads the id of the table created by the call above. It has to be taken here, before
         // the two imports below get a chance to add newer rows.
         table_id = last("state_tax_tables");
         json t = state_table;
         t["id"] = table_id;
         t["minimum_withholding_threshold"] = 150;
         return seeded({{"table", t}}, table_id);
       }},
      {"delete_state_tax_table", "state_tax_tables", Finish::write, [&] { return seeded({{"id", table_id}}, table_id); }},
      {"import_state_tax_table", "state_tax_tables", Finish::none,
       [&] {
         // A flat rate with an empty list of rows: what is imported is already parsed, so no file
         // text is involved.
         return seeded({{"parsed", {{"state_code", "KY"}, {"tax_year", 2026}, {"flat_rate", 0.04},
                                    {"rows", json::array()}, {"errors", json::array()},
                                    {"warnings", json::array()}}}});
       }},
      {"import_default_state_tables", "state_tax_tables", Finish::none, [&] { return seeded(nullptr); }},
      {"save_employer_suta_rate", "employer_suta_rates", Finish::write,
       [&] {
         // A null id asks for a new rate. The call still finishes as a write, and the id is read
         // from the reply.
         return seeded({{"rate", {{"id", nullptr}, {"state_code", "CA"}, {"tax_year", 2026}, {"rate", 0.034},
                                  {"wage_base", 7000}}}});
       }},
      {"delete_employer_suta_rate", "employer_suta_rates", Finish::write,
       [&] {
         const auto rate = last("employer_suta_rates");
         return seeded({{"id", rate}}, rate);
       }},
      // Local taxes.
      {"update_local_tax_definition", "local_tax_definitions", Finish::write,
       [&] {
         // Created in the seed, so its own notice falls before the count. The three later calls on
         // local taxes use the same definition.
         tax = id_in(ask(pat, "create_local_tax_definition", {{"definition", definition}}));
         json d = definition;
         d["id"] = tax;
         d["default_rate"] = 0.015;
         return seeded({{"definition", d}}, tax);
       }},
      {"save_local_tax_brackets", "local_tax_definitions", Finish::write,
       [&] {
         // The same rate is given twice, as the fraction 0.01 and as 1 percent.
         return seeded({{"local_tax_id", tax},
                        {"brackets", json::array({{{"local_tax_id", tax}, {"min_income", 0}, {"rate", 0.01},
                                                   {"flat_amount", 0}, {"display_order", 1}, {"rate_percent", 1}}})}},
                       tax);
       }},
      {"remove_local_tax_from_employee", "employees", Finish::light,
       [&] {
         // The tax has to be assigned to Bo before it can be taken away. The change is announced
         // on Bo's employees row, so his id is the one returned, not the definition's.
         EXPECT_FALSE(ask(pat, "assign_local_tax_to_employee",
                          {{"assignment", {{"employee_id", bo}, {"local_tax_id", tax}, {"is_active", true}}}})
                          .contains("err"));
         return seeded({{"employee_id", bo}, {"local_tax_id", tax}}, bo);
       }},
      {"delete_local_tax_definition", "local_tax_definitions", Finish::write, [&] { return seeded({{"id", tax}}, tax); }},
      // Garnishments: the employee is announced before the garnishment.
      {"update_garnishment", "garnishments", Finish::write,
       [&] {
         // Creating it announces Eve and the garnishment, but before the counts are taken. The
         // update must announce both again in that order, while the delete that follows lists no
         // parent and must announce the garnishment alone.
         garnished = id_in(ask(pat, "create_garnishment", {{"garnishment", garnishment}}));
         json g = garnishment;
         g["id"] = garnished;
         g["amount"] = 75;
         return seeded({{"garnishment", g}}, garnished);
       },
       {"employees"}, eve_parent},
      {"delete_garnishment", "garnishments", Finish::write, [&] { return seeded({{"id", garnished}}, garnished); }},
      // Pay runs and their paychecks.
      {"update_payroll_item", "pay_runs", Finish::light,
       [&] {
         const auto run = draft_run({eve}, "2026-01-16");
         // The arguments name the run and the employee, and the run is the row that is leased and
         // announced.
         return seeded({{"pay_run_id", run}, {"employee_id", eve},
                        {"input", {{"regular_hours", 70}, {"overtime_hours", 2}, {"bonus", 0}, {"commission", 0},
                                   {"reimbursements", 0}, {"ytd_gross_wages", 0}}}},
                       run);
       }},
      {"save_payroll_item_splits", "pay_runs", Finish::light,
       [&] {
         const auto run = draft_run({eve}, "2026-01-23");
         // The call knows only the paycheck, yet the lease and the notice belong to its run. That
         // is why the run's id is returned here and not the paycheck's.
         return seeded({{"payroll_item_id", item_of(run, eve)}, {"splits", {{{"hours", 8}}}}}, run);
       }},
      {"process_pay_run", "pay_runs", Finish::write,
       [&] {
         const auto run = draft_run({eve}, "2026-01-30");
         // Stops at approval, leaving the processing itself to the call being checked.
         EXPECT_EQ(ask(pat, "approve_pay_run", {{"id", run}}), json(nullptr));
         return seeded({{"id", run}}, run);
       }},
      {"void_paycheck", "pay_runs", Finish::light,
       [&] {
         // Two employees are paid, so Eve's paycheck remains on the run when Bo's is voided.
         const auto run = processed_run(json::array({eve, bo}), "2026-02-06");
         return seeded({{"pay_run_id", run}, {"employee_id", bo}, {"reason", "Wrong hours"}}, run);
       }},
      {"reissue_paycheck", "pay_runs", Finish::light,
       [&] {
         const auto run = processed_run({bo}, "2026-02-13");
         // Printing gives Bo's paycheck the number 2001, so there is a numbered check for 2002 to
         // replace.
         EXPECT_FALSE(ask(pat, "render_paychecks_pdf",
                          {{"request", {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", {bo}},
                                        {"first_check_number", "2001"}}}})
                          .contains("err"));
         return seeded({{"request", {{"pay_run_id", run}, {"employee_id", bo}, {"new_check_number", "2002"},
                                     {"date", "2026-02-20"}, {"reason", "Lost in the mail"}}}},
                       run);
       }},
      {"save_pay_run_columns", "pay_run_hidden_columns", Finish::none,
       [&] { return seeded({{"hidden", json::array({"bonus", "commission"})}}); }},
      // Tax payments, forms and withholding moved out of other deductions.
      {"delete_tax_payment", "tax_payments", Finish::none,
       [&] {
         // The payment is made first through the host, and its id is taken from the reply
         // whichever form that has.
         const json paid = ask(pat, "create_tax_payment",
                               {{"payment", {{"tax_type", "federal_941"}, {"payment_date", "2026-04-15"},
                                             {"amount", 100}, {"period_start", "2026-01-01"},
                                             {"period_end", "2026-03-31"}}}});
         return seeded({{"id", id_in(paid)}});
       }},
      {"set_941_adjustments", "form_941_adjustments", Finish::none,
       [&] { return seeded({{"year", 2026}, {"quarter", 1}, {"sick_pay", 1}, {"tips_gtl", -2}, {"note", "Q1"}}); }},
      {"resolve_withholding_reclass", "payroll_items", Finish::write,
       [&] {
         const auto item = item_of(processed_run({bo}, "2026-02-27"), bo);
         // Puts 50 into other deductions by SQL after the run is processed. The call then divides
         // that whole amount, 40 to federal and 10 to state withholding.
         exec_sql(*db, fmt::format("UPDATE payroll_items SET other_deductions = 50 WHERE id = {}", item));
         return seeded({{"payroll_item_id", item}, {"federal_amount", 40}, {"state_amount", 10}}, item);
       }},
      {"acknowledge_withholding_reclass", "app_notices", Finish::none, [&] { return seeded(nullptr); }},
      {"mark_filing_submitted", "filings", Finish::write,
       [&] {
         // The filing row is inserted directly, which avoids building an electronic W-2 file just
         // to mark it submitted.
         exec_sql(*db, "INSERT INTO filings (form_type, tax_year, channel) VALUES ('efw2', 2026, 'electronic')");
         const auto filing = last("filings");
         return seeded({{"filing_id", filing}}, filing);
       }},
      // Direct deposit: settings hold a secret but finish with nothing; a stored file goes as a write.
      {"save_direct_deposit_settings", "direct_deposit_settings", Finish::none,
       [&] { return seeded({{"settings", settings_record({{"bank_account_id", bank}})}}); }},
      {"delete_direct_deposit_file", "direct_deposit_files", Finish::write,
       [&] {
         // Relies on the deposit settings saved by the call before it and on Eve's account. It is
         // the only file made in this test, so none is left once the call has deleted it.
         const json prenote =
             ask(pat, "render_prenote_file", {{"employee_ids", {eve}}, {"effective_date", "2026-03-06"}});
         const auto file = prenote["record"]["id"].get<std::int64_t>();
         return seeded({{"file_id", file}}, file);
       }},
  };
  check_finishing(calls);
  // What the calls were meant to leave, where the notices alone do not show it.
  EXPECT_EQ(query_text(*db, "SELECT is_active || '|' || hire_date FROM employees WHERE first_name = 'Lee'"),
            "1|2026-02-02");
  // Shows that the delete removed the record; its finish is none, so no notice would have told.
  EXPECT_EQ(count("prior_payroll"), 0);
  EXPECT_EQ(count("direct_deposit_files"), 0);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM local_tax_definitions WHERE id = ?1", tax), 0);
}

// The contracts of the payroll writes the binder runs, against the host's table of differences:
// leases only on employees and pay runs, a version only for the employee update.
// An update names the table it changes: one without an id is refused before anything is written,
// where it used to be answered as done while it changed no row.
TEST_F(PayrollOperations, AStateTaxTableUpdateWithoutItsIdIsRefusedAndChangesNothing) {
  const json table = {{"state_code", "OH"},
                      {"tax_year", 2026},
                      {"tax_type", "bracketed"},
                      {"standard_deduction_single", 1000},
                      {"standard_deduction_married", 2000},
                      {"standard_deduction_married_separately", 1000},
                      {"standard_deduction_head_of_household", 1500},
                      {"allowance_value", 0},
                      {"additional_exemption", 0},
                      {"minimum_withholding_threshold", 0},
                      {"is_active", true}};
  // The row must exist first: an update that went ahead without an id would then have something it
  // could wrongly change or report as done.
  const json made = ask(pat, "create_state_tax_table", {{"table", table}});
  ASSERT_FALSE(made.contains("err")) << made.dump();
  const std::size_t seen = notices().size();
  const auto audited = query_int(*db, "SELECT COUNT(*) FROM audit_log");
  json changed = table;
  changed["minimum_withholding_threshold"] = 150;
  // Refused while the arguments are read, so the answer names the missing member and not a record.
  EXPECT_EQ(err_only(ask(pat, "update_state_tax_table", {{"table", changed}})),
            err("invalid_args", "missing field `id`"));
  // Still 0, not the 150 that was sent. With the empty notice list and the unchanged audit count,
  // this shows the call stopped before it wrote.
  EXPECT_EQ(query_real(*db, "SELECT minimum_withholding_threshold FROM state_tax_tables WHERE state_code = 'OH'"), 0);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log"), audited);
}

TEST_F(PayrollOperations, OnlyEmployeesAndPayRunsAreLeasedAndOnlyTheEmployeeUpdateIsVersioned) {
  // Only the contracts are examined; none of these commands is run.
  const app::CommandTable table = app::build_command_table();
  // A new payroll write that takes a lease has to be added here, and one that stops taking it has
  // to be removed, because the loop compares in both directions.
  const std::set<std::string_view> leased = {"approve_pay_run", "process_pay_run", "update_payroll_item",
                                             "remove_payroll_item", "void_pay_run", "void_paycheck",
                                             "delete_employee", "clear_employee_bank_details", "delete_pay_run",
                                             "save_payroll_item_splits", "update_employee"};
  std::size_t writes = 0;
  for (const auto& e : table.entries()) {
    // Other areas and reads are passed over, so `write` is known to be set in the lines below.
    if (e.contract.area != Area::payroll || !e.contract.write) continue;
    ++writes;
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.contract.write->lease, leased.contains(e.name));
    EXPECT_EQ(e.contract.write->version, e.name == "update_employee");
    if (e.contract.write->lease) {
      EXPECT_TRUE(e.contract.write->table == "pay_runs" || e.contract.write->table == "employees");
    }
  }
  // Keeps the test from passing on an empty or shrunken table, where the loop would have nothing
  // to compare.
  EXPECT_GT(writes, 40u);
}

TEST_F(PayrollOperations, NoReplyCarriesASeededNumber) {
  // The number is sent with dashes, and the replies are searched for it both with the dashes and
  // without.
  const auto eve = employee({{"ssn", "234-56-7891"},
                             {"bank_routing_number", "021000021"},
                             {"bank_account_number", kSeededAccount}});
  const auto run = processed_run({eve});
  const auto bank = bank_account();
  // The offset account is a secret as well, kept on the company's settings and not on an employee.
  ASSERT_TRUE(deposit_settings({{"offset_account", "555566667777"}, {"offset_routing", "011000015"}}).is_object());
  const auto item = query_int(*db, "SELECT id FROM payroll_items WHERE pay_run_id = ?1", run);
  // The arguments each read is given, by member name.
  const json values = {{"id", eve},          {"employee_id", eve},       {"pay_run_id", run},
                       {"payroll_item_id", item}, {"year", 2026},        {"tax_year", 2026},
                       {"quarter", 1},       {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"},
                       {"table_id", 1},      {"local_tax_id", 1},        {"state", "CA"},
                       {"tax_type", "bracket"}, {"termination_date", "2026-06-30"}};
  std::vector<std::string> replies;
  std::size_t reads = 0;
  // Walks the host's own table instead of a list of names, so a payroll read added later is
  // covered without touching this test. An argument whose name isn't in `values` is left out.
  for (const auto& op : boundary::operation_table()) {
    if (op.area != Area::payroll) continue;
    json args = json::object();
    if (op.command)
      for (const auto& a : boundary::row_of(*op.command).args) {
        const std::string key = boundary::wire_key(a.key);
        if (values.contains(key)) args[key] = values[key];
      }
    if (op.kind == boundary::OperationKind::read) {
      ++reads;
      // Asked as the administrator, so a lack of rights doesn't hide what a read would answer. An
      // error reply is kept and searched like any other.
      replies.push_back(ask(admin, op.name, args).dump());
    }
  }
  // Shows the loop really reached the reads. The exact number is checked by the last test in the
  // file.
  EXPECT_GE(reads, 47u);
  // The writes that answer records and files.
  replies.push_back(ask(pat, "update_employee", {{"employee", employee_record({{"id", eve}})}}).dump());
  replies.push_back(ask(pat, "render_direct_deposit_file",
                        {{"request", {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", {eve}},
                                      {"effective_date", "2026-03-13"}}}})
                        .dump());
  // Asked without "full_ssns". With it, someone who may change payroll does get whole numbers, so
  // that form doesn't belong in this list.
  replies.push_back(ask(admin, "get_w2_report", {{"tax_year", 2026}}).dump());
  replies.push_back(deposit_settings({{"offset_account", "555566667777"}}).dump());
  for (const auto& r : replies) {
    EXPECT_EQ(r.find(kSeededSsn), std::string::npos) << r.substr(0, 400);
    EXPECT_EQ(r.find("234-56-7891"), std::string::npos) << r.substr(0, 400);
    EXPECT_EQ(r.find(kSeededAccount), std::string::npos) << r.substr(0, 400);
    EXPECT_EQ(r.find("555566667777"), std::string::npos) << r.substr(0, 400);
  }
  // The new values of the audit rows joined into one text. This also covers the export rows, which
  // must say that numbers were sent without containing them.
  const std::string audited =
      query_text(*db, "SELECT group_concat(COALESCE(new_values, ''), '|') FROM audit_log").value_or("");
  for (const auto secret : {kSeededSsn, kSeededAccount, std::string_view("555566667777")})
    EXPECT_EQ(audited.find(secret), std::string::npos) << secret;
}

TEST_F(PayrollOperations, EachExportLeavesOneAuditRowByTheUserAndAFailedBuildNone) {
  const auto eve = depositor("Eve");
  // Gives Eve a Social Security number on top of her bank details, so both kinds of export have
  // something to carry. The reports below expect 123456789 and its last four.
  ask(pat, "update_employee", {{"employee", employee_record({{"id", eve}, {"first_name", "Eve"}, {"ssn", "123456789"}})}});
  const auto run = processed_run({eve});
  const auto bank = bank_account();
  ASSERT_TRUE(deposit_settings().is_object());
  const json efw2_options = {{"user_id", "ABCD1234"}, {"employment_code", "R"}, {"contact_name", "Pat"},
                             {"contact_phone", "5550104477"}, {"contact_email", "pat@example.test"}};

  // Refused builds first: nothing is exported.
  EXPECT_EQ(ask(pat, "render_w2_pdf", {{"year", 2019}})["err"]["code"], "not_found");
  // The reason for the refusal is not compared; what matters is that a failed build leaves neither
  // a filing nor an export row.
  EXPECT_TRUE(ask(pat, "render_efw2_file", {{"year", 2026}, {"options", {{"user_id", "short"},
                                                                         {"employment_code", "R"},
                                                                         {"contact_name", "Pat"},
                                                                         {"contact_phone", "1"},
                                                                         {"contact_email", "p@x.test"}}}})
                  .contains("err"));
  EXPECT_TRUE(ask(pat, "render_prenote_file", {{"employee_ids", json::array()}, {"effective_date", "2026-03-06"}})
                  .contains("err"));
  // Rita may read the report, as she does further down. Asking for the full numbers is what needs
  // the right to change payroll.
  EXPECT_EQ(err_only(ask(reader, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", true}})),
            err("not_permitted", "Filling in W-2s takes the employees' Social Security numbers, so it's for "
                                 "people who can change payroll."));
  // Checked after all the refusals, so a row left by any one of them would show. The later count
  // of exports starts from this zero.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE action = 'EXPORT'"), 0);
  EXPECT_EQ(count("filings"), 0);

  const json report = ask(pat, "get_w2_report", {{"tax_year", 2026}, {"full_ssns", true}});
  ASSERT_TRUE(report.is_object()) << report.dump();
  EXPECT_EQ(report["employees"][0]["employee_ssn"], "123456789");
  // This reading carries no full numbers and leaves no export row, which the total of five below
  // confirms.
  const json shortened = ask(reader, "get_w2_report", {{"tax_year", 2026}});
  // Built without the key: an encrypted number is not opened, at most its last four are shown.
  const json& short_ssn = shortened["employees"][0]["employee_ssn"];
  EXPECT_TRUE(short_ssn.is_null() || short_ssn == "6789") << short_ssn.dump();
  EXPECT_TRUE(ask(pat, "render_w2_pdf", {{"year", 2026}}).is_string());
  // A file name of blanks counts as none, so the host supplies W2REPORT-2026.txt.
  const json efw2 = ask(pat, "render_efw2_file", {{"year", 2026}, {"options", efw2_options}, {"file_name", "  "}});
  ASSERT_TRUE(efw2.is_object()) << efw2.dump();
  const auto filing = efw2["result"]["filing_id"].get<std::int64_t>();
  EXPECT_EQ(query_text(*db, "SELECT file_name FROM filings WHERE id = ?1", filing), "W2REPORT-2026.txt");
  const json deposit = ask(pat, "render_direct_deposit_file",
                           {{"request", {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", {eve}},
                                         {"effective_date", "2026-03-13"}}},
                            {"file_name", "march.ach"}});
  ASSERT_TRUE(deposit.is_object()) << deposit.dump();
  EXPECT_EQ(deposit["record"]["file_name"], "march.ach");
  // An ACH file starts with its file header: record type 1 followed by priority code 01, hence
  // "101".
  EXPECT_EQ(base64::decode(deposit["file"].get<std::string>()).value_or("").substr(0, 3), "101");
  const json prenote = ask(pat, "render_prenote_file", {{"employee_ids", {eve}}, {"effective_date", "2026-03-06"}});
  ASSERT_TRUE(prenote.is_object()) << prenote.dump();
  const auto prenote_id = prenote["record"]["id"].get<std::int64_t>();
  // No name was sent, so the default is built from the id of the stored file.
  EXPECT_EQ(prenote["record"]["file_name"], fmt::format("prenote-{}.ach", prenote_id));

  struct Row {
    std::string table;
    std::int64_t id;
    std::string sent;
  };
  // The report and the PDF have no row of their own, so their audit rows carry the tax year as the
  // record id. The filing and the two deposit files carry their own ids.
  const std::vector<Row> rows = {
      {"w2", 2026, "1 W-2 forms for 2026, with Social Security numbers"},
      {"w2", 2026, "W-2s for 2026 as a PDF, with Social Security numbers"},
      {"filings", filing, "W-2 e-file for 2026, with Social Security numbers"},
      {"direct_deposit_files", deposit["record"]["id"].get<std::int64_t>(),
       "Direct deposit file for 1 employees, with their bank account numbers"},
      {"direct_deposit_files", prenote_id, "Prenote file for 1 employees, with their bank account numbers"},
  };
  // The total rules out extra rows, and the loop then matches each expected one exactly once.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE action = 'EXPORT'"), 5);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sent);
    // The expected JSON is placed between quotes in the SQL text, so a sentence with an apostrophe
    // in it would break the query.
    EXPECT_EQ(query_int(*db,
                        fmt::format("SELECT COUNT(*) FROM audit_log WHERE action = 'EXPORT' AND table_name = '{}' "
                                    "AND record_id = ?1 AND user_id = 11 AND new_values = '{}'",
                                    r.table, json{{"sent", r.sent}}.dump()),
                        r.id),
              1);
  }
}

TEST_F(PayrollOperations, FilesWithEncryptedNumbersWaitForTheHostsPassword) {
  // Eve's details and the run are made while the host is unlocked; the lock comes after, so
  // encrypted numbers are already in place.
  const auto eve = depositor("Eve");
  const auto run = processed_run({eve});
  const auto bank = bank_account();
  ASSERT_TRUE(deposit_settings().is_object());
  lock();
  const json request = {{"request", {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", {eve}},
                                     {"effective_date", "2026-03-13"}}}};
  // Names bank account numbers only, unlike the sentence used when an employee's numbers are to be
  // stored.
  const std::string what =
      "The host machine is locked, so the bank account numbers it keeps can't be read. Unlock Velquorn on the host "
      "machine, then try again.";
  EXPECT_EQ(err_only(ask(pat, "render_direct_deposit_file", request)), err("host_locked", what));
  EXPECT_EQ(err_only(ask(pat, "render_prenote_file", {{"employee_ids", {eve}}, {"effective_date", "2026-03-06"}})),
            err("host_locked", what));
  // A refused file leaves neither a stored record nor an export row.
  EXPECT_EQ(count("direct_deposit_files"), 0);
  EXPECT_EQ(exports("direct_deposit_files"), 0);
  // Reads and the other writes need no password.
  EXPECT_TRUE(ask(pat, "get_direct_deposit_employees", nullptr).is_array());
  EXPECT_TRUE(ask(pat, "get_direct_deposit_settings", nullptr).is_object());
  EXPECT_TRUE(deposit_settings().is_object());
  // The save just above went through on the same locked host. This one adds an offset account,
  // which would have to be encrypted, and is refused for that.
  EXPECT_EQ(ask(pat, "save_direct_deposit_settings",
                {{"settings", {{"odfi_routing", "011000015"}, {"odfi_name", "B"}, {"company_name", "C"},
                               {"company_identification", "1123456789"}, {"immediate_origin", "123456789"},
                               {"immediate_origin_name", "S"}, {"entry_description", "PAYROLL"},
                               {"balanced", false}, {"offset_account", "12345"}, {"offset_account_type", "checking"}}}})
                ["err"]["code"],
            "host_locked");
  // Nothing encrypted is stored for Social Security numbers yet: the W-2 PDF still runs.
  EXPECT_TRUE(ask(pat, "render_w2_pdf", {{"year", 2026}}).is_string());
  // Clearing goes through while the host is still locked: it removes the numbers and has nothing
  // to encrypt or open.
  EXPECT_EQ(ask(pat, "clear_employee_bank_details", {{"employee_id", eve}}), json(nullptr));
  EXPECT_TRUE(ask(pat, "render_direct_deposit_file", request).contains("err")) << "no numbers left to send";
}

TEST_F(PayrollOperations, PrintedPaychecksAreNumberedOnlyWithADocumentThatCanBeSent) {
  const auto eve = employee();
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run(json::array({eve, bo}));
  const auto bank = bank_account();
  const json request = {{"request", {{"pay_run_id", run}, {"bank_account_id", bank},
                                     {"employee_ids", json::array({eve, bo})}, {"first_check_number", "1001"}}}};
  // Makes the finished reply too big to send. The limit is set back to 0 right after the call,
  // before anything is compared, because a limit left in place would reach the requests that
  // follow.
  boundary::set_reply_frame_limit(2000);
  const json refused = ask(pat, "render_paychecks_pdf", request);
  boundary::set_reply_frame_limit(0);
  EXPECT_EQ(err_only(refused), err("too_large", "That answer is too large to send over the network. Narrow it, or "
                                                "do this at the host machine."));
  // The numbers and the stored copies are undone together with the document, so the second attempt
  // can start at 1001 again.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM payroll_items WHERE check_number IS NOT NULL"), 0);
  EXPECT_EQ(count("paycheck_copies"), 0);

  const std::size_t seen = notices().size();
  const json printed = ask(pat, "render_paychecks_pdf", request);
  ASSERT_TRUE(printed.is_object()) << printed.dump().substr(0, 300);
  ASSERT_EQ(printed["checks"].size(), 2u);
  // Numbers run on from the first one in the order the employees were sent: Eve gets 1001 and Bo
  // 1002.
  EXPECT_EQ(printed["checks"][0]["check_number"], "1001");
  EXPECT_EQ(printed["checks"][1]["check_number"], "1002");
  // One notice for the run, although two paychecks were numbered.
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({notice("row_changed", "pay_runs", run)}));
  EXPECT_EQ(count("paycheck_copies"), 2);
  const auto pdf = base64::decode(printed["pdf"].get<std::string>());
  ASSERT_TRUE(pdf && pdf->starts_with("%PDF")) << "the document decodes to a PDF";
  // Reads the text back out of the PDF, so the numbers are shown to be on the printed page and not
  // just in the reply.
  const std::string shown = pdf_text(*pdf);
  EXPECT_NE(shown.find("1001"), std::string::npos);
  EXPECT_NE(shown.find("1002"), std::string::npos);
  // The stored copy comes back for one paycheck, as a document.
  const json copy = ask(pat, "render_paycheck_pdf", {{"pay_run_id", run}, {"employee_id", bo}});
  ASSERT_TRUE(copy.is_string()) << copy.dump().substr(0, 200);
  // Looks for Bo's own number, which ties the copy to his paycheck and not to Eve's.
  EXPECT_NE(pdf_text(base64::decode(copy.get<std::string>()).value_or("")).find("1002"), std::string::npos);
  // The same two ids sent as a bare array are refused, so a caller has to send them by name.
  EXPECT_EQ(err_only(ask(pat, "render_paycheck_pdf", json::array({run, bo}))),
            err("invalid_args", "invalid type: null, expected i64"));
}

TEST_F(PayrollOperations, PayRunEdgesAnsweredByTheHostsOwnWords) {
  const auto eve = employee();
  const auto processed = processed_run({eve});
  EXPECT_EQ(err_only(ask(pat, "delete_pay_run", {{"id", processed}})),
            err("business_rule", "Cannot delete a processed pay run. It has already been recorded in the ledger."));
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pay_runs WHERE id = ?1", processed), 1);
  // The splits are left out too, yet the answer is about the paycheck that can't be found.
  EXPECT_EQ(err_only(ask(pat, "save_payroll_item_splits", {{"payroll_item_id", 999999}})),
            err("not_found", "Not found: That paycheck isn't on a pay run."));
  // A draft's splits: the run's lease guards them, and the run is announced.
  const auto draft = draft_run({eve}, "2026-03-27");
  const auto item = query_int(*db, "SELECT id FROM payroll_items WHERE pay_run_id = ?1", draft);
  // Ann holds the run, and Pat's call names only a paycheck on it. It is still refused as busy, so
  // the run is looked up from the paycheck before the lease is checked.
  lease(ann, "pay_runs", draft);
  const json busy = ask(pat, "save_payroll_item_splits", {{"payroll_item_id", item}, {"splits", {{{"hours", 8}}}}});
  ASSERT_TRUE(busy.contains("err")) << busy.dump();
  EXPECT_EQ(busy["err"]["code"], "record_busy");
  ask(ann, "release_lease", {{"table", "pay_runs"}, {"id", draft}});
  const std::size_t seen = notices().size();
  const json splits = ask(pat, "save_payroll_item_splits",
                          {{"payroll_item_id", item}, {"splits", {{{"hours", 8}}, {{"hours", 0}}, {{"hours", 2.456}}}}});
  ASSERT_TRUE(splits.is_array()) << splits.dump();
  // Three splits go in, one of them with 0 hours, and two come back. The check is on how many are
  // kept, not on their hours.
  EXPECT_EQ(splits.size(), 2u);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({notice("row_changed", "pay_runs", draft)}));
  // The list leaves out nothing by default and refuses a null filter.
  EXPECT_EQ(ask(pat, "list_pay_runs", json::object()).size(), 2u);
  // An empty array is taken like an empty object: no filter, so both the processed run and the
  // draft are listed. A filter sent as null is not the same as one left out.
  EXPECT_EQ(ask(pat, "list_pay_runs", json::array()).size(), 2u);
  const json null_filter = ask(pat, "list_pay_runs", {{"filter", nullptr}});
  ASSERT_TRUE(null_filter.contains("err")) << null_filter.dump();
  EXPECT_EQ(null_filter["err"]["code"], "invalid_args");
  EXPECT_EQ(ask(pat, "list_employees", json::object()).size(), 1u);
  // Here too an explicit null is refused, where the runs created above simply leave "off_cycle"
  // out.
  EXPECT_EQ(err_only(ask(pat, "create_pay_run", {{"pay_period_start", "2026-01-01"}, {"pay_period_end", "2026-01-14"},
                                                 {"pay_date", "2026-01-16"}, {"off_cycle", nullptr}}))["err"]["code"],
            "invalid_args");
}

// The payroll operations the host serves, in byte order.
constexpr std::string_view kPayrollOperations[] = {
    "acknowledge_withholding_reclass", "adjust_pto_balance", "approve_pay_run", "assign_local_tax_to_employee",
    "check_prior_payroll", "clear_employee_bank_details", "create_employee", "create_garnishment",
    "create_local_tax_definition", "create_pay_run", "create_state_tax_table", "create_tax_payment",
    "delete_direct_deposit_file", "delete_employee", "delete_employer_suta_rate", "delete_garnishment",
    "delete_local_tax_definition", "delete_pay_run", "delete_prior_payroll", "delete_state_tax_table",
    "delete_tax_payment", "delete_workers_comp_class", "get_direct_deposit_employees",
    "get_direct_deposit_preview", "get_direct_deposit_settings", "get_employee", "get_employee_local_taxes",
    "get_employee_workers_comp_class", "get_employer_suta_rates", "get_filings", "get_form_940",
    "get_form_941", "get_form_94x", "get_garnishments", "get_local_tax_brackets", "get_local_tax_definitions",
    "get_new_hire_report", "get_pay_run", "get_pay_run_columns", "get_paycheck_reissues",
    "get_payroll_item_local_taxes", "get_payroll_item_splits", "get_prenote_files",
    "get_prevailing_wage_report", "get_pto_ledger", "get_state_certificate", "get_state_tax_brackets",
    "get_state_tax_tables", "get_states_missing_suta_rate", "get_tax_liability_summary",
    "get_tax_table_template", "get_tracked_hours", "get_voided_paychecks", "get_w2_report",
    "get_withholding_reclass_notice", "get_withholdings_owed", "get_workers_comp_classes",
    "get_workers_comp_report", "import_default_state_tables", "import_state_tax_table", "list_employees",
    "list_pay_runs", "list_prior_payroll", "list_tax_payments", "mark_filing_submitted",
    "mark_new_hire_reported", "move_contractor_to_vendors", "plan_final_pay", "process_pay_run",
    "rehire_employee", "reissue_paycheck", "remove_local_tax_from_employee", "remove_payroll_item",
    "render_direct_deposit_file", "render_efw2_file", "render_form_940_pdf", "render_form_941_pdf",
    "render_form_94x_pdf", "render_pay_stub_pdf", "render_paycheck_pdf", "render_paychecks_pdf",
    "render_prenote_file", "render_w2_pdf", "resolve_withholding_reclass", "save_direct_deposit_settings",
    "save_employer_suta_rate", "save_local_tax_brackets", "save_pay_run_columns", "save_payroll_item_splits",
    "save_workers_comp_class", "set_941_adjustments", "set_employee_workers_comp_class", "set_prior_payroll",
    "terminate_employee", "update_employee", "update_garnishment", "update_local_tax_definition",
    "update_payroll_item", "update_state_tax_table", "void_pay_run", "void_paycheck",
};

TEST_F(PayrollOperations, AnAdministratorReachesEveryPayrollOperation) {
  // Fails the build when a name is added to or dropped from the list without changing this number,
  // so the two are updated together.
  static_assert(std::size(kPayrollOperations) == 101);
  std::size_t reads = 0;
  for (const auto name : kPayrollOperations) {
    SCOPED_TRACE(std::string(name));
    const auto* op = boundary::find_operation(name);
    // Stops here if the name isn't served, because the next lines read through the pointer.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->area, Area::payroll);
    if (op->kind == boundary::OperationKind::read) ++reads;
    // Sent with no arguments, so many of these are refused for what is missing, and a write that
    // needs none really runs. The check is only that the host never answers not_available.
    const json reply = ask(admin, name, json::object());
    if (reply.contains("err")) {
      EXPECT_NE(reply["err"]["code"], "not_available");
    }
  }
  // An exact count, unlike the lower bound in the search for seeded numbers. A new payroll read
  // has to be added to the list and counted here.
  EXPECT_EQ(reads, 47u);
  // Someone without payroll is turned away before any of it runs.
  EXPECT_EQ(err_only(ask(bob, "list_employees", json::object())),
            err("not_permitted", "You don't have access to payroll."));
}

}  // namespace
}  // namespace velquorn::test
