/*
 * Holds plain result values that the VQ_REPLY lists send out field by field in declaration order.
 * The grouped types nest: a preview holds documents, each with one party and its lines. The result
 * of writing does not repeat the documents but gives counts, keys, ids and messages. An absent
 * optional goes out as null, while plain counts, amounts and texts start at zero or empty, so an
 * unset one looks the same as a real zero or empty text.
 */
#pragma once
// What the spreadsheet imports answer the page: a one-kind import's count and refused lines, and
// the grouped import's documents (their party and lines) in preview and after writing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"
#include "models/sales/invoice.h"

namespace velquorn::models {

// One entry of `DataImportResult::errors`: the reason together with the row it belongs to.
struct ImportRowError {
  std::size_t row = 0;
  std::string message;
};
VQ_REPLY(ImportRowError, no_rows, VQ_OUT(row), VQ_OUT(message));

// Nothing in the type ties `imported` and `skipped` to `total_rows`, or `errors` to either; the
// code that fills it keeps them in step.
struct DataImportResult {
  std::string entity_type;
  std::size_t total_rows = 0;
  std::size_t imported = 0;
  std::size_t skipped = 0;
  std::vector<ImportRowError> errors;
};
VQ_REPLY(DataImportResult, no_rows,
         VQ_OUT(entity_type), VQ_OUT(total_rows), VQ_OUT(imported), VQ_OUT(skipped), VQ_OUT(errors));

// GroupedDocument holds its party by value, so a party with nothing filled in is still sent, as an
// object of nulls.
struct GroupedParty {
  std::optional<std::string> party_number;
  std::optional<std::int32_t> payment_terms;
  // Three states: null means not stated and is kept apart from false.
  std::optional<bool> tax_exempt;
  // Text, unlike the numeric amounts of a line, so it must be parsed before it is used in a sum.
  std::optional<std::string> tax_rate;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> billing_address_line1;
  std::optional<std::string> billing_address_line2;
  std::optional<std::string> billing_city;
  std::optional<std::string> billing_state;
  std::optional<std::string> billing_postal_code;
  std::optional<std::string> shipping_address_line1;
  std::optional<std::string> shipping_address_line2;
  std::optional<std::string> shipping_city;
  std::optional<std::string> shipping_state;
  std::optional<std::string> shipping_postal_code;
  std::optional<std::string> shipping_company;
  std::optional<std::string> shipping_contact;
  std::optional<std::string> shipping_phone;
};
VQ_REPLY(GroupedParty, no_rows,
         VQ_OUT(party_number), VQ_OUT(payment_terms), VQ_OUT(tax_exempt), VQ_OUT(tax_rate),
         VQ_OUT(contact_name), VQ_OUT(email), VQ_OUT(phone), VQ_OUT(billing_address_line1),
         VQ_OUT(billing_address_line2), VQ_OUT(billing_city), VQ_OUT(billing_state),
         VQ_OUT(billing_postal_code), VQ_OUT(shipping_address_line1),
         VQ_OUT(shipping_address_line2), VQ_OUT(shipping_city), VQ_OUT(shipping_state),
         VQ_OUT(shipping_postal_code), VQ_OUT(shipping_company), VQ_OUT(shipping_contact),
         VQ_OUT(shipping_phone));

struct GroupedLine {
  std::string description;
  std::optional<std::string> vendor_item_number;
  // A line without attributes sends an empty list, not null.
  std::vector<models::LineAttribute> attributes;
  double quantity = 0;
  double unit_price = 0;
  double discount_percent = 0;
  // Stored, not derived: changing the quantity, price or discount afterwards does not update it.
  double line_total = 0;
  std::optional<std::string> product_sku;
};
VQ_REPLY(GroupedLine, no_rows,
         VQ_OUT(description), VQ_OUT(vendor_item_number), VQ_OUT(attributes), VQ_OUT(quantity),
         VQ_OUT(unit_price), VQ_OUT(discount_percent), VQ_OUT(line_total), VQ_OUT(product_sku));

struct GroupedDocument {
  std::string group_key;
  std::string document_number;
  Date document_date;
  // May be null, as the expected date may; the document date has no such empty state.
  std::optional<Date> due_date;
  std::optional<Date> expected_date;
  std::optional<std::string> ship_via;
  // Both names are plain text, so the one that is not filled goes out as "" and not as null.
  std::string customer_name;
  std::string vendor_name;
  GroupedParty party;
  std::optional<std::string> customer_po_number;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::vector<GroupedLine> lines;
  double total = 0;
  std::vector<std::string> problems;
  bool already_imported = false;
};
// A field added to the struct must be named here too in order to reach the page.
VQ_REPLY(GroupedDocument, no_rows,
         VQ_OUT(group_key), VQ_OUT(document_number), VQ_OUT(document_date), VQ_OUT(due_date),
         VQ_OUT(expected_date), VQ_OUT(ship_via), VQ_OUT(customer_name), VQ_OUT(vendor_name),
         VQ_OUT(party), VQ_OUT(customer_po_number), VQ_OUT(notes), VQ_OUT(terms), VQ_OUT(lines),
         VQ_OUT(total), VQ_OUT(problems), VQ_OUT(already_imported));

struct GroupedPreview {
  std::vector<GroupedDocument> documents;
  std::size_t skipped = 0;
  std::size_t unkeyed_rows = 0;
  std::size_t total_rows = 0;
};
VQ_REPLY(GroupedPreview, no_rows,
         VQ_OUT(documents), VQ_OUT(skipped), VQ_OUT(unkeyed_rows), VQ_OUT(total_rows));

// The counts and the lists are separate fields: adding to `errors` or `skipped_keys` does not
// raise `failed` or `skipped`.
struct GroupedImportResult {
  std::size_t imported = 0;
  std::size_t skipped = 0;
  std::vector<std::string> skipped_keys;
  std::size_t failed = 0;
  std::vector<std::string> errors;
  std::vector<std::int64_t> created_ids;
  std::vector<std::string> warnings;
};
VQ_REPLY(GroupedImportResult, no_rows,
         VQ_OUT(imported), VQ_OUT(skipped), VQ_OUT(skipped_keys), VQ_OUT(failed), VQ_OUT(errors),
         VQ_OUT(created_ids), VQ_OUT(warnings));

}  // namespace velquorn::models
