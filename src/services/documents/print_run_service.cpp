/*
 * Prints checks in four kinds of step: number or mark them, draw the document, put the file in
 * place, then commit. The shared routine holds the database lock and one transaction around all of
 * it, and a failing step ends the run with its own error. Each public function supplies only two
 * callbacks, one that changes the records and one that returns the PDF bytes. The paycheck and
 * register runs pass data from the first callback to the second through a local vector, so the
 * drawing depends on the numbering having run first.
 */
#include "services/documents/print_run_service.h"

#include "db/database.h"
#include "services/banking/register_check_service.h"
#include "services/documents/check_pdf.h"
#include "services/documents/paycheck_pdf.h"
#include "services/documents/vendor_checks_pdf.h"
#include "services/payroll/paycheck_printing.h"
#include "services/purchases/vendor_payment_service.h"

namespace velquorn::print_run_service {

namespace {

constexpr std::string_view kSavePdf = "Failed to save PDF: ";

// A step's answer kept for the steps after it.
template <class T>
Status keep(Result<T> answer, T& into) {
  // On failure the target stays untouched and only the error travels on, so a later step never
  // reads a half-filled answer.
  if (!answer) return fail(answer.error());
  into = std::move(*answer);
  return {};
}

}  // namespace

// The lock, the transaction and the staged file are locals declared in that order. They are
// destroyed in reverse, so on an early return the transaction ends while the lock is still held.
Status run(db::Database& db, std::string_view file_path, const file_io::SaveOptions& save,
           const Steps& steps) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  // Numbering comes before drawing because the drawing shows the numbers just assigned.
  if (auto numbered = steps.number(); !numbered) return numbered;
  auto bytes = steps.draw();
  if (!bytes) return fail(bytes.error());
  auto staged = file_io::StagedFile::write(file_path, *bytes, save);
  if (!staged) return fail(staged.error());
  // In place before COMMIT: a file that cannot take its place leaves nothing numbered.
  if (auto placed = staged->place(); !placed) return placed;
  // By now the document already stands under its final name, so a failed commit has to withdraw it
  // explicitly; otherwise checks would exist on file with no numbers in the books.
  if (auto committed = tx->commit(); !committed) {
    staged->withdraw();
    return committed;
  }
  return {};
}

Result<std::vector<models::PrintedPaycheck>> print_paychecks(
    db::Database& db, const models::PrintPaychecksRequest& request, std::string_view file_path) {
  // Filled by the number step, read by the draw step, and returned only once the run has
  // committed.
  std::vector<models::PrintedPaycheck> printed;
  auto done = run(db, file_path, {.failure_prefix = kSavePdf, .kind = ErrorKind::Validation},
                  {.number =
                       [&] {
                         return keep(paycheck_service::assign_paycheck_numbers(db, request), printed);
                       },
                   .draw = [&]() -> Result<std::string> {
                     // The sheets are asked for by the employees that were actually numbered, in
                     // the order of the numbering's answer, not by the request.
                     std::vector<std::int64_t> employee_ids;
                     employee_ids.reserve(printed.size());
                     for (const auto& p : printed) employee_ids.push_back(p.employee_id);
                     // Read once for the printed document and the stored copies alike.
                     auto sheets =
                         pdf_service::load_paycheck_sheets(db, request.pay_run_id, employee_ids);
                     if (!sheets) return fail(sheets.error());
                     auto pdf = pdf_service::draw_paychecks(*sheets, 0, sheets->sheets.size());
                     if (!pdf) return fail(pdf.error());
                     // Storing happens inside the same transaction, so a later failure to write or
                     // place the file undoes the stored copies too.
                     if (auto stored = pdf_service::store_paycheck_copies(db, *sheets); !stored)
                       return fail(stored.error());
                     return pdf;
                   }});
  if (!done) return fail(done.error());
  return printed;
}

Status print_vendor_checks(db::Database& db, const std::vector<std::int64_t>& ids,
                           std::string_view file_path) {
  // No error kind is named here, so a failed save carries the default of SaveOptions, unlike the
  // two runs that ask for Validation.
  return run(db, file_path, {.failure_prefix = kSavePdf},
             {.number = [&] { return vendor_payment_service::mark_vendor_payments_printed(db, ids); },
              .draw = [&] { return pdf_service::generate_vendor_checks_pdf(db, ids); }});
}

Result<std::vector<models::PrintedCheck>> print_register_checks(
    db::Database& db, const models::PrintRegisterChecks& request, std::string_view file_path) {
  // Holds the prepared checks for both the drawing and the answer built after the commit.
  std::vector<models::RegisterEntryDetail> checks;
  auto done = run(db, file_path, {.failure_prefix = kSavePdf, .kind = ErrorKind::Validation},
                  {.number =
                       [&] {
                         return keep(register_check_service::prepare_register_checks(db, request),
                                     checks);
                       },
                   .draw = [&] { return pdf_service::generate_register_checks_pdf(db, checks); }});
  if (!done) return fail(done.error());
  std::vector<models::PrintedCheck> printed;
  printed.reserve(checks.size());
  // Built only after a successful run. An entry without a reference answers an empty number
  // instead of failing.
  for (const auto& check : checks)
    printed.push_back({check.journal_entry_id, check.entry.reference.value_or("")});
  return printed;
}

}  // namespace velquorn::print_run_service
