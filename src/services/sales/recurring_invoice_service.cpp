/*
 * Turns stored invoice templates into invoices and moves each template's schedule on.
 * generate_invoice and run_due_recurring_invoices both go through issue(), which creates the
 * invoice and stores the new run dates in one transaction, then e-mails after the lock is
 * released. preview_invoice shares build_invoice with it but writes nothing. The stored
 * next_run_date keeps two batches from issuing one period twice: a batch passes the date it read,
 * and issue() compares it with the row under the lock.
 */
#include "services/sales/recurring_invoice_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "common/clock.h"
#include "common/dates.h"
#include "common/error_log.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/ledger/recurrence.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/company/validation_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/security/audit_service.h"

namespace velquorn::recurring_invoice_service {

namespace {

// Counted per template, not for the whole run. A monthly template can catch up three years at
// once; the rest waits for the next run, which goes on from the stored date.
constexpr int kMaxIssuesPerRun = 36;

AppError not_found(std::int64_t id) {
  return AppError::not_found(fmt::format("Recurring invoice {} not found", id));
}

// The calendar date `days` days after `from`; `from` itself when that leaves the calendar.
std::string date_after(const std::string& from, std::int32_t days) {
  // With 30 days, "2024-01-31" gives "2024-03-01". Text that is no date comes back unchanged, so a
  // caller that needs a real date has to check it first.
  auto start = dates::parse(from);
  if (!start) return from;
  const auto due = dates::add_days(*start, days);
  return due ? dates::format(*due) : from;
}

// The invoice of one issue, without its number, dated its run date: the template's lines under
// its rate, each taxed as the invoice editor taxes it (tax_lines_at_active_rates), and the totals
// the invoice core will store, so that the preview is the issue to the cent.
Result<models::Invoice> build_invoice(db::Database& db, const RecurringInvoice& r,
                                      const models::InvoiceTemplate& t,
                                      const models::CompanySettings& settings) {
  // Checked before anything is filled in, because date_after hands bad text back as it is and both
  // invoice dates would then carry it.
  if (!dates::parse(r.next_run_date))
    return fail(AppError::validation(
        fmt::format("The next invoice date \"{}\" is not a date (YYYY-MM-DD)", unicode::echoed(r.next_run_date))));
  models::Invoice inv;
  inv.customer_id = r.customer_id;
  inv.customer_name = r.customer_name;
  inv.currency_code = "";
  inv.exchange_rate = 1;
  inv.invoice_date = r.next_run_date;
  inv.due_date = date_after(r.next_run_date, settings.default_payment_terms);
  // The company-wide setting decides, not the template's own auto_send. issue() tests the same
  // loaded settings before e-mailing, so status and sending agree even if the setting changes in
  // between.
  inv.status = settings.auto_send_recurring_invoices ? models::InvoiceStatus::Sent
                                                     : models::InvoiceStatus::Draft;
  inv.discount_percent = t.discount_percent;
  std::int32_t order = 0;
  for (const auto& tl : t.line_items) {
    models::InvoiceLineItem l;
    l.product_id = tl.product_id;
    l.description = tl.description;
    l.quantity = tl.quantity;
    l.unit_price = tl.unit_price;
    l.line_order = order++;
    l.tax_rate_id = t.tax_rate_id;
    inv.line_items.push_back(std::move(l));
  }
  if (auto taxed = invoice_service::tax_lines_at_active_rates(db, inv); !taxed) return fail(taxed.error());
  invoice_service::recompute_invoice_totals(inv, 0);
  inv.notes = t.notes;
  inv.terms = t.terms;
  inv.footer = t.footer;
  return inv;
}

Result<models::InvoiceTemplate> read_template(const RecurringInvoice& r) {
  auto t = models::parse_invoice_template(r.template_data);
  if (!t) return fail(AppError::validation(fmt::format("Invalid template data: {}", t.error().message)));
  return t;
}

// The template's stored next run date, read inside the caller's transaction; none when the row
// is gone.
Result<std::optional<std::string>> stored_next_run(db::Connection& c, std::int64_t id) {
  // The Result fails when the query does; an empty optional inside it means that no row has this
  // id. Callers must test both.
  return db::query_one(
      c, "SELECT next_run_date FROM recurring_invoices WHERE id = ?1",
      [](const db::Statement& st) { return models::rows::text(st, 0); }, id);
}

// After the books are committed and the lock released: a failure here is logged, never answered.
void send_automatically(db::Database& db, const security::SessionKey& key, const RecurringInvoice& r,
                        std::int64_t invoice_id, const std::string& number, const SendOptions& options) {
  auto customer = customer_service::load_customer(db, r.customer_id);
  if (!customer) {
    error_log::write(fmt::format("Recurring invoice {}: could not load customer to email: {}", number,
                                 customer.error().to_string()));
    return;
  }
  if (!customer->email || validation_service::trim_white_space(*customer->email).empty()) {
    error_log::write(
        fmt::format("Recurring invoice {}: customer has no email on file; issued but not sent", number));
    return;
  }
  email_service::SendEmailRequest request;
  request.entity_type = "invoice";
  request.entity_id = invoice_id;
  request.recipient_email = *customer->email;
  request.recipient_name = r.customer_name;
  request.attach_pdf = true;
  // Calling an empty std::function throws std::bad_function_call, which would escape after the
  // invoice is already committed.
  if (!options.send) {
    error_log::write(fmt::format("Recurring invoice {}: no sender given; issued but not sent", number));
    return;
  }
  auto sent = options.send(db, key, request, options.smtp);
  if (!sent)
    error_log::write(fmt::format("Recurring invoice {}: auto-send email failed: {}", number,
                                 sent.error().to_string()));
}

// One issue. With `only_if_next_run`, the issue belongs to a batch that read the template with
// that next run date: when the stored date differs (another call issued it meanwhile), nothing
// is written and the answer is none.
Result<std::optional<GeneratedRecurringInvoice>> issue(db::Database& db, const security::SessionKey& key,
                                                       const RecurringInvoice& r,
                                                       const std::optional<std::string>& only_if_next_run,
                                                       const SendOptions& options) {
  auto t = read_template(r);
  if (!t) return fail(t.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  auto inv = build_invoice(db, r, *t, *settings);
  if (!inv) return fail(inv.error());
  // The schedule steps from the date this issue is for, not the day it ran, so a late run does
  // not shift every later invoice.
  const std::string next = recurrence::next_run_date(r.frequency, r.next_run_date, r.interval_count);
  if (!r.id) return fail(AppError::validation("Recurring invoice missing ID"));

  models::Invoice created;
  {
    // Held from the reread of the row to the commit, so that no other thread can issue the same
    // period in between. set_recurring_invoice_run_dates locks the same db again below, so the
    // lock has to be one that its holder may take twice.
    auto c = db.lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    if (!tx) return fail(tx.error());
    auto stored = stored_next_run(c, *r.id);
    if (!stored) return fail(stored.error());
    if (!*stored) {
      // A template deleted since it was read is no error for a batch, which moves on; a single
      // request is told.
      if (only_if_next_run) return std::optional<GeneratedRecurringInvoice>{};
      return fail(not_found(*r.id));
    }
    // Two batches may both read 2024-03-01. The first issues it and stores 2024-04-01; the second
    // then finds 2024-04-01 here, not its own date, and stops before making a second invoice.
    if (only_if_next_run && **stored != *only_if_next_run) return std::optional<GeneratedRecurringInvoice>{};
    auto made = invoice_service::create_invoice(db, std::move(*inv));
    if (!made) return fail(made.error());
    // The last run date is the period just issued, not today. Without this step in the same
    // transaction, a failure after the invoice was stored would leave the period due and have it
    // issued again.
    if (auto s = set_recurring_invoice_run_dates(db, *r.id, r.next_run_date, next); !s)
      return fail(s.error());
    if (auto s = tx->commit(); !s) return fail(s.error());
    created = std::move(*made);
  }
  if (!created.id) return fail(AppError::validation("Created invoice missing ID"));
  if (settings->auto_send_recurring_invoices)
    send_automatically(db, key, r, *created.id, created.invoice_number, options);
  return std::optional<GeneratedRecurringInvoice>(GeneratedRecurringInvoice{
      *r.id, *created.id, created.invoice_number, r.customer_name.value_or("")});
}

}  // namespace

Result<RecurringInvoice> load_recurring_invoice(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c, models::kRecurringInvoiceById, models::map_recurring_invoice_row, id);
  // Whatever went wrong, the template cannot be shown: the database's own words are dropped.
  if (!row || !*row) return fail(not_found(id));
  return std::move(**row);
}

Result<std::int64_t> insert_recurring_invoice(db::Database& db, const RecurringInvoice& r) {
  auto c = db.lock();
  return db::insert(
      c,
      "INSERT INTO recurring_invoices (customer_id, frequency, interval_count, start_date, end_date, "
      "next_run_date, template_data, auto_send, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      r.customer_id, models::as_str(r.frequency), r.interval_count, r.start_date, r.end_date,
      r.next_run_date, r.template_data, r.auto_send, r.is_active);
}

Status modify_recurring_invoice(db::Database& db, const RecurringInvoice& r) {
  if (!r.id) return fail(AppError::validation("Recurring invoice ID required"));
  // Its lines live in template_data, so the row alone is the whole record.
  return audit_service::write_keeping_history_of_changes(db, "recurring_invoices", *r.id, {}, [&] {
    // last_run_date is left alone, so an edit keeps the record of the latest issue. Changing
    // next_run_date here makes a batch that holds the old date skip the template.
    auto c = db.lock();
    return db::execute(c, "UPDATE recurring_invoices SET customer_id = ?1, frequency = ?2, interval_count = ?3, "
        "start_date = ?4, end_date = ?5, next_run_date = ?6, template_data = ?7, auto_send = ?8, "
        "is_active = ?9, updated_at = datetime('now') WHERE id = ?10", r.customer_id, models::as_str(r.frequency), r.interval_count, r.start_date, r.end_date, r.next_run_date, r.template_data, r.auto_send, r.is_active, *r.id);
  });
}

Status remove_recurring_invoice(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM recurring_invoices WHERE id = ?1", id);
}

Result<std::vector<models::RecurringInvoiceListRow>> query_recurring_invoices(
    db::Database& db, const models::RecurringInvoiceFilter& f, std::string_view today) {
  db::ParamQuery q;
  // The conditions below start with AND, so this select has to end inside a WHERE clause.
  q.sql = std::string(models::kRecurringInvoiceListSelect);
  if (f.customer_id) q.add(" AND ri.customer_id = ?", *f.customer_id);
  if (f.is_active) q.add(" AND ri.is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  // Inclusive, so a template due today is listed. It looks at the date alone: an inactive template
  // is listed too unless is_active is also set.
  if (f.due_only.value_or(false)) q.add(" AND ri.next_run_date <= ?", std::string(today));
  q.sql += " ORDER BY ri.next_run_date ASC";
  auto c = db.lock();
  return db::query_all(c, q, models::map_recurring_invoice_list_row);
}

Status set_recurring_invoice_run_dates(db::Database& db, std::int64_t id, std::string_view last_run_date,
                                       std::string_view next_run_date) {
  auto c = db.lock();
  return db::execute(c, "UPDATE recurring_invoices SET last_run_date = ?1, next_run_date = ?2, "
      "updated_at = datetime('now') WHERE id = ?3", std::string(last_run_date), std::string(next_run_date), id);
}

Result<models::Invoice> preview_invoice(db::Database& db, const RecurringInvoice& r) {
  auto t = read_template(r);
  if (!t) return fail(t.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  std::string number;
  {
    // Read, not reserved: numbers already taken are not skipped, so the issue may get a higher one.
    auto c = db.lock();
    auto read = db::one_row(db::query_one(
        c, "SELECT invoice_prefix, next_invoice_number FROM company_settings WHERE id = 1",
        [](const db::Statement& st) -> Result<std::string> {
          using namespace models::rows;
          std::string prefix;
          std::int64_t next = 0;
          VQ_READ(prefix, text_or(st, 0, ""));
          VQ_READ(next, int64(st, 1));
          // Joined without padding: "INV-" and 42 give "INV-42".
          return prefix + std::to_string(next);
        }));
    if (!read) return fail(read.error());
    number = std::move(*read);
  }
  auto inv = build_invoice(db, r, *t, *settings);
  if (!inv) return fail(inv.error());
  inv->invoice_number = std::move(number);
  // build_invoice may have chosen Sent from the company setting; a preview is neither stored nor
  // mailed, so it shows as a draft.
  inv->status = models::InvoiceStatus::Draft;
  return inv;
}

Result<GeneratedRecurringInvoice> generate_invoice(db::Database& db, const security::SessionKey& key,
                                                   const RecurringInvoice& r, const SendOptions& options) {
  // Without an expected date, issue() either fails or answers an invoice, since its empty answers
  // are all tied to only_if_next_run. That is why the optional is opened below without a test.
  auto made = issue(db, key, r, std::nullopt, options);
  if (!made) return fail(made.error());
  return std::move(**made);
}

Result<std::vector<GeneratedRecurringInvoice>> run_due_recurring_invoices(db::Database& db,
                                                                          const security::SessionKey& key,
                                                                          const SendOptions& options) {
  // Read once, so that a run passing midnight judges every template by the same day.
  const std::string today = clock::today_text();
  std::vector<RecurringInvoice> due;
  {
    // The lock covers just the reading of the list, as issuing and e-mailing may take long. A
    // schedule moved meanwhile is caught by the date check in issue().
    auto c = db.lock();
    auto rows = db::query_all(c, models::kRecurringInvoicesDue, models::map_recurring_invoice_row, today);
    if (!rows) return fail(rows.error());
    due = std::move(*rows);
  }
  std::vector<GeneratedRecurringInvoice> issued;
  for (auto r : due) {
    // Each missed period is issued on its own date, as recurring bills catch up, a bounded
    // number of them per run.
    for (int n = 0; n < kMaxIssuesPerRun; ++n) {
      auto made = issue(db, key, r, r.next_run_date, options);
      if (!made) {
        error_log::write(fmt::format("Failed to process recurring invoice {}: {}", r.id.value_or(0),
                                     made.error().to_string()));
        // Later periods of this template wait too, so none is issued ahead of the failed one. If
        // the transaction was not committed, the stored date has not moved and the next run starts
        // with the same period.
        break;
      }
      if (!*made) break;
      issued.push_back(std::move(**made));
      // The same step issue() has just stored, so the date expected on the next pass matches the
      // row.
      const std::string next = recurrence::next_run_date(r.frequency, r.next_run_date, r.interval_count);
      // A monthly template at 2024-01-15, run on 2024-03-20, issues January 15, February 15 and
      // March 15, then stops because 2024-04-15 is after today. A period falling on the end date
      // itself is still issued. A step that leaves the date where it was also stops, or one period
      // would be issued up to 36 times.
      if (next == r.next_run_date || next > today || (r.end_date && next > *r.end_date)) break;
      r.next_run_date = next;
    }
  }
  return issued;
}

}  // namespace velquorn::recurring_invoice_service
