// Printed and e-mailed documents: the invoice PDF of 10, 200 and 2,000 lines built from the
// company file (loading, layout, page breaks with the repeated table header, page numbers and the
// bytes in memory), and rendering the invoice e-mail template with one invoice's variables.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/invoice.h"
#include "services/documents/document_email.h"
#include "services/documents/invoice_pdf.h"
#include "services/mail/email_service.h"

using namespace velquorn;

namespace {

using bench::require;

// Takes the lock for one call and releases it on return. The text may hold several statements, as
// the invoice lines below do.
void exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  require(c.exec(sql).has_value(), "set-up statement");
}

// One customer and three invoices, of 10, 200 and 2,000 lines (ids 1, 2, 3).
bench::SharedCompany company([] {
  auto db = bench::open_company("documents.db");
  exec(*db,
       "UPDATE company_settings SET company_name = 'Harbor Supply Co', address_line1 = '12 Dock St', "
       "city = 'Portland', state = 'ME', postal_code = '04101', phone = '207-555-0100'");
  // The first customer in the file, so it gets id 1, which the invoices below name as their
  // customer.
  exec(*db,
       "INSERT INTO customers (company_name, first_name, last_name, email, billing_address_line1, "
       "billing_city, billing_state, billing_postal_code) VALUES ('Acme Supply', 'Ann', 'Buyer', "
       "'ann@example.org', '5 Elm St', 'Peoria', 'IL', '61602')");
  int id = 0;
  // The order fixes the ids: 10 lines become invoice 1, 200 invoice 2 and 2,000 invoice 3.
  // BM_InvoicePdf relies on this pairing.
  for (const int lines : {10, 200, 2000}) {
    ++id;
    // Every line is one unit at 37.25, so the header agrees with its lines: 200 lines make
    // 7,450.00.
    const double subtotal = 37.25 * lines;
    exec(*db, fmt::format(
                  "INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, "
                  "status, subtotal, tax_amount, total, amount_paid, balance_due, notes, terms) "
                  "VALUES ({0}, 'INV-{0:04}', 1, '2024-06-01', '2024-07-01', 'sent', {1}, 0, {1}, "
                  "0, {1}, 'Thank you for your business.', 'Net 30')",
                  id, subtotal));
    // All lines of an invoice go in as one text within one transaction, which spares a commit for
    // each line.
    std::string sql = "BEGIN;";
    for (int i = 0; i < lines; ++i)
      sql += fmt::format(
          "INSERT INTO invoice_line_items (invoice_id, line_order, description, quantity, "
          "unit_price, line_total, attributes) VALUES ({}, {}, 'Galvanised deck screw, box of "
          "{} — stainless, marine grade', 1, 37.25, 37.25, '[{{\"label\":\"Lot\",\"value\":\"L{}\"}}]');",
          id, i, 100 + i, i);
    sql += "COMMIT;";
    exec(*db, sql);
  }
  return db;
});

void BM_InvoicePdf(benchmark::State& state) {
  auto& db = company.get();
  // Turns the line count back into the invoice id. Any count other than 10 or 200 gives invoice 3,
  // so a new size needs an invoice in the set-up and a case here.
  const std::int64_t id = state.range(0) == 10 ? 1 : state.range(0) == 200 ? 2 : 3;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = pdf_service::build_invoice_pdf(db, id);
    require(pdf.has_value(), "build invoice pdf");
    bytes = pdf->size();
    benchmark::DoNotOptimize(pdf->data());
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  // Counts lines over all passes: 50 passes of 200 lines are 10,000. This lets the three sizes be
  // compared by the line.
  bench::report_count(state, "lines", static_cast<double>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_InvoicePdf)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RenderInvoiceTemplate(benchmark::State& state) {
  auto& db = company.get();
  // Read once before the loop, so only the rendering is timed and not the look-up.
  auto tpl = email_service::load_email_template(db, "invoice");
  require(tpl.has_value(), "invoice template");
  models::Invoice inv;
  inv.invoice_number = "INV-0002";
  // The ampersand is a character HTML must escape. The subject and the plain text are rendered
  // with escaping off, so there it stays as it is.
  inv.customer_name = "Acme & Sons";
  // Filled in by hand with the number and amounts of the 200-line invoice; nothing is read from
  // its row.
  inv.total = 7450;
  inv.balance_due = 7450;
  inv.due_date = "2024-07-01";
  inv.invoice_date = "2024-06-01";
  auto vars = email_service::build_invoice_variables(inv, "Harbor Supply Co");
  // Added after the variables are built, since the builder is given only the invoice and the
  // company name.
  vars["payment_link"] = "https://pay.example.com/p/abc123";
  for (auto _ : state) {
    std::string subject = email_service::render_template(tpl->subject, vars, handlebars::Escaping::none);
    std::string html = email_service::render_template(tpl->body_html, vars);
    // A template may lack a plain text body; an empty one is then rendered.
    std::string text = email_service::render_template(tpl->body_text.value_or(""), vars,
                                                      handlebars::Escaping::none);
    benchmark::DoNotOptimize(subject.data());
    benchmark::DoNotOptimize(html.data());
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_RenderInvoiceTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
