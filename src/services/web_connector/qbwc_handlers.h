#pragma once
// The pieces the qbXML request handlers share: synthetic ids, references, dates, the external
// reference of added transactions, tax-rate lookups, and the handlers themselves, which the
// processor dispatches to by request kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/error.h"
#include "db/param_query.h"
#include "services/web_connector/qbwc_handler.h"
#include "services/web_connector/qbwc_xml.h"

namespace velquorn::qbwc {

// "VQ-{kind}-{id}": the ids every Ret element shows, since the company's rows have no ids of the
// outside accounting program.
std::string synthetic_id(std::string_view kind, std::int64_t id);
// The id of a text made by synthetic_id with this kind; none for anything else.
std::optional<std::int64_t> parse_synthetic_id(std::string_view text, std::string_view kind);

struct Reference {
  std::optional<std::string> id;  // the ListID, else the TxnID
  std::optional<std::string> full_name;
};
// The first child with that name, when it names something.
std::optional<Reference> read_reference(const XmlNode& parent, std::string_view name);

// "true" or "false", as every Ret writes a truth value.
inline std::string_view truth_text(bool b) { return b ? "true" : "false"; }
std::string date_or_today(const std::optional<std::string>& date);
// The stored timestamp with its blank as "T"; now, local time, when there is none.
std::string format_timestamp_text(const std::optional<std::string>& stored);
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text);
// The first child with that name: its text cut before the first ":" (a job names its customer).
std::optional<std::string> child_text_before_colon(const XmlNode& parent, std::string_view name);

// The first column of every row of a statement, its parameters bound in order (SQLite compares
// a text with an integer column by the number it spells).
using SqlValues = std::vector<db::ParamQuery::Value>;
Result<std::vector<std::int64_t>> select_ids(db::Database& db, std::string_view sql,
                                             const SqlValues& params);
Result<std::optional<std::int64_t>> first_id(db::Database& db, std::string_view sql,
                                             const SqlValues& params);

// The "already added" key of a transaction sent again: only these tables carry one.
std::string external_ref(std::int64_t connection_id, std::string_view kind, std::string_view ref);
Result<std::optional<std::int64_t>> find_by_external_ref(db::Database& db, std::string_view table,
                                                         std::string_view ref);
Status set_external_ref(db::Database& db, std::string_view table, std::int64_t id,
                        std::string_view ref);

// An active rate named by its synthetic id or, failing a ListID, by its name.
std::optional<std::int64_t> resolve_tax_rate_reference(db::Database& db,
                                                       const std::optional<std::string>& list_id,
                                                       const std::optional<std::string>& name);

enum class ItemKind { Product, Service };
struct ItemId {
  ItemKind kind = ItemKind::Product;
  std::int64_t id = 0;
  friend bool operator==(const ItemId&, const ItemId&) = default;
};
Result<double> item_default_rate(db::Database& db, const std::optional<ItemId>& item);

struct AddressLines {
  std::optional<std::string> line1, line2, city, state, postal_code;
};
// Addr1..Addr5, passing over lines that only repeat the addressee's name.
AddressLines read_address_lines(const XmlNode* address, const std::vector<std::string>& skip);

// The data element of an add or mod: the child named like the kind, else the request itself.
const XmlNode& data_element(const XmlNode& request, std::string_view kind);

using HandlerResult = Result<RequestOutcome>;

// Host, company and preferences; the fixed lists; the sales-tax items.
HandlerResult answer_host_query(const XmlNode& request, ProcessorContext& context);
HandlerResult answer_company_query(const XmlNode& request, ProcessorContext& context);
HandlerResult answer_preferences_query(const XmlNode& request, ProcessorContext& context);
RequestOutcome acknowledge_list_add(const XmlNode& request, std::string_view kind);
RequestOutcome answer_sales_tax_codes();
HandlerResult answer_item_sales_tax_query(const XmlNode& request, ProcessorContext& context);

// Lists: queries, references, Ret elements, adds and mods.
Result<std::optional<std::int64_t>> find_customer_by_ref(db::Database& db,
                                                         const std::optional<std::string>& list_id,
                                                         const std::optional<std::string>& name);
Result<std::optional<std::int64_t>> find_vendor_by_ref(db::Database& db,
                                                       const std::optional<std::string>& list_id,
                                                       const std::optional<std::string>& name);
Result<std::optional<ItemId>> find_item_by_ref(db::Database& db,
                                               const std::optional<std::string>& list_id,
                                               const std::optional<std::string>& name);
Result<std::optional<std::int64_t>> find_account_by_ref(db::Database& db, const XmlNode& parent,
                                                        std::string_view name);
// A fragment holding the one Ret element `write(into)` adds to it.
template <class Write>
Result<XmlFragment> one_ret(Write write) {
  XmlFragment ret;
  if (auto written = write(ret.top()); !written) return fail(std::move(written.error()));
  return ret;
}

// Each Ret writer adds its one element as the last child of `into`.
Status write_customer_ret(db::Database& db, std::int64_t id, XmlOut into);
Status write_vendor_ret(db::Database& db, std::int64_t id, XmlOut into);
Status write_item_ret(db::Database& db, ItemId item, XmlOut into);

HandlerResult answer_customer_query(const XmlNode& request, ProcessorContext& context);
HandlerResult answer_vendor_query(const XmlNode& request, ProcessorContext& context);
HandlerResult answer_item_query(const XmlNode& request, ProcessorContext& context,
                                std::string_view kind);
HandlerResult answer_account_query(const XmlNode& request, ProcessorContext& context);
HandlerResult add_customer(const XmlNode& request, ProcessorContext& context);
HandlerResult mod_customer(const XmlNode& request, ProcessorContext& context);
HandlerResult add_vendor(const XmlNode& request, ProcessorContext& context);
HandlerResult mod_vendor(const XmlNode& request, ProcessorContext& context);
HandlerResult add_item(const XmlNode& request, ProcessorContext& context, std::string_view kind);

// Transactions, and the Ret elements that show them.
Status write_invoice_ret(db::Database& db, std::int64_t id, bool is_sales_receipt, XmlOut into);
Status write_sales_order_ret(db::Database& db, std::int64_t id, XmlOut into);
Status write_purchase_order_ret(db::Database& db, std::int64_t id, XmlOut into);
Status write_bill_ret(db::Database& db, std::int64_t id, XmlOut into);
Status write_receive_payment_ret(db::Database& db, std::int64_t id, std::int64_t customer_id,
                                 XmlOut into);
// The bank account a DepositToAccountRef names by its own or its ledger account's name.
Result<std::optional<std::int64_t>> resolve_deposit_account(db::Database& db, const XmlNode& data);
// The DueDate given, else the bill date plus the vendor's terms (30 days without).
std::string bill_due_date(const std::optional<std::string>& given, const std::string& bill_date,
                          std::optional<std::int32_t> terms);
HandlerResult add_invoice_or_sales_receipt(const XmlNode& request, ProcessorContext& context,
                                           bool is_sales_receipt);
HandlerResult add_sales_order(const XmlNode& request, ProcessorContext& context);
HandlerResult add_purchase_order(const XmlNode& request, ProcessorContext& context);
HandlerResult add_bill(const XmlNode& request, ProcessorContext& context);
HandlerResult add_received_payment(const XmlNode& request, ProcessorContext& context);
HandlerResult answer_transaction_query(const XmlNode& request, ProcessorContext& context,
                                       std::string_view kind);

}  // namespace velquorn::qbwc
