/*
 * Checks, stores, lists and deletes customers and their contact people. create_customer and
 * update_customer validate the record first, then hand audit_service the row write, a reload and
 * the audit text; delete_customer hands it the guarded delete. The row functions beneath take
 * db.lock() themselves and check little, so a caller that goes to them directly has to run
 * validate_customer_input itself. Insert and update draw their values from one numbered list,
 * which ties that list to the text of both SQL statements. Contact writes that set the primary
 * mark clear the old mark first, inside one transaction.
 */
#include "services/sales/customer_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/home_amounts.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"
#include "services/company/validation_service.h"

namespace velquorn::customer_service {

// --- customers ----------------------------------------------------------------------------

namespace {

// An absent text and one of nothing but white space count the same, so a company name of three
// blanks does not satisfy the name rule.
bool is_blank(const std::optional<std::string>& text) {
  return !text || validation_service::trim_white_space(*text).empty();
}

// Hands `write` the record's stored values, ?1 to ?27 in the order of the insert and the update,
// then `extra`. company_name, first_name and last_name are trimmed; every other text goes in as
// received.
template <class Write, class... Extra>
auto with_customer_values(const Customer& c, Write write, const Extra&... extra) {
  // The position here is the parameter number: customer_number is ?1, notes ?26, is_active ?27,
  // and the first extra value becomes ?28. A new column has to be added at the same place here, in
  // kInsert and in kUpdate. The trimmed names are temporaries that live until write returns, so
  // write must finish with its arguments before then.
  return write(c.customer_number, trim_optional_text(c.company_name),
              trim_optional_text(c.first_name), trim_optional_text(c.last_name), c.email,
              c.phone, c.mobile, c.billing_address_line1, c.billing_address_line2,
              c.billing_city, c.billing_state, c.billing_postal_code, c.billing_country,
              c.shipping_address_line1, c.shipping_address_line2, c.shipping_city,
              c.shipping_state, c.shipping_postal_code, c.shipping_country,
              c.shipping_contact_name, c.shipping_same_as_billing, c.payment_terms,
              c.credit_limit, c.tax_rate_id, c.tax_exempt, c.notes, c.is_active, extra...);
}

}  // namespace

std::optional<std::string> validate_customer_input(const Customer& c) {
  // One name out of three is enough; the refusal comes when company, first and last name are all
  // blank.
  if (is_blank(c.company_name) && is_blank(c.first_name) && is_blank(c.last_name))
    return std::string(kNameRequired);
  if (!is_blank(c.email)) {
    if (auto r = validation_service::validate_email(*c.email, "Email"); !r)
      return r.error().to_string();
  }
  // The sign is tested ahead of check_amount so that a negative limit gets this sentence. A limit
  // of 0 passes, and an absent one skips both tests.
  if (c.credit_limit && *c.credit_limit < 0)
    return AppError::validation("Credit limit cannot be negative").to_string();
  if (c.credit_limit)
    if (auto r = money::check_amount(*c.credit_limit, "Credit limit"); !r)
      return r.error().to_string();
  // Terms of 0 are accepted, as are absent terms.
  if (c.payment_terms && *c.payment_terms < 0) return std::string(kTermsNegative);
  return std::nullopt;
}

std::optional<std::string> trim_optional_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = validation_service::trim_white_space(*text);
  // A blank text becomes an absent value, which the insert and the update store as NULL. The list
  // order relies on a name being either real text or missing.
  if (trimmed.empty()) return std::nullopt;
  // The trimmed view points into the caller's string, so the result takes a copy of its own.
  return std::string(trimmed);
}

Result<Customer> load_customer(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // Two failures stay apart here: an error of the query passes through, while a query that ran and
  // found no row turns into the NotFound given as second argument.
  return db::found_or(db::query_one(c, models::kCustomerById, models::map_row<models::Customer>, id),
                      AppError::not_found(fmt::format("Customer {} not found", id)));
}

Result<std::int64_t> insert_customer(db::Database& db, const Customer& customer) {
  static constexpr std::string_view kInsert =
      "INSERT INTO customers (customer_number, company_name, first_name, last_name, email, "
      "phone, mobile, billing_address_line1, billing_address_line2, billing_city, billing_state, "
      "billing_postal_code, billing_country, shipping_address_line1, shipping_address_line2, "
      "shipping_city, shipping_state, shipping_postal_code, shipping_country, "
      "shipping_contact_name, shipping_same_as_billing, payment_terms, credit_limit, "
      "tax_rate_id, tax_exempt, notes, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)";
  // The lock is held until the insert has answered, because the lambda below works on this
  // connection.
  auto c = db.lock();
  return with_customer_values(customer, [&](const auto&... v) { return db::insert(c, kInsert, v...); });
}

Status update_customer_row(db::Database& db, const Customer& customer) {
  // The id is optional in the record and is dereferenced below for the WHERE clause, so its
  // absence has to be refused first.
  if (!customer.id) return fail(AppError::validation(std::string(kIdRequired)));
  static constexpr std::string_view kUpdate =
      "UPDATE customers SET customer_number = ?1, company_name = ?2, first_name = ?3, "
      "last_name = ?4, email = ?5, phone = ?6, mobile = ?7, billing_address_line1 = ?8, "
      "billing_address_line2 = ?9, billing_city = ?10, billing_state = ?11, "
      "billing_postal_code = ?12, billing_country = ?13, shipping_address_line1 = ?14, "
      "shipping_address_line2 = ?15, shipping_city = ?16, shipping_state = ?17, "
      "shipping_postal_code = ?18, shipping_country = ?19, shipping_contact_name = ?20, "
      "shipping_same_as_billing = ?21, payment_terms = ?22, credit_limit = ?23, "
      "tax_rate_id = ?24, tax_exempt = ?25, notes = ?26, is_active = ?27, "
      "updated_at = datetime('now') WHERE id = ?28";
  auto c = db.lock();
  // The id travels as the one extra value behind the 27 shared ones and so lands on ?28.
  return with_customer_values(
      customer, [&](const auto&... v) { return db::execute(c, kUpdate, v...); }, *customer.id);
}

Status update_customer_payment_terms(db::Database& db, std::int64_t customer_id,
                                     std::int32_t terms) {
  // The update is passed as a callback so that the audit service can record the change around it.
  // The lock is taken inside the callback, at the moment of the write.
  return audit_service::write_keeping_history_of_changes(db, "customers", customer_id, {}, [&] {
    auto c = db.lock();
    return db::execute(c, "UPDATE customers SET payment_terms = ?1, updated_at = datetime('now') WHERE id = ?2", terms,
                       customer_id);
  });
}

Status delete_customer_if_unused(db::Database& db, std::int64_t customer_id) {
  // One hold of the lock across the count and the delete, so no document can arrive between.
  auto c = db.lock();
  std::int64_t history = 0;
  {
    // The six counts are added into one number, since the guard needs to know just whether
    // anything exists: 2 invoices and 1 project give 3 and refuse the delete. COUNT answers 0 for
    // no rows, so the sum cannot be NULL.
    auto n = db::one_row(db::query_int64(
        c,
        "SELECT (SELECT COUNT(*) FROM invoices WHERE customer_id = ?1) + "
        "(SELECT COUNT(*) FROM estimates WHERE customer_id = ?1) + "
        "(SELECT COUNT(*) FROM recurring_invoices WHERE customer_id = ?1) + "
        "(SELECT COUNT(*) FROM projects WHERE customer_id = ?1) + "
        "(SELECT COUNT(*) FROM time_entries WHERE customer_id = ?1) + "
        "(SELECT COUNT(*) FROM mileage_entries WHERE customer_id = ?1)",
        customer_id));
    // A count that could not be read stops here, so a failed query is not mistaken for a customer
    // without history.
    if (!n) return fail(n.error());
    history = *n;
  }
  if (history > 0) return fail(AppError::validation(std::string(kHasHistory)));
  return db::execute(c, "DELETE FROM customers WHERE id = ?1", customer_id);
}

Result<std::vector<CustomerListRow>> query_customers(db::Database& db, const CustomerFilter& f) {
  // The customers are chosen, ordered and paged first; only the rows of the page then add up
  // their open invoices (a draft is owed by nobody yet), so one page of a long list costs one page of balances. The id breaks
  // ties between equal names, so that consecutive pages neither repeat nor skip a customer.
  static constexpr std::string_view kOrder =
      " ORDER BY COALESCE(NULLIF(c.company_name, ''), c.last_name || ' ' || c.first_name) "
      "COLLATE NOCASE, c.id";
  // WHERE 1=1 lets each optional filter below begin with AND, whether or not another came before
  // it. The placeholders are plain question marks, so the values must be added in the order in
  // which their conditions appear in the text.
  db::ParamQuery q{
      "WITH page AS MATERIALIZED (SELECT c.id, c.customer_number, c.company_name, c.first_name, "
      "c.last_name, c.email, c.phone, c.is_active FROM customers c WHERE 1=1",
      {}};
  if (f.search) {
    if (auto added = db::add_search(q, " AND (c.company_name LIKE ? OR c.first_name LIKE ? OR c.last_name LIKE ? OR "
                                  "c.email LIKE ?)",
                                  *f.search);
        !added)
      return fail(std::move(added.error()));
  }
  // An unset filter lists active and inactive customers alike; a set one is compared as 1 or 0.
  if (f.is_active) q.add(" AND c.is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  q.sql += kOrder;
  // The page limit has to follow the first ORDER BY and precede the closing bracket of the WITH
  // part. Placed later, the balances of the whole list would be summed before the page was cut.
  q.paging(f.page, f.per_page);
  // The outer query names the page c as well, so that kOrder fits both places. COALESCE gives a
  // customer without open invoices a balance of 0 instead of NULL.
  q.sql += ") SELECT c.id, c.customer_number, c.company_name, c.first_name, c.last_name, "
           "c.email, c.phone, c.is_active, COALESCE((SELECT SUM(" VQ_HOME_AMOUNT("i", "i.balance_due") ") FROM invoices i "
           "WHERE i.customer_id = c.id AND i.status NOT IN ('draft', 'paid', 'void')), 0) AS balance_due "
           "FROM page c";
  // The order is stated again because SQL does not promise that the rows of an ordered subquery
  // come out in that order.
  q.sql += kOrder;

  auto c = db.lock();
  return db::query_all(c, q, models::map_customer_list_row);
}

std::string customer_audit_json(const std::optional<std::string>& company_name,
                                const std::optional<std::string>& email) {
  json j = json::object();
  j["company_name"] = company_name;
  j["email"] = email;
  return j.dump();
}

// --- contacts -----------------------------------------------------------------------------

namespace {
constexpr std::string_view kContactNeedsCustomer = "A contact needs a customer";
constexpr std::string_view kContactNeedsName = "A contact needs a name";
constexpr std::string_view kContactIdRequired = "Contact ID required";

// The trimmed name, or the refusal of a blank one.
Result<std::string> contact_name(const CustomerContact& contact) {
  const std::string_view name = validation_service::trim_white_space(contact.name);
  if (name.empty()) return fail(AppError::validation(std::string(kContactNeedsName)));
  return std::string(name);
}
}  // namespace

Result<std::vector<CustomerContact>> load_customer_contacts(db::Database& db,
                                                            std::int64_t customer_id) {
  // Built on the first call and kept, as the column list does not change between calls. is_primary
  // holds 1 or 0, so descending order puts the primary contact on top.
  static const std::string kSelect =
      fmt::format("SELECT {} FROM customer_contacts WHERE customer_id = ?1 "
                  "ORDER BY is_primary DESC, name",
                  models::kCustomerContactColumns);
  auto c = db.lock();
  return db::query_all(c, kSelect, models::map_row<models::CustomerContact>, customer_id);
}

Status clear_primary_contacts(db::Database& db, std::int64_t customer_id) {
  auto c = db.lock();
  return db::execute(c, "UPDATE customer_contacts SET is_primary = 0 WHERE customer_id = ?1", customer_id);
}

Result<std::int64_t> insert_customer_contact(db::Database& db, const CustomerContact& contact) {
  if (!contact.customer_id) return fail(AppError::validation(std::string(kContactNeedsCustomer)));
  auto name = contact_name(contact);
  if (!name) return fail(name.error());
  // An unknown customer is refused with load_customer's own error, before a transaction is opened.
  if (auto owner = load_customer(db, *contact.customer_id); !owner) return fail(owner.error());

  // Clearing the old primary and storing the new one stand or fall together: a failed insert
  // must not leave the customer without its primary contact.
  auto c = db.lock();
  // clear_primary_contacts takes db.lock() again while it is held here, so this code depends on
  // the lock being re-entrant and on both calls using the same connection; otherwise the clearing
  // would stand outside this transaction.
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(tx.error());
  if (contact.is_primary) {
    if (auto r = clear_primary_contacts(db, *contact.customer_id); !r) return fail(r.error());
  }
  std::int64_t id = 0;
  {
    if (auto r = db::execute(c, "INSERT INTO customer_contacts (customer_id, name, title, email, phone, notes, "
        "is_primary) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", *contact.customer_id, *name, contact.title, contact.email, contact.phone, contact.notes, contact.is_primary); !r) return fail(r.error());
    // The rowid belongs to the connection's latest insert, so it is read before another insert can
    // replace it.
    id = c.last_insert_rowid();
  }
  // The id is handed out after the commit has succeeded; a caller does not receive the id of a row
  // that was not kept.
  if (auto r = tx->commit(); !r) return fail(r.error());
  return id;
}

Status update_customer_contact_record(db::Database& db, const CustomerContact& contact) {
  if (!contact.id) return fail(AppError::validation(std::string(kContactIdRequired)));
  auto name = contact_name(contact);
  if (!name) return fail(name.error());

  auto c = db.lock();
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(tx.error());
  if (contact.is_primary) {
    // The customer the contact is stored under, not the one the record names: an update never
    // moves a contact, so the mark is cleared where the contact actually is. An id that names
    // no contact clears nothing.
    auto owner =
        db::query_int64(c, "SELECT customer_id FROM customer_contacts WHERE id = ?1", *contact.id);
    // Two levels are tested: the outer one says whether the query ran, the inner one whether it
    // found a contact. Hence the double dereference for the id.
    if (!owner) return fail(owner.error());
    if (*owner) {
      if (auto r = clear_primary_contacts(db, **owner); !r) return r;
    }
  }
  {
    // The clearing above also hits this contact, so this update must come second to put its mark
    // back. customer_id is left out of the SET list, which keeps the contact with its customer.
    if (auto r = db::execute(c, "UPDATE customer_contacts SET name = ?1, title = ?2, email = ?3, phone = ?4, "
        "notes = ?5, is_primary = ?6, updated_at = datetime('now') WHERE id = ?7", *name, contact.title, contact.email, contact.phone, contact.notes, contact.is_primary, *contact.id); !r) return r;
  }
  return tx->commit();
}

Status delete_customer_contact_row(db::Database& db, std::int64_t contact_id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM customer_contacts WHERE id = ?1", contact_id);
}

namespace {
// The audit text of a stored customer, or an empty text when it could not be read.
std::string stored_audit_text(db::Database& db, std::int64_t id) {
  auto stored = load_customer(db, id);
  if (!stored) return {};
  return customer_audit_json(stored->company_name, stored->email);
}
}  // namespace

Result<Customer> create_customer(db::Database& db, Customer customer) {
  // The refusal is already finished text, in some cases with the validation prefix. Wrapping it as
  // Other keeps it from getting that prefix twice.
  if (auto refusal = validate_customer_input(customer)) return fail(AppError::other(std::move(*refusal)));
  return audit_service::create_audited(
      db, "customers", [&] { return insert_customer(db, customer); },
      [&](std::int64_t id) { return load_customer(db, id); },
      customer_audit_json(customer.company_name, customer.email));
}

Result<Customer> update_customer(db::Database& db, Customer customer) {
  if (auto refusal = validate_customer_input(customer)) return fail(AppError::other(std::move(*refusal)));
  // Tested here although update_customer_row tests it too, because the id is needed on the next
  // line for the audit entry.
  if (!customer.id) return fail(AppError::other(std::string(kIdRequired)));
  const std::int64_t id = *customer.id;
  // The old audit text comes from the stored row and is therefore passed as a callback: it has to
  // be read before the update overwrites the names and the address.
  return audit_service::update_audited(
      db, "customers", id, [&] { return stored_audit_text(db, id); },
      [&] { return update_customer_row(db, customer); },
      [&](std::int64_t) { return load_customer(db, id); },
      customer_audit_json(customer.company_name, customer.email));
}

Status delete_customer(db::Database& db, std::int64_t id) {
  // The audit text must be taken while the row still exists, so it is read by a callback of its
  // own, apart from the delete.
  return audit_service::delete_audited(db, "customers", id, [&] { return stored_audit_text(db, id); },
                                       [&] { return delete_customer_if_unused(db, id); });
}

}  // namespace velquorn::customer_service
