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

void write_party_ref(std::string& out, std::string_view element, std::string_view kind,
                     std::int64_t id, const std::optional<std::string>& name) {
  write_open_tag(out, element);
  write_text_element(out, "ListID", synthetic_id(kind, id));
  write_text_element(out, "FullName", name);
  write_close_tag(out, element);
}

void write_txn_head(std::string& out, std::string_view kind, std::int64_t id,
                    const std::optional<std::string>& created,
                    const std::optional<std::string>& updated) {
  write_text_element(out, "TxnID", synthetic_id(kind, id));
  write_text_element(out, "TimeCreated", format_timestamp_text(created));
  write_text_element(out, "TimeModified", format_timestamp_text(updated));
  write_text_element(out, "EditSequence", "1");
  write_text_element(out, "TxnNumber", std::to_string(id));
}

}  // namespace

// --- Ret elements -------------------------------------------------------------------------------

Result<std::string> write_invoice_ret(db::Database& db, std::int64_t id, bool is_sales_receipt) {
  auto inv = invoice_service::load_invoice(db, id);
  if (!inv) return fail(std::move(inv.error()));
  const std::string_view element = is_sales_receipt ? "SalesReceiptRet" : "InvoiceRet";
  std::string out;
  write_open_tag(out, element);
  write_txn_head(out, is_sales_receipt ? "SR" : "INV", id, inv->created_at, inv->updated_at);
  write_party_ref(out, "CustomerRef", "C", inv->customer_id, inv->customer_name);
  write_text_element(out, "TxnDate", inv->invoice_date);
  write_text_element(out, "RefNumber", inv->invoice_number);
  write_text_element(out, "DueDate", inv->due_date);
  write_amount_element(out, "Subtotal", inv->subtotal);
  write_amount_element(out, "SalesTaxTotal", inv->tax_amount);
  write_amount_element(out, "TotalAmount", inv->total);
  if (!is_sales_receipt) {
    write_amount_element(out, "AppliedAmount", -inv->amount_paid);
    write_amount_element(out, "BalanceRemaining", inv->balance_due);
    write_text_element(out, "IsPaid", truth_text(!money::is_positive(inv->balance_due)));
  }
  write_close_tag(out, element);
  return out;
}

Result<std::string> write_sales_order_ret(db::Database& db, std::int64_t id) {
  auto so = sales_order_service::load_sales_order(db, id);
  if (!so) return fail(std::move(so.error()));
  std::string out = "<SalesOrderRet>";
  write_txn_head(out, "SO", id, so->created_at, so->updated_at);
  write_party_ref(out, "CustomerRef", "C", so->customer_id, so->customer_name);
  write_text_element(out, "TxnDate", so->order_date);
  write_text_element(out, "RefNumber", so->order_number);
  write_amount_element(out, "Subtotal", so->subtotal);
  write_amount_element(out, "SalesTaxTotal", so->tax_amount);
  write_amount_element(out, "TotalAmount", so->total);
  write_text_element(out, "IsManuallyClosed", "false");
  write_text_element(out, "IsFullyInvoiced", "false");
  out += "</SalesOrderRet>";
  return out;
}

Result<std::string> write_purchase_order_ret(db::Database& db, std::int64_t id) {
  auto po = purchase_order_service::load_purchase_order(db, id);
  if (!po) return fail(std::move(po.error()));
  std::string out = "<PurchaseOrderRet>";
  write_txn_head(out, "PO", id, po->created_at, po->updated_at);
  write_party_ref(out, "VendorRef", "V", po->vendor_id, po->vendor_name);
  write_text_element(out, "TxnDate", po->order_date);
  write_text_element(out, "RefNumber", po->po_number);
  write_amount_element(out, "TotalAmount", po->total);
  write_text_element(out, "IsManuallyClosed", "false");
  write_text_element(out, "IsFullyReceived", "false");
  out += "</PurchaseOrderRet>";
  return out;
}

Result<std::string> write_bill_ret(db::Database& db, std::int64_t id) {
  auto bill = bill_service::load_bill(db, id);
  if (!bill) return fail(std::move(bill.error()));
  std::string out = "<BillRet>";
  write_txn_head(out, "BILL", id, bill->created_at, bill->updated_at);
  write_party_ref(out, "VendorRef", "V", bill->vendor_id, bill->vendor_name);
  write_text_element(out, "TxnDate", bill->bill_date);
  write_text_element(out, "DueDate", bill->due_date);
  write_amount_element(out, "AmountDue", bill->total);
  write_text_element(out, "RefNumber", bill->reference_number);
  write_text_element(out, "IsPaid", truth_text(!money::is_positive(bill->balance_due)));
  write_amount_element(out, "OpenAmount", bill->balance_due);
  out += "</BillRet>";
  return out;
}

Result<std::string> write_receive_payment_ret(db::Database& db, std::int64_t id,
                                              std::int64_t customer_id) {
  auto p = invoice_payment_service::load_invoice_payment(db, id);
  if (!p) return fail(std::move(p.error()));
  std::string out = "<ReceivePaymentRet>";
  write_text_element(out, "TxnID", synthetic_id("PMT", id));
  write_text_element(out, "EditSequence", "1");
  write_text_element(out, "TxnNumber", std::to_string(id));
  out += "<CustomerRef>";
  write_text_element(out, "ListID", synthetic_id("C", customer_id));
  out += "</CustomerRef>";
  write_text_element(out, "TxnDate", p->payment_date);
  write_text_element(out, "RefNumber", p->reference_number);
  write_amount_element(out, "TotalAmount", p->amount);
  write_amount_element(out, "UnusedPayment", 0);
  write_amount_element(out, "UnusedCredits", 0);
  out += "</ReceivePaymentRet>";
  return out;
}

// --- Transaction queries ------------------------------------------------------------------------

HandlerResult answer_transaction_query(const XmlNode& request, ProcessorContext& context,
                                       std::string_view kind) {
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
  const Shape* shape = &kShapes[4];
  for (const auto& s : kShapes)
    if (s.kind == kind) shape = &s;
  auto& db = context.db;

  std::vector<std::int64_t> txn_ids;
  std::vector<std::string> refs;
  for (const auto& child : request.children) {
    if (ascii::equal_ignoring_case(child.name, "TxnID")) {
      if (auto id = parse_synthetic_id(unicode::trim_white_space(child.text), shape->txn_kind))
        txn_ids.push_back(*id);
    } else if (ascii::equal_ignoring_case(child.name, "RefNumber")) {
      refs.emplace_back(unicode::trim_white_space(child.text));
    }
  }
  std::int64_t most = 100;
  if (auto text = child_text(request, {"MaxReturned"})) {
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
    const auto by_id = fmt::format("SELECT id FROM {} WHERE id = ?1", shape->table);
    for (auto id : txn_ids) {
      auto found = first_id(db, by_id, {std::to_string(id)});
      if (!found) return fail(std::move(found.error()));
      if (*found) ids.push_back(**found);
    }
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
    if (party_text) {
      auto party = shape->vendor ? find_vendor_by_ref(db, party_text, party_text)
                                 : find_customer_by_ref(db, party_text, party_text);
      if (!party) return fail(std::move(party.error()));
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
  std::vector<std::string> rets;
  rets.reserve(ids.size());
  for (auto id : ids) {
    Result<std::string> ret = shape->kind == "InvoiceQuery"         ? write_invoice_ret(db, id, false)
                              : shape->kind == "SalesReceiptQuery"  ? write_invoice_ret(db, id, true)
                              : shape->kind == "SalesOrderQuery"    ? write_sales_order_ret(db, id)
                              : shape->kind == "PurchaseOrderQuery" ? write_purchase_order_ret(db, id)
                                                                    : write_bill_ret(db, id);
    if (!ret) return fail(std::move(ret.error()));
    rets.push_back(std::move(*ret));
  }
  return query_result_status(rets, explicit_names);
}

}  // namespace velquorn::qbwc
