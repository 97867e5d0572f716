#include "commands/payroll/w2_commands.h"

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/ascii.h"
#include "common/file_io.h"
#include "common/text.h"
#include "db/database.h"
#include "services/documents/tax_form_copies_pdf.h"
#include "services/payroll/efw2_service.h"
#include "services/payroll/w2_service.h"
#include "services/security/audit_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace w2_commands {

namespace {

// Every copy is written beside the chosen file and renamed into place: never a partial PDF.
Status save_pdf(const std::string& file_path, const Result<std::string>& bytes) {
  if (!bytes) return fail(bytes.error());
  return file_io::replace_file_contents(file_path, *bytes,
                                        {.failure_prefix = "Failed to save PDF: "});
}

}  // namespace

Result<models::W2Report> get_w2_report(db::Database& db, security::SessionKey& key,
                                       std::int32_t tax_year, std::optional<bool> full_ssns) {
  return w2_service::build_w2_report(db, tax_year, &key,
                                     full_ssns.value_or(false)
                                         ? w2_service::SsnReading::refuse_when_locked
                                         : w2_service::SsnReading::last_four_when_locked);
}

Status save_w2_pdf(db::Database& db, security::SessionKey& key, std::int32_t year,
                   std::string file_path) {
  return save_pdf(file_path, pdf_service::build_w2_pdf(db, year, &key));
}

Status save_1099nec_pdf(db::Database& db, security::SessionKey& key, std::int32_t year,
                        std::string file_path) {
  return save_pdf(file_path, pdf_service::build_1099nec_pdf(db, year, &key));
}

// The file is written beside the chosen path; its `filings` row is inserted, the file renamed
// into place, then COMMIT. Any failure leaves neither the file nor the row.
Result<models::Efw2Result> save_efw2_file(db::Database& db, security::SessionKey& key,
                                          std::int32_t year, models::Efw2Options options,
                                          std::string file_path) {
  auto file = efw2_service::build_efw2_file(db, year, options, &key);
  if (!file) return fail(file.error());
  auto staged = file_io::StagedFile::write(file_path, file->text, {.kind = ErrorKind::Validation});
  if (!staged) return fail(staged.error());
  return efw2_service::record_efw2_file(
      db, year, file_path, *file, [&] { return staged->place(); }, [&] { staged->withdraw(); });
}

namespace {

constexpr SecretsGate kStoredSsns{"SELECT EXISTS(SELECT 1 FROM employees WHERE ssn_encrypted LIKE 'ENC:%')",
                                  "Social Security numbers"};

std::int32_t year_of(const DrawCall& call) { return static_cast<std::int32_t>(call.whole("year")); }

// The name the client chose, kept exactly as sent, unless it is blank.
std::string file_name_or(const DrawCall& call, std::string fallback) {
  std::string name = call.text("file_name");
  return unicode::trim_white_space(name).empty() ? fallback : name;
}

// The export leaves its trace; a trace that cannot be written does not take the document back.
Result<DrawnDocument> draw_w2(const DrawCall& call) {
  auto pdf = pdf_service::build_w2_pdf(call.db, year_of(call), &call.key);
  if (!pdf) return fail(std::move(pdf.error()));
  (void)audit_service::log_export(call.db, "w2", year_of(call),
                                  fmt::format("W-2s for {} as a PDF, with Social Security numbers", year_of(call)));
  return DrawnDocument{std::move(*pdf)};
}

Result<DrawnDocument> draw_1099nec(const DrawCall& call) {
  return drawn_bytes(pdf_service::build_1099nec_pdf(call.db, year_of(call), &call.key));
}

Result<DrawnDocument> draw_efw2(const DrawCall& call) {
  auto options = call.member<models::Efw2Options>("options");
  if (!options) return fail(AppError::validation(call.unreadable));
  const std::int32_t year = year_of(call);
  auto file = efw2_service::build_efw2_file(call.db, year, *options, &call.key);
  if (!file) return fail(std::move(file.error()));
  auto filed = efw2_service::insert_efw2_filing(call.db, year, file_name_or(call, fmt::format("W2REPORT-{}.txt", year)),
                                                file->text, file->warnings, file->employee_records, file->total_wages);
  if (!filed) return fail(std::move(filed.error()));
  (void)audit_service::log_export(call.db, "filings", filed->filing_id,
                                  fmt::format("W-2 e-file for {}, with Social Security numbers", year));
  return DrawnDocument{std::move(file->text), *filed};
}

// The report a host answers. Without whole numbers it is built without a key, so no stored number
// is opened, and what is plain goes out as its last four digits; with them, it is left as a trace
// (one that cannot be written does not take the report back).
Result<json> host_w2_report(const DrawCall& call) {
  const auto year = static_cast<std::int32_t>(call.whole("taxYear"));
  const json& full = call.at("fullSsns");
  if (!full.is_boolean() || !full.get<bool>()) {
    auto report = w2_service::build_w2_report(call.db, year, nullptr);
    if (!report) return fail(std::move(report.error()));
    for (auto& e : report->employees) {
      if (!e.employee_ssn) continue;
      const std::string digits = ascii::keep_ascii_digits(*e.employee_ssn);
      if (digits.empty())
        e.employee_ssn.reset();
      else
        e.employee_ssn = digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
    }
    return json(*report);
  }
  auto report = w2_service::build_w2_report(call.db, year, &call.key, w2_service::SsnReading::refuse_when_locked);
  if (!report) return fail(std::move(report.error()));
  (void)audit_service::log_export(call.db, "w2", year,
                                  fmt::format("{} W-2 forms for {}, with Social Security numbers",
                                              report->employees.size(), year));
  return json(*report);
}

}  // namespace

// Whole numbers only for a payroll writer, while the stored ones can be read.
constexpr KeyedSteps kW2Report{
    .full_when = "fullSsns",
    .writers_only =
        "Filling in W-2s takes the employees' Social Security numbers, so it's for people who can change payroll.",
    .secrets = kStoredSsns,
    .call = &host_w2_report};

// Drawn with the employees' numbers: gated on what is stored, asked of a payroll writer.
constexpr HostDocument kW2{.effect = Effect::write,
                           .draw = &draw_w2,
                           .args_record = "YearArgs",
                           .i32_members = {"year"},
                           .secrets = kStoredSsns};
constexpr HostDocument k1099Nec{.draw = &draw_1099nec, .args_record = "YearArgs", .i32_members = {"year"}};
constexpr HostDocument kEfw2{.effect = Effect::write,
                             .draw = &draw_efw2,
                             .args_record = "Efw2Args",
                             .i32_members = {"year"},
                             .secrets = kStoredSsns};

}  // namespace w2_commands

void register_w2_commands(app::CommandTable& table) {
  using namespace registering;
  namespace wc = w2_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  // A host shortens the numbers, or gates, audits and sends them whole.
  table.add("get_w2_report",
            app::Contract{Area::payroll,
            Effect::read}.record("W2ReportArgs").whole_32("taxYear").keyed_by(wc::kW2Report),
            CommandKind::Async, &wc::get_w2_report,
            db, key, arg<std::int32_t>("taxYear"), opt<bool>("fullSsns"));
  table.add("save_w2_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_w2_pdf", RenderMode::save).draws(wc::kW2),
            CommandKind::Async, &wc::save_w2_pdf, db,
            key, arg<std::int32_t>("year"), arg<std::string>("filePath"));
  table.add("save_1099nec_pdf",
            app::Contract{Area::purchasing, Effect::file}.renders("render_1099nec_pdf",
            RenderMode::save).draws(wc::k1099Nec),
            CommandKind::Async,
            &wc::save_1099nec_pdf, db, key, arg<std::int32_t>("year"), arg<std::string>("filePath"));
  table.add("save_efw2_file",
            app::Contract{Area::payroll, Effect::write}.renders("render_efw2_file", RenderMode::save, "file", "result", true)
                .draws(wc::kEfw2),
            CommandKind::Async,
            &wc::save_efw2_file, db, key, arg<std::int32_t>("year"),
            arg<models::Efw2Options>("options"), arg<std::string>("filePath"));
  table.add("get_filings", app::Contract{Area::payroll, Effect::read}.record("FilingsArgs"), CommandKind::Async,
            &efw2_service::query_filings, db,
            opt<std::string>("formType"));
  table.add("mark_filing_submitted",
            app::Contract{Area::payroll, Effect::write}
                .record("FilingArgs")
                .writes({.table = "filings", .finish = Finish::write, .id_path = "filingId"}),
            CommandKind::Async,
            &efw2_service::set_filing_submitted, db, arg<std::int64_t>("filingId"));
}

}  // namespace velquorn
