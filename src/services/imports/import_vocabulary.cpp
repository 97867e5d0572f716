/*
 * Keeps two constant tables, one of importable record types with their fields and one of
 * ready-made column mappings for other programs' exports, and hands out their contents. The rows
 * are views over string literals; the public functions walk them in table order and build owned
 * strings and vectors, so a caller may change what it receives. The exception is the id list, a
 * single shared vector of views. Plain text ties the tables together: a template names its entity
 * by id and its targets by field key. The compiler does not compare these texts, so renaming a key
 * means changing both tables.
 */
#include "services/imports/import_vocabulary.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "models/json_io.h"

namespace velquorn::data_import_service {

namespace {

// One field that a column can fill. The key is what templates refer to, and the label is separate
// text, so the two may differ: in products the key "unit_price" carries the label "Sales Price".
struct FieldRow {
  std::string_view key;
  std::string_view label;
  // Rows that leave out the third value stay optional through this default: {"email", "Email"}
  // gives false, {"company_name", "Company Name", kReq} gives true.
  bool required = false;
};

// One record type with its fields. The initializer_list owns nothing; it points at an array the
// compiler makes. That array lives as long as the static table because the row is
// brace-initialized in place. A row built elsewhere from a temporary list would be left pointing
// at a dead array.
struct EntityRow {
  std::string_view id;
  std::string_view label;
  std::initializer_list<FieldRow> fields;
};

// Makes the third value in the rows below readable; a bare `true` there would not show what it
// marks.
constexpr bool kReq = true;

// The tables are built on each call from these constants; a few hundred bytes, read rarely.
const std::array<EntityRow, 8>& entity_table() {
  // Being a function-local static, the array is set up on the first call and shared afterwards.
  // The size must match the number of rows: one row too many does not compile, but one too few
  // compiles and leaves an entry with an empty id at the end, which the functions below would list
  // like the others.
  static const std::array<EntityRow, 8> table{{
      {"customers",
       "Customers",
       {{"company_name", "Company Name", kReq},
        {"first_name", "First Name"},
        {"last_name", "Last Name"},
        {"email", "Email"},
        {"phone", "Phone"},
        {"billing_address_line1", "Address Line 1"},
        {"billing_city", "City"},
        {"billing_state", "State"},
        {"billing_postal_code", "Postal Code"},
        {"billing_country", "Country"},
        {"payment_terms", "Payment Terms (days)"},
        {"notes", "Notes"}}},
      {"vendors",
       "Vendors",
       {{"company_name", "Company Name", kReq},
        {"contact_name", "Contact Name"},
        {"email", "Email"},
        {"phone", "Phone"},
        {"address_line1", "Address Line 1"},
        {"city", "City"},
        {"state", "State"},
        {"postal_code", "Postal Code"},
        {"country", "Country"},
        {"payment_terms", "Payment Terms (days)"},
        {"account_number", "Account Number"},
        {"notes", "Notes"}}},
      {"products",
       "Products",
       {{"name", "Product Name", kReq},
        {"sku", "SKU"},
        {"description", "Description"},
        {"unit_price", "Sales Price"},
        {"cost_price", "Cost Price"},
        {"quantity_on_hand", "Qty on Hand"},
        {"reorder_point", "Reorder Point"},
        {"unit_of_measure", "Unit of Measure"},
        {"category", "Category"}}},
      {"services",
       "Services",
       {{"name", "Service Name", kReq},
        {"code", "Code"},
        {"description", "Description"},
        {"default_price", "Default Price"}}},
      {"chart_of_accounts",
       "Chart of Accounts",
       {{"account_number", "Account Number", kReq},
        {"name", "Account Name", kReq},
        {"account_type", "Account Type", kReq},
        {"description", "Description"},
        {"opening_balance", "Opening Balance"}}},
      {"estimates",
       "Estimates",
       {{"estimate_number", "Estimate Number"},
        {"customer_name", "Customer Name", kReq},
        {"estimate_date", "Estimate Date", kReq},
        {"expiry_date", "Expiry Date"},
        {"item_description", "Item Description"},
        {"quantity", "Quantity"},
        {"unit_price", "Unit Price"},
        {"amount", "Amount"},
        {"tax_amount", "Tax Amount"},
        {"notes", "Notes"},
        {"status", "Status"}}},
      {"invoices",
       "Invoices",
       {{"invoice_number", "Invoice Number"},
        {"customer_name", "Customer Name", kReq},
        {"invoice_date", "Invoice Date", kReq},
        {"due_date", "Due Date"},
        {"item_description", "Item Description"},
        {"quantity", "Quantity"},
        {"unit_price", "Unit Price"},
        {"amount", "Amount"},
        {"tax_amount", "Tax Amount"},
        {"notes", "Notes"},
        {"status", "Status"},
        {"amount_paid", "Amount Paid"}}},
      {"bills",
       "Bills",
       {{"bill_number", "Bill Number"},
        {"vendor_name", "Vendor Name", kReq},
        {"bill_date", "Bill Date", kReq},
        {"due_date", "Due Date"},
        {"item_description", "Item Description"},
        {"quantity", "Quantity"},
        {"unit_price", "Unit Price"},
        {"amount", "Amount"},
        {"notes", "Notes"},
        {"status", "Status"},
        {"amount_paid", "Amount Paid"}}},
  }};
  return table;
}

// Turns the views of one row into owned strings, keeping the field order of the table. Both
// import_entity_types and import_target_fields go through here, so the two give identical fields
// for the same entity.
std::vector<ImportTargetField> fields_of(const EntityRow& row) {
  std::vector<ImportTargetField> out;
  out.reserve(row.fields.size());
  for (const auto& f : row.fields)
    out.push_back({std::string(f.key), std::string(f.label), f.required});
  return out;
}

// One ready-made mapping. In each pair the first text is a column heading and the second a field
// key of the entity in entity_type. Swapping them would still compile, since both are string
// views.
struct TemplateRow {
  std::string_view id;
  std::string_view vendor_name;
  // This id decides which fields the targets belong to, and the template's own id does not:
  // "fb_products" fills "services", so its "Rate" goes to default_price, while "zoho_products"
  // fills "products" and sends "Rate" to unit_price.
  std::string_view entity_type;
  std::initializer_list<std::pair<std::string_view, std::string_view>> rows;
};

// Every template here covers the required fields of its entity, for example account_number, name
// and account_type in both chart of accounts templates. A new template should do the same.
// Estimates, invoices and bills have none. As with the entity table, the array size has to be
// raised together with the rows.
const std::array<TemplateRow, 14>& template_table() {
  static const std::array<TemplateRow, 14> table{{
      {"qb_customers",
       "QuickBooks",
       "customers",
       {{"Customer", "company_name"},
        {"First Name", "first_name"},
        {"Last Name", "last_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Billing Address Line 1", "billing_address_line1"},
        {"Billing City", "billing_city"},
        {"Billing State", "billing_state"},
        {"Billing ZIP", "billing_postal_code"},
        {"Billing Country", "billing_country"},
        {"Terms", "payment_terms"},
        {"Notes", "notes"}}},
      {"qb_vendors",
       "QuickBooks",
       "vendors",
       {{"Vendor", "company_name"},
        {"Contact", "contact_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Address Line 1", "address_line1"},
        {"City", "city"},
        {"State", "state"},
        {"ZIP", "postal_code"},
        {"Account No.", "account_number"}}},
      {"qb_products",
       "QuickBooks",
       "products",
       {{"Item Name", "name"},
        {"Item Description", "description"},
        {"Sales Price", "unit_price"},
        {"Cost", "cost_price"},
        {"Quantity On Hand", "quantity_on_hand"},
        {"Reorder Point", "reorder_point"}}},
      {"qb_coa",
       "QuickBooks",
       "chart_of_accounts",
       {{"Account", "name"},
        {"Type", "account_type"},
        {"Number", "account_number"},
        {"Description", "description"},
        {"Balance", "opening_balance"}}},
      {"fb_customers",
       "FreshBooks",
       "customers",
       {{"Organization", "company_name"},
        {"First Name", "first_name"},
        {"Last Name", "last_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Street", "billing_address_line1"},
        {"City", "billing_city"},
        {"Province/State", "billing_state"},
        {"Postal Code", "billing_postal_code"},
        {"Country", "billing_country"}}},
      {"fb_products",
       "FreshBooks",
       "services",
       {{"Item Name", "name"}, {"Description", "description"}, {"Rate", "default_price"}}},
      {"wave_customers",
       "Wave",
       "customers",
       {{"Customer Name", "company_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Address Line 1", "billing_address_line1"},
        {"City", "billing_city"},
        {"Province/State", "billing_state"},
        {"Postal Code/Zip Code", "billing_postal_code"},
        {"Country", "billing_country"}}},
      {"wave_vendors",
       "Wave",
       "vendors",
       {{"Vendor Name", "company_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Address Line 1", "address_line1"},
        {"City", "city"},
        {"Province/State", "state"},
        {"Postal Code/Zip Code", "postal_code"}}},
      {"wave_coa",
       "Wave",
       "chart_of_accounts",
       {{"Account Name", "name"},
        {"Account Type", "account_type"},
        {"Account Number", "account_number"},
        {"Description", "description"}}},
      {"sage_customers",
       "Sage",
       "customers",
       {{"Company Name", "company_name"},
        {"Contact First Name", "first_name"},
        {"Contact Last Name", "last_name"},
        {"Email Address", "email"},
        {"Telephone", "phone"},
        {"Address 1", "billing_address_line1"},
        {"City", "billing_city"},
        {"State", "billing_state"},
        {"Zip Code", "billing_postal_code"}}},
      {"sage_vendors",
       "Sage",
       "vendors",
       {{"Vendor Name", "company_name"},
        {"Contact Name", "contact_name"},
        {"Email Address", "email"},
        {"Telephone", "phone"},
        {"Address 1", "address_line1"},
        {"City", "city"},
        {"State", "state"},
        {"Zip Code", "postal_code"}}},
      {"zoho_customers",
       "Zoho Books",
       "customers",
       {{"Company Name", "company_name"},
        {"First Name", "first_name"},
        {"Last Name", "last_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Billing Address", "billing_address_line1"},
        {"Billing City", "billing_city"},
        {"Billing State", "billing_state"},
        {"Billing Code", "billing_postal_code"},
        {"Billing Country", "billing_country"},
        {"Payment Terms", "payment_terms"}}},
      // Its first and last name rows name no vendor field; the page and the import pass them over.
      {"zoho_vendors",
       "Zoho Books",
       "vendors",
       {{"Company Name", "company_name"},
        {"First Name", "first_name"},
        {"Last Name", "last_name"},
        {"Email", "email"},
        {"Phone", "phone"},
        {"Billing Address", "address_line1"},
        {"Billing City", "city"},
        {"Billing State", "state"},
        {"Billing Code", "postal_code"}}},
      {"zoho_products",
       "Zoho Books",
       "products",
       {{"Item Name", "name"},
        {"SKU", "sku"},
        {"Description", "description"},
        {"Rate", "unit_price"},
        {"Purchase Rate", "cost_price"},
        {"Stock on Hand", "quantity_on_hand"},
        {"Reorder Level", "reorder_point"},
        {"Unit", "unit_of_measure"}}},
  }};
  return table;
}

}  // namespace

const std::vector<std::string_view>& entity_type_ids() {
  // Filled once, by the lambda, on the first call. The views stay valid for the whole run because
  // they point at string literals, and returning a reference to the static vector is sound for the
  // same reason.
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> out;
    for (const auto& e : entity_table()) out.push_back(e.id);
    return out;
  }();
  return ids;
}

// Builds a fresh vector on each call, with the fields of every entity copied in. Code that needs
// only the ids is cheaper served by entity_type_ids.
std::vector<ImportEntityType> import_entity_types() {
  std::vector<ImportEntityType> out;
  for (const auto& e : entity_table())
    out.push_back({std::string(e.id), std::string(e.label), fields_of(e)});
  return out;
}

// A linear search, which is enough for a table this small. "bills" gives its eleven fields;
// "Bills" or an empty text matches no id and gives nullopt. An unknown id thus stays distinct from
// an entity with an empty field list.
std::optional<std::vector<ImportTargetField>> import_target_fields(std::string_view entity_type) {
  for (const auto& e : entity_table())
    if (e.id == entity_type) return fields_of(e);
  return std::nullopt;
}

std::vector<ImportTemplate> import_templates() {
  std::vector<ImportTemplate> out;
  for (const auto& t : template_table()) {
    // The mappings start empty and are added below, once the three texts have been copied.
    ImportTemplate made{std::string(t.id), std::string(t.vendor_name), std::string(t.entity_type), {}};
    // Counts from zero and starts again for each template. In "qb_customers" the heading
    // "Customer" gets 0 and "Notes" gets 11. The number is the row's place in this template's
    // list, not a position read from an actual file.
    std::size_t i = 0;
    for (const auto& [header, target] : t.rows)
      made.header_mappings.push_back({i++, std::string(header), std::string(target)});
    // Moved so that the finished list of mappings is not copied again; `made` is not used after
    // this.
    out.push_back(std::move(made));
  }
  return out;
}

}  // namespace velquorn::data_import_service
