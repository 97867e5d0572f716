#include "boundary/commands/payroll_handlers.h"

#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/payroll/employee_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/w2_service.h"
#include "services/security/audit_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::payroll {

namespace {

using args::Field;
using args::Presence;
using args::Schema;
using args::Type;
using Key = std::unique_ptr<security::SessionKey>;

constexpr std::string_view kEmployeeNumbers = "encryption key for Social Security and bank account numbers";
constexpr std::string_view kSsnWhat = "Social Security numbers";
constexpr std::string_view kBankWhat = "bank account numbers";
constexpr const char* kStoredSsns = "SELECT EXISTS(SELECT 1 FROM employees WHERE ssn_encrypted LIKE 'ENC:%')";

const Field kEmployeeFields[] = {
    {.name = "employee", .type = Type::object, .object_name = "Employee"},
    {.name = "expected_row_version", .presence = Presence::optional},
};
const Schema kEmployeeArgs{"EmployeeArgs", kEmployeeFields};
const Field kSettingsFields[] = {{.name = "settings", .type = Type::object, .object_name = "DirectDepositSettings"}};
const Schema kSettingsArgs{"SettingsArgs", kSettingsFields};
const Field kW2ReportFields[] = {
    {.name = "tax_year", .type = Type::i32},
    {.name = "full_ssns", .type = Type::boolean, .presence = Presence::defaulted, .default_json = "false"},
};
const Schema kW2ReportArgs{"W2ReportArgs", kW2ReportFields};

BoundaryError failed(const AppError& e) { return service_error(e); }

// The stored-values form of the host-locked gate: a holder with the host's password passes at
// once; without one, the operation still runs while nothing it must read is stored encrypted.
std::expected<Key, BoundaryError> require_secrets_readable(db::Database& db, const char* query,
                                                           std::string_view what) {
  auto key = credential_service::session_key_for_thread();
  if (credential_service::session_password(*key)) return key;
  bool encrypted = false;
  {
    auto c = db.lock();
    auto flag = db::one_row(db::query_int64(c, query));
    if (!flag) return std::unexpected(failed(flag.error()));
    encrypted = *flag != 0;
  }
  if (encrypted) return std::unexpected(host_locked_error(what));
  return key;
}

// The employee's arguments, checked before anything is stored: the numbers taken out of the
// record, cleaned and validated, then the key holder (behind the gate when a number is given).
struct EmployeeInput {
  models::Employee employee;
  std::optional<std::int64_t> expected;
  employee_service::StoredEmployeeIds stored;
};

std::expected<EmployeeInput, BoundaryError> employee_input(db::Database& db, const json& given, bool update) {
  auto read = read_args(kEmployeeArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto employee = member_as<models::Employee>(*read, "employee");
  if (!employee) return std::unexpected(std::move(employee.error()));
  EmployeeInput in{std::move(*employee), std::nullopt, {}};
  if (const json& v = (*read)["expected_row_version"]; v.is_number_integer()) in.expected = v.get<std::int64_t>();
  auto digits = employee_service::validate_employee_ids(in.employee);
  if (!digits) return std::unexpected(BoundaryError::make("validation", std::move(digits.error())));
  const bool secret = digits->ssn || digits->bank_routing_number || digits->bank_account_number;
  Key key;
  if (secret) {
    auto gated = require_host_unlocked(db, kEmployeeNumbers);
    if (!gated) return std::unexpected(std::move(gated.error()));
    key = std::move(*gated);
  } else {
    key = credential_service::session_key_for_thread();
  }
  if (update && !in.employee.id) return std::unexpected(invalid_args("Employee ID required"));
  // Encrypted before the write begins: the key's derivation does not hold the company's lock.
  auto stored = employee_service::protect_employee_ids(db, *key, *digits);
  if (!stored) return std::unexpected(BoundaryError::make("validation", stored.error().to_string()));
  in.stored = std::move(*stored);
  return in;
}

}  // namespace

BoundaryResult create_employee(RemoteSession& session, json given) {
  db::Database& db = *session.database;
  auto in = employee_input(db, given, false);
  if (!in) return std::unexpected(std::move(in.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  // The row and its numbers in one write: an employee is never left without the numbers sent.
  auto id = employee_service::insert_employee_row(db, in->employee);
  if (!id) return std::unexpected(failed(id.error()));
  if (auto r = employee_service::write_employee_ids(db, *id, in->stored); !r)
    return std::unexpected(BoundaryError::make("validation", r.error().to_string()));
  if (auto r = write.finish(Finish::create, "employees", *id); !r) return std::unexpected(std::move(r.error()));
  auto stored = payroll_loaders::load_employee(db, *id);
  if (!stored) return std::unexpected(failed(stored.error()));
  json reply = *stored;
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult update_employee(RemoteSession& session, json given) {
  db::Database& db = *session.database;
  auto in = employee_input(db, given, true);
  if (!in) return std::unexpected(std::move(in.error()));
  const std::int64_t id = *in->employee.id;
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.check_not_held_by_other("employees", id); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.check_row_version("employees", id, in->expected); !r)
    return std::unexpected(std::move(r.error()));
  if (auto r = employee_service::update_employee_row(db, in->employee); !r) return std::unexpected(failed(r.error()));
  if (auto r = employee_service::write_employee_ids(db, id, in->stored); !r)
    return std::unexpected(BoundaryError::make("validation", r.error().to_string()));
  if (auto r = write.finish(Finish::update, "employees", id); !r) return std::unexpected(std::move(r.error()));
  auto stored = payroll_loaders::load_employee(db, id);
  if (!stored) return std::unexpected(failed(stored.error()));
  json reply = *stored;
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult save_direct_deposit_settings(RemoteSession& session, json given) {
  auto read = read_args(kSettingsArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto settings = member_as<models::DirectDepositSettings>(*read, "settings");
  if (!settings) return std::unexpected(std::move(settings.error()));
  db::Database& db = *session.database;
  const bool new_number =
      settings->offset_account && settings->offset_account->find_first_of("0123456789") != std::string::npos;
  Key key;
  if (new_number) {
    auto gated = require_host_unlocked(db, kBankWhat);
    if (!gated) return std::unexpected(std::move(gated.error()));
    key = std::move(*gated);
  } else {
    key = credential_service::session_key_for_thread();
  }
  auto stored = direct_deposit_service::store_direct_deposit_settings(db, *key, std::move(*settings));
  if (!stored) return std::unexpected(failed(stored.error()));
  return json(*stored);
}

BoundaryResult get_w2_report(RemoteSession& session, json given) {
  auto read = read_args(kW2ReportArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  const auto year = (*read)["tax_year"].get<std::int32_t>();
  db::Database& db = *session.database;
  if (!(*read)["full_ssns"].get<bool>()) {
    // Built without a key: no stored number is opened, and what is plain goes out as its last four.
    auto report = w2_service::build_w2_report(db, year, nullptr);
    if (!report) return std::unexpected(failed(report.error()));
    for (auto& e : report->employees) {
      if (!e.employee_ssn) continue;
      const std::string digits = [&] {
        std::string d;
        for (const char c : *e.employee_ssn)
          if (c >= '0' && c <= '9') d += c;
        return d;
      }();
      if (digits.empty())
        e.employee_ssn.reset();
      else
        e.employee_ssn = digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
    }
    return json(*report);
  }
  if (!session.grants.can_write(Area::payroll))
    return std::unexpected(BoundaryError::make(
        "not_permitted",
        "Filling in W-2s takes the employees' Social Security numbers, so it's for people who can change payroll."));
  auto key = require_secrets_readable(db, kStoredSsns, kSsnWhat);
  if (!key) return std::unexpected(std::move(key.error()));
  auto report = w2_service::build_w2_report(db, year, key->get(), w2_service::SsnReading::refuse_when_locked);
  if (!report) return std::unexpected(failed(report.error()));
  // The export leaves its trace; a trace that cannot be written does not take the report back.
  (void)audit_service::log_export(db, "w2", year,
             fmt::format("{} W-2 forms for {}, with Social Security numbers", report->employees.size(), year));
  return json(*report);
}

}  // namespace velquorn::boundary::commands::payroll
