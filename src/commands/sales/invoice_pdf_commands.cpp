/*
 * Serves the invoice PDF in three ways: a preview, a saved file and a download. Each draws the
 * document afresh with build_invoice_pdf, and saving goes through the helper shared with
 * estimates.
 */
#include "commands/sales/invoice_pdf_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "commands/sales/estimate_commands.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/invoice_pdf.h"
#include "services/sales/invoice_service.h"

namespace velquorn {

namespace invoice_pdf_commands {

namespace {

// Keeps only the text of an error and wraps it with AppError::other, so any other detail of the
// first error is dropped.
std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

}  // namespace

// Loads the invoice first, for the number in the preview's name: "1042" gives "invoice-1042".
// Errors from loading and drawing are returned whole, but one from the viewer is cut down to its
// message.
Status preview_invoice_pdf(platform::Platform& platform, db::Database& db, std::int64_t invoice_id) {
  auto invoice = invoice_service::load_invoice(db, invoice_id);
  if (!invoice) return fail(std::move(invoice.error()));
  auto pdf = pdf_service::build_invoice_pdf(db, invoice_id);
  if (!pdf) return fail(std::move(pdf.error()));
  if (auto shown = print_service::open_pdf_preview(platform, *pdf, "invoice-" + invoice->invoice_number);
      !shown)
    return plain(shown.error().message);
  return {};
}

// A failed write reads "Failed to save PDF: " and the reason, wording that is set in the estimate
// commands.
Status save_invoice_pdf(db::Database& db, std::int64_t invoice_id, std::string file_path) {
  return estimate_commands::save_drawn_pdf(file_path, pdf_service::build_invoice_pdf(db, invoice_id));
}

Result<file_bytes::Download> generate_invoice_pdf(db::Database& db, std::int64_t invoice_id) {
  return file_bytes::as_download(pdf_service::build_invoice_pdf(db, invoice_id));
}

}  // namespace invoice_pdf_commands

void register_invoice_pdf_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ic = invoice_pdf_commands;
  const auto db = state<db::Database>("db");
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };

  // The platform comes before the database here, the reverse of the estimate preview, because the
  // sources follow preview_invoice_pdf's own parameter order.
  table.add("preview_invoice_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_invoice_pdf", RenderMode::preview),
            CommandKind::Async,
            &ic::preview_invoice_pdf, running_platform(), db, arg<std::int64_t>("invoiceId"));
  table.add("save_invoice_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_invoice_pdf", RenderMode::save),
            CommandKind::Async,
            &ic::save_invoice_pdf, db, arg<std::int64_t>("invoiceId"),
            arg<std::string>("filePath"));
  // The new name is the one the preview and save contracts refer to, so the three must change
  // together.
  table.add("generate_invoice_pdf",
            app::Contract{Area::sales, Effect::read}
                .renamed("render_invoice_pdf")
                .record("InvoiceIdArgs"),
            CommandKind::Async,
            &ic::generate_invoice_pdf, db, arg<std::int64_t>("invoiceId"));
}

}  // namespace velquorn
