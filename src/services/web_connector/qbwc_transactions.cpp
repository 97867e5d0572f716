// The qbXML transaction requests: sales receipts, invoices, sales orders, purchase orders, bills
// and received payments stored through the program's own services, and the queries and Ret
// elements that read them back.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <chrono>
#include <cmath>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "services/catalog/product_service.h"
#include "services/web_connector/qbwc_handlers.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/purchase_order_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/sales_order_service.h"

namespace velquorn::qbwc {
namespace {

// Turns qbXML add requests into rows of the program's own books and answers with the stored row's
// Ret. The handlers share one order: resolve the customer or vendor, look for an earlier add under
// the same RefNumber, read the lines or applications, then store the document and its external
// reference in one transaction and write the Ret. A refusal goes back as a qbXML status inside a
// successful result, while a storage error leaves through fail. The external reference lets a
// resent request be answered instead of stored twice, so it has to be written together with the
// row.
constexpr std::string_view kAlreadyAdded = "Already added on an earlier sync.";

// The refusal is an ordinary outcome, not an error of the handler. The callers here use 3140 for a
// reference that cannot be matched and 3000 for the other refusals, such as missing lines or a
// number already in use.
RequestOutcome refuse(std::int32_t code, std::string message) {
  return status_result(code, "Error", std::move(message));
}

// A handler step's result: a value, a refusal answered in the response, or a storage error.
template <class T>
struct Step {
  // One of the two is set and the other empty, so callers must test refusal before they
  // dereference value. A storage error sits in neither: it travels in the Result around the Step.
  std::optional<T> value;
  std::optional<RequestOutcome> refusal;
};

// Borrows first_id to read the single number a COUNT query returns; no value at all reads as 0.
Result<std::int64_t> count_of(db::Database& db, std::string_view sql, std::string_view param) {
  auto found = first_id(db, sql, {std::string(param)});
  if (!found) return fail(std::move(found.error()));
  return found->value_or(0);
}

// Takes the first step of the add handlers: a request without the party reference is refused with
// 3000, one whose reference matches nobody with 3140, and otherwise the value is the party's row
// id. The document word only serves the messages.
Result<Step<std::int64_t>> resolve_party_ref(db::Database& db, const XmlNode& data, bool vendor,
                                             std::string_view document) {
  const std::string_view party = vendor ? "vendor" : "customer";
  const auto ref = read_reference(data, vendor ? "VendorRef" : "CustomerRef");
  if (!ref)
    return Step<std::int64_t>{{}, refuse(3000, fmt::format("The {} names no {}.", document, party))};
  auto found = vendor ? find_vendor_by_ref(db, ref->id, ref->full_name)
                      : find_customer_by_ref(db, ref->id, ref->full_name);
  if (!found) return fail(std::move(found.error()));
  // The message quotes the full name if there is one and the id otherwise, so it relies on
  // read_reference returning a reference only when at least one of them is present.
  if (!*found)
    return Step<std::int64_t>{
        {},
        refuse(3140, fmt::format("There is an invalid reference to QuickBooks {} \"{}\" in the {}.",
                                 vendor ? "Vendor" : "Customer",
                                 ref->full_name ? *ref->full_name : *ref->id, document))};
  return Step<std::int64_t>{**found, {}};
}

// One request line after its missing figures are filled in. The item stays empty for a line
// without an ItemRef, and the handlers multiply quantity by rate themselves.
struct TransactionLine {
  std::optional<ItemId> item;
  std::string description;
  double quantity = 0;
  double rate = 0;
  bool taxable = true;
};

// Compares without regard to case and looks at the start only, so "Non" and "NON-TAXABLE" both
// match. A missing code, or one that gives only a ListID, leaves the line or customer taxable.
bool names_non_taxable(const std::optional<Reference>& code) {
  return code && code->full_name && ascii::to_lower(*code->full_name).starts_with("non");
}

// Reads the children named line_name in request order and skips the others. The first unknown item
// refuses the whole request, so a document is not stored with some of its lines missing.
Result<Step<std::vector<TransactionLine>>> read_transaction_lines(db::Database& db,
                                                                  const XmlNode& data,
                                                                  std::string_view line_name) {
  using Out = Step<std::vector<TransactionLine>>;
  std::vector<TransactionLine> lines;
  for (const auto& child : data.children) {
    if (!ascii::equal_ignoring_case(child.name, line_name)) continue;
    TransactionLine line;
    const auto item_ref = read_reference(child, "ItemRef");
    if (item_ref) {
      auto item = find_item_by_ref(db, item_ref->id, item_ref->full_name);
      if (!item) return fail(std::move(item.error()));
      if (!*item)
        return Out{{},
                   refuse(3140, fmt::format("There is an invalid reference to QuickBooks Item \"{}\".",
                                            item_ref->full_name ? *item_ref->full_name
                                                                : *item_ref->id))};
      line.item = *item;
    }
    const auto quantity = child_number(child, "Quantity");
    auto rate = child_number(child, "Rate");
    // Cost stands in when a line has no Rate, which lets sales and purchase lines share this
    // reader.
    if (!rate) rate = child_number(child, "Cost");
    const auto amount = child_number(child, "Amount");
    auto default_rate = [&]() { return item_default_rate(db, line.item); };
    // Without a Quantity the line counts as one unit priced by Rate, else Amount, else the item's
    // default rate. An Amount of 50 alone therefore becomes 1 at 50.
    if (!quantity) {
      line.quantity = 1;
      if (rate) line.rate = *rate;
      else if (amount) line.rate = *amount;
      else if (line.item) {
        auto r = default_rate();
        if (!r) return fail(std::move(r.error()));
        line.rate = *r;
      } else {
        // A line with neither item nor price is only text, so it gets quantity 0 and rate 0 and
        // adds nothing to the total.
        line.quantity = 0;
      }
    } else if (!rate) {
      line.quantity = *quantity;
      // The rate is worked back from the amount: Quantity 4 and Amount 50 give 12.5. A zero
      // quantity cannot be divided by, so it takes the default rate like a line without an Amount.
      if (amount && *quantity != 0) {
        line.rate = *amount / *quantity;
      } else {
        auto r = default_rate();
        if (!r) return fail(std::move(r.error()));
        line.rate = *r;
      }
    } else {
      // With both Quantity and Rate given, Amount is not used: 3 at 10 counts as 30 whatever
      // Amount says.
      line.quantity = *quantity;
      line.rate = *rate;
    }
    // The line's own text wins over the item's name. An item named only by its ListID leaves the
    // description empty.
    if (auto desc = child_text(child, {"Desc"})) line.description = std::move(*desc);
    else if (item_ref && item_ref->full_name) line.description = *item_ref->full_name;
    line.taxable = !names_non_taxable(read_reference(child, "SalesTaxCodeRef"));
    lines.push_back(std::move(line));
  }
  // Lines under another element name were skipped above, so a request holding only those is
  // refused here too.
  if (lines.empty()) return Out{{}, refuse(3000, "The transaction has no lines.")};
  return Out{std::move(lines), {}};
}

// The rate is a percentage, so 8.25 means 8.25%; line_tax divides by 100. The id is kept so that
// taxed lines can point to the rate they used.
struct DocumentTax {
  std::int64_t rate_id = 0;
  double rate = 0;
};

// Settles one tax for the whole document, trying the tax item the request names, then the
// customer's non-taxable code, then the customer's own rate. An empty optional means no tax and is
// not an error.
Result<std::optional<DocumentTax>> resolve_document_tax(db::Database& db, const XmlNode& data,
                                                        std::int64_t customer_id) {
  if (const auto ref = read_reference(data, "ItemSalesTaxRef")) {
    // A named tax item counts only if it resolves to a rate that is still active. Otherwise the
    // search goes on to the customer's code and rate instead of refusing the document.
    if (const auto id = resolve_tax_rate_reference(db, ref->id, ref->full_name)) {
      auto rates = tax_rate_service::query_active_tax_rates(db);
      if (!rates) return fail(std::move(rates.error()));
      for (const auto& r : *rates)
        if (r.id == *id) return std::optional<DocumentTax>{DocumentTax{*id, r.rate}};
    }
  }
  // This comes after the tax item on purpose of order: a request that names an active rate and
  // also marks the customer non-taxable is taxed at the named rate.
  if (names_non_taxable(read_reference(data, "CustomerSalesTaxCodeRef")))
    return std::optional<DocumentTax>{};
  auto own = tax_rate_service::lookup_customer_tax_rate(db, customer_id);
  if (!own) return fail(std::move(own.error()));
  if (!*own) return std::optional<DocumentTax>{};
  return std::optional<DocumentTax>{DocumentTax{(*own)->id, (*own)->rate}};
}

// Tax is rounded for each line, not once for the document. For 3 at 19.99 with a rate of 8.25 the
// product is 59.97, the tax 4.947525, and the result 4.95.
double line_tax(const TransactionLine& line, const std::optional<DocumentTax>& tax) {
  if (!line.taxable || !tax) return 0;
  return money::round_cents(line.quantity * line.rate * tax->rate / 100.0);
}

// Builds one text from up to five address lines, followed by city, state and postal code on a line
// of their own. An address with none of these gives no value rather than an empty text.
std::optional<std::string> ship_address_text(const XmlNode& data) {
  const XmlNode* ship = find_child(data, "ShipAddress");
  if (!ship) return std::nullopt;
  std::vector<std::string> lines;
  for (int n = 1; n <= 5; ++n)
    if (auto line = child_text(*ship, {fmt::format("Addr{}", n)})) lines.push_back(std::move(*line));
  std::string place;
  for (std::string_view part : {"City", "State", "PostalCode"})
    if (auto text = child_text(*ship, {part})) {
      // The space goes in only once something stands before it, so a missing part leaves no gap: a
      // city of Reno and postal code 89501 without a state give "Reno 89501".
      if (!place.empty()) place += ' ';
      place += *text;
    }
  if (!place.empty()) lines.push_back(std::move(place));
  if (lines.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// Gives the name alone: a reference that carries only a ListID counts as absent here, so the field
// it would fill stays empty.
std::optional<std::string> ref_name(const XmlNode& data, std::string_view name) {
  const auto ref = read_reference(data, name);
  return ref ? ref->full_name : std::nullopt;
}

// Builds the same result as a new add, with the row's id and Ret, and changes only the message, so
// the caller still receives the id of the stored transaction.
RequestOutcome already_added(std::string kind, std::int64_t id, std::string label,
                             XmlFragment body) {
  auto out = change_result(std::move(kind), id, std::move(label), std::move(body));
  out.message = std::string(kAlreadyAdded);
  return out;
}

// The duplicate rule: a request carrying a RefNumber is keyed by its connection and kind; a row
// already holding the key answers the request as done, with that row's Ret.
struct EarlierAdd {
  // Empty when the request has no RefNumber. The handlers then store no external reference, and
  // the same request sent again is not recognised as a repeat.
  std::optional<std::string> key;
  // Set only when a row already holds the key; the handler must then return it and store nothing.
  std::optional<RequestOutcome> answer;
};
// The writer is a parameter because each table has its own Ret. It is called only with the id of a
// row that was found, and it shows the row as it stands now, not as the repeated request describes
// it.
template <class WriteRet>
Result<EarlierAdd> find_earlier_add(ProcessorContext& context, const std::optional<std::string>& ref,
                                    std::string_view table, std::string_view ref_kind,
                                    std::string_view kind_word, std::string label,
                                    WriteRet write_ret) {
  EarlierAdd out;
  if (!ref) return out;
  // The kind is part of the key because invoices and sales receipts share a table: invoice 1001
  // and sales receipt 1001 get different keys, so neither is taken for a repeat of the other.
  out.key = external_ref(context.connection_id, ref_kind, *ref);
  auto found = find_by_external_ref(context.db, table, *out.key);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return out;
  auto ret = one_ret([&](XmlOut to) { return write_ret(**found, to); });
  if (!ret) return fail(std::move(ret.error()));
  out.answer = already_added(std::string(kind_word), **found, std::move(label), std::move(*ret));
  return out;
}

}  // namespace

// --- Customer-side adds -------------------------------------------------------------------------

HandlerResult add_invoice_or_sales_receipt(const XmlNode& request, ProcessorContext& context,
                                           bool is_sales_receipt) {
  // Both kinds are stored as invoices. A sales receipt is an invoice that also gets a payment for
  // its full total, recorded in the same transaction.
  auto& db = context.db;
  const XmlNode& data = data_element(request, is_sales_receipt ? "SalesReceiptAdd" : "InvoiceAdd");
  const std::string_view document = is_sales_receipt ? "sales receipt" : "invoice";
  auto customer = resolve_party_ref(db, data, false, document);
  if (!customer) return fail(std::move(customer.error()));
  if (customer->refusal) return std::move(*customer->refusal);
  const std::int64_t customer_id = *customer->value;

  const auto ref_number = child_text(data, {"RefNumber"});
  auto earlier = find_earlier_add(
      context, ref_number, "invoices", is_sales_receipt ? "salesreceipt" : "invoice", "invoice",
      fmt::format("Invoice {} (already added)", ref_number.value_or("")),
      [&](std::int64_t id, XmlOut to) { return write_invoice_ret(db, id, is_sales_receipt, to); });
  if (!earlier) return fail(std::move(earlier.error()));
  if (earlier->answer) return std::move(*earlier->answer);
  const auto& ext = earlier->key;
  // This check must follow the search for an earlier add. A resent invoice finds its own number in
  // the table, and checked first it would be refused instead of answered as already added. What
  // reaches this point is a clash with another row, such as a sales receipt numbered like an
  // existing invoice.
  if (ref_number) {
    auto used = count_of(db, "SELECT COUNT(*) FROM invoices WHERE invoice_number = ?1", *ref_number);
    if (!used) return fail(std::move(used.error()));
    if (*used > 0)
      return refuse(3000, fmt::format("Invoice number {} is already used in Velquorn.", *ref_number));
  }
  auto lines = read_transaction_lines(
      db, data, is_sales_receipt ? "SalesReceiptLineAdd" : "InvoiceLineAdd");
  if (!lines) return fail(std::move(lines.error()));
  if (lines->refusal) return std::move(*lines->refusal);
  auto tax = resolve_document_tax(db, data, customer_id);
  if (!tax) return fail(std::move(tax.error()));

  const std::string invoice_date = date_or_today(child_text(data, {"TxnDate"}));
  std::string due_date;
  // A date in the request is used as it stands. Without one, a sales receipt is due on its own
  // date, since it is paid at once, and an invoice gets the date the service computes for the
  // customer.
  if (auto due = child_text(data, {"DueDate"})) {
    due_date = *due;
  } else if (is_sales_receipt) {
    due_date = invoice_date;
  } else {
    auto computed = invoice_service::compute_due_date(db, customer_id, invoice_date);
    if (!computed) return fail(std::move(computed.error()));
    due_date = *computed;
  }

  models::Invoice invoice;
  // The number is left empty when the request has none, so the label in the answer is built from
  // the stored invoice and not from this object.
  invoice.invoice_number = ref_number.value_or("");
  invoice.customer_id = customer_id;
  invoice.invoice_date = invoice_date;
  invoice.due_date = due_date;
  invoice.status = models::InvoiceStatus::Sent;
  invoice.notes = child_text(data, {"Memo"});
  invoice.ship_via = ref_name(data, "ShipMethodRef");
  invoice.customer_po_number = child_text(data, {"PONumber"});
  invoice.ship_to = ship_address_text(data);
  invoice.currency_code = "";
  std::int32_t order = 0;
  for (const auto& line : *lines->value) {
    models::InvoiceLineItem item;
    // The item's kind decides which id column is filled. A line without an item leaves both empty
    // and is carried by its description and price.
    if (line.item && line.item->kind == ItemKind::Product) item.product_id = line.item->id;
    if (line.item && line.item->kind == ItemKind::Service) item.service_id = line.item->id;
    item.description = line.description;
    item.quantity = line.quantity;
    item.unit_price = line.rate;
    item.discount_percent = 0;
    const double t = line_tax(line, *tax);
    // The rate id is set under the same condition that lets line_tax charge anything, so an
    // untaxed line has neither a rate nor a tax amount.
    if (line.taxable && *tax) item.tax_rate_id = (*tax)->rate_id;
    item.tax_amount = t;
    item.line_order = order++;
    invoice.line_items.push_back(std::move(item));
  }

  std::optional<models::Invoice> stored;
  // Invoice, external reference and payment belong in one transaction: a sales receipt whose
  // payment fails must not stay behind as an unpaid invoice that a resend would then report as
  // already added.
  auto saved = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto recorded = invoice_service::create_invoice(db, invoice);
    if (!recorded) return fail(std::move(recorded.error()));
    if (ext)
      if (auto r = set_external_ref(db, "invoices", *recorded->id, *ext); !r) return r;
    // A receipt with a total of zero records no payment. The amount is the total the service
    // returned for the stored invoice, so no second sum is kept here that could differ from it.
    if (is_sales_receipt && money::is_positive(recorded->total)) {
      models::Payment payment;
      payment.invoice_id = *recorded->id;
      payment.amount = recorded->total;
      payment.payment_date = invoice_date;
      payment.payment_method = ref_name(data, "PaymentMethodRef");
      payment.reference_number = child_text(data, {"CheckNumber"});
      auto bank = resolve_deposit_account(db, data);
      if (!bank) return fail(std::move(bank.error()));
      payment.bank_account_id = *bank;
      // Without a matching bank account the money goes to undeposited funds, so exactly one of the
      // two destinations is chosen.
      payment.to_undeposited_funds = !*bank;
      auto paid = invoice_payment_service::record_invoice_payment(db, payment);
      if (!paid) return fail(std::move(paid.error()));
    }
    // Assigned as the last step, so it has a value whenever the transaction succeeds. The code
    // below dereferences it only after testing saved.
    stored = std::move(*recorded);
    return {};
  });
  if (!saved) return fail(std::move(saved.error()));
  // The Ret is read after the transaction has ended. If this fails the invoice is already stored,
  // and a resend with the same RefNumber is answered from that row.
  auto ret = one_ret([&](XmlOut to) { return write_invoice_ret(db, *stored->id, is_sales_receipt, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("invoice", *stored->id, fmt::format("Invoice {}", stored->invoice_number),
                       std::move(*ret));
}

// Follows the invoice path without a due date or a payment: the order is stored as Open together
// with its external reference.
HandlerResult add_sales_order(const XmlNode& request, ProcessorContext& context) {
  auto& db = context.db;
  const XmlNode& data = data_element(request, "SalesOrderAdd");
  auto customer = resolve_party_ref(db, data, false, "sales order");
  if (!customer) return fail(std::move(customer.error()));
  if (customer->refusal) return std::move(*customer->refusal);
  const std::int64_t customer_id = *customer->value;
  const auto ref_number = child_text(data, {"RefNumber"});
  auto earlier = find_earlier_add(
      context, ref_number, "sales_orders", "salesorder", "sales_order",
      fmt::format("Sales order {} (already added)", ref_number.value_or("")),
      [&](std::int64_t id, XmlOut into) { return write_sales_order_ret(db, id, into); });
  if (!earlier) return fail(std::move(earlier.error()));
  if (earlier->answer) return std::move(*earlier->answer);
  const auto& ext = earlier->key;
  auto lines = read_transaction_lines(db, data, "SalesOrderLineAdd");
  if (!lines) return fail(std::move(lines.error()));
  if (lines->refusal) return std::move(*lines->refusal);
  auto tax = resolve_document_tax(db, data, customer_id);
  if (!tax) return fail(std::move(tax.error()));

  models::SalesOrder order;
  // Left empty without a RefNumber; the answer's label uses the number on the stored order.
  order.order_number = ref_number.value_or("");
  order.customer_id = customer_id;
  order.order_date = date_or_today(child_text(data, {"TxnDate"}));
  order.status = models::SalesOrderStatus::Open;
  order.expected_date = child_text(data, {"ShipDate"});
  order.customer_po_number = child_text(data, {"PONumber"});
  order.notes = child_text(data, {"Memo"});
  order.ship_via = ref_name(data, "ShipMethodRef");
  std::int32_t n = 0;
  for (const auto& line : *lines->value) {
    models::SalesOrderLineItem item;
    // Only products have a column on order lines. A line for a service item keeps its description,
    // quantity and price without an item id.
    if (line.item && line.item->kind == ItemKind::Product) item.product_id = line.item->id;
    item.description = line.description;
    item.quantity = line.quantity;
    item.unit_price = line.rate;
    if (line.taxable && *tax) item.tax_rate_id = (*tax)->rate_id;
    item.tax_amount = line_tax(line, *tax);
    item.line_order = n++;
    order.line_items.push_back(std::move(item));
  }
  std::optional<models::SalesOrder> stored;
  auto saved = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto recorded = sales_order_service::record_sales_order(db, order);
    if (!recorded) return fail(std::move(recorded.error()));
    if (ext)
      if (auto r = set_external_ref(db, "sales_orders", *recorded->id, *ext); !r) return r;
    stored = std::move(*recorded);
    return {};
  });
  if (!saved) return fail(std::move(saved.error()));
  auto ret = one_ret([&](XmlOut to) { return write_sales_order_ret(db, *stored->id, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("sales_order", *stored->id,
                       fmt::format("Sales order {}", stored->order_number), std::move(*ret));
}

// --- Vendor-side adds ---------------------------------------------------------------------------

HandlerResult add_purchase_order(const XmlNode& request, ProcessorContext& context) {
  // Follows the same path on the vendor side, except that the purchase order's number is settled
  // here before the insert, and no tax is worked out.
  auto& db = context.db;
  const XmlNode& data = data_element(request, "PurchaseOrderAdd");
  auto vendor = resolve_party_ref(db, data, true, "purchase order");
  if (!vendor) return fail(std::move(vendor.error()));
  if (vendor->refusal) return std::move(*vendor->refusal);
  const auto ref_number = child_text(data, {"RefNumber"});
  auto earlier = find_earlier_add(
      context, ref_number, "purchase_orders", "purchaseorder", "purchase_order",
      fmt::format("Purchase order {} (already added)", ref_number.value_or("")),
      [&](std::int64_t id, XmlOut into) { return write_purchase_order_ret(db, id, into); });
  if (!earlier) return fail(std::move(earlier.error()));
  if (earlier->answer) return std::move(*earlier->answer);
  const auto& ext = earlier->key;
  auto lines = read_transaction_lines(db, data, "PurchaseOrderLineAdd");
  if (!lines) return fail(std::move(lines.error()));
  if (lines->refusal) return std::move(*lines->refusal);
  std::string number;
  // A RefNumber becomes the order's own number, so it must be free; otherwise the service supplies
  // the next one. A repeat of an earlier request has already been answered above, so a number in
  // use belongs to a different add.
  if (ref_number) {
    auto used =
        count_of(db, "SELECT COUNT(*) FROM purchase_orders WHERE po_number = ?1", *ref_number);
    if (!used) return fail(std::move(used.error()));
    if (*used > 0)
      return refuse(3000, fmt::format("Purchase order number {} is already used in Velquorn.",
                                      *ref_number));
    number = *ref_number;
  } else {
    auto next = purchase_order_service::next_po_number(db);
    if (!next) return fail(std::move(next.error()));
    number = std::move(*next);
  }
  models::PurchaseOrder po;
  po.po_number = number;
  po.vendor_id = *vendor->value;
  po.order_date = date_or_today(child_text(data, {"TxnDate"}));
  po.expected_date = child_text(data, {"ExpectedDate"});
  // DueDate is only a fallback for a request that gives no ExpectedDate.
  if (!po.expected_date) po.expected_date = child_text(data, {"DueDate"});
  po.status = models::PurchaseOrderStatus::Draft;
  po.shipping_method = ref_name(data, "ShipMethodRef");
  po.terms = ref_name(data, "TermsRef");
  po.notes = child_text(data, {"Memo"});
  double total = 0;
  std::int32_t n = 0;
  for (const auto& line : *lines->value) {
    models::PurchaseOrderLineItem item;
    if (line.item && line.item->kind == ItemKind::Product) item.product_id = line.item->id;
    item.description = line.description;
    item.quantity = line.quantity;
    item.unit_price = line.rate;
    item.line_total = money::round_cents(line.quantity * line.rate);
    item.line_order = n++;
    // The document total adds the unrounded products and is rounded once at the end, while each
    // line's total is rounded alone. Three lines of 1 at 0.333 show 0.33 each, but the order's
    // total is 1.00.
    total += line.quantity * line.rate;
    po.line_items.push_back(std::move(item));
  }
  // Subtotal and total are the same figure because the order carries no tax.
  po.subtotal = po.total = money::round_cents(total);
  std::int64_t id = 0;
  auto saved = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto inserted = purchase_order_service::insert_purchase_order(db, po);
    if (!inserted) return fail(std::move(inserted.error()));
    // Kept outside the lambda because the Ret and the result need the new id once the transaction
    // is over.
    id = *inserted;
    if (ext) return set_external_ref(db, "purchase_orders", id, *ext);
    return {};
  });
  if (!saved) return fail(std::move(saved.error()));
  auto ret = one_ret([&](XmlOut to) { return write_purchase_order_ret(db, id, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("purchase_order", id, fmt::format("Purchase order {}", number),
                       std::move(*ret));
}

// A given date is returned unchecked. Otherwise the vendor's terms in days are added to the bill
// date, 30 when the vendor has none: a bill of 31 January 2024 without terms is due on 1 March
// 2024. A bill date that cannot be parsed is returned unchanged as the due date.
std::string bill_due_date(const std::optional<std::string>& given, const std::string& bill_date,
                          std::optional<std::int32_t> terms) {
  if (given) return *given;
  const auto date = dates::parse(bill_date);
  if (!date) return bill_date;
  const auto due = dates::add_days(*date, terms.value_or(30));
  // A due date past the calendar's end keeps the bill date rather than inventing one.
  return due ? dates::format(*due) : bill_date;
}

namespace {

// The account a bill's item lines post to unless their product names one: the vendor's default
// expense account, else the chart's cost of goods sold.
Result<std::int64_t> bill_default_account(db::Database& db, const models::Vendor& vendor) {
  // The vendor's own account is returned before the database is locked, so the chart is consulted
  // only when the vendor names none.
  if (vendor.default_expense_account_id) return *vendor.default_expense_account_id;
  auto c = db.lock();
  // A chart without that role gives a business rule error, which add_bill passes on through fail.
  // It is a gap in the books' setup, so it is not answered as a refusal of the request.
  return db::found_or(
      db::query_int64(c, "SELECT id FROM accounts WHERE system_role = 'cost_of_goods_sold'"),
      AppError::business_rule(
          "The chart of accounts has no cost of goods sold account for the bill's lines, and "
          "the vendor names no default expense account."));
}

using Bills = Step<std::vector<models::BillLineItem>>;

// The expense lines, then the item lines, in the order the request gives each kind; an account
// or item the books don't have refuses the bill.
Result<Bills> read_bill_lines(db::Database& db, const XmlNode& data, std::int64_t default_account) {
  std::vector<models::BillLineItem> lines;
  // One counter runs through both passes, so two expense lines take 0 and 1 and the first item
  // line takes 2, wherever the lines stood in the request.
  std::int32_t order = 0;
  for (const auto& child : data.children) {
    if (!ascii::equal_ignoring_case(child.name, "ExpenseLineAdd")) continue;
    auto account = find_account_by_ref(db, child, "AccountRef");
    if (!account) return fail(std::move(account.error()));
    if (!*account) {
      const auto ref = read_reference(child, "AccountRef");
      return Bills{std::nullopt,
                   refuse(3140, fmt::format("There is an invalid reference to QuickBooks Account "
                                            "\"{}\" in the bill.",
                                            ref && ref->full_name ? *ref->full_name : ""))};
    }
    // An expense line has no quantity, so it is stored as 1 at its amount. A missing Amount counts
    // as 0.
    const double amount = child_number(child, "Amount").value_or(0);
    models::BillLineItem line;
    line.account_id = **account;
    line.description = child_text(child, {"Memo"}).value_or("Expense");
    line.quantity = 1;
    line.unit_price = amount;
    line.line_total = money::round_cents(amount);
    line.line_order = order++;
    lines.push_back(std::move(line));
  }
  for (const auto& child : data.children) {
    if (!ascii::equal_ignoring_case(child.name, "ItemLineAdd")) continue;
    const auto item_ref = read_reference(child, "ItemRef");
    // An item line without an ItemRef adds nothing. If no other line remains, add_bill refuses the
    // bill as having no lines.
    if (!item_ref) continue;
    auto item = find_item_by_ref(db, item_ref->id, item_ref->full_name);
    if (!item) return fail(std::move(item.error()));
    if (!*item)
      return Bills{std::nullopt,
                   refuse(3140, fmt::format("There is an invalid reference to QuickBooks Item "
                                            "\"{}\" in the bill.",
                                            item_ref->full_name ? *item_ref->full_name
                                                                : *item_ref->id))};
    const double quantity = child_number(child, "Quantity").value_or(1);
    double cost = 0;
    if (auto c = child_number(child, "Cost")) cost = *c;
    else if (auto a = child_number(child, "Amount")) cost = quantity != 0 ? *a / quantity : *a;
    models::BillLineItem line;
    line.account_id = default_account;
    // Only products can name an expense account of their own. Services, and products without one,
    // keep the default account set above.
    if ((*item)->kind == ItemKind::Product) {
      auto product = product_service::load_product(db, (*item)->id);
      if (!product) return fail(std::move(product.error()));
      line.product_id = (*item)->id;
      if (product->expense_account_id) line.account_id = *product->expense_account_id;
    }
    if (auto desc = child_text(child, {"Desc"})) line.description = *desc;
    else line.description = item_ref->full_name.value_or("Item");
    line.quantity = quantity;
    line.unit_price = cost;
    // Rounding here takes up the fraction a divided cost leaves: 100 over 3 units is stored as a
    // repeating unit price, yet the line total comes back to 100.00.
    line.line_total = money::round_cents(quantity * cost);
    line.line_order = order++;
    lines.push_back(std::move(line));
  }
  return Bills{std::move(lines), std::nullopt};
}

}  // namespace

// Stores a bill under a number generated here and keeps the RefNumber as the vendor's reference.
// There is therefore no check for a number in use, as the invoice and purchase order handlers
// have; only the external reference catches repeats.
HandlerResult add_bill(const XmlNode& request, ProcessorContext& context) {
  auto& db = context.db;
  const XmlNode& data = data_element(request, "BillAdd");
  auto vendor_ref = resolve_party_ref(db, data, true, "bill");
  if (!vendor_ref) return fail(std::move(vendor_ref.error()));
  if (vendor_ref->refusal) return std::move(*vendor_ref->refusal);
  const std::int64_t vendor_id = *vendor_ref->value;
  const auto ref_number = child_text(data, {"RefNumber"});
  auto earlier = find_earlier_add(
      context, ref_number, "bills", "bill", "bill",
      fmt::format("Bill for their {} (already added)", ref_number.value_or("")),
      [&](std::int64_t id, XmlOut into) { return write_bill_ret(db, id, into); });
  if (!earlier) return fail(std::move(earlier.error()));
  if (earlier->answer) return std::move(*earlier->answer);
  const auto& ext = earlier->key;
  // The vendor's full record is needed twice: for the default account of the item lines and for
  // the payment terms behind the due date.
  auto vendor = vendor_service::load_vendor(db, vendor_id);
  if (!vendor) return fail(std::move(vendor.error()));
  auto default_account = bill_default_account(db, *vendor);
  if (!default_account) return fail(std::move(default_account.error()));
  auto read = read_bill_lines(db, data, *default_account);
  if (!read) return fail(std::move(read.error()));
  if (read->refusal) return std::move(*read->refusal);
  const auto& lines = *read->value;
  if (lines.empty()) return refuse(3000, "The bill has no lines.");
  const std::string bill_date = date_or_today(child_text(data, {"TxnDate"}));
  const std::string due_date =
      bill_due_date(child_text(data, {"DueDate"}), bill_date, vendor->payment_terms);
  double total = 0;
  // The total adds the rounded line totals, so it agrees with the lines as stored, unlike the
  // purchase order's sum of unrounded products. The last rounding removes what binary addition
  // leaves behind.
  for (const auto& l : lines) total += l.line_total;
  total = money::round_cents(total);

  std::int64_t id = 0;
  auto saved = db::in_transaction(db, [&](db::Connection&) -> Status {
    // The number is generated inside the transaction that inserts the bill, so taking it and using
    // it belong to one unit of work.
    auto number = bill_service::generate_bill_number(db);
    if (!number) return fail(std::move(number.error()));
    models::Bill bill;
    bill.bill_number = *number;
    bill.vendor_id = vendor_id;
    bill.bill_date = bill_date;
    bill.due_date = due_date;
    bill.status = models::BillStatus::Unpaid;
    // A new bill is wholly unpaid, so the balance starts equal to the total.
    bill.subtotal = bill.total = bill.balance_due = total;
    bill.reference_number = ref_number;
    bill.notes = child_text(data, {"Memo"});
    bill.line_items = lines;
    auto recorded = bill_service::create_bill(db, std::move(bill));
    if (!recorded) return fail(std::move(recorded.error()));
    id = *recorded;
    if (ext) return set_external_ref(db, "bills", id, *ext);
    return {};
  });
  if (!saved) return fail(std::move(saved.error()));
  auto stored = bill_service::load_bill(db, id);
  // The generated number is known only to the stored bill, so the row is loaded again for the
  // label. A failed load just leaves the number out here; write_bill_ret does its own load and
  // reports its own error.
  const std::string label = fmt::format("Bill {}", stored ? stored->bill_number : "");
  auto ret = one_ret([&](XmlOut to) { return write_bill_ret(db, id, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("bill", id, label, std::move(*ret));
}

// --- Received payments --------------------------------------------------------------------------

Result<std::optional<std::int64_t>> resolve_deposit_account(db::Database& db, const XmlNode& data) {
  // An empty result is not an error: both callers take it to mean undeposited funds. A reference
  // that gives only a ListID ends here as well, since the search goes by name.
  const auto ref = read_reference(data, "DepositToAccountRef");
  if (!ref || !ref->full_name) return std::optional<std::int64_t>{};
  // The name may be that of the bank account or of the ledger account behind it, in any letter
  // case. The left join keeps bank accounts without a ledger account in the search, and the lowest
  // id wins when several match. A name that matches nothing also gives an empty result.
  return first_id(db,
                   "SELECT b.id FROM bank_accounts b LEFT JOIN accounts a ON a.id = "
                   "b.ledger_account_id WHERE LOWER(b.name) = LOWER(?1) OR LOWER(a.name) = "
                   "LOWER(?1) ORDER BY b.id LIMIT 1",
                   {std::string(unicode::trim_white_space(*ref->full_name))});
}

namespace {

// One part of a payment, set against one invoice. Each part with a positive amount becomes a
// payment row of its own.
struct Application {
  std::int64_t invoice_id;
  double amount;
};
using Applications = Step<std::vector<Application>>;

// The text quoted is the TxnID as sent when it cannot be parsed, and an id rebuilt with the INV
// prefix when the invoice belongs to another customer.
RequestOutcome invalid_payment_reference(std::string_view txn) {
  return refuse(3140, fmt::format("There is an invalid reference to QuickBooks transaction \"{}\" "
                                  "in the payment.",
                                  txn));
}

// The invoices the request applies the payment to. Money is never moved off another customer's
// invoice: the applications must name this customer's own invoices.
Result<Applications> read_applications(db::Database& db, const XmlNode& data,
                                       std::int64_t customer_id) {
  // An empty list is a valid answer, not a refusal: it tells add_received_payment to spread the
  // payment over the open invoices.
  std::vector<Application> applications;
  for (const auto& child : data.children) {
    if (!ascii::equal_ignoring_case(child.name, "AppliedToTxnAdd")) continue;
    const auto txn = child_text(child, {"TxnID"});
    if (!txn) continue;
    // Both prefixes lead to the invoices table, because sales receipts are kept there too. An id
    // of any other kind refuses the payment.
    auto id = parse_synthetic_id(*txn, "INV");
    if (!id) id = parse_synthetic_id(*txn, "SR");
    if (!id) return Applications{std::nullopt, invalid_payment_reference(*txn)};
    // A missing PaymentAmount counts as 0, and the handler passes over such an application when it
    // records the payment.
    applications.push_back({*id, child_number(child, "PaymentAmount").value_or(0)});
  }
  // The owners are checked before anything is recorded, so one foreign invoice refuses the whole
  // payment. An id without a row is not refused here and goes on to the payment service.
  for (const auto& a : applications) {
    auto owner = first_id(db, "SELECT customer_id FROM invoices WHERE id = ?1",
                          {std::to_string(a.invoice_id)});
    if (!owner) return fail(std::move(owner.error()));
    if (*owner && **owner != customer_id)
      return Applications{std::nullopt,
                          invalid_payment_reference(synthetic_id("INV", a.invoice_id))};
  }
  return Applications{std::move(applications), std::nullopt};
}

// A payment that names no invoice pays the customer's open invoices oldest first; more than
// they owe is refused.
Result<Applications> spread_over_open_invoices(db::Database& db, std::int64_t customer_id,
                                               const std::optional<double>& total_amount) {
  std::vector<std::pair<std::int64_t, double>> open;
  {
    // The inner block ends the lock as soon as the rows are copied, so the arithmetic below runs
    // without holding the database.
    auto c = db.lock();
    auto rows = db::query_all(
        c,
        "SELECT id, balance_due FROM invoices WHERE customer_id = ?1 AND status NOT IN "
        "('draft','void','paid') AND balance_due > ?2 ORDER BY invoice_date, id",
        [](const db::Statement& st) -> Result<std::pair<std::int64_t, double>> {
          auto id = st.get_int64(0);
          if (!id) return fail(std::move(id.error()));
          auto balance = st.get_opt_real(1);
          if (!balance) return fail(std::move(balance.error()));
          return std::pair{*id, balance->value_or(std::nan(""))};
        },
        customer_id, money::kHalfCent);
    if (!rows) return fail(std::move(rows.error()));
    open = std::move(*rows);
  }
  std::vector<Application> applications;
  // Without a TotalAmount there is nothing to spread, so the list stays empty and the handler
  // later refuses the payment as applying nothing.
  double remaining = total_amount.value_or(0);
  for (const auto& [id, balance] : open) {
    if (!money::is_positive(remaining)) break;
    // Each invoice takes the smaller of its balance and what is left. A payment of 150 over
    // balances of 100 and 80 applies 100 and then 50.
    const double apply =
        money::round_cents(std::isnan(balance) ? remaining : std::min(remaining, balance));
    applications.push_back({id, apply});
    // Rounding after each subtraction keeps a trace of binary error from passing for money still
    // to be applied.
    remaining = money::round_cents(remaining - apply);
  }
  // Anything left means the open invoices are used up: 200 over balances of 100 and 80 leaves 20
  // and is refused before a row is written. Dereferencing total_amount holds here because the
  // remainder can be positive only if an amount was given.
  if (money::is_positive(remaining))
    return Applications{std::nullopt,
                        refuse(3000, fmt::format("The payment of {:.2f} is more than the "
                                                 "customer's open invoices; record the rest in "
                                                 "Velquorn.",
                                                 *total_amount))};
  return Applications{std::move(applications), std::nullopt};
}

}  // namespace

// One request can become several payment rows, one for each invoice paid. The first row stands for
// all of them: it carries the external reference, and its id and Ret make up the answer.
HandlerResult add_received_payment(const XmlNode& request, ProcessorContext& context) {
  auto& db = context.db;
  const XmlNode& data = data_element(request, "ReceivePaymentAdd");
  auto customer = resolve_party_ref(db, data, false, "payment");
  if (!customer) return fail(std::move(customer.error()));
  if (customer->refusal) return std::move(*customer->refusal);
  const std::int64_t customer_id = *customer->value;
  const auto ref_number = child_text(data, {"RefNumber"});
  auto earlier = find_earlier_add(
      context, ref_number, "payments", "payment", "payment", "Payment (already added)",
      [&](std::int64_t id, XmlOut to) { return write_receive_payment_ret(db, id, customer_id, to); });
  if (!earlier) return fail(std::move(earlier.error()));
  if (earlier->answer) return std::move(*earlier->answer);
  const auto& ext = earlier->key;
  const std::string payment_date = date_or_today(child_text(data, {"TxnDate"}));
  const auto total_amount = child_number(data, "TotalAmount");

  auto applied = read_applications(db, data, customer_id);
  if (!applied) return fail(std::move(applied.error()));
  if (applied->refusal) return std::move(*applied->refusal);
  std::vector<Application> applications = std::move(*applied->value);
  // Applications named in the request decide the amounts by themselves; TotalAmount is used only
  // when there are none and the payment has to be spread.
  if (applications.empty()) {
    auto spread = spread_over_open_invoices(db, customer_id, total_amount);
    if (!spread) return fail(std::move(spread.error()));
    if (spread->refusal) return std::move(*spread->refusal);
    applications = std::move(*spread->value);
  }
  // Looked up once, before the transaction, so that all rows of the payment go to the same
  // account.
  auto bank = resolve_deposit_account(db, data);
  if (!bank) return fail(std::move(bank.error()));
  const auto method = ref_name(data, "PaymentMethodRef");
  std::optional<std::int64_t> first;
  auto saved = db::in_transaction(db, [&](db::Connection&) -> Status {
    // All rows are recorded in one transaction, so a failure on the second invoice does not leave
    // the first one paid.
    for (const auto& a : applications) {
      if (!money::is_positive(a.amount)) continue;
      models::Payment p;
      p.invoice_id = a.invoice_id;
      p.amount = a.amount;
      p.payment_date = payment_date;
      p.payment_method = method;
      p.reference_number = ref_number;
      p.notes = child_text(data, {"Memo"});
      p.bank_account_id = *bank;
      p.to_undeposited_funds = !*bank;
      auto recorded = invoice_payment_service::record_invoice_payment(db, p);
      if (!recorded) return fail(std::move(recorded.error()));
      // Only the first recorded row gets the key, which is enough for find_earlier_add to
      // recognise a repeat. The test on first keeps later rows from being given the same key.
      if (!first) {
        first = recorded->id;
        if (ext)
          if (auto r = set_external_ref(db, "payments", *first, *ext); !r) return r;
      }
    }
    // Reached with an empty list or with no positive amount. Failing here also guarantees that
    // first has a value whenever the transaction succeeds, which the code below relies on when it
    // dereferences it.
    if (!first) return fail(AppError::validation("The payment applies nothing."));
    return {};
  });
  if (!saved) {
    // Validation errors, both the one raised above and those the payment service returns, become a
    // refusal with their own text. Errors of another kind go on through fail.
    if (saved.error().kind == ErrorKind::Validation) return refuse(3000, saved.error().message);
    return fail(std::move(saved.error()));
  }
  // The label gives the sum of the applications and not the first row's amount: parts of 100 and
  // 50 read "Payment 150.00".
  double sum = 0;
  for (const auto& a : applications) sum += a.amount;
  auto ret = one_ret([&](XmlOut to) { return write_receive_payment_ret(db, *first, customer_id, to); });
  if (!ret) return fail(std::move(ret.error()));
  return change_result("payment", *first, fmt::format("Payment {:.2f}", sum), std::move(*ret));
}

}  // namespace velquorn::qbwc
