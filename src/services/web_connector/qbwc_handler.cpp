#include "services/web_connector/qbwc_handler.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>

#include "common/text.h"
#include "services/company/company_settings_service.h"
#include "services/web_connector/qbwc_handlers.h"
#include "services/sales_tax/tax_rate_service.h"

namespace velquorn::qbwc {

namespace {

constexpr std::string_view kDefaultVersion = "13.0";

// The version the request's qbxml instruction names, echoed in the answer; anything but digits
// and full stops is not a version.
std::string response_version(std::string_view text) {
  const auto pi = text.find("<?qbxml");
  if (pi == std::string_view::npos) return std::string(kDefaultVersion);
  const auto attr = text.find("version=", pi);
  if (attr == std::string_view::npos) return std::string(kDefaultVersion);
  const auto open = text.find('"', attr);
  if (open == std::string_view::npos) return std::string(kDefaultVersion);
  const auto close = text.find('"', open + 1);
  const auto value =
      text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                           : close - open - 1);
  const bool digits_and_stops =
      std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  return digits_and_stops ? std::string(value) : std::string(kDefaultVersion);
}

using Handler = std::function<HandlerResult(const XmlNode&, ProcessorContext&)>;

HandlerResult empty_query(const XmlNode&, ProcessorContext&) {
  return query_result_status({}, false);
}

// Kinds compare exactly, letter case included.
const Handler* find_handler(std::string_view kind) {
  struct Entry {
    std::string_view kind;
    Handler handler;
  };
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
    context.outcomes.push_back({"QBXML", 3000, error, {}, {}, {}});
    return {};
  }
  const XmlNode* list = find_descendant(*tree, "QBXMLMsgsRq");
  if (!list) return {};
  const auto on_error = attribute_value(*list, "onError");
  const bool stop_mode = on_error && ascii::equal_ignoring_case(*on_error, "stopOnError");

  std::string body;
  for (const auto& element : list->children) {
    const std::string_view name = element.name;
    const std::string_view kind = name.ends_with("Rq") ? name.substr(0, name.size() - 2) : name;
    RequestOutcome result;
    // A text too long for the books refuses its request before any handler reads it.
    if (auto overlong = overlong_text(element)) {
      result = status_result(3070, "Error", std::move(*overlong));
    } else if (const Handler* handler = find_handler(kind)) {
      auto answered = (*handler)(element, context);
      result = answered ? std::move(*answered)
                        : status_result(1000, "Error", answered.error().to_string());
    } else {
      result = status_result(
          3250, "Error",
          fmt::format("Velquorn's QuickBooks connection doesn't handle {} requests.", kind));
    }
    const bool stop = stop_mode && result.severity == "Error";

    body += '<';
    body += kind;
    body += "Rs";
    if (const auto id = attribute_value(element, "requestID")) {
      body += " requestID=\"";
      append_escaped_xml_text(body, *id);
      body += '"';
    }
    body += fmt::format(" statusCode=\"{}\" statusSeverity=\"{}\" statusMessage=\"",
                        result.status_code, result.severity);
    append_escaped_xml_text(body, result.message);
    body += "\">";
    body += result.body;
    body += "</";
    body += kind;
    body += "Rs>";

    if (!(kind.ends_with("Query") && result.status_code < 3000))
      record(context, std::string(name), result);
    if (stop) break;
  }
  return fmt::format(
      "<?xml version=\"1.0\" ?><?qbxml version=\"{}\"?><QBXML><QBXMLMsgsRs>{}</QBXMLMsgsRs>"
      "</QBXML>",
      version, body);
}

// --- Host, company and preferences -------------------------------------------------------------

HandlerResult answer_host_query(const XmlNode&, ProcessorContext&) {
  std::string out = "<HostRet>";
  write_text_element(out, "ProductName", "Velquorn (QuickBooks Web Connector compatible)");
  write_text_element(out, "MajorVersion", "31");
  write_text_element(out, "MinorVersion", "0");
  write_text_element(out, "Country", "US");
  for (std::string_view v : {"1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0", "7.0",
                             "8.0", "10.0", "11.0", "12.0", "13.0"})
    write_text_element(out, "SupportedQBXMLVersion", v);
  write_text_element(out, "IsAutomaticLogin", "false");
  write_text_element(out, "QBFileMode", "SingleUser");
  out += "</HostRet>";
  return status_ok(std::move(out));
}

HandlerResult answer_company_query(const XmlNode&, ProcessorContext& context) {
  auto settings = company_settings_service::load_company_settings(context.db);
  if (!settings) return fail(std::move(settings.error()));
  std::string out = "<CompanyRet>";
  write_text_element(out, "IsSampleCompany", "false");
  write_text_element(out, "CompanyName", settings->company_name);
  write_text_element(out, "LegalCompanyName", settings->company_name);
  write_address_block(out, "Address", settings->address_line1, settings->address_line2,
                      settings->city, settings->state, settings->postal_code);
  write_text_element(out, "Phone", settings->phone);
  write_text_element(out, "Email", settings->email);
  out += "</CompanyRet>";
  return status_ok(std::move(out));
}

HandlerResult answer_preferences_query(const XmlNode&, ProcessorContext& context) {
  auto rates = tax_rate_service::query_active_tax_rates(context.db);
  if (!rates) return fail(std::move(rates.error()));
  const auto default_rate = std::find_if(rates->begin(), rates->end(), [](const auto& r) {
    return r.is_default && r.is_active;
  });
  std::string out = "<PreferencesRet><AccountingPreferences>";
  write_text_element(out, "IsUsingAccountNumbers", "true");
  write_text_element(out, "IsRequiringAccounts", "true");
  write_text_element(out, "IsUsingClassTracking", "false");
  write_text_element(out, "IsUsingAuditTrail", "true");
  write_text_element(out, "IsAssigningJournalEntryNumbers", "true");
  out += "</AccountingPreferences><JobsAndEstimatesPreferences>";
  write_text_element(out, "IsUsingEstimates", "true");
  write_text_element(out, "IsUsingProgressInvoicing", "false");
  write_text_element(out, "IsPrintingItemsWithZeroAmounts", "false");
  out += "</JobsAndEstimatesPreferences><PurchasesAndVendorsPreferences>";
  write_text_element(out, "IsUsingInventory", "true");
  write_text_element(out, "DaysBillsAreDue", "30");
  write_text_element(out, "IsAutomaticallyUsingDiscounts", "false");
  out += "</PurchasesAndVendorsPreferences><SalesAndCustomersPreferences>";
  write_text_element(out, "IsTrackingReimbursedExpensesAsIncome", "false");
  write_text_element(out, "IsAutoApplyingPayments", "true");
  out += "</SalesAndCustomersPreferences><SalesTaxPreferences>";
  if (default_rate != rates->end() && default_rate->id) {
    out += "<DefaultItemSalesTaxRef>";
    write_text_element(out, "ListID", synthetic_id("T", *default_rate->id));
    write_text_element(out, "FullName", default_rate->name);
    out += "</DefaultItemSalesTaxRef>";
  }
  write_text_element(out, "PaySalesTax", "Monthly");
  out += "<DefaultTaxableSalesTaxCodeRef><ListID>VQ-TAX</ListID><FullName>Tax</FullName>"
         "</DefaultTaxableSalesTaxCodeRef><DefaultNonTaxableSalesTaxCodeRef><ListID>VQ-NON"
         "</ListID><FullName>Non</FullName></DefaultNonTaxableSalesTaxCodeRef>";
  out += "</SalesTaxPreferences></PreferencesRet>";
  return status_ok(std::move(out));
}

// --- Lists the program does not keep ------------------------------------------------------------

RequestOutcome acknowledge_list_add(const XmlNode& request, std::string_view kind) {
  std::string value;
  if (!request.children.empty()) {
    const XmlNode& first = request.children.front();
    if (auto name = child_text(first, {"Name"})) value = std::move(*name);
    else if (auto initial = child_text(first, {"Initial"})) value = std::move(*initial);
  }
  std::string ret_name(kind);
  if (const auto at = ret_name.rfind("Add"); at != std::string::npos) ret_name.replace(at, 3, "Ret");
  std::string id = value;
  std::replace(id.begin(), id.end(), ' ', '_');
  std::string out;
  write_open_tag(out, ret_name);
  write_text_element(out, "ListID", "VQ-X-" + id);
  write_text_element(out, "Name", value);
  write_text_element(out, "IsActive", "true");
  write_close_tag(out, ret_name);
  return status_ok(std::move(out));
}

RequestOutcome answer_sales_tax_codes() {
  std::string out;
  struct Code {
    std::string_view id, name, taxable, desc;
  };
  for (const Code& c : {Code{"VQ-TAX", "Tax", "true", "Taxable sales"},
                        Code{"VQ-NON", "Non", "false", "Non-taxable sales"}}) {
    out += "<SalesTaxCodeRet>";
    write_text_element(out, "ListID", c.id);
    write_text_element(out, "EditSequence", "1");
    write_text_element(out, "Name", c.name);
    write_text_element(out, "IsActive", "true");
    write_text_element(out, "IsTaxable", c.taxable);
    write_text_element(out, "Desc", c.desc);
    out += "</SalesTaxCodeRet>";
  }
  return status_ok(std::move(out));
}

HandlerResult answer_item_sales_tax_query(const XmlNode& request, ProcessorContext& context) {
  std::vector<std::string> names;
  for (const auto& child : request.children)
    if (ascii::equal_ignoring_case(child.name, "FullName"))
      names.push_back(unicode::to_lower(unicode::trim_white_space(child.text)));
  auto rates = tax_rate_service::query_active_tax_rates(context.db);
  if (!rates) return fail(std::move(rates.error()));
  std::vector<std::string> rets;
  for (const auto& rate : *rates) {
    if (!rate.is_active || !rate.id) continue;
    if (!names.empty() &&
        std::find(names.begin(), names.end(), unicode::to_lower(rate.name)) == names.end())
      continue;
    std::string out = "<ItemSalesTaxRet>";
    write_text_element(out, "ListID", synthetic_id("T", *rate.id));
    write_text_element(out, "EditSequence", "1");
    write_text_element(out, "Name", rate.name);
    write_text_element(out, "IsActive", "true");
    write_text_element(out, "TaxRate", unicode::plain_number(rate.rate));
    out += "</ItemSalesTaxRet>";
    rets.push_back(std::move(out));
  }
  return query_result_status(rets, !names.empty());
}

}  // namespace velquorn::qbwc
