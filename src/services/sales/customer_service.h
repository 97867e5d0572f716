#pragma once
// Customers and their contact people: the input check, the row writes shared by the page, the
// host, the imports and the connector, the delete guard, the list with balances, and the
// contacts with their one-primary rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/sales/customer.h"
#include "models/sales/customer_contact.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::customer_service {

using models::Customer;
using models::CustomerContact;
using models::CustomerListRow;

// --- customers ----------------------------------------------------------------------------

using models::CustomerFilter;

inline constexpr std::string_view kNameRequired =
    "Customer must have a company name, first name, or last name";
inline constexpr std::string_view kTermsNegative = "Payment terms cannot be negative";
inline constexpr std::string_view kIdRequired = "Customer ID required";
inline constexpr std::string_view kHasHistory =
    "Cannot delete customer with existing history. Deactivate it instead.";

// The checks of a record before it is stored, in order: a name, a usable e-mail address when one
// is given, a credit limit and payment terms that are not negative. Answers the text the user
// sees, or nothing: the name and terms refusals are bare sentences, the other two carry the
// "Validation error: " prefix.
std::optional<std::string> validate_customer_input(const Customer& customer);

// The text without surrounding white space; none when nothing is left.
std::optional<std::string> trim_optional_text(const std::optional<std::string>& text);

// One customer by id, as every screen and document reads it. No such row is NotFound "Customer
// {id} not found"; a row that cannot be read stays the database error it is.
Result<Customer> load_customer(db::Database& db, std::int64_t id);

// The record screens' changes, each validated and written with its audit row in one
// transaction; create and update answer the stored customer. The refusals of
// validate_customer_input come back as Other with its text.
Result<Customer> create_customer(db::Database& db, Customer customer);
Result<Customer> update_customer(db::Database& db, Customer customer);
Status delete_customer(db::Database& db, std::int64_t id);

// Inserts a row from every field but id, created_at and updated_at (names trimmed, absent values
// as NULL). Answers the new id; a customer number already in use fails on its UNIQUE constraint.
Result<std::int64_t> insert_customer(db::Database& db, const Customer& customer);

// Rewrites the stored row named by the record's id from the same fields and stamps updated_at.
// Without id: Validation "Customer ID required". An id that names no row changes nothing.
Status update_customer_row(db::Database& db, const Customer& customer);

// Stores the terms as given (no check); an id that names no row changes nothing.
Status update_customer_payment_terms(db::Database& db, std::int64_t customer_id,
                                     std::int32_t terms);

// Deletes a customer without history (no invoice, estimate, recurring invoice, project, time or
// mileage entry, whatever their status); its contacts go with it. With history: Validation
// "Cannot delete customer with existing history. Deactivate it instead." A row of another table
// that still names the customer fails the delete on its foreign key.
Status delete_customer_if_unused(db::Database& db, std::int64_t customer_id);

// The customer list: each customer with its balance on invoices that are neither paid nor void,
// companies by name and people by last and first name, ignoring case; paged only when asked.
Result<std::vector<CustomerListRow>> query_customers(db::Database& db,
                                                     const CustomerFilter& filter);

// The audit text of a customer: {"company_name": ..., "email": ...}.
std::string customer_audit_json(const std::optional<std::string>& company_name,
                                const std::optional<std::string>& email);

// --- contacts -----------------------------------------------------------------------------

// A customer's contacts, the primary one first, then by name (plain text order). Empty for a
// customer without contacts and for an id that names no customer.
Result<std::vector<CustomerContact>> load_customer_contacts(db::Database& db,
                                                            std::int64_t customer_id);

// Takes the primary mark from every contact of the customer.
Status clear_primary_contacts(db::Database& db, std::int64_t customer_id);

// Adds a contact (name trimmed, the other texts as sent). A primary contact takes the mark from
// the customer's others in the same transaction. Refuses "A contact needs a customer" and
// "A contact needs a name". Answers the new id.
Result<std::int64_t> insert_customer_contact(db::Database& db, const CustomerContact& contact);

// Changes name, title, e-mail, phone, notes and the primary mark of a stored contact; never its
// customer. Saved as primary, it becomes its customer's only primary contact, in one
// transaction. Refuses "Contact ID required" and "A contact needs a name"; an id that names no
// contact changes nothing.
Status update_customer_contact_record(db::Database& db, const CustomerContact& contact);

// Removes one contact; no other contact becomes primary in its place. An unknown id is no error.
Status delete_customer_contact_row(db::Database& db, std::int64_t contact_id);

}  // namespace velquorn::customer_service
