/*
 * Draws a bank deposit as a one-column slip by moving a single cursor, ctx.y, down the page;
 * smaller values are lower, and distances are in millimetres. Company header, title block, info
 * rows and memo come first, then the item table, the totals and the signature lines. Before each
 * block the code compares the space it needs with kBottomMargin and starts a new page when it does
 * not fit. Saving builds the whole PDF in memory first and only then hands the bytes to file_io.
 */
#include "services/documents/deposit_slip_pdf.h"

#include <fmt/format.h>

#include "common/dates.h"
#include "common/file_io.h"
#include "models/company/company_settings.h"
#include "services/banking/deposit_service.h"
#include "services/company/company_settings_service.h"
#include "services/documents/pdf_service.h"

namespace velquorn::pdf_service {

namespace {

constexpr float kRight = 190.0f;

// Leaves ctx.y on the baseline of the first row, 8 mm below the heading, so callers can draw rows
// straight away. It is called again after each page break inside the item table.
void draw_table_header(PdfContext& ctx) {
  const PdfLayer layer = current_layer(ctx);
  draw_hline(layer, 20, kRight, ctx.y + 2);
  draw_text(layer, "#", 10, 20, ctx.y, ctx.font_bold);
  draw_text(layer, "Received from", 10, 30, ctx.y, ctx.font_bold);
  draw_text(layer, "Check / Ref", 10, 120, ctx.y, ctx.font_bold);
  draw_text_right(layer, "Amount", 10, kRight, ctx.y, ctx.font_bold);
  draw_hline(layer, 20, kRight, ctx.y - 3);
  ctx.y -= 8;
}

// Cuts text to what fits on one line, because every row has a fixed height and a second line would
// run into the next row. Text that wraps to nothing gives an empty string.
std::string first_line(std::string_view text, float size, float width_mm) {
  auto lines = wrap_text(text, size, width_mm);
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace

Result<std::string> draw_deposit_slip_pdf(db::Database& db, std::int64_t deposit_id) {
  auto deposit = deposit_service::load_deposit(db, deposit_id);
  if (!deposit) return fail(deposit.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  const auto& d = *deposit;
  const std::string& currency = settings->currency_code;
  auto money = [&](double v) { return format_money(v, currency); };

  PdfContext ctx = new_document(fmt::format("Deposit {}", d.deposit_number));
  ctx.y = draw_company_header(current_layer(ctx), ctx.font_bold, ctx.font, *settings, ctx.y);
  draw_title_block(ctx, "DEPOSIT SLIP", d.deposit_number);
  const float info_bottom =
      draw_info_rows(ctx, {{"Date:", dates::display(d.deposit_date)},
                           {"Deposit to:", d.bank_account_name.value_or("")},
                           {"Items:", std::to_string(d.item_count)}});
  if (d.memo && !d.memo->empty()) {
    draw_text(current_layer(ctx), "Memo:", 10, 20, ctx.y, ctx.font_bold);
    draw_text(current_layer(ctx), *d.memo, 10, 34, ctx.y, ctx.font);
  }
  // The memo and the info rows are drawn independently, so the table starts below whichever
  // reaches lower. With ctx.y at 230 and info_bottom at 222 this is min(225, 222) - 8 = 214.
  ctx.y = std::min(ctx.y - 5, info_bottom) - 8;
  // The heading takes 8 of these 24 mm, which leaves room for rows beneath it, so it never stands
  // alone at the foot of a page.
  if (ctx.y - 24 < kBottomMargin) new_page(ctx);
  draw_table_header(ctx);

  int row = 1;
  for (const auto& item : d.items) {
    if (ctx.y - 6 < kBottomMargin) {
      new_page(ctx);
      draw_table_header(ctx);
    }
    // Taken after the possible page break, so that the row lands on the current page.
    const PdfLayer layer = current_layer(ctx);
    draw_text(layer, std::to_string(row++), 9, 20, ctx.y, ctx.font);
    // 86 mm from x = 30 ends at 116, just short of the reference column at 120.
    if (item.payer) draw_text(layer, first_line(*item.payer, 9, 86), 9, 30, ctx.y, ctx.font);
    if (item.reference) draw_text(layer, *item.reference, 9, 120, ctx.y, ctx.font);
    draw_text_right(layer, money(item.amount), 9, kRight, ctx.y, ctx.font);
    ctx.y -= 6;
  }

  if (ctx.y - 16 < kBottomMargin) new_page(ctx);
  draw_hline(current_layer(ctx), 20, kRight, ctx.y + 2);
  ctx.y -= 4;
  draw_text(current_layer(ctx),
            fmt::format("{} item{}", d.item_count, d.item_count == 1 ? "" : "s"), 10, 20, ctx.y,
            ctx.font);
  if (!d.fees.empty()) {
    draw_text(current_layer(ctx), "Items total:", 10, 120, ctx.y, ctx.font);
    // d.total is already net of fees, so the items' sum is rebuilt by adding them back: a total of
    // 487.50 with 12.50 in fees shows 500.00 here.
    draw_text_right(current_layer(ctx), money(d.total + d.fee_total), 10, kRight, ctx.y, ctx.font);
    for (const auto& fee : d.fees) {
      ctx.y -= 5.5f;
      if (ctx.y - 16 < kBottomMargin) new_page(ctx);
      // An empty memo or account name counts as missing, so the label falls through to the next
      // choice and finally to "Fee".
      const std::string label = fee.memo && !fee.memo->empty()                   ? *fee.memo
                                : fee.account_name && !fee.account_name->empty() ? *fee.account_name
                                                                                 : "Fee";
      const PdfLayer layer = current_layer(ctx);
      draw_text(layer, first_line(fmt::format("Less: {}", label), 9, 42), 9, 120, ctx.y, ctx.font);
      draw_text_right(layer, "-" + money(fee.amount), 9, kRight, ctx.y, ctx.font);
    }
    ctx.y -= 7;
  }
  draw_text(current_layer(ctx), "Total deposit:", 12, 120, ctx.y, ctx.font_bold);
  draw_text_right(current_layer(ctx), money(d.total), 12, kRight, ctx.y, ctx.font_bold);
  ctx.y -= 14;
  // Both signature lines share one height and are kept together on a page.
  if (ctx.y - 20 < kBottomMargin) new_page(ctx);
  const PdfLayer layer = current_layer(ctx);
  draw_hline(layer, 20, 90, ctx.y);
  draw_text(layer, "Prepared by", 8, 20, ctx.y - 4, ctx.font);
  draw_hline(layer, 120, kRight, ctx.y);
  draw_text(layer, "Deposited by / date", 8, 120, ctx.y - 4, ctx.font);
  return finish_document(std::move(ctx));
}

Status save_deposit_slip_pdf(db::Database& db, std::int64_t deposit_id,
                             const std::filesystem::path& path) {
  auto bytes = draw_deposit_slip_pdf(db, deposit_id);
  if (!bytes) return fail(bytes.error());
  return file_io::replace_file_contents(path.native(), *bytes,
                                        {.failure_prefix = "Failed to save PDF: "});
}

}  // namespace velquorn::pdf_service
