// One IIF transaction made the document the books keep for it. The TRNS line is the side the
// document's own posting takes care of (receivables, payables, the bank), so documents are built
// from the SPL lines; journal entries take every line. Every refusal is tested before anything
// is written, and nothing but names is written in a dry run.
#include <fmt/format.h>
#include "common/text_cut.h"

#include <chrono>
#include <cmath>
#include <variant>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_case.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "models/purchases/bill.h"
#include "models/purchases/purchase_order.h"
#include "models/purchases/vendor.h"
#include "models/purchases/vendor_credit.h"
#include "models/sales/customer_credit.h"
#include "models/sales/invoice.h"
#include "models/sales/sales_order.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/imports/iif_import_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/purchase_order_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/sales_order_service.h"

namespace velquorn::iif_import_service {

namespace {

using Outcome = IifWriteOutcome;

// A refusal is an ordinary result, not an error: it says this one transaction can't come in. The
// preview shows it as a problem row and goes on, while an error ends the whole preview, so a bad
// transaction must come back through here and a failed query through fail().
Outcome refused(std::string text) { return {Outcome::Kind::Refused, {}, std::move(text)}; }
// Returned when every test made so far has passed but no document was made: in a dry run, or when
// the party is not Found. The preview counts it as ready.
Outcome nothing_written() { return {Outcome::Kind::NothingWritten, {}, {}}; }
Outcome written(IifDocumentKind kind, std::int64_t id, std::string label) {
  return {Outcome::Kind::Written, {std::string(kind_word(kind)), id, std::move(label)}, {}};
}

// A missing or unreadable AMOUNT counts as 0 here. That is why write_iif_transaction asks
// unreadable_iif_figure before it adds anything up or calls a writer.
double amount_of(const IifRecord& r) {
  return parse_iif_amount(iif_field(r, "AMOUNT")).value_or(0.0);
}

std::string unmatched_account(std::string_view name) {
  return fmt::format("Account \"{}\" isn't matched to one here — choose it under Accounts.", name);
}

// The pointer leads into ctx.accounts, so use it before anything can change that list. An id not
// in the list gives null, which has_role turns into false.
const models::Account* account_by_id(const IifImportContext& ctx, std::int64_t id) {
  for (const auto& a : ctx.accounts)
    if (a.id && *a.id == id) return &a;
  return nullptr;
}

bool has_role(const IifImportContext& ctx, std::int64_t id, std::string_view role) {
  const auto* a = account_by_id(ctx, id);
  return a && a->system_role && *a->system_role == role;
}

// One SPL line in the document's own sign. The quantity is positive, so a negative line carries
// its sign in unit_price and amount, and quantity times unit_price agrees with amount to about a
// cent. account_id means something only when has_account is set, and item_id only when item_kind
// is Product or Service.
struct IifLine {
  bool has_account = false;
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id;
  IifItemResolution::Kind item_kind = IifItemResolution::Kind::Unavailable;
  std::int64_t item_id = 0;
  std::string description;
  double quantity = 1;
  double unit_price = 0;
  double amount = 0;
  bool taxable = false;

  // At most one of product() and service() has a value. A line with no item, or one not in the
  // catalog, keeps the default kind and gives neither, so it comes in as plain text.
  std::optional<std::int64_t> product() const {
    return item_kind == IifItemResolution::Kind::Product ? std::optional(item_id) : std::nullopt;
  }
  std::optional<std::int64_t> service() const {
    return item_kind == IifItemResolution::Kind::Service ? std::optional(item_id) : std::nullopt;
  }
};

// Tax lines of a sales transaction are not among `lines`: their amounts are summed in sales_tax,
// in the same sign as the lines. file_rate is in percent points and stays empty when no tax line
// states a percentage.
struct IifLines {
  std::vector<IifLine> lines;
  double sales_tax = 0;
  std::optional<double> file_rate;
};

// The lines of a document, or the refusal of the whole transaction.
Result<std::variant<IifLines, std::string>> build_iif_lines(IifImportContext& ctx,
                                                            const std::vector<IifRecord>& splits,
                                                            double sign, bool purchase_side) {
  IifLines out;
  for (const auto& spl : splits) {
    IifLine line;
    // The sign is applied once, here, and everything below works in the document's sign. With sign
    // -1, an SPL amount of -100.00 becomes a line of 100.00, and a discount of 10.00 becomes
    // -10.00.
    line.amount = money::round_cents(amount_of(spl) * sign);
    auto accnt = iif_field(spl, "ACCNT");
    if (accnt) {
      // A result that is neither Found nor Unavailable lets the line go on with has_account false.
      // Code that needs a real account has to test that flag, as write_document does for bills and
      // vendor credits.
      auto res = resolve_account(ctx, *accnt);
      if (!res) return fail(res.error());
      if (res->kind == IifResolution::Kind::Found) {
        line.has_account = true;
        line.account_id = res->id;
      } else if (res->kind == IifResolution::Kind::Unavailable) {
        return unmatched_account(*accnt);
      }
    }
    auto price_text = iif_field(spl, "PRICE");
    if (!purchase_side) {
      auto extra = iif_field(spl, "EXTRA");
      // Either mark is enough: the AUTOSTAX word in any letter case, or an account whose role is
      // sales tax payable. The test must come before the quantity and item steps, or the tax would
      // also become a line and be charged twice. On the purchase side such a split stays an
      // ordinary line.
      const bool tax_line = (extra && unicode::full_upper(*extra) == "AUTOSTAX") ||
                            (line.has_account && has_role(ctx, line.account_id, "sales_tax_payable"));
      if (tax_line) {
        out.sales_tax += line.amount;
        // Only a price ending in a percent sign is taken as a rate. When several tax lines state
        // one, their amounts add up but the last rate read is the one kept.
        if (price_text && price_text->ends_with('%'))
          if (auto rate = parse_iif_amount(price_text)) out.file_rate = *rate;
        continue;
      }
    }
    auto qty = parse_iif_amount(iif_field(spl, "QNTY"));
    // A missing or zero quantity becomes 1, so the divisions by quantity below never divide by
    // zero. The file's sign is dropped: a QNTY of -3 counts as 3, and the direction is left to the
    // price.
    line.quantity = qty && *qty != 0 ? std::fabs(*qty) : 1.0;
    if (auto price = parse_iif_amount(price_text)) {
      line.unit_price = line.amount < 0 ? -std::fabs(*price) : std::fabs(*price);
    } else {
      line.unit_price = line.amount / line.quantity;
    }
    // The amount wins over the stated price. With quantity 2, PRICE 60 and amount 100.00, the
    // product is 120.00, so the price becomes 50. Otherwise the document's total would drift from
    // the file's, since the sales writers hand over only quantity and price.
    if (std::fabs(line.quantity * line.unit_price - line.amount) > 0.01)
      line.unit_price = line.amount / line.quantity;
    auto invitem = iif_field(spl, "INVITEM");
    if (invitem) {
      // The item is resolved after the account and the price because both are passed along, the
      // price without its sign. An item that is not available only adds a warning, unlike an
      // unavailable account, which refuses the whole transaction.
      auto res = resolve_item(ctx, *invitem,
                              line.has_account ? std::optional(line.account_id) : std::nullopt,
                              std::fabs(line.amount / line.quantity), purchase_side);
      if (!res) return fail(res.error());
      line.item_kind = res->kind;
      line.item_id = res->id;
      if (res->kind == IifItemResolution::Kind::Unavailable)
        ctx.warnings.push_back(fmt::format(
            "Item \"{}\" isn't in the catalog; its lines come in as plain text (tick Create items "
            "to add it).",
            *invitem));
    }
    auto memo = iif_field(spl, "MEMO");
    // The first of these that exists names the line: its memo, its item, its account, and last the
    // word "Line", so the description is not left out when the file gives no text.
    line.description = memo ? *memo : invitem ? *invitem : accnt ? *accnt : std::string("Line");
    line.class_id = resolve_class(ctx.db, iif_field(spl, "CLASS"));
    auto taxable = iif_field(spl, "TAXABLE");
    line.taxable = taxable && unicode::full_upper(*taxable) == "Y";
    out.lines.push_back(std::move(line));
  }
  // Tested after the tax lines are taken out, so a sales transaction made of nothing but tax is
  // refused as well.
  if (out.lines.empty()) return std::string("It has no lines.");
  out.sales_tax = money::round_cents(out.sales_tax);
  return out;
}

// `shares` runs parallel to IifLines::lines, one entry for each line and 0 where no tax falls, so
// the writers can index both with the same i. rate_id may be empty while the shares are not: the
// tax is then kept without naming a rate.
struct TaxShares {
  std::vector<double> shares;
  std::optional<std::int64_t> rate_id;
};

// Spreads the sales tax over the lines it was charged on, to the cent, the last line taking what
// is left so the shares add up exactly; and finds the one active rate it was charged at.
Result<std::variant<TaxShares, std::string>> share_sales_tax(IifImportContext& ctx,
                                                             const IifLines& lines) {
  TaxShares out;
  out.shares.assign(lines.lines.size(), 0.0);
  const double tax = lines.sales_tax;
  // With no tax to spread, the shares are all zero and the rate stays empty. The writers look at
  // the rate only where a share is not zero, so the rates need not be read.
  if (money::within_half_cent(tax)) return out;
  std::vector<std::size_t> base;
  for (std::size_t i = 0; i < lines.lines.size(); ++i)
    if (lines.lines[i].taxable) base.push_back(i);
  // When no line is marked taxable, the tax falls on the lines with a positive amount, which
  // leaves discounts out. Lines marked taxable are all used, negative ones included.
  if (base.empty())
    for (std::size_t i = 0; i < lines.lines.size(); ++i)
      if (lines.lines[i].amount > 0) base.push_back(i);
  double base_total = 0;
  for (auto i : base) base_total += lines.lines[i].amount;
  // This also guards the division below. Taxable lines of 50.00 and -50.00 add up to nothing, so
  // no share could be worked out for them.
  if (money::is_zero(base_total)) return std::string("It charges sales tax on nothing.");
  double given = 0;
  for (std::size_t k = 0; k < base.size(); ++k) {
    const auto i = base[k];
    // A tax of 1.00 over three lines of 10.00 gives 0.33 and 0.33, and the last line takes 1.00 -
    // 0.66 = 0.34. Rounding each line by itself would lose a cent.
    if (k + 1 < base.size()) {
      out.shares[i] = money::round_cents(lines.lines[i].amount * tax / base_total);
      given += out.shares[i];
    } else {
      out.shares[i] = money::round_cents(tax - given);
    }
  }
  double rate = 0;
  if (lines.file_rate) {
    rate = *lines.file_rate;
  } else {
    // With no rate in the file, it is worked out from the lines that did get a share: 16.51 of tax
    // on 200.07 gives about 8.252, which still matches a stored 8.25. A line whose share rounded
    // to zero is left out of the total.
    double shared_total = 0;
    for (std::size_t i = 0; i < lines.lines.size(); ++i)
      if (out.shares[i] != 0) shared_total += lines.lines[i].amount;
    if (shared_total != 0) rate = tax / shared_total * 100;
  }
  auto rates = tax_rate_service::query_active_tax_rates(ctx.db);
  if (!rates) return fail(rates.error());
  // A rate worked out from a tax in cents is only near the one charged: a stored rate within half
  // a hundredth of a percent point (and a hair more for the division's own error) is the same.
  constexpr double kSameRatePoints = 0.0051;
  int matches = 0;
  for (const auto& r : *rates)
    if (std::fabs(r.rate - rate) <= kSameRatePoints) {
      ++matches;
      out.rate_id = r.id;
    }
  // Each match overwrites rate_id, so with two stored rates near the same figure it would hold
  // whichever came last. The id is kept only when exactly one rate fits, and a tie leaves the line
  // without a rate rather than with a guess.
  if (matches != 1) out.rate_id.reset();
  return out;
}

// What every document of the file reads before its own fields: the party it is for (a customer
// on the sales side, a vendor on the purchase side), its lines, its number and its memo.
struct DocumentSource {
  // t and date are references to the caller's objects, so a DocumentSource must not outlive the
  // call of write_document that reads it. The party and the lines are its own.
  const IifTransaction& t;
  const std::string& date;
  IifResolution party;
  IifLines lines;
  std::optional<std::string> docnum;
  std::optional<std::string> memo;

  bool party_found() const { return party.kind == IifResolution::Kind::Found; }
  // Sales tax is not in this sum on the sales side, because tax lines never enter `lines`. On the
  // purchase side the sum covers every split.
  double line_sum() const {
    double sum = 0;
    for (const auto& l : lines.lines) sum += l.amount;
    return sum;
  }
};

// Decides three things together: whether the NAME is looked up as a customer or a vendor, whether
// amounts are turned over, and whether tax lines are taken apart. A new sales kind missing here
// would be read as a purchase.
bool is_sales_kind(IifDocumentKind kind) {
  return kind == IifDocumentKind::Invoice || kind == IifDocumentKind::CustomerCredit ||
         kind == IifDocumentKind::SalesOrder;
}

// The party and the lines, or the refusal of the whole transaction. Sales lines are the file's
// amounts turned over (income is a credit there); purchase lines keep them, but for a vendor
// credit.
Result<std::variant<DocumentSource, Outcome>> read_document_source(IifImportContext& ctx,
                                                                  IifDocumentKind kind,
                                                                  const IifTransaction& t,
                                                                  const std::string& date) {
  const bool sales = is_sales_kind(kind);
  auto name = iif_field(t.trns, "NAME");
  if (!name) return refused(sales ? "It names no customer." : "It names no vendor.");
  auto party = sales ? resolve_customer(ctx, *name) : resolve_vendor(ctx, *name);
  if (!party) return fail(party.error());
  if (party->kind == IifResolution::Kind::Unavailable) {
    if (!sales)
      return refused(
          fmt::format("Vendor \"{}\" isn't here — tick Create vendors, or add them first.", unicode::echoed(*name)));
    // A job ("Customer:Job") is refused under its customer's name.
    const std::string_view whole(*name);
    // Without a colon, find gives npos and substr keeps the whole name. With "Smith:Kitchen" only
    // "Smith" is shown, trimmed of white space.
    return refused(fmt::format(
        "Customer \"{}\" isn't here — tick Create customers, or add them first.",
        unicode::echoed(unicode::trim_white_space(whole.substr(0, whole.find(':'))))));
  }
  // A bill's split of 40.00 stays 40.00, and a vendor credit's split of -40.00 becomes 40.00. A
  // customer credit's split of 50.00 becomes -50.00, which write_customer_credit turns back when
  // it adds up the amount.
  const double sign = sales || kind == IifDocumentKind::VendorCredit ? -1.0 : 1.0;
  auto built = build_iif_lines(ctx, t.splits, sign, !sales);
  if (!built) return fail(built.error());
  if (auto* text = std::get_if<std::string>(&*built)) return refused(std::move(*text));
  return DocumentSource{t,
                        date,
                        *party,
                        std::move(std::get<IifLines>(*built)),
                        iif_field(t.trns, "DOCNUM"),
                        iif_field(t.trns, "MEMO")};
}

// A credit the file gives no number takes a short one drawn at random ("CM-3F9A1C").
constexpr int kDrawnCreditDigits = 6;

// Writes `credit` by `create` under the file's number (one the books already hold refuses), or
// else under a drawn number, drawn again while another credit holds it. Each try is a savepoint
// of its own: a vendor credit posts its entry before its row, and a refused try must leave
// nothing behind.
template <class Credit, class Create>
Result<std::int64_t> write_credit(IifImportContext& ctx, const std::optional<std::string>& docnum,
                                  std::string_view prefix, Credit& credit, Create create) {
  const auto attempt = [&](std::string number) -> Result<std::int64_t> {
    // The number goes into the caller's object, not a copy, because the caller builds its label
    // from credit.credit_number afterwards. After several tries that field holds the number of the
    // last one, which is the one that was stored.
    credit.credit_number = std::move(number);
    auto c = ctx.db.lock();
    auto tx = db::Transaction::begin(c);
    if (!tx) return fail(tx.error());
    auto id = create(ctx.db, credit);
    if (!id) return id;
    if (auto r = tx->commit(); !r) return fail(r.error());
    return id;
  };
  // A number from the file gets a single try, since drawing another would give the credit a number
  // its own paper doesn't carry. Only a credit without a number goes to write_numbered, which
  // calls `attempt` with the numbers it draws.
  if (docnum) return attempt(*docnum);
  return ledger_service::write_numbered(prefix, "credit number", attempt, kDrawnCreditDigits);
}

// Whether a document of the books already carries the file's number; `sql` counts them.
Result<bool> number_taken(IifImportContext& ctx, std::string_view sql, const std::string& number) {
  // The SQL has to take the number as its one parameter and give back one count. A result with no
  // value is read as 0, so as not taken.
  auto c = ctx.db.lock();
  auto n = db::query_int64(c, sql, number);
  if (!n) return fail(n.error());
  return n->value_or(0) > 0;
}

Result<Outcome> write_customer_credit(IifImportContext& ctx, const DocumentSource& src) {
  const double tax = src.lines.sales_tax;
  // The lines and the tax are both negative here for an ordinary credit. Splits of 50.00 and 4.00
  // of tax give a line sum of -50.00 and a tax of -4.00, so the amount is 50.00 + 4.00 = 54.00.
  const double amount = money::round_cents(-src.line_sum() - tax);
  if (amount <= 0) return refused("A credit memo for nothing.");
  // The warning comes before the dry-run return so that the preview shows it too. The tax is
  // printed with its sign turned, as a positive figure.
  if (money::is_positive(std::fabs(tax)))
    ctx.warnings.push_back(fmt::format(
        "Credit memo {}: its {:.2f} of sales tax is credited with the rest, to the income "
        "account.",
        src.docnum.value_or("?"), -tax));
  if (!src.party_found() || ctx.dry_run) return nothing_written();
  models::CustomerCredit credit;
  credit.customer_id = src.party.id;
  credit.credit_date = src.date;
  credit.amount = amount;
  // The credit has one income account for its whole amount, so the first line that has an account
  // decides it, even when later lines name others.
  for (const auto& l : src.lines.lines)
    if (l.has_account) {
      credit.income_account_id = l.account_id;
      break;
    }
  credit.notes = src.memo;
  auto id = write_credit(ctx, src.docnum, "CM-", credit, &credit_service::create_customer_credit);
  if (!id) return fail(id.error());
  return written(IifDocumentKind::CustomerCredit, *id, fmt::format("Customer credit {}", credit.credit_number));
}

Result<Outcome> write_sales_order(IifImportContext& ctx, const DocumentSource& src,
                                  const TaxShares& tax) {
  if (!src.party_found() || ctx.dry_run) return nothing_written();
  models::SalesOrder order;
  order.customer_id = src.party.id;
  // Without a DOCNUM the order is handed over with an empty number, and the label below reads the
  // number from the saved order, not from the file.
  order.order_number = src.docnum.value_or("");
  order.order_date = src.date;
  order.status = models::SalesOrderStatus::Open;
  order.customer_po_number = iif_field(src.t.trns, "PONUM");
  order.ship_via = iif_field(src.t.trns, "SHIPVIA");
  order.notes = src.memo;
  for (std::size_t i = 0; i < src.lines.lines.size(); ++i) {
    const auto& l = src.lines.lines[i];
    models::SalesOrderLineItem item;
    // Only a product is linked on an order line. A line for a service item keeps its description,
    // quantity and price but no link to the item.
    item.product_id = l.product();
    item.description = l.description;
    item.quantity = l.quantity;
    item.quantity_invoiced = 0;
    item.unit_price = l.unit_price;
    item.tax_amount = tax.shares[i];
    // The rate is named only on lines that carry some of the tax, so an untaxed line does not
    // appear to be charged at it.
    if (tax.shares[i] != 0) item.tax_rate_id = tax.rate_id;
    item.line_order = static_cast<std::int32_t>(i);
    order.line_items.push_back(std::move(item));
  }
  auto saved = sales_order_service::record_sales_order(ctx.db, std::move(order));
  if (!saved) return fail(saved.error());
  return written(IifDocumentKind::SalesOrder, saved->id.value_or(0),
                 fmt::format("Sales order {}", saved->order_number));
}

Result<Outcome> write_invoice(IifImportContext& ctx, const DocumentSource& src,
                              const TaxShares& tax) {
  if (!src.party_found()) return nothing_written();
  // This check sits above the dry-run return on purpose: it only reads, and the preview can then
  // report a number already in use before the import is run.
  if (src.docnum) {
    auto taken = number_taken(ctx, "SELECT COUNT(*) FROM invoices WHERE invoice_number = ?1",
                              *src.docnum);
    if (!taken) return fail(taken.error());
    if (*taken) return refused(fmt::format("Invoice number {} is already used here.", unicode::echoed(*src.docnum)));
  }
  if (ctx.dry_run) return nothing_written();
  models::Invoice inv;
  inv.customer_id = src.party.id;
  inv.invoice_number = src.docnum.value_or("");
  inv.invoice_date = src.date;
  // The file's own due date is used when it can be read. Otherwise it is worked out from the
  // customer and the invoice date, which needs the customer's real id and so comes after the
  // party_found test.
  if (auto due = parse_iif_date(iif_field(src.t.trns, "DUEDATE"))) {
    inv.due_date = *due;
  } else {
    auto computed = invoice_service::compute_due_date(ctx.db, src.party.id, src.date);
    if (!computed) return fail(computed.error());
    inv.due_date = std::move(*computed);
  }
  inv.status = models::InvoiceStatus::Sent;
  inv.notes = src.memo;
  inv.ship_via = iif_field(src.t.trns, "SHIPVIA");
  inv.customer_po_number = iif_field(src.t.trns, "PONUM");
  inv.currency_code = "";
  inv.exchange_rate = 0;
  for (std::size_t i = 0; i < src.lines.lines.size(); ++i) {
    const auto& l = src.lines.lines[i];
    models::InvoiceLineItem item;
    item.product_id = l.product();
    item.service_id = l.service();
    item.line_order = static_cast<std::int32_t>(i);
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_price = l.unit_price;
    item.discount_percent = 0;
    item.tax_amount = tax.shares[i];
    if (tax.shares[i] != 0) item.tax_rate_id = tax.rate_id;
    item.class_id = l.class_id;
    inv.line_items.push_back(std::move(item));
  }
  auto saved = invoice_service::create_invoice(ctx.db, std::move(inv));
  if (!saved) return fail(saved.error());
  // The invoice is already made at this point, so a difference only warns. One cent is let
  // through, with a little more for floating-point error: 100.01 against 100.00 passes, 100.02
  // does not. The tax shares add up exactly, so a warning points at the lines or the file's total.
  if (auto file_total = parse_iif_amount(iif_field(src.t.trns, "AMOUNT"));
      file_total && std::fabs(*file_total - saved->total) > 0.011)
    ctx.warnings.push_back(fmt::format("Invoice {}: totals {:.2f} here against {:.2f} in the file.",
                                       saved->invoice_number, saved->total, *file_total));
  return written(IifDocumentKind::Invoice, saved->id.value_or(0),
                 fmt::format("Invoice {}", saved->invoice_number));
}

// Relies on write_document having made sure that this is not a dry run, that the vendor was found
// and that every line has an account. It tests none of these again, and copies account_id as it
// stands.
Result<Outcome> write_bill(IifImportContext& ctx, const DocumentSource& src) {
  models::Bill bill;
  if (auto due = parse_iif_date(iif_field(src.t.trns, "DUEDATE"))) {
    bill.due_date = *due;
  } else {
    auto v = vendor_service::load_vendor(ctx.db, src.party.id);
    if (!v) return fail(v.error());
    auto start = dates::parse(src.date);
    // A vendor without payment terms gets 30 days. If the date can't be parsed or the sum has no
    // result, the bill falls due on its own date.
    auto due_day = start ? dates::add_days(*start, v->payment_terms.value_or(30)) : std::nullopt;
    bill.due_date = due_day ? dates::format(*due_day) : src.date;
  }
  // The bill takes a number of the books' own. The file's DOCNUM is the vendor's number, so it
  // goes to reference_number, and the label shows both.
  auto number = bill_service::generate_bill_number(ctx.db);
  if (!number) return fail(number.error());
  bill.bill_number = *number;
  bill.vendor_id = src.party.id;
  bill.bill_date = src.date;
  bill.status = models::BillStatus::Unpaid;
  // All three figures start equal: nothing is paid yet, and tax on the purchase side is among the
  // lines rather than apart from them.
  bill.subtotal = bill.total = bill.balance_due = money::round_cents(src.line_sum());
  bill.reference_number = src.docnum;
  bill.notes = src.memo;
  bill.currency_code = "";
  bill.exchange_rate = 0;
  for (std::size_t i = 0; i < src.lines.lines.size(); ++i) {
    const auto& l = src.lines.lines[i];
    models::BillLineItem item;
    item.account_id = l.account_id;
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_price = l.unit_price;
    // The file's amount is stored instead of quantity times price. With quantity 3 and amount
    // 100.00 the price is 33.333..., and keeping 100.00 makes the line totals add up to the
    // subtotal.
    item.line_total = l.amount;
    item.line_order = static_cast<std::int32_t>(i);
    item.class_id = l.class_id;
    item.product_id = l.product();
    bill.line_items.push_back(std::move(item));
  }
  auto id = bill_service::create_bill(ctx.db, std::move(bill));
  if (!id) return fail(id.error());
  return written(IifDocumentKind::Bill, *id,
                 src.docnum ? fmt::format("Bill {} (their {})", *number, *src.docnum)
                            : fmt::format("Bill {}", *number));
}

Result<Outcome> write_vendor_credit(IifImportContext& ctx, const DocumentSource& src) {
  models::VendorCredit credit;
  credit.vendor_id = src.party.id;
  credit.credit_date = src.date;
  credit.notes = src.memo;
  credit.amount = 0;
  for (const auto& l : src.lines.lines) {
    models::VendorCreditLine item;
    item.product_id = l.product();
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_cost = l.unit_price;
    item.account_id = l.account_id;
    credit.lines.push_back(std::move(item));
  }
  auto id = write_credit(ctx, src.docnum, "VC-", credit, &credit_service::create_vendor_credit);
  if (!id) return fail(id.error());
  return written(IifDocumentKind::VendorCredit, *id, fmt::format("Vendor credit {}", credit.credit_number));
}

Result<Outcome> write_purchase_order(IifImportContext& ctx, const DocumentSource& src) {
  models::PurchaseOrder po;
  if (src.docnum) {
    auto taken = number_taken(ctx, "SELECT COUNT(*) FROM purchase_orders WHERE po_number = ?1",
                              *src.docnum);
    if (!taken) return fail(taken.error());
    if (*taken)
      return refused(fmt::format("Purchase order number {} is already used here.", unicode::echoed(*src.docnum)));
    po.po_number = *src.docnum;
  } else {
    auto number = purchase_order_service::next_po_number(ctx.db);
    if (!number) return fail(number.error());
    po.po_number = std::move(*number);
  }
  po.vendor_id = src.party.id;
  po.order_date = src.date;
  // DUEDATE is tried first, then SHIPDATE. When neither can be read, the order simply has no
  // expected date.
  po.expected_date = parse_iif_date(iif_field(src.t.trns, "DUEDATE"));
  if (!po.expected_date) po.expected_date = parse_iif_date(iif_field(src.t.trns, "SHIPDATE"));
  po.status = models::PurchaseOrderStatus::Draft;
  po.subtotal = po.total = money::round_cents(src.line_sum());
  po.tax_amount = 0;
  po.shipping_method = iif_field(src.t.trns, "SHIPVIA");
  po.terms = iif_field(src.t.trns, "TERMS");
  po.notes = src.memo;
  for (std::size_t i = 0; i < src.lines.lines.size(); ++i) {
    const auto& l = src.lines.lines[i];
    models::PurchaseOrderLineItem item;
    item.product_id = l.product();
    item.description = l.description;
    item.quantity = l.quantity;
    item.unit_price = l.unit_price;
    item.line_total = l.amount;
    item.line_order = static_cast<std::int32_t>(i);
    po.line_items.push_back(std::move(item));
  }
  auto id = purchase_order_service::insert_purchase_order(ctx.db, po);
  if (!id) return fail(id.error());
  return written(IifDocumentKind::PurchaseOrder, *id,
                 fmt::format("Purchase order {}", po.po_number));
}

// The one way from a sales or purchase transaction to its document: the party and the lines
// first, then the side's own checks, then the kind's writer.
Result<Outcome> write_document(IifImportContext& ctx, IifDocumentKind kind, const IifTransaction& t,
                               const std::string& date) {
  auto read = read_document_source(ctx, kind, t, date);
  if (!read) return fail(read.error());
  if (auto* refusal = std::get_if<Outcome>(&*read)) return std::move(*refusal);
  const auto& src = std::get<DocumentSource>(*read);
  // Customer credits leave before the tax is shared out. Their lines are negative here, so with
  // none marked taxable share_sales_tax would find no line to charge and refuse them, and their
  // tax belongs in the one amount anyway.
  if (kind == IifDocumentKind::CustomerCredit) return write_customer_credit(ctx, src);
  if (is_sales_kind(kind)) {
    auto shared = share_sales_tax(ctx, src.lines);
    if (!shared) return fail(shared.error());
    if (auto* text = std::get_if<std::string>(&*shared)) return refused(std::move(*text));
    const auto& tax = std::get<TaxShares>(*shared);
    return kind == IifDocumentKind::SalesOrder ? write_sales_order(ctx, src, tax)
                                               : write_invoice(ctx, src, tax);
  }
  // Must run before the writers, because write_bill and write_vendor_credit copy account_id
  // without looking at has_account. Purchase order lines take no account, so they are passed over.
  // All the lines are tested before anything is written.
  if (kind != IifDocumentKind::PurchaseOrder && !ctx.dry_run)
    for (const auto& l : src.lines.lines)
      if (!l.has_account) return refused(fmt::format("Line \"{}\" names no account.", unicode::echoed(l.description)));
  // One guard for all three purchase writers, which have no dry-run test of their own. A purchase
  // writer called from anywhere else would write even in a preview.
  if (!src.party_found() || ctx.dry_run) return nothing_written();
  if (kind == IifDocumentKind::Bill) return write_bill(ctx, src);
  if (kind == IifDocumentKind::VendorCredit) return write_vendor_credit(ctx, src);
  return write_purchase_order(ctx, src);
}

Result<Outcome> write_journal(IifImportContext& ctx, const IifTransaction& t,
                              const std::string& date, std::string_view key) {
  // The TRNS line comes first and the splits follow in file order. The pointers lead into t, which
  // must stay unchanged while they are used.
  std::vector<const IifRecord*> records{&t.trns};
  for (const auto& s : t.splits) records.push_back(&s);
  auto trns_memo = iif_field(t.trns, "MEMO");
  std::vector<models::JournalEntryLine> entry_lines;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const IifRecord& r = *records[i];
    const double amount = money::round_cents(amount_of(r));
    // Skipped before the account is looked at, so a zero line without an account does no harm. The
    // lines kept still take their place in the file as line_order, so the numbers may have gaps.
    if (money::is_zero(amount)) continue;
    auto accnt = iif_field(r, "ACCNT");
    if (!accnt) return refused("A line names no account.");
    auto res = resolve_account(ctx, *accnt);
    if (!res) return fail(res.error());
    if (res->kind == IifResolution::Kind::Unavailable) return refused(unmatched_account(*accnt));
    models::JournalEntryLine line;
    if (res->kind == IifResolution::Kind::Found) {
      // Moving these two accounts from a journal would set their balances apart from the invoices
      // and bills behind them, so the whole transaction is refused, not just the line.
      for (auto [role, word] : {std::pair{"accounts_receivable", "Receivable"},
                                std::pair{"accounts_payable", "Payable"}})
        if (has_role(ctx, res->id, role))
          return refused(fmt::format(
              "It posts to Accounts {}, which only invoices, bills and their payments may move "
              "here. Enter it as one of those.",
              word));
      line.account_id = res->id;
    }
    auto memo = iif_field(r, "MEMO");
    line.description = memo ? memo : trns_memo;
    // The sign picks the side: 25.00 is a debit of 25.00, and -25.00 a credit of 25.00. Journal
    // amounts are not turned over as those of documents are.
    line.debit_amount = amount > 0 ? amount : 0;
    line.credit_amount = amount < 0 ? -amount : 0;
    line.class_id = resolve_class(ctx.db, iif_field(r, "CLASS"));
    line.line_order = static_cast<std::int32_t>(i + 1);
    entry_lines.push_back(std::move(line));
  }
  // Counts only the lines left after the zero ones are dropped, so a transaction whose amounts are
  // all zero, though it balances, ends here.
  if (entry_lines.size() < 2) return refused("It has fewer than two lines with amounts.");
  if (ctx.dry_run) return nothing_written();

  auto type = iif_field(t.trns, "TRNSTYPE");
  // With TRNSTYPE "GENERAL JOURNAL", number 12 and memo "Rent" this becomes "General journal 12 —
  // Rent". Only the type is lowered, since the other parts are added afterwards as the file has
  // them, and the last step raises the first letter.
  std::string d = unicode::to_lower(type ? unicode::full_upper(*type) : std::string("GENERAL JOURNAL"));
  if (auto docnum = iif_field(t.trns, "DOCNUM")) d += " " + *docnum;
  if (auto name = iif_field(t.trns, "NAME")) d += " — " + *name;
  if (trns_memo) d += " — " + *trns_memo;
  if (!d.empty() && d[0] >= 'a' && d[0] <= 'z') d[0] = static_cast<char>(d[0] - 'a' + 'A');

  models::JournalEntry entry;
  entry.entry_date = date;
  entry.description = fmt::format("{} (from IIF)", d);
  entry.source_type = "iif_import";
  entry.is_posted = true;
  entry.lines = std::move(entry_lines);
  auto id = ledger_service::post(
      ctx.db, std::move(entry),
      {.fresh = true, .system_number = true, .number_prefix = "JE-", .external_ref = key});
  if (!id) return fail(id.error());
  return written(IifDocumentKind::JournalEntry, *id, d);
}

}  // namespace

// The checks run from the cheapest to the most particular: the date, the figures, the balance,
// then the kind's own. Call it inside an open transaction, as both the import and the preview do:
// the document and its key are written in separate calls, and only the caller's transaction ties
// them together.
Result<IifWriteOutcome> write_iif_transaction(IifImportContext& ctx, IifDocumentKind kind,
                                              const IifTransaction& t, std::string_view key) {
  auto date_text = iif_field(t.trns, "DATE");
  auto date = parse_iif_date(date_text);
  if (!date) return refused(fmt::format("Its date \"{}\" can't be read.", unicode::echoed(date_text.value_or(""))));
  if (auto reason = unreadable_iif_figure(t)) return refused(std::move(*reason));
  // Purchase and sales orders are let off the balance test. For the rest, a TRNS of 108.00 needs
  // splits adding up to -108.00; with -100.00 and -7.00 it is refused as off by 1.00. The file's
  // raw signs are used, before any turning over.
  if (kind != IifDocumentKind::PurchaseOrder && kind != IifDocumentKind::SalesOrder) {
    double sum = amount_of(t.trns);
    for (const auto& s : t.splits) sum += amount_of(s);
    if (money::is_positive(std::fabs(sum)))
      return refused(fmt::format("Its lines don't balance (off by {:.2f}).", sum));
  }
  Result<Outcome> out = nothing_written();
  switch (kind) {
    case IifDocumentKind::Invoice:
    case IifDocumentKind::CustomerCredit:
    case IifDocumentKind::SalesOrder:
    case IifDocumentKind::Bill:
    case IifDocumentKind::VendorCredit:
    case IifDocumentKind::PurchaseOrder:
      out = write_document(ctx, kind, t, *date);
      break;
    case IifDocumentKind::JournalEntry:
      out = write_journal(ctx, t, *date, key);
      break;
    case IifDocumentKind::Skip:
      // Both callers set skipped transactions aside before they get here, so this is only a
      // backstop, giving the reason the classifier gave.
      return refused(std::string(classify_iif_transaction(t).second));
  }
  if (!out) return out;
  // Only a Written outcome carries a real document id. A failure here comes back as an error, so
  // import_parsed does not commit and the document just made goes with it. Left in place without
  // its key, it could be imported a second time.
  if (out->kind == Outcome::Kind::Written)
    if (auto r = stamp_external_ref(ctx.db, kind, out->document.id, key); !r) return fail(r.error());
  return out;
}

}  // namespace velquorn::iif_import_service
