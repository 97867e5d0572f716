// The qbXML transaction queries and the Ret elements that show the transactions the program
// keeps: sales receipts, invoices, sales orders, purchase orders, bills and received payments.
#include <fmt/format.h>

#include <charconv>

#include "common/money.h"
#include "common/text.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/purchase_order_service.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/sales_order_service.h"
#include "services/web_connector/qbwc_handlers.h"

namespace velquorn::qbwc {
namespace {

// Loads stored invoices, orders, bills and payments through their services, writes each as a qbXML
// Ret element, and answers the transaction queries. A query first settles which row ids to show,
// from TxnID and RefNumber children or else from an optional party filter, then hands each id to
// the writer for its kind. The writers load the row before they open its element, so a failed load
// adds nothing to the output. The add handlers call the same writers once a row is stored, so an
// added transaction and a queried one read alike; the payment writer serves the adds alone.
void write_party_ref(XmlOut out, std::string_view element, std::string_view kind, std::int64_t id,
                     const std::optional<std::string>& name) {
  XmlOut ref = out.element(element);
  ref.text("ListID", synthetic_id(kind, id));
  ref.text("FullName", name);
}

// Runs right after a writer opens its element, so the identity fields come before the
// transaction's own. The kind has to match the txn_kind that answer_transaction_query holds for
// the same transaction, because a later query parses the TxnID written here with that prefix.
// EditSequence is fixed, so it does not tell one state of a row from another.
void write_txn_head(XmlOut out, std::string_view kind, std::int64_t id,
                    const std::optional<std::string>& created,
                    const std::optional<std::string>& updated) {
  out.text("TxnID", synthetic_id(kind, id));
  out.text("TimeCreated", format_timestamp_text(created));
  out.text("TimeModified", format_timestamp_text(updated));
  out.text("EditSequence", "1");
  out.text("TxnNumber", std::to_string(id));
}

}  // namespace

// --- Ret elements -------------------------------------------------------------------------------

Status write_invoice_ret(db::Database& db, std::int64_t id, bool is_sales_receipt, XmlOut into) {
  // Sales receipts and invoices are rows of one table, so a single loader serves both. The flag
  // changes the element name, the id prefix and whether the payment fields are written, not the
  // row that is read.
  auto inv = invoice_service::load_invoice(db, id);
  if (!inv) return fail(std::move(inv.error()));
  XmlOut out = into.element(is_sales_receipt ? "SalesReceiptRet" : "InvoiceRet");
  write_txn_head(out, is_sales_receipt ? "SR" : "INV", id, inv->created_at, inv->updated_at);
  write_party_ref(out, "CustomerRef", "C", inv->customer_id, inv->customer_name);
  out.text("TxnDate", inv->invoice_date);
  out.text("RefNumber", inv->invoice_number);
  out.text("DueDate", inv->due_date);
  out.amount("Subtotal", inv->subtotal);
  out.amount("SalesTaxTotal", inv->tax_amount);
  out.amount("TotalAmount", inv->total);
  if (!is_sales_receipt) {
    // The paid amount is written with its sign turned: an invoice of 100.00 with 40.00 paid and
    // 60.00 due gives AppliedAmount -40.00, BalanceRemaining 60.00 and IsPaid false. A balance of
    // zero, or one below zero, counts as paid.
    out.amount("AppliedAmount", -inv->amount_paid);
    out.amount("BalanceRemaining", inv->balance_due);
    out.text("IsPaid", truth_text(!money::is_positive(inv->balance_due)));
  }
  return {};
}

Status write_sales_order_ret(db::Database& db, std::int64_t id, XmlOut into) {
  auto so = sales_order_service::load_sales_order(db, id);
  if (!so) return fail(std::move(so.error()));
  XmlOut out = into.element("SalesOrderRet");
  write_txn_head(out, "SO", id, so->created_at, so->updated_at);
  write_party_ref(out, "CustomerRef", "C", so->customer_id, so->customer_name);
  out.text("TxnDate", so->order_date);
  out.text("RefNumber", so->order_number);
  out.amount("Subtotal", so->subtotal);
  out.amount("SalesTaxTotal", so->tax_amount);
  out.amount("TotalAmount", so->total);
  out.text("IsManuallyClosed", "false");
  out.text("IsFullyInvoiced", "false");
  return {};
}

Status write_purchase_order_ret(db::Database& db, std::int64_t id, XmlOut into) {
  auto po = purchase_order_service::load_purchase_order(db, id);
  if (!po) return fail(std::move(po.error()));
  XmlOut out = into.element("PurchaseOrderRet");
  write_txn_head(out, "PO", id, po->created_at, po->updated_at);
  write_party_ref(out, "VendorRef", "V", po->vendor_id, po->vendor_name);
  out.text("TxnDate", po->order_date);
  out.text("RefNumber", po->po_number);
  out.amount("TotalAmount", po->total);
  out.text("IsManuallyClosed", "false");
  out.text("IsFullyReceived", "false");
  return {};
}

Status write_bill_ret(db::Database& db, std::int64_t id, XmlOut into) {
  auto bill = bill_service::load_bill(db, id);
  if (!bill) return fail(std::move(bill.error()));
  XmlOut out = into.element("BillRet");
  write_txn_head(out, "BILL", id, bill->created_at, bill->updated_at);
  write_party_ref(out, "VendorRef", "V", bill->vendor_id, bill->vendor_name);
  out.text("TxnDate", bill->bill_date);
  out.text("DueDate", bill->due_date);
  out.amount("AmountDue", bill->total);
  out.text("RefNumber", bill->reference_number);
  out.text("IsPaid", truth_text(!money::is_positive(bill->balance_due)));
  out.amount("OpenAmount", bill->balance_due);
  return {};
}

// The customer id comes from the caller, which has already resolved it, and not from the loaded
// payment. That is why CustomerRef carries a ListID without a FullName here.
Status write_receive_payment_ret(db::Database& db, std::int64_t id, std::int64_t customer_id,
                                 XmlOut into) {
  auto p = invoice_payment_service::load_invoice_payment(db, id);
  if (!p) return fail(std::move(p.error()));
  XmlOut out = into.element("ReceivePaymentRet");
  out.text("TxnID", synthetic_id("PMT", id));
  out.text("EditSequence", "1");
  out.text("TxnNumber", std::to_string(id));
  out.element("CustomerRef").text("ListID", synthetic_id("C", customer_id));
  out.text("TxnDate", p->payment_date);
  out.text("RefNumber", p->reference_number);
  out.amount("TotalAmount", p->amount);
  out.amount("UnusedPayment", 0);
  out.amount("UnusedCredits", 0);
  return {};
}

// --- Transaction queries ------------------------------------------------------------------------

HandlerResult answer_transaction_query(const XmlNode& request, ProcessorContext& context,
                                       std::string_view kind) {
  // Each row tells one query where its transactions live. The table and column names are formatted
  // straight into SQL text, so they must stay constants from this list; values from the request
  // are bound as parameters instead.
  struct Shape {
    std::string_view kind, table, number, txn_kind, party;
    bool vendor;
  };
  static constexpr Shape kShapes[] = {
      {"SalesReceiptQuery", "invoices", "invoice_number", "SR", "customer_id", false},
      {"InvoiceQuery", "invoices", "invoice_number", "INV", "customer_id", false},
      {"SalesOrderQuery", "sales_orders", "order_number", "SO", "customer_id", false},
      {"PurchaseOrderQuery", "purchase_orders", "po_number", "PO", "vendor_id", true},
      {"BillQuery", "bills", "reference_number", "BILL", "vendor_id", true},
  };
  // Index 4 is the bill row, so a kind that matches no entry is handled as a bill query, in step
  // with the last branch of the writer choice below. Adding or reordering rows means checking this
  // index.
  const Shape* shape = &kShapes[4];
  for (const auto& s : kShapes)
    if (s.kind == kind) shape = &s;
  auto& db = context.db;

  std::vector<std::int64_t> txn_ids;
  std::vector<std::string> refs;
  for (const auto& child : request.children) {
    if (ascii::equal_ignoring_case(child.name, "TxnID")) {
      // An id that does not parse as this query's kind is left out of the list and raises no
      // error.
      if (auto id = parse_synthetic_id(unicode::trim_white_space(child.text), shape->txn_kind))
        txn_ids.push_back(*id);
    } else if (ascii::equal_ignoring_case(child.name, "RefNumber")) {
      refs.emplace_back(unicode::trim_white_space(child.text));
    }
  }
  std::int64_t most = 100;
  if (auto text = child_text(request, {"MaxReturned"})) {
    // std::from_chars does not accept a leading plus, so it is removed first. The value replaces
    // 100 only when the whole text is a number that fits: "+25" gives 25, while "25x", empty text
    // or an overflowing number leaves 100.
    std::string_view t = *text;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (!t.empty() && ec == std::errc{} && end == t.data() + t.size()) most = v;
  }

  std::vector<std::int64_t> ids;
  bool explicit_names = false;
  if (!txn_ids.empty() || !refs.empty()) {
    explicit_names = true;
    // Looking the id up first drops ids without a row, which would otherwise reach a writer and
    // could fail the whole answer. Named transactions are not cut to MaxReturned.
    const auto by_id = fmt::format("SELECT id FROM {} WHERE id = ?1", shape->table);
    for (auto id : txn_ids) {
      auto found = first_id(db, by_id, {std::to_string(id)});
      if (!found) return fail(std::move(found.error()));
      if (*found) ids.push_back(**found);
    }
    // Several rows can share a number, such as two vendors' bills with the same reference, so the
    // highest id is taken. These follow the TxnID matches, and a row named both ways is listed
    // twice.
    const auto by_ref = fmt::format("SELECT id FROM {} WHERE {} = ?1 ORDER BY id DESC LIMIT 1",
                                    shape->table, shape->number);
    for (const auto& r : refs) {
      auto found = first_id(db, by_ref, {r});
      if (!found) return fail(std::move(found.error()));
      if (*found) ids.push_back(**found);
    }
  } else {
    std::optional<std::string> party_text;
    if (const XmlNode* filter = find_descendant(request, "EntityFilter")) {
      party_text = child_text(*filter, {"FullName"});
      if (!party_text) party_text = child_text(*filter, {"ListID"});
    }
    // The filter gives one text, a FullName or else a ListID, and it is passed as both id and name
    // so that the finder can match it either way.
    if (party_text) {
      auto party = shape->vendor ? find_vendor_by_ref(db, party_text, party_text)
                                 : find_customer_by_ref(db, party_text, party_text);
      if (!party) return fail(std::move(party.error()));
      // A filter naming an unknown party gives an empty result, not the unfiltered list.
      if (!*party) return query_result_status({}, false);
      auto found = select_ids(db,
                              fmt::format("SELECT id FROM {} WHERE {} = ?1 ORDER BY id DESC LIMIT ?2",
                                          shape->table, shape->party),
                              {std::to_string(**party), most});
      if (!found) return fail(std::move(found.error()));
      ids = std::move(*found);
    } else {
      auto found = select_ids(
          db, fmt::format("SELECT id FROM {} ORDER BY id DESC LIMIT ?1", shape->table), {most});
      if (!found) return fail(std::move(found.error()));
      ids = std::move(*found);
    }
  }
  XmlFragment rets;
  for (auto id : ids) {
    const XmlOut into = rets.top();
    // The fragment collects the elements in the order of the ids. One failed writer ends the query
    // with its error, and the elements gathered so far are dropped with the fragment.
    Status ret = shape->kind == "InvoiceQuery"         ? write_invoice_ret(db, id, false, into)
                 : shape->kind == "SalesReceiptQuery"  ? write_invoice_ret(db, id, true, into)
                 : shape->kind == "SalesOrderQuery"    ? write_sales_order_ret(db, id, into)
                 : shape->kind == "PurchaseOrderQuery" ? write_purchase_order_ret(db, id, into)
                                                       : write_bill_ret(db, id, into);
    if (!ret) return fail(std::move(ret.error()));
  }
  return query_result_status(std::move(rets), explicit_names);
}

}  // namespace velquorn::qbwc
