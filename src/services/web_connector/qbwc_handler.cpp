/*
 * Answers a qbXML request document with a response document. The processor parses the text, walks
 * the request list in order, finds a handler for each kind in a fixed table and wraps the
 * handler's status and body in a matching Rs element. Handler errors become statuses inside the
 * response, so one failed request does not by itself end the others. Handlers share the
 * ProcessorContext, which carries the database and collects outcomes. The handlers defined here
 * cover host, company, preferences, sales tax, and the lists that are acknowledged without being
 * stored.
 */
#include "services/web_connector/qbwc_handler.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

#include "common/text.h"
#include "services/company/company_settings_service.h"
#include "services/web_connector/qbwc_handlers.h"
#include "services/sales_tax/tax_rate_service.h"

namespace velquorn::qbwc {

namespace {

// Answered when the request names no version or one that fails the test in response_version.
constexpr std::string_view kDefaultVersion = "13.0";

// The version the request's qbxml instruction names, echoed in the answer; anything but digits
// and full stops is not a version.
std::string response_version(std::string_view text) {
  const auto pi = text.find("<?qbxml");
  if (pi == std::string_view::npos) return std::string(kDefaultVersion);
  // The search starts at the qbxml instruction, so the version of an XML declaration standing
  // before it is not picked up by mistake.
  const auto attr = text.find("version=", pi);
  if (attr == std::string_view::npos) return std::string(kDefaultVersion);
  const auto open = text.find('"', attr);
  if (open == std::string_view::npos) return std::string(kDefaultVersion);
  // Without a closing quote, the rest of the text is taken as the value and has to pass the same
  // test.
  const auto close = text.find('"', open + 1);
  const auto value =
      text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                           : close - open - 1);
  // The value is written into the answer's own instruction, so other characters must not get
  // through: 13.0 is echoed, while CA13.0 gives the default.
  const bool digits_and_stops =
      std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  return digits_and_stops ? std::string(value) : std::string(kDefaultVersion);
}

using Handler = std::function<HandlerResult(const XmlNode&, ProcessorContext&)>;

// Answers queries for lists that have no rows here. The false says that the request asked for no
// particular names, the flag that answer_item_sales_tax_query works out from its request.
HandlerResult empty_query(const XmlNode&, ProcessorContext&) {
  return query_result_status({}, false);
}

// Kinds compare exactly, letter case included.
const Handler* find_handler(std::string_view kind) {
  struct Entry {
    std::string_view kind;
    Handler handler;
  };
  // Built once, on the first call, and never changed afterwards, so the pointers handed out stay
  // valid for the rest of the run.
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t = {
        {"HostQuery", answer_host_query},
        {"CompanyQuery", answer_company_query},
        {"PreferencesQuery", answer_preferences_query},
        {"SalesTaxCodeQuery",
         [](const XmlNode&, ProcessorContext&) -> HandlerResult { return answer_sales_tax_codes(); }},
        {"ItemSalesTaxQuery", answer_item_sales_tax_query},
        {"CustomerQuery", answer_customer_query},
        {"VendorQuery", answer_vendor_query},
        {"AccountQuery", answer_account_query},
        {"CustomerAdd", add_customer},
        {"CustomerMod", mod_customer},
        {"VendorAdd", add_vendor},
        {"VendorMod", mod_vendor},
        {"InvoiceAdd",
         [](const XmlNode& r, ProcessorContext& c) { return add_invoice_or_sales_receipt(r, c, false); }},
        {"SalesReceiptAdd",
         [](const XmlNode& r, ProcessorContext& c) { return add_invoice_or_sales_receipt(r, c, true); }},
        {"SalesOrderAdd", add_sales_order},
        {"PurchaseOrderAdd", add_purchase_order},
        {"BillAdd", add_bill},
        {"ReceivePaymentAdd", add_received_payment},
    };
    // One handler serves several kinds, so each lambda carries its kind along. It holds a view,
    // which is sound because the names are string literals and outlive the table.
    for (std::string_view item : {"ItemQuery", "ItemServiceQuery", "ItemInventoryQuery",
                                  "ItemNonInventoryQuery", "ItemOtherChargeQuery"})
      t.push_back({item, [item](const XmlNode& r, ProcessorContext& c) {
                     return answer_item_query(r, c, item);
                   }});
    for (std::string_view add : {"ItemServiceAdd", "ItemInventoryAdd", "ItemNonInventoryAdd",
                                 "ItemOtherChargeAdd"})
      t.push_back({add, [add](const XmlNode& r, ProcessorContext& c) { return add_item(r, c, add); }});
    for (std::string_view query : {"InvoiceQuery", "SalesReceiptQuery", "SalesOrderQuery",
                                   "PurchaseOrderQuery", "BillQuery"})
      t.push_back({query, [query](const XmlNode& r, ProcessorContext& c) {
                     return answer_transaction_query(r, c, query);
                   }});
    // These adds are acknowledged but nothing is stored: after a ClassAdd, a ClassQuery still goes
    // to empty_query and finds no class.
    for (std::string_view add : {"ClassAdd", "JobTypeAdd", "SalesRepAdd", "ShipMethodAdd",
                                 "VendorTypeAdd", "CustomerMsgAdd", "CustomerTypeAdd",
                                 "StandardTermsAdd", "PaymentMethodAdd"})
      t.push_back({add, [add](const XmlNode& r, ProcessorContext&) -> HandlerResult {
                     return acknowledge_list_add(r, add);
                   }});
    for (std::string_view query :
         {"TermsQuery", "ClassQuery", "JobTypeQuery", "SalesRepQuery", "ItemGroupQuery",
          "ShipMethodQuery", "VendorTypeQuery", "PriceLevelQuery", "CustomerMsgQuery",
          "ItemPaymentQuery", "CustomerTypeQuery", "ItemDiscountQuery", "ItemSubtotalQuery",
          "StandardTermsQuery", "PaymentMethodQuery"})
      t.push_back({query, empty_query});
    return t;
  }();
  for (const auto& e : table)
    if (e.kind == kind) return &e.handler;
  return nullptr;
}

// Label, kind and id stay empty unless the handler reported a change.
void record(ProcessorContext& context, std::string request, const RequestOutcome& result) {
  QbwcOutcome o{std::move(request), result.status_code, result.message, {}, {}, {}};
  if (result.change) {
    o.label = result.change->label;
    o.kind = result.change->kind;
    o.id = result.change->id;
  }
  context.outcomes.push_back(std::move(o));
}

}  // namespace

std::string process_qbxml_request(ProcessorContext& context, std::string_view request) {
  const std::string version = response_version(request);
  std::string error;
  const auto tree = parse_xml_tree(request, &error);
  if (!tree) {
    // The response is empty in this case, so this outcome is the only place where the parser's
    // message is kept.
    context.outcomes.push_back({"QBXML", 3000, error, {}, {}, {}});
    return {};
  }
  const XmlNode* list = find_descendant(*tree, "QBXMLMsgsRq");
  if (!list) return {};
  const auto on_error = attribute_value(*list, "onError");
  // A missing onError, or any other value, means carrying on after an error.
  const bool stop_mode = on_error && ascii::equal_ignoring_case(*on_error, "stopOnError");

  // The XmlOut values below write into this document, so it has to outlive them until it is
  // printed.
  pugi::xml_document answer;
  auto instruction = answer.append_child(pugi::node_pi);
  instruction.set_name("qbxml");
  instruction.set_value(fmt::format("version=\"{}\"", version).c_str());
  XmlOut answers = XmlOut(answer.append_child("QBXML")).element("QBXMLMsgsRs");
  for (const auto& element : list->children) {
    const std::string_view name = element.name;
    // "CustomerAddRq" gives "CustomerAdd", and a name without the ending is used whole. Both are
    // views into the parsed tree, which therefore stays alive through the loop.
    const std::string_view kind = name.ends_with("Rq") ? name.substr(0, name.size() - 2) : name;
    RequestOutcome result;
    // A text too long for the books refuses its request before any handler reads it.
    if (auto overlong = overlong_text(element)) {
      result = status_result(3070, "Error", std::move(*overlong));
    } else if (const Handler* handler = find_handler(kind)) {
      // An error result, such as a failed database read, becomes status 1000 for this request
      // alone.
      auto answered = (*handler)(element, context);
      result = answered ? std::move(*answered)
                        : status_result(1000, "Error", answered.error().to_string());
    } else {
      result = status_result(
          3250, "Error",
          fmt::format("Velquorn's QuickBooks connection doesn't handle {} requests.", kind));
    }
    // Only the severity "Error" stops the run, not a lesser one. The break waits until the answer
    // is written: if the second of three requests fails, the response holds two answers and the
    // third is never run.
    const bool stop = stop_mode && result.severity == "Error";

    XmlOut rs = answers.element(fmt::format("{}Rs", kind));
    // Echoed only when the request carries one, so that the sender can pair answers with requests.
    if (const auto id = attribute_value(element, "requestID")) rs.attribute("requestID", *id);
    rs.attribute("statusCode", std::to_string(result.status_code));
    rs.attribute("statusSeverity", result.severity);
    rs.attribute("statusMessage", result.message);
    result.body.copy_into(rs);

    // Adds and mods are recorded whatever their status. A query is recorded only from 3000 up, for
    // example when its kind is unknown (3250) or a text is too long (3070). The outcome carries
    // the full element name, with its Rq.
    if (!(kind.ends_with("Query") && result.status_code < 3000))
      record(context, std::string(name), result);
    if (stop) break;
  }
  // The declaration as every answer has begun, with a space before its end that a declaration
  // node would not print.
  return "<?xml version=\"1.0\" ?>" + print_xml(answer);
}

// --- Host, company and preferences -------------------------------------------------------------

HandlerResult answer_host_query(const XmlNode&, ProcessorContext&) {
  // The answer is fixed: neither the request nor the database is looked at.
  XmlFragment rets;
  XmlOut out = rets.top().element("HostRet");
  out.text("ProductName", "Velquorn (QuickBooks Web Connector compatible)");
  out.text("MajorVersion", "31");
  out.text("MinorVersion", "0");
  out.text("Country", "US");
  for (std::string_view v : {"1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0", "7.0",
                             "8.0", "10.0", "11.0", "12.0", "13.0"})
    out.text("SupportedQBXMLVersion", v);
  out.text("IsAutomaticLogin", "false");
  out.text("QBFileMode", "SingleUser");
  return status_ok(std::move(rets));
}

HandlerResult answer_company_query(const XmlNode&, ProcessorContext& context) {
  auto settings = company_settings_service::load_company_settings(context.db);
  if (!settings) return fail(std::move(settings.error()));
  XmlFragment rets;
  XmlOut out = rets.top().element("CompanyRet");
  out.text("IsSampleCompany", "false");
  out.text("CompanyName", settings->company_name);
  // One stored name serves as both the trading and the legal name.
  out.text("LegalCompanyName", settings->company_name);
  out.address("Address", settings->address_line1, settings->address_line2, settings->city,
              settings->state, settings->postal_code);
  out.text("Phone", settings->phone);
  out.text("Email", settings->email);
  return status_ok(std::move(rets));
}

HandlerResult answer_preferences_query(const XmlNode&, ProcessorContext& context) {
  auto rates = tax_rate_service::query_active_tax_rates(context.db);
  if (!rates) return fail(std::move(rates.error()));
  // The first rate that is both default and active is taken. The result is an iterator into
  // `rates`, which must stay unchanged while it is used.
  const auto default_rate = std::find_if(rates->begin(), rates->end(), [](const auto& r) {
    return r.is_default && r.is_active;
  });
  XmlFragment rets;
  XmlOut out = rets.top().element("PreferencesRet");
  XmlOut accounting = out.element("AccountingPreferences");
  accounting.text("IsUsingAccountNumbers", "true");
  accounting.text("IsRequiringAccounts", "true");
  accounting.text("IsUsingClassTracking", "false");
  accounting.text("IsUsingAuditTrail", "true");
  accounting.text("IsAssigningJournalEntryNumbers", "true");
  XmlOut estimates = out.element("JobsAndEstimatesPreferences");
  estimates.text("IsUsingEstimates", "true");
  estimates.text("IsUsingProgressInvoicing", "false");
  estimates.text("IsPrintingItemsWithZeroAmounts", "false");
  XmlOut purchases = out.element("PurchasesAndVendorsPreferences");
  purchases.text("IsUsingInventory", "true");
  purchases.text("DaysBillsAreDue", "30");
  purchases.text("IsAutomaticallyUsingDiscounts", "false");
  XmlOut sales = out.element("SalesAndCustomersPreferences");
  sales.text("IsTrackingReimbursedExpensesAsIncome", "false");
  sales.text("IsAutoApplyingPayments", "true");
  XmlOut tax = out.element("SalesTaxPreferences");
  // Without a default rate the whole reference is left out, rather than written with empty fields.
  if (default_rate != rates->end() && default_rate->id) {
    XmlOut ref = tax.element("DefaultItemSalesTaxRef");
    // The kind "T" is the one answer_item_sales_tax_query uses too, so rate 7 is VQ-T-7 in both
    // answers and a sender can match them.
    ref.text("ListID", synthetic_id("T", *default_rate->id));
    ref.text("FullName", default_rate->name);
  }
  tax.text("PaySalesTax", "Monthly");
  // These ids and names must stay the same as those in answer_sales_tax_codes, since the
  // references point to the codes listed there.
  for (const auto& [element, id, name] :
       {std::tuple{"DefaultTaxableSalesTaxCodeRef", "VQ-TAX", "Tax"},
        std::tuple{"DefaultNonTaxableSalesTaxCodeRef", "VQ-NON", "Non"}}) {
    XmlOut ref = tax.element(element);
    ref.text("ListID", id);
    ref.text("FullName", name);
  }
  return status_ok(std::move(rets));
}

// --- Lists the program does not keep ------------------------------------------------------------

RequestOutcome acknowledge_list_add(const XmlNode& request, std::string_view kind) {
  // The first child is taken as the data element whatever its name. Its Name is used, else its
  // Initial; with neither, the value stays empty and the add is still acknowledged.
  std::string value;
  if (!request.children.empty()) {
    const XmlNode& first = request.children.front();
    if (auto name = child_text(first, {"Name"})) value = std::move(*name);
    else if (auto initial = child_text(first, {"Initial"})) value = std::move(*initial);
  }
  std::string ret_name(kind);
  // Only the last "Add" is replaced: "ShipMethodAdd" becomes "ShipMethodRet".
  if (const auto at = ret_name.rfind("Add"); at != std::string::npos) ret_name.replace(at, 3, "Ret");
  std::string id = value;
  // The id is made from the name, as there is no row to number: "Net 30" gives VQ-X-Net_30, and
  // the same name gives the same id each time.
  std::replace(id.begin(), id.end(), ' ', '_');
  XmlFragment rets;
  XmlOut out = rets.top().element(ret_name);
  out.text("ListID", "VQ-X-" + id);
  out.text("Name", value);
  out.text("IsActive", "true");
  return status_ok(std::move(rets));
}

RequestOutcome answer_sales_tax_codes() {
  XmlFragment rets;
  struct Code {
    std::string_view id, name, taxable, desc;
  };
  // Both codes are constants, so this handler reads no database and has no failure to report.
  for (const Code& c : {Code{"VQ-TAX", "Tax", "true", "Taxable sales"},
                        Code{"VQ-NON", "Non", "false", "Non-taxable sales"}}) {
    XmlOut out = rets.top().element("SalesTaxCodeRet");
    out.text("ListID", c.id);
    out.text("EditSequence", "1");
    out.text("Name", c.name);
    out.text("IsActive", "true");
    out.text("IsTaxable", c.taxable);
    out.text("Desc", c.desc);
  }
  return status_ok(std::move(rets));
}

HandlerResult answer_item_sales_tax_query(const XmlNode& request, ProcessorContext& context) {
  std::vector<std::string> names;
  // The names are trimmed and lowercased here and the rate names lowercased below, so letter case
  // makes no difference to a match. FullName may occur more than once, and a rate is listed if it
  // matches one of them.
  for (const auto& child : request.children)
    if (ascii::equal_ignoring_case(child.name, "FullName"))
      names.push_back(unicode::to_lower(unicode::trim_white_space(child.text)));
  auto rates = tax_rate_service::query_active_tax_rates(context.db);
  if (!rates) return fail(std::move(rates.error()));
  XmlFragment rets;
  for (const auto& rate : *rates) {
    // A rate without an id is passed over because its ListID could not be made.
    if (!rate.is_active || !rate.id) continue;
    // With no names given, every active rate is listed.
    if (!names.empty() &&
        std::find(names.begin(), names.end(), unicode::to_lower(rate.name)) == names.end())
      continue;
    XmlOut out = rets.top().element("ItemSalesTaxRet");
    out.text("ListID", synthetic_id("T", *rate.id));
    out.text("EditSequence", "1");
    out.text("Name", rate.name);
    out.text("IsActive", "true");
    out.text("TaxRate", unicode::plain_number(rate.rate));
  }
  // The flag tells query_result_status whether the request asked for particular names, even if
  // none of them matched.
  return query_result_status(std::move(rets), !names.empty());
}

}  // namespace velquorn::qbwc
