/*
 * Registers the employee commands and supplies the steps that keep an employee's Social Security
 * and bank numbers apart from the rest of the record. The steps hand on one set of JSON arguments:
 * the numbers are checked, then sealed and moved out of the employee into a member of their own,
 * then stored with the row, and the stored employee is read back as the answer. Creating and
 * updating share these steps except for the one that stores. The commands themselves point
 * straight at the service and loader functions.
 */
#include "commands/payroll/payroll_commands.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace payroll_commands {

namespace {

namespace es = employee_service;

// The three numbers the employee form may send, as the record's own members.
constexpr std::array<const char*, 3> kNumberMembers = {"ssn", "bank_routing_number", "bank_account_number"};

// The numbers' own check, before any lease or version is looked at: the refusal is the bare sentence.
std::optional<CheckRefusal> check_numbers(const json& args) {
  // The lambda answers with the refusal's sentence, or with nothing when the numbers pass. The
  // digits it works out are dropped; digits_of derives them again when they are to be sealed.
  return app::check_record<models::Employee>(args, "employee", [](models::Employee& e) -> std::optional<std::string> {
    auto digits = es::validate_employee_ids(e);
    if (!digits) return std::move(digits.error());
    return std::nullopt;
  });
}

// Gives nothing both for an employee that cannot be read and for numbers that fail validation. The
// callers treat that differently: carries_numbers answers false, seal_numbers refuses the call.
std::optional<es::EmployeeIdDigits> digits_of(const json& args) {
  models::Employee e;
  try {
    // at() throws when "employee" is missing and get_to() when a member has the wrong type. Both
    // are caught here, so malformed arguments become an empty result.
    args.at("employee").get_to(e);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  auto digits = es::validate_employee_ids(e);
  if (!digits) return std::nullopt;
  return std::move(*digits);
}

bool carries_numbers(const json& args) {
  const auto digits = digits_of(args);
  // One number is enough: an employee sent with only a bank account number answers true.
  return digits && (digits->ssn || digits->bank_routing_number || digits->bank_account_number);
}

// The keys written here are the ones sealed_of looks up; a key renamed in one place only would
// read back as absent, with no error.
json sealed_json(const es::StoredEmployeeIds& s) {
  return json{{"ssn", s.ssn},
              {"ssn_last_four", s.ssn_last_four},
              {"bank_routing_number", s.bank_routing_number},
              {"bank_account_number", s.bank_account_number},
              {"bank_account_last_four", s.bank_account_last_four}};
}

// The result is filled by position. The values all have the same type, so two of them swapped
// would still compile and put a number in the wrong field.
es::StoredEmployeeIds sealed_of(const json& v) {
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto it = v.find(key);
    // A missing key and a value that is not a string, null included, both count as absent: {"ssn":
    // null} and {} give the same result.
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  return {text("ssn"), text("ssn_last_four"), text("bank_routing_number"), text("bank_account_number"),
          text("bank_account_last_four")};
}

// Sits beside "employee" at the top level of the arguments, not inside it, so reading the employee
// record never meets it.
constexpr const char* kSealed = "sealedNumbers";

// The numbers sealed by the host's key before the write opens; the record goes on without them.
std::expected<json, CheckRefusal> seal_numbers(const DrawCall& call) {
  auto digits = digits_of(call.args);
  if (!digits) return std::unexpected(CheckRefusal{false, "The employee's numbers could not be read."});
  auto stored = es::protect_employee_ids(call.db, call.key, *digits);
  if (!stored) return std::unexpected(CheckRefusal{false, stored.error().to_string()});
  // The call is const, so the change is made on a copy, and that copy is what the next step
  // receives.
  json sealed = call.args;
  // Takes the plain numbers out so that only their sealed forms travel on. Erasing a key that is
  // not there does nothing, so an employee sent with just one number passes too. "employee" is
  // known to exist, since digits_of has already read it.
  for (const char* member : kNumberMembers) sealed["employee"].erase(member);
  sealed[kSealed] = sealed_json(*stored);
  return sealed;
}

// The row and its sealed numbers in one write: an employee is never left without the numbers sent.
Result<json> store_new_employee(const DrawCall& call) {
  auto e = call.member<models::Employee>("employee");
  if (!e) return fail(AppError::validation(call.unreadable));
  // The row goes first because the insert yields the id under which the numbers are written.
  auto id = es::insert_employee_row(call.db, *e);
  if (!id) return fail(std::move(id.error()));
  // Needs the member that seal_numbers added to the arguments.
  if (auto r = es::write_employee_ids(call.db, *id, sealed_of(call.at(kSealed))); !r) return fail(std::move(r.error()));
  return json{{"id", *id}};
}

Result<json> store_changed_employee(const DrawCall& call) {
  auto e = call.member<models::Employee>("employee");
  if (!e) return fail(AppError::validation(call.unreadable));
  if (auto r = es::update_employee_row(call.db, *e); !r) return fail(std::move(r.error()));
  // An id left out becomes 0 here, for the numbers and for the reply alike. The update_employee
  // entry states its own refusal for a missing employee id.
  const std::int64_t id = e->id.value_or(0);
  if (auto r = es::write_employee_ids(call.db, id, sealed_of(call.at(kSealed))); !r) return fail(std::move(r.error()));
  return json{{"id", id}};
}

// The employee as stored once stamped, its version moved by the stamp: what the form saves next.
Result<json> stored_employee(db::Database& db, std::int64_t id) {
  auto stored = payroll_loaders::load_employee(db, id);
  if (!stored) return fail(std::move(stored.error()));
  return json(*stored);
}

constexpr std::string_view kNumbersKey = "encryption key for Social Security and bank account numbers";

}  // namespace

// Differs from kChangedEmployee only in .call, so a change to how numbers are detected or sealed
// reaches both commands.
constexpr KeyedSteps kNewEmployee{.carries = &carries_numbers,
                                  .what = kNumbersKey,
                                  .seal = &seal_numbers,
                                  .call = &store_new_employee,
                                  .answer = &stored_employee};
constexpr KeyedSteps kChangedEmployee{.carries = &carries_numbers,
                                      .what = kNumbersKey,
                                      .seal = &seal_numbers,
                                      .call = &store_changed_employee,
                                      .answer = &stored_employee};

}  // namespace payroll_commands

void register_payroll_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = payroll_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");

  table.add("get_employees",
            app::Contract{Area::payroll, Effect::read}.renamed("list_employees").record("EmployeeListArgs"),
            CommandKind::Async, &employee_service::query_employees,
            db, app::dflt<employee_service::EmployeeFilter>("filter"));
  // The same loader that stored_employee uses, so the answer to a save and a later fetch come from
  // one place.
  table.add("get_employee", app::Contract{Area::payroll, Effect::read}.record("IdArgs"), CommandKind::Async,
            &payroll_loaders::load_employee, db, arg<std::int64_t>("id"));
  // On a host the numbers are checked first, wait for the host's key, and are sealed before the
  // write opens; the row and the sealed numbers are then stored together.
  table.add("create_employee",
            app::Contract{Area::payroll, Effect::write}
                .record("EmployeeArgs")
                .writes({.table = "employees", .finish = Finish::create, .reads_version = true,
            .check = &pc::check_numbers})
                .keyed_by(pc::kNewEmployee),
            CommandKind::Async, &employee_service::create_employee, db, key, arg<models::Employee>("employee"));
  // The row is found through "employee.id": {"employee": {"id": 7}} points at employee 7.
  // create_employee states no such path, as its id exists only after the insert.
  table.add("update_employee",
            app::Contract{Area::payroll, Effect::write}
                .record("EmployeeArgs")
                .writes({.table = "employees",
                         .finish = Finish::update,
                         .id_path = "employee.id",
                         .missing_id = {"invalid_args", "Employee ID required"},
                         .lease = true,
                         .version = true,
                         .check = &pc::check_numbers})
                .keyed_by(pc::kChangedEmployee),
            CommandKind::Async, &employee_service::update_employee, db, key, arg<models::Employee>("employee"));
}

}  // namespace velquorn
