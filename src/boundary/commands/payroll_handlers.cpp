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
#include "boundary/wire.h"
#include "common/base64.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/documents/pay_statement_pdf.h"
#include "services/documents/paycheck_pdf.h"
#include "services/documents/tax_form_copies_pdf.h"
#include "services/documents/tax_form_pdf.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/payroll/efw2_service.h"
#include "services/payroll/employee_service.h"
#include "services/payroll/pay_run_service.h"
#include "services/payroll/paycheck_printing.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/state_tax_service.h"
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
constexpr const char* kStoredBankNumbers =
    "SELECT EXISTS(SELECT 1 FROM employees WHERE bank_routing_number LIKE 'ENC:%' OR bank_account_number LIKE "
    "'ENC:%') OR EXISTS(SELECT 1 FROM direct_deposit_settings WHERE offset_account LIKE 'ENC:%')";

const Field kEmployeeFields[] = {
    {.name = "employee", .type = Type::object, .object_name = "Employee"},
    {.name = "expected_row_version", .presence = Presence::optional},
};
const Schema kEmployeeArgs{"EmployeeArgs", kEmployeeFields};
const Field kSplitItem{.name = "item", .type = Type::value};
const Field kSplitFields[] = {
    {.name = "payroll_item_id"},
    {.name = "splits", .type = Type::list, .presence = Presence::defaulted, .default_json = "[]", .item = &kSplitItem},
};
const Schema kSplitArgs{"SplitArgs", kSplitFields};
const Field kTableFields[] = {{.name = "table", .type = Type::object, .object_name = "StateTaxTable"}};
const Schema kTableArgs{"TableArgs", kTableFields};
const Field kSettingsFields[] = {{.name = "settings", .type = Type::object, .object_name = "DirectDepositSettings"}};
const Schema kSettingsArgs{"SettingsArgs", kSettingsFields};
const Field kW2ReportFields[] = {
    {.name = "tax_year", .type = Type::i32},
    {.name = "full_ssns", .type = Type::boolean, .presence = Presence::defaulted, .default_json = "false"},
};
const Schema kW2ReportArgs{"W2ReportArgs", kW2ReportFields};
const Field kYearFields[] = {{.name = "year", .type = Type::i32}};
const Schema kYearArgs{"YearArgs", kYearFields};
const Field kQuarterFields[] = {{.name = "year", .type = Type::i32}, {.name = "quarter", .type = Type::i32}};
const Schema kQuarterArgs{"QuarterArgs", kQuarterFields};
const Field kFormNameFields[] = {{.name = "year", .type = Type::i32}, {.name = "form_name", .type = Type::text}};
const Schema kFormNameArgs{"FormNameArgs", kFormNameFields};
const Field kEfw2Fields[] = {
    {.name = "year", .type = Type::i32},
    {.name = "options", .type = Type::object, .object_name = "Efw2Options"},
    {.name = "file_name", .type = Type::text, .presence = Presence::optional},
};
const Schema kEfw2Args{"Efw2Args", kEfw2Fields};
const Field kDepositFileFields[] = {
    {.name = "request", .type = Type::object, .object_name = "DirectDepositRequest"},
    {.name = "file_name", .type = Type::text, .presence = Presence::optional},
};
const Schema kDepositFileArgs{"DepositFileArgs", kDepositFileFields};
const Field kEmployeeIdItem{.name = "item"};
const Field kPrenoteFields[] = {
    {.name = "employee_ids", .type = Type::list, .item = &kEmployeeIdItem},
    {.name = "effective_date", .type = Type::text},
    {.name = "file_name", .type = Type::text, .presence = Presence::optional},
};
const Schema kPrenoteArgs{"PrenoteArgs", kPrenoteFields};
const Field kPaychecksFields[] = {{.name = "request", .type = Type::object, .object_name = "PrintPaychecksRequest"}};
const Schema kPaychecksArgs{"PaychecksArgs", kPaychecksFields};
const Field kStubFields[] = {{.name = "pay_run_id"}, {.name = "employee_id"}};
const Schema kStubArgs{"StubArgs", kStubFields};

BoundaryError failed(const AppError& e) { return service_error(e); }

std::string base64_of(std::string_view bytes) { return base64::encode(bytes); }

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

// One code point of UTF-8 text at `i`, advancing past it; a broken sequence is one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += extra + 1;
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The name the client chose, kept exactly as sent, unless it is blank.
std::string file_name_or_default(const json& sent, std::string fallback) {
  if (!sent.is_string()) return fallback;
  const auto& name = sent.get_ref<const std::string&>();
  for (std::size_t i = 0; i < name.size();)
    if (!is_white_space(next_code_point(name, i))) return name;
  return fallback;
}

// The export leaves its trace; a trace that cannot be written does not take the document back.
void log_export(db::Database& db, std::string_view subject, std::int64_t id, const std::string& description) {
  (void)audit_service::log_export(db, subject, id, description);
}

Status rename_direct_deposit_file(db::Database& db, std::int64_t id, const std::string& name) {
  auto c = db.lock();
  return db::execute(c, "UPDATE direct_deposit_files SET file_name = ?1 WHERE id = ?2", name, id);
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

BoundaryResult document(const Result<std::string>& bytes) {
  if (!bytes) return std::unexpected(failed(bytes.error()));
  return json(base64_of(*bytes));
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

BoundaryResult save_payroll_item_splits(RemoteSession& session, json given) {
  auto read = read_args(kSplitArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto splits = member_as<std::vector<models::PayrollItemSplit>>(*read, "splits");
  if (!splits) return std::unexpected(std::move(splits.error()));
  const std::int64_t item = (*read)["payroll_item_id"].get<std::int64_t>();
  db::Database& db = *session.database;
  std::optional<std::int64_t> run;
  {
    auto c = db.lock();
    // Any failure reads as no run: the paycheck is then answered as not found.
    if (auto v = db::query_int64(c, "SELECT pay_run_id FROM payroll_items WHERE id = ?1", item); v && *v)
      run = **v;
  }
  if (!run) return std::unexpected(failed(AppError::not_found("That paycheck isn't on a pay run.")));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.check_not_held_by_other("pay_runs", *run); !r) return std::unexpected(std::move(r.error()));
  auto stored = pay_run_service::replace_payroll_item_splits(db, item, *splits);
  if (!stored) return std::unexpected(failed(stored.error()));
  write.announce("pay_runs", *run);
  json reply = *stored;
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult update_state_tax_table(RemoteSession& session, json given) {
  auto read = read_args(kTableArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto table = member_as<models::StateTaxTable>(*read, "table");
  if (!table) return std::unexpected(std::move(table.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = state_tax_service::modify_state_tax_table(*session.database, *table); !r)
    return std::unexpected(failed(r.error()));
  if (table->id)
    if (auto r = write.finish(Finish::write, "state_tax_tables", *table->id); !r)
      return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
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
  log_export(db, "w2", year,
             fmt::format("{} W-2 forms for {}, with Social Security numbers", report->employees.size(), year));
  return json(*report);
}

BoundaryResult render_w2_pdf(RemoteSession& session, json given) {
  auto read = read_args(kYearArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  const auto year = (*read)["year"].get<std::int32_t>();
  db::Database& db = *session.database;
  auto key = require_secrets_readable(db, kStoredSsns, kSsnWhat);
  if (!key) return std::unexpected(std::move(key.error()));
  auto pdf = pdf_service::build_w2_pdf(db, year, key->get());
  if (!pdf) return std::unexpected(failed(pdf.error()));
  log_export(db, "w2", year, fmt::format("W-2s for {} as a PDF, with Social Security numbers", year));
  return json(base64_of(*pdf));
}

BoundaryResult render_efw2_file(RemoteSession& session, json given) {
  auto read = read_args(kEfw2Args, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto options = member_as<models::Efw2Options>(*read, "options");
  if (!options) return std::unexpected(std::move(options.error()));
  const auto year = (*read)["year"].get<std::int32_t>();
  db::Database& db = *session.database;
  auto key = require_secrets_readable(db, kStoredSsns, kSsnWhat);
  if (!key) return std::unexpected(std::move(key.error()));
  auto file = efw2_service::build_efw2_file(db, year, *options, key->get());
  if (!file) return std::unexpected(failed(file.error()));
  const std::string name = file_name_or_default((*read)["file_name"], fmt::format("W2REPORT-{}.txt", year));
  auto filed = efw2_service::insert_efw2_filing(db, year, name, file->text, file->warnings, file->employee_records,
                                                file->total_wages);
  if (!filed) return std::unexpected(failed(filed.error()));
  log_export(db, "filings", filed->filing_id,
             fmt::format("W-2 e-file for {}, with Social Security numbers", year));
  return json{{"file", base64_of(file->text)}, {"result", *filed}};
}

BoundaryResult render_direct_deposit_file(RemoteSession& session, json given) {
  auto read = read_args(kDepositFileArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto request = member_as<models::DirectDepositRequest>(*read, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  db::Database& db = *session.database;
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.check_not_held_by_other("pay_runs", request->pay_run_id); !r)
    return std::unexpected(std::move(r.error()));
  auto key = require_secrets_readable(db, kStoredBankNumbers, kBankWhat);
  if (!key) return std::unexpected(std::move(key.error()));
  auto made = direct_deposit_service::build_payroll_ach_file(db, **key, *request, nullptr);
  if (!made) return std::unexpected(failed(made.error()));
  made->file.file_name =
      file_name_or_default((*read)["file_name"], fmt::format("direct-deposit-{}.ach", made->file.id));
  if (auto r = rename_direct_deposit_file(db, made->file.id, *made->file.file_name); !r)
    return std::unexpected(failed(r.error()));
  if (auto r = write.finish(Finish::write, "pay_runs", request->pay_run_id); !r)
    return std::unexpected(std::move(r.error()));
  write.announce("bank_accounts", request->bank_account_id);
  log_export(db, "direct_deposit_files", made->file.id,
             fmt::format("Direct deposit file for {} employees, with their bank account numbers",
                         made->file.entry_count));
  json reply{{"file", base64_of(made->text)}, {"record", made->file}};
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult render_prenote_file(RemoteSession& session, json given) {
  auto read = read_args(kPrenoteArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  const auto employee_ids = (*read)["employee_ids"].get<std::vector<std::int64_t>>();
  const auto effective_date = (*read)["effective_date"].get<std::string>();
  db::Database& db = *session.database;
  auto key = require_secrets_readable(db, kStoredBankNumbers, kBankWhat);
  if (!key) return std::unexpected(std::move(key.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto made = direct_deposit_service::build_prenote_file(db, **key, employee_ids, effective_date, nullptr);
  if (!made) return std::unexpected(failed(made.error()));
  made->file.file_name = file_name_or_default((*read)["file_name"], fmt::format("prenote-{}.ach", made->file.id));
  if (auto r = rename_direct_deposit_file(db, made->file.id, *made->file.file_name); !r)
    return std::unexpected(failed(r.error()));
  log_export(db, "direct_deposit_files", made->file.id,
             fmt::format("Prenote file for {} employees, with their bank account numbers", made->file.entry_count));
  json reply{{"file", base64_of(made->text)}, {"record", made->file}};
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult render_paychecks_pdf(RemoteSession& session, json given) {
  auto read = read_args(kPaychecksArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto request = member_as<models::PrintPaychecksRequest>(*read, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  db::Database& db = *session.database;
  // The numbers, the drawing and the stored copies stand or fall together with the reply: one
  // too large to send takes the numbering back.
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto printed = paycheck_service::assign_paycheck_numbers(db, *request);
  if (!printed) return std::unexpected(failed(printed.error()));
  std::vector<std::int64_t> employee_ids;
  employee_ids.reserve(printed->size());
  for (const auto& p : *printed) employee_ids.push_back(p.employee_id);
  auto sheets = pdf_service::load_paycheck_sheets(db, request->pay_run_id, employee_ids);
  if (!sheets) return std::unexpected(failed(sheets.error()));
  auto pdf = pdf_service::draw_paychecks(*sheets, 0, sheets->sheets.size());
  if (!pdf) return std::unexpected(failed(pdf.error()));
  if (auto r = pdf_service::store_paycheck_copies(db, *sheets); !r) return std::unexpected(failed(r.error()));
  write.announce("pay_runs", request->pay_run_id);
  json reply{{"pdf", base64_of(*pdf)}, {"checks", *printed}};
  pdf->clear();
  const std::size_t size = wire::write_boundary_reply(UINT64_MAX, BoundaryResult(reply)).size();
  if (size > reply_frame_limit()) return std::unexpected(too_large_error());
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

BoundaryResult render_pay_stub_pdf(RemoteSession& session, json given) {
  auto read = read_args(kStubArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  return document(pdf_service::build_pay_stub_pdf(*session.database, (*read)["pay_run_id"].get<std::int64_t>(),
                                                  (*read)["employee_id"].get<std::int64_t>()));
}

BoundaryResult render_paycheck_pdf(RemoteSession& session, json given) {
  // Two members picked by name: no record, so an array or a missing member reads as null.
  std::int64_t ids[2] = {0, 0};
  const char* names[2] = {"pay_run_id", "employee_id"};
  for (int i = 0; i < 2; ++i) {
    const json v = given.is_object() && given.contains(names[i]) ? given[names[i]] : json(nullptr);
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::unexpected(invalid_args(fmt::format("invalid value: {}, expected i64", args::describe_found(v))));
    if (!v.is_number_integer())
      return std::unexpected(invalid_args(fmt::format("invalid type: {}, expected i64", args::describe_found(v))));
    ids[i] = v.get<std::int64_t>();
  }
  auto check = pdf_service::load_printed_paycheck_pdf(*session.database, ids[0], ids[1]);
  if (!check) return std::unexpected(failed(check.error()));
  return json(base64_of(check->pdf));
}

BoundaryResult render_form_941_pdf(RemoteSession& session, json given) {
  auto read = read_args(kQuarterArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  return document(pdf_service::build_form_941_pdf(*session.database, (*read)["year"].get<std::int32_t>(),
                                                  (*read)["quarter"].get<std::int32_t>()));
}

BoundaryResult render_form_940_pdf(RemoteSession& session, json given) {
  auto read = read_args(kYearArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  return document(pdf_service::build_form_940_pdf(*session.database, (*read)["year"].get<std::int32_t>()));
}

BoundaryResult render_form_94x_pdf(RemoteSession& session, json given) {
  auto read = read_args(kFormNameArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  return document(pdf_service::build_form_94x_pdf(*session.database, (*read)["year"].get<std::int32_t>(),
                                                  (*read)["form_name"].get<std::string>()));
}

}  // namespace velquorn::boundary::commands::payroll
