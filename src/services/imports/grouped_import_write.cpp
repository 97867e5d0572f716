// The grouped import against the company: the replies, the already-imported test of the preview
// and the writing of the documents. Each document is one transaction: the already-imported
// test, the customer, vendor and items made for it, the document through its own service and its
// import key commit together or not at all, so a refused document leaves nothing behind and a
// document is never written without the key that stops the next run writing it again.
#include <charconv>
#include "common/text_cut.h"
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "common/abandon.h"
#include "common/ascii.h"
#include "common/money.h"
#include "common/text.h"
#include "db/database.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/execute.h"
#include "models/catalog/product.h"
#include "models/json_io.h"
#include "models/purchases/purchase_order.h"
#include "models/purchases/vendor.h"
#include "models/sales/customer.h"
#include "models/sales/sales_order.h"
#include "services/catalog/product_service.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/imports/entity_import.h"
#include "services/imports/grouped_import.h"
#include "services/purchases/purchase_order_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/sales_order_service.h"

namespace velquorn::data_import_service {

// Counts rows holding exactly this key, which is bound, while the table name is formatted in
// because SQL cannot bind one. A row whose external_ref is null never equals it, so documents
// entered by hand do not count. The import calls this with the connection's lock already held, so
// db.lock() has to be re-entrant on one thread.
Result<bool> is_already_imported(db::Database& db, GroupedKind kind, std::string_view key) {
  auto c = db.lock();
  auto n = db::query_int64(
      c, fmt::format("SELECT COUNT(*) FROM {} WHERE external_ref = ?1", grouped_kind_table(kind)), key);
  if (!n) return fail(n.error());
  return n->value_or(0) > 0;
}

namespace {

// The import keys of the kind's documents under the grouping column, read in one statement: the
// file is read and its documents looked up without the books, which stay free for other calls
// however many documents the file holds.
Result<std::unordered_set<std::string>> grouped_keys_imported(db::Database& db,
                                                              const GroupedImportMapping& grouping) {
  // An empty group key leaves just the prefix, so grouping by "Order No" gives "Order No:".
  // instr(...) = 1 then keeps the keys that start with it, and unlike LIKE it gives "%" or "_" in
  // a column name no special meaning.
  const std::string prefix = external_ref_key(grouping, "");
  auto c = db.lock();
  auto keys = db::query_all(
      c,
      fmt::format("SELECT external_ref FROM {} WHERE instr(external_ref, ?1) = 1",
                  grouped_kind_table(grouping.kind)),
      [](const db::Statement& st) { return st.get_text(0); }, prefix);
  if (!keys) return fail(std::move(keys.error()));
  // The strings are moved out of the row list, which is not used again, so a large table's keys
  // are not held twice.
  return std::unordered_set<std::string>(std::make_move_iterator(keys->begin()),
                                         std::make_move_iterator(keys->end()));
}

}  // namespace

// The file is read first, so a refused file costs no query. The marks show the books as they stood
// when the keys were read; the import does not rely on them and tests each document again inside
// its own transaction.
Result<GroupedPreview> build_grouped_documents(db::Database& db, std::string_view content,
                                               const GroupedImportMapping& grouping) {
  auto preview = read_grouped_documents(content, grouping);
  if (!preview) return preview;
  auto imported = grouped_keys_imported(db, grouping);
  if (!imported) return fail(std::move(imported.error()));
  for (auto& doc : preview->documents)
    doc.already_imported = imported->contains(external_ref_key(grouping, doc.group_key));
  return preview;
}

namespace {

// Absent and blank both come back as an empty view, so callers need only one test. The view points
// into the optional's own string and must not outlive it.
std::string_view trimmed(const std::optional<std::string>& v) {
  return v ? unicode::trim_white_space(*v) : std::string_view{};
}

// The warning is filled only when a customer was created without a tax rate; a party found in the
// books comes back without one.
struct PartyFound {
  std::int64_t id = 0;
  std::optional<std::string> warning;
};

// The rate a new customer is given from the file's tax-rate text: a rate's name, else the one
// active rate charging that percentage. None (with no refusal) for a tax-exempt customer.
Result<std::optional<std::int64_t>> resolve_new_customer_rate(db::Database& db, const GroupedParty& party,
                                                              std::string_view lookup_name,
                                                              std::optional<std::string>& warning) {
  // An exemption the file does not state counts as not exempt, so a missing rate is then warned
  // about rather than passed over.
  const bool exempt = party.tax_exempt.value_or(false);
  // No rate text is not a refusal: the customer is made without a rate, and the warning travels
  // through PartyFound and Written to the import's result.
  if (!party.tax_rate) {
    if (!exempt)
      warning = fmt::format(
          "created the customer \"{}\" with no tax rate, so this order is untaxed. Open the "
          "customer, choose their tax rate (or mark them tax-exempt), then check the order.",
          lookup_name);
    return std::optional<std::int64_t>{};
  }
  const std::string text(unicode::trim_white_space(*party.tax_rate));
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  // Names are tried before numbers, so a rate actually named "8.25" wins over another that charges
  // 8.25 percent. An exempt customer also takes a rate matched here or by a single percentage;
  // exemption only turns the refusals below into no rate.
  for (const auto& r : *rates)
    if (ascii::equal_ignoring_case(r.name, text)) return r.id;
  // Percent signs come off the end first, then the space they leave: "8.25 %" becomes "8.25 " and
  // then "8.25".
  std::string_view number = text;
  while (!number.empty() && number.back() == '%') number.remove_suffix(1);
  number = unicode::trim_white_space(number);
  bool numeric = !number.empty();
  // Only digits and points pass, which keeps out signs and exponents that from_chars would accept,
  // such as "-5" or "1e3".
  for (char c : number) numeric = numeric && ((c >= '0' && c <= '9') || c == '.');
  double value = 0;
  if (numeric) {
    auto [at, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be consumed. "8.2.5" passes the character test, but from_chars stops at
    // the second point, so it is not taken as 8.2.
    numeric = ec == std::errc{} && at == number.data() + number.size();
  }
  if (numeric) {
    // These pointers lead into the list held by rates, which must stay alive and unchanged until
    // the function returns.
    std::vector<const tax_rate_service::TaxRate*> matching;
    for (const auto& r : *rates)
      if (std::fabs(r.rate - value) < 0.0005) matching.push_back(&r);
    // The tolerance absorbs floating-point noise: for 8.25 a rate of 8.2504 matches and one of
    // 8.251 does not. A single match settles it; with several, picking one would be a guess at the
    // customer's jurisdiction, so the document is refused with the names listed.
    if (matching.size() == 1) return matching.front()->id;
    if (matching.size() > 1) {
      if (exempt) return std::optional<std::int64_t>{};
      std::string names;
      for (std::size_t i = 0; i < matching.size(); ++i)
        names += fmt::format("{}\"{}\"", i ? ", " : "", unicode::echoed(matching[i]->name));
      return fail(AppError::validation(fmt::format(
          "The file's tax rate is {}, and more than one Tax Rate charges that: {}. The number "
          "cannot say which place this customer is in. Create the customer first with the right "
          "rate (Customers → New), or put the rate's name in the file instead of the number, then "
          "import again.",
          unicode::echoed(text), names)));
    }
  }
  if (exempt) return std::optional<std::int64_t>{};
  return fail(AppError::validation(fmt::format(
      "The file's tax rate is \"{}\", but no Tax Rate is named that or charges that percentage. "
      "Add it under Settings → Sales Tax (a rate pointing at its jurisdiction), then import again.",
      unicode::echoed(text))));
}

// Looks by customer number first, then by name, and creates only when both miss and create is set.
// A match by number wins even if the file's name differs, and nothing in the found customer is
// updated from the file.
Result<PartyFound> resolve_import_customer(db::Database& db, const GroupedDocument& doc, bool create) {
  const auto& p = doc.party;
  if (const auto number = trimmed(p.party_number); !number.empty()) {
    auto c = db.lock();
    auto id = db::query_int64(c, "SELECT id FROM customers WHERE customer_number = ?1 COLLATE NOCASE",
                              number);
    if (id && *id) return PartyFound{**id, std::nullopt};
  }
  // With a blank customer name the party number stands in, both for the lookup by name and as the
  // new customer's company name.
  const std::string name = !unicode::trim_white_space(doc.customer_name).empty()
                               ? doc.customer_name
                               : std::string(trimmed(p.party_number));
  if (auto id = find_customer_by_name(db, name)) return PartyFound{*id, std::nullopt};
  if (!create)
    return fail(AppError::validation(fmt::format(
        "No customer named \"{}\". Tick \"create missing customers\" to add them during import.",
        unicode::echoed(name))));
  PartyFound found;
  // The rate is settled before the customer is built, so rate text that cannot be resolved refuses
  // the document before anything is inserted here.
  auto rate = resolve_new_customer_rate(db, p, name, found.warning);
  if (!rate) return fail(rate.error());
  models::Customer cust;
  cust.customer_number = p.party_number;
  cust.company_name = name;
  if (p.contact_name) {
    const auto& contact = *p.contact_name;
    // Split at the first space: "Mary Ann Smith" gives first name "Mary" and last name "Ann
    // Smith", while a single word becomes the first name alone.
    const auto space = contact.find(' ');
    if (space == std::string::npos) {
      cust.first_name = contact;
    } else {
      cust.first_name = contact.substr(0, space);
      cust.last_name = std::string(unicode::trim_white_space(std::string_view(contact).substr(space + 1)));
    }
  }
  cust.email = p.email;
  cust.phone = p.phone;
  cust.billing_address_line1 = p.billing_address_line1;
  cust.billing_address_line2 = p.billing_address_line2;
  cust.billing_city = p.billing_city;
  cust.billing_state = p.billing_state;
  cust.billing_postal_code = p.billing_postal_code;
  cust.shipping_address_line1 = p.shipping_address_line1;
  cust.shipping_address_line2 = p.shipping_address_line2;
  cust.shipping_city = p.shipping_city;
  cust.shipping_state = p.shipping_state;
  cust.shipping_postal_code = p.shipping_postal_code;
  // The first shipping line alone decides this; a shipping city or postal code without it still
  // leaves the flag true.
  cust.shipping_same_as_billing = !p.shipping_address_line1.has_value();
  cust.payment_terms = p.payment_terms;
  cust.tax_exempt = p.tax_exempt.value_or(false);
  cust.tax_rate_id = *rate;
  cust.is_active = true;
  // The fields come straight from the file, so they are checked before the insert and a bad one
  // refuses this document with its own message.
  if (auto checked = models::check_fields(cust); !checked) return fail(checked.error());
  auto id = customer_service::insert_customer(db, cust);
  if (!id) return fail(id.error());
  found.id = *id;
  return found;
}

// Follows the customer's path, number first and then name, but there is no tax rate to settle and
// so no warning to return. The create flag passed in is the one for missing customers, which
// governs vendors too.
Result<std::int64_t> resolve_import_vendor(db::Database& db, const GroupedDocument& doc, bool create) {
  const auto& p = doc.party;
  if (const auto number = trimmed(p.party_number); !number.empty()) {
    auto c = db.lock();
    auto id = db::query_int64(c, "SELECT id FROM vendors WHERE vendor_number = ?1 COLLATE NOCASE", number);
    if (id && *id) return **id;
  }
  const std::string name = !unicode::trim_white_space(doc.vendor_name).empty()
                               ? doc.vendor_name
                               : std::string(trimmed(p.party_number));
  if (auto id = find_vendor_by_company_name(db, name)) return *id;
  if (!create)
    return fail(AppError::validation(fmt::format(
        "No vendor named \"{}\". Tick \"create missing customers\" to add them during import.", unicode::echoed(name))));
  models::Vendor v;
  v.vendor_number = p.party_number;
  v.company_name = name;
  v.contact_name = p.contact_name;
  v.email = p.email;
  v.phone = p.phone;
  // A vendor takes the party's billing address; the shipping address goes on the order itself,
  // through ship_to_block.
  v.address_line1 = p.billing_address_line1;
  v.address_line2 = p.billing_address_line2;
  v.city = p.billing_city;
  v.state = p.billing_state;
  v.postal_code = p.billing_postal_code;
  v.payment_terms = p.payment_terms;
  v.is_active = true;
  if (auto checked = models::check_fields(v); !checked) return fail(checked.error());
  return vendor_service::create_vendor(db, v);
}

// Three outcomes: a product id, no product, or a refusal. No product is a normal result, and the
// line is then written with its description and figures alone.
Result<std::optional<std::int64_t>> resolve_line_product(db::Database& db, const GroupedLine& line,
                                                         bool purchase, bool create,
                                                         std::optional<std::int64_t> vendor_id) {
  std::string_view key = trimmed(line.product_sku);
  // The vendor's item number stands in for a missing SKU on purchases only; on a sales line it is
  // ignored.
  if (key.empty() && purchase) key = trimmed(line.vendor_item_number);
  if (key.empty()) return std::optional<std::int64_t>{};
  if (auto id = product_service::find_product_by_sku(db, key)) return id;
  // An unknown SKU does not refuse the document when creation is off, unlike an unknown customer
  // or vendor; the line just has no product.
  if (!create) return std::optional<std::int64_t>{};
  models::Product p;
  p.sku = std::string(key);
  p.name = line.description;
  p.unit_of_measure = "each";
  // The line's price is what was paid on a purchase and what was charged on a sale, so it fills
  // the cost or the selling price and leaves the other at its default. The vendor is recorded only
  // on the purchase side.
  if (purchase) {
    p.cost_price = line.unit_price;
    p.vendor_id = vendor_id;
  } else {
    p.unit_price = line.unit_price;
  }
  p.track_inventory = false;
  p.is_taxable = false;
  p.is_service = false;
  p.is_active = true;
  if (auto checked = models::check_fields(p); !checked) return fail(checked.error());
  auto id = product_service::insert_product(db, p);
  if (!id) return fail(id.error());
  return std::optional<std::int64_t>{*id};
}

// The customer's rate on every line of a document that carries none of its own.
template <class Line>
Status apply_customer_tax(db::Database& db, std::int64_t customer_id, std::vector<Line>& lines) {
  // One line with a rate or a tax amount that reaches a cent leaves the whole document as it is,
  // so the customer's rate is never mixed with tax already there.
  for (const auto& l : lines)
    if (l.tax_rate_id || money::reaches_cent(std::fabs(l.tax_amount))) return {};
  auto rate = tax_rate_service::lookup_customer_tax_rate(db, customer_id);
  if (!rate) return fail(rate.error());
  // A customer with no rate is no error; the lines simply stay untaxed.
  if (!*rate) return {};
  for (auto& l : lines) {
    l.tax_rate_id = (*rate)->id;
    // The discount comes off before tax: 2 at 50.00 less 10 percent is 90.00 net, and at a rate of
    // 8 the tax is 7.20. Each line is rounded to cents on its own.
    const double net = (1 - l.discount_percent / 100) * (l.quantity * l.unit_price);
    l.tax_amount = money::round_cents(net * (*rate)->rate / 100);
  }
  return {};
}

// Builds invoice and sales order lines alike, so both line types must have these field names. Tax
// is not set here; apply_customer_tax adds it once the lines are on the document. The first line
// that is refused ends the document.
template <class Line>
Result<std::vector<Line>> sales_lines(db::Database& db, const GroupedDocument& doc, bool create_products) {
  std::vector<Line> out;
  std::int32_t order = 0;
  for (const auto& g : doc.lines) {
    auto product = resolve_line_product(db, g, false, create_products, std::nullopt);
    if (!product) return fail(product.error());
    Line l;
    l.product_id = *product;
    l.description = g.description;
    l.attributes = g.attributes;
    l.quantity = g.quantity;
    l.unit_price = g.unit_price;
    l.discount_percent = g.discount_percent;
    l.line_order = order++;
    out.push_back(std::move(l));
  }
  return out;
}

struct Written {
  std::int64_t id = 0;
  std::optional<std::string> warning;
};

// Opens no transaction of its own: customers, vendors and products made along the way are undone
// with a refused document only because the caller holds one open. The party comes first, since tax
// needs the customer's id and new purchased products need the vendor's. The id returned is what
// the import key is stamped on.
Result<Written> write_document(db::Database& db, const GroupedDocument& doc, const GroupedImportMapping& grouping) {
  Written out;
  const auto ship_to = ship_to_block(doc.party);
  switch (grouping.kind) {
    case GroupedKind::Invoice: {
      auto party = resolve_import_customer(db, doc, grouping.create_missing_customers);
      if (!party) return fail(party.error());
      out.warning = party->warning;
      auto lines = sales_lines<models::InvoiceLineItem>(db, doc, grouping.create_missing_products);
      if (!lines) return fail(lines.error());
      models::Invoice inv;
      inv.invoice_number = doc.document_number;
      inv.customer_id = party->id;
      inv.invoice_date = doc.document_date;
      // A document without a due date falls due on its own date.
      inv.due_date = doc.due_date.value_or(doc.document_date);
      inv.status = models::InvoiceStatus::Sent;
      inv.ship_to = ship_to;
      inv.notes = doc.notes;
      inv.terms = doc.terms;
      inv.line_items = std::move(*lines);
      // The customer's rate has to be on the lines before the next call, which taxes the invoice's
      // lines as they then stand.
      if (auto r = apply_customer_tax(db, party->id, inv.line_items); !r) return fail(r.error());
      // Taxed by the invoice core's one rule, as the invoice form taxes a line.
      if (auto r = invoice_service::tax_lines_at_active_rates(db, inv); !r) return fail(r.error());
      auto made = invoice_service::create_invoice(db, std::move(inv));
      if (!made) return fail(made.error());
      out.id = made->id.value_or(0);
      return out;
    }
    case GroupedKind::SalesOrder: {
      auto party = resolve_import_customer(db, doc, grouping.create_missing_customers);
      if (!party) return fail(party.error());
      out.warning = party->warning;
      auto lines = sales_lines<models::SalesOrderLineItem>(db, doc, grouping.create_missing_products);
      if (!lines) return fail(lines.error());
      models::SalesOrder so;
      so.order_number = doc.document_number;
      so.customer_id = party->id;
      so.order_date = doc.document_date;
      so.expected_date = doc.expected_date;
      so.status = models::SalesOrderStatus::Open;
      so.ship_to = ship_to;
      so.ship_via = doc.ship_via;
      so.customer_po_number = doc.customer_po_number;
      so.notes = doc.notes;
      so.terms = doc.terms;
      so.line_items = std::move(*lines);
      // Sales orders keep the tax worked out here; the second taxing step is for invoices alone.
      if (auto r = apply_customer_tax(db, party->id, so.line_items); !r) return fail(r.error());
      auto made = sales_order_service::record_sales_order(db, std::move(so));
      if (!made) return fail(made.error());
      out.id = made->id.value_or(0);
      return out;
    }
    case GroupedKind::PurchaseOrder: {
      auto vendor = resolve_import_vendor(db, doc, grouping.create_missing_customers);
      if (!vendor) return fail(vendor.error());
      models::PurchaseOrder po;
      po.po_number = doc.document_number;
      po.vendor_id = *vendor;
      po.order_date = doc.document_date;
      // The due date stands in when the file gives no expected date.
      po.expected_date = doc.expected_date ? doc.expected_date : doc.due_date;
      po.status = models::PurchaseOrderStatus::Draft;
      po.shipping_address = ship_to;
      po.shipping_method = doc.ship_via;
      po.notes = doc.notes;
      po.terms = doc.terms;
      // Subtotal and total both take the document total as read, so no tax or freight is split out
      // on a purchase order.
      po.subtotal = doc.total;
      po.total = doc.total;
      std::int32_t order = 0;
      for (const auto& g : doc.lines) {
        auto product = resolve_line_product(db, g, true, grouping.create_missing_products, *vendor);
        if (!product) return fail(product.error());
        models::PurchaseOrderLineItem l;
        l.product_id = *product;
        l.description = g.description;
        l.quantity = g.quantity;
        l.unit_price = g.unit_price;
        // Purchase lines carry the total that came from the reading, whereas sales lines are given
        // only quantity, price and discount.
        l.line_total = g.line_total;
        l.line_order = order++;
        l.vendor_item_number = g.vendor_item_number;
        l.attributes = g.attributes;
        po.line_items.push_back(std::move(l));
      }
      auto id = purchase_order_service::insert_purchase_order(db, po);
      if (!id) return fail(id.error());
      out.id = *id;
      return out;
    }
  }
  // Each case above returns, so only a kind outside the three enumerators gets here.
  return fail(AppError::other("Unknown document kind"));
}

// Must run in the transaction that wrote the document. Stamped after a separate commit, a failure
// in between would leave a document without its key, and the next run would write it again.
Status stamp_import_key(db::Database& db, GroupedKind kind, std::int64_t id, std::string_view key) {
  auto c = db.lock();
  return db::execute(
      c, fmt::format("UPDATE {} SET external_ref = ?1 WHERE id = ?2", grouped_kind_table(kind)),
      key, id);
}

}  // namespace

Result<GroupedImportResult> import_grouped_documents(db::Database& db, std::string_view content,
                                                     const GroupedImportMapping& grouping) {
  auto read = read_grouped_documents(content, grouping);
  if (!read) return fail(read.error());
  // Each document adds to exactly one of imported, skipped and failed, so in a finished run the
  // three sum to the documents read. An abandoned run returns an error instead of these counts.
  GroupedImportResult result;
  for (const auto& doc : read->documents) {
    // Documents written so far stay: each is whole, and a new run skips them by their keys.
    if (auto r = abandon::check(); !r) return fail(r.error());
    // Tested before the books are consulted, so a document with problems counts as failed even if
    // an earlier run imported it.
    if (!doc.problems.empty()) {
      ++result.failed;
      std::string joined;
      for (std::size_t i = 0; i < doc.problems.size(); ++i) joined += (i ? "; " : "") + doc.problems[i];
      result.errors.push_back(fmt::format("{}: {}", unicode::echoed(doc.document_number), joined));
      continue;
    }
    const auto key = external_ref_key(grouping, doc.group_key);
    // Both live outside the lambda so the outcome survives the transaction. written counts only
    // when the step succeeds and already is still false.
    bool already = false;
    Written written;
    // The lock is held from the test to the commit, and the transaction takes the file's write
    // lock at once, so another run (on this connection or another) sees the document with its key
    // or not at all; the unique index on the key refuses a second document even so.
    Status step = [&]() -> Status {
      // The lock is declared before the transaction, so on every way out the transaction ends
      // first and the lock is released after it.
      auto c = db.lock();
      auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
      if (!tx) return fail(tx.error());
      auto imported = is_already_imported(db, grouping.kind, key);
      if (!imported) return fail(imported.error());
      // Returning success without a commit is fine here, as nothing has been written; the flag
      // sends the document to the skipped count.
      if (*imported) {
        already = true;
        return {};
      }
      auto made = write_document(db, doc, grouping);
      if (!made) return fail(made.error());
      written = std::move(*made);
      if (auto r = stamp_import_key(db, grouping.kind, written.id, key); !r) return r;
      // Commit is the last act, so its failure arrives as the step's error like any refusal before
      // it.
      return tx->commit();
    }();
    // By now the failed transaction is over, so the new lookup sees only what is committed. If
    // that lookup fails too, the document counts as failed with the step's original error.
    if (!step) {
      // A key refused by the index means another run wrote this document meanwhile.
      auto now = is_already_imported(db, grouping.kind, key);
      if (now && *now) {
        already = true;
      } else {
        ++result.failed;
        result.errors.push_back(fmt::format("{}: {}", unicode::echoed(doc.document_number), step.error().to_string()));
        continue;
      }
    }
    if (already) {
      ++result.skipped;
      result.skipped_keys.push_back(doc.group_key);
      continue;
    }
    // Reported only once the document is committed, so no warning speaks of a customer that was
    // rolled back. The group key labels a document that has no number.
    if (written.warning) {
      const auto label = unicode::trim_white_space(doc.document_number).empty() ? doc.group_key
                                                                                : doc.document_number;
      result.warnings.push_back(fmt::format("{}: {}", label, *written.warning));
    }
    ++result.imported;
    result.created_ids.push_back(written.id);
  }
  return result;
}

}  // namespace velquorn::data_import_service
