#include "models/banking/bank_register.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const BankRegisterEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bank_account_id, entry_type, date, amount, category_account_id,
              transfer_to_bank_account_id, payee, vendor_id, customer_id, memo, reference,
              class_id, location_id, splits, payee_address, to_print)
}

Status read_input(const json& j, BankRegisterEntry& e) {
  return FieldReader(j)
      .required("bank_account_id", e.bank_account_id)
      .required("entry_type", e.entry_type)
      .required("date", e.date)
      .required("amount", e.amount)
      .optional("category_account_id", e.category_account_id)
      .optional("transfer_to_bank_account_id", e.transfer_to_bank_account_id)
      .optional("payee", e.payee)
      .optional("vendor_id", e.vendor_id)
      .optional("customer_id", e.customer_id)
      .optional("memo", e.memo)
      .optional("reference", e.reference)
      .optional("class_id", e.class_id)
      .optional("location_id", e.location_id)
      .defaulted("splits", e.splits, std::vector<CategorySplit>{})
      .optional("payee_address", e.payee_address)
      .defaulted("to_print", e.to_print, false)
      .status();
}

VQ_JSON_FROM_INPUT(BankRegisterEntry)

void to_json(json& nlohmann_json_j, const RegisterEntryDetail& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(journal_entry_id, entry, category_account_name, split_account_names,
              transfer_account_name, voided, reconciled, printed_at)
}

void to_json(json& nlohmann_json_j, const RegisterLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(journal_entry_id, entry_number, date, description, reference, payment, deposit,
              balance, category, source_type, vendor_id, vendor_name, customer_id, customer_name,
              source_id, voided, payee, memo, entry_type, to_print, cleared, document_kind,
              document_id)
}

void to_json(json& nlohmann_json_j, const RegisterWindowRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(offset, limit, sort, direction, search, from, to, show)
}

Status read_input(const json& j, RegisterWindowRequest& r) {
  return FieldReader(j)
      .defaulted("offset", r.offset, std::int64_t{0})
      .defaulted("limit", r.limit, std::int64_t{100})
      .defaulted("sort", r.sort, std::string("date"))
      .defaulted("direction", r.direction, std::string("desc"))
      .optional("search", r.search)
      .optional("from", r.from)
      .optional("to", r.to)
      .defaulted("show", r.show, std::string("all"))
      .status();
}

VQ_JSON_FROM_INPUT(RegisterWindowRequest)

void to_json(json& nlohmann_json_j, const RegisterWindow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(total, matched, offset, payments, deposits, opening_balance, lines, checks_to_print)
}

void to_json(json& nlohmann_json_j, const VoidCheck& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(kind, id, void_date, memo)
}

Status read_input(const json& j, VoidCheck& v) {
  return FieldReader(j)
      .required("kind", v.kind)
      .required("id", v.id)
      .required("void_date", v.void_date)
      .optional("memo", v.memo)
      .status();
}

VQ_JSON_FROM_INPUT(VoidCheck)

void to_json(json& nlohmann_json_j, const PrintRegisterChecks& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bank_account_id, journal_entry_ids, first_number)
}

Status read_input(const json& j, PrintRegisterChecks& r) {
  return FieldReader(j)
      .required("bank_account_id", r.bank_account_id)
      .required("journal_entry_ids", r.journal_entry_ids)
      .optional("first_number", r.first_number)
      .status();
}

VQ_JSON_FROM_INPUT(PrintRegisterChecks)

void to_json(json& nlohmann_json_j, const PrintedCheck& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(journal_entry_id, check_number)
}

}  // namespace velquorn::models
