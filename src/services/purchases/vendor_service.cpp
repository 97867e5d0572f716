/*
 * Moves vendors between the page, the checks and the vendors table. A save passes check_vendor,
 * then as_kept turns the tax ID into its stored form, then the row is written inside
 * audit_service::write_audited. Reading for the page goes the other way: load_vendor fetches the
 * row and shown_tax_id masks a social security number. Because the page may send that mask back,
 * update_vendor swaps it for the stored number before writing. update_vendor_row and remove_vendor
 * do the bare writes and add no audit row themselves; update_vendor and delete_vendor wrap them.
 */
#include "services/purchases/vendor_service.h"

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/security/audit_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::vendor_service {

namespace {

// A null w9_received is read as 0, so a row without an answer counts as not received.
constexpr std::string_view kVendorColumns =
    "SELECT id, vendor_number, company_name, contact_name, email, phone, website, address_line1, "
    "address_line2, city, state, postal_code, country, tax_id, is_1099_eligible, tax_id_type, "
    "default_expense_account_id, payment_terms, notes, is_active, created_at, updated_at, "
    "row_version, "
    "COALESCE(w9_received, 0) AS w9_received, w9_received_date, discount_percent, discount_days "
    "FROM vendors WHERE id = ?1";

// A blank type, spaces included, becomes "ein", so a row is never written with an empty type and
// the sealing test in kept_tax_id always has a type to compare.
std::string stored_tax_id_type(const std::string& given) {
  return validation_service::trim_white_space(given).empty() ? std::string("ein") : given;
}

constexpr std::string_view kSsnType = "ssn";
// The first three groups of a social security number, hidden.
constexpr std::string_view kSsnMask = "\u2022\u2022\u2022-\u2022\u2022-";
// Given when a number still sealed from its time as "ssn" has to be stored in the clear and cannot
// be opened.
constexpr std::string_view kSealedTaxIdText =
    "This vendor's tax ID is encrypted, and the encryption password has not been entered since "
    "Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then save again.";

const security::SessionKey& holder_of(const security::SessionKey* key) {
  static const security::SessionKey none;  // holds no password: nothing opens or is sealed
  return key ? *key : none;
}

// The tax ID as the row keeps it: a social security number sealed while encryption is on; an
// employer number in the clear, opened first when it was kept sealed as a social security
// number before its type changed.
Result<std::optional<std::string>> kept_tax_id(db::Database& db, const security::SessionKey* key,
                                               const models::Vendor& v) {
  // Null and empty tax IDs pass through untouched: there is nothing to seal or open.
  if (!v.tax_id || v.tax_id->empty()) return v.tax_id;
  const auto& holder = holder_of(key);
  if (stored_tax_id_type(v.tax_id_type) == kSsnType) {
    // A failure here ends the save, so a number that could not be sealed is not written in the
    // clear instead.
    auto sealed = credential_service::encrypt_if_enabled(db, holder, *v.tax_id);
    if (!sealed) return fail(std::move(sealed.error()));
    return std::optional<std::string>(std::move(*sealed));
  }
  if (!credential_service::is_encrypted_form(*v.tax_id)) return v.tax_id;
  // Decrypting hands back text still in its sealed form when it could not be opened, hence the
  // second test. Without it the sealed text would be stored as an employer number, and
  // shown_tax_id would show it to the page unmasked.
  std::string clear = credential_service::decrypt_if_encrypted(db, holder, *v.tax_id);
  if (credential_service::is_encrypted_form(clear))
    return fail(AppError::business_rule(std::string(kSealedTaxIdText)));
  return std::optional<std::string>(std::move(clear));
}

// The vendor with its tax ID as the row keeps it.
Result<models::Vendor> as_kept(db::Database& db, const security::SessionKey* key, const models::Vendor& v) {
  auto tax_id = kept_tax_id(db, key, v);
  if (!tax_id) return fail(std::move(tax_id.error()));
  // Works on a copy: the caller's vendor keeps the tax ID it was given.
  models::Vendor kept = v;
  kept.tax_id = std::move(*tax_id);
  return kept;
}

// The text the audit rows carry. It leaves the tax ID out, and a missing email is written as JSON
// null, so the key is present either way.
std::string name_and_email(const models::Vendor& v) {
  json j = json::object();
  j["company_name"] = v.company_name;
  j["email"] = v.email ? json(*v.email) : json(nullptr);
  return j.dump();
}

}  // namespace

Result<models::Vendor> load_vendor(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  auto row = db::query_one(conn, kVendorColumns, models::map_row<models::Vendor>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Vendor {} not found", id)));
  return std::move(**row);
}

// Takes the digits after "V-" as a number: with "V-0012" the highest, the answer is "V-0013". An
// empty table gives "V-0001", and after "V-9999" comes "V-10000", as four digits is a minimum
// width. A suffix that does not start with digits casts to 0 and does not raise the maximum.
Result<std::string> next_vendor_number(db::Database& db) {
  auto conn = db.lock();
  // The highest number in use, not the row count: a deleted vendor must not make the next
  // number collide with one still on file.
  auto next = db::one_row(db::query_int64(
      conn,
      "SELECT COALESCE(MAX(CAST(SUBSTR(vendor_number, 3) AS INTEGER)), 0) + 1 FROM vendors "
      "WHERE vendor_number LIKE 'V-%'"));
  if (!next) return fail(next.error());
  return fmt::format("V-{:04d}", *next);
}

// Stops at the first field refused. It tests the tax ID's type but not the number itself.
Status check_vendor(const models::Vendor& v) {
  if (auto r = validation_service::require_non_empty(v.company_name, "Company name"); !r) return r;
  // An email of spaces alone counts as none and is not tested for its form.
  if (v.email && !validation_service::trim_white_space(*v.email).empty())
    if (auto r = validation_service::validate_email(*v.email, "Email"); !r) return r;
  // A blank type passes because stored_tax_id_type turns it into "ein" when the row is written.
  if (!validation_service::trim_white_space(v.tax_id_type).empty()) {
    static constexpr std::string_view kTypes[] = {"ein", "ssn"};
    if (auto r = validation_service::validate_one_of(v.tax_id_type, kTypes, "Tax ID type"); !r)
      return r;
  }
  if (v.payment_terms && *v.payment_terms < 0)
    return fail(AppError::other("Payment terms cannot be negative"));
  if (v.discount_percent)
    if (auto r = money::check_percent(*v.discount_percent, "Discount percent"); !r) return r;
  return {};
}

namespace {

// Expects the vendor from as_kept: the tax ID is written exactly as it stands here.
Result<std::int64_t> insert_vendor(db::Database& db, const models::Vendor& v) {
  // Taken before the number is worked out and held through the insert. next_vendor_number takes
  // db.lock() again on the same thread, so the lock has to nest.
  auto conn = db.lock();
  std::string number;
  if (v.vendor_number && !v.vendor_number->empty()) {
    number = *v.vendor_number;
  } else {
    auto next = next_vendor_number(db);
    if (!next) return fail(next.error());
    number = std::move(*next);
  }
  // Values bind by position, ?1 being the number. A new column needs its name, its placeholder and
  // its argument at the same place in all three lists.
  return db::insert(
      conn,
      "INSERT INTO vendors (vendor_number, company_name, contact_name, email, phone, website, "
      "address_line1, address_line2, city, state, postal_code, country, tax_id, "
      "is_1099_eligible, "
      "tax_id_type, default_expense_account_id, payment_terms, notes, w9_received, "
      "w9_received_date, is_active, discount_percent, discount_days) VALUES (?1, ?2, ?3, ?4, "
      "?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)",
      number, v.company_name, v.contact_name, v.email, v.phone, v.website, v.address_line1,
      v.address_line2, v.city, v.state, v.postal_code, v.country, v.tax_id, v.is_1099_eligible,
      stored_tax_id_type(v.tax_id_type), v.default_expense_account_id, v.payment_terms, v.notes,
      v.w9_received, v.w9_received_date, v.is_active, v.discount_percent, v.discount_days);
}

}  // namespace

Result<std::int64_t> create_vendor(db::Database& db, const models::Vendor& vendor,
                                   const security::SessionKey* key) {
  if (auto r = check_vendor(vendor); !r) return fail(r.error());
  // Sealing comes before write_audited, so a refusal for want of a password happens before any
  // write is begun.
  auto kept = as_kept(db, key, vendor);
  if (!kept) return fail(std::move(kept.error()));
  return audit_service::write_audited(
      db, [&] { return insert_vendor(db, *kept); },
      [&](std::int64_t id) {
        return audit_service::AuditRow{"vendors", id, "INSERT", std::nullopt, name_and_email(vendor)};
      });
}

// Does not recognise a masked tax ID: a caller must put the stored number back first, as
// update_vendor does. vendor_number is absent from the SET list, so a changed number in the given
// vendor has no effect.
Status update_vendor_row(db::Database& db, const models::Vendor& given,
                         const security::SessionKey* key) {
  if (!given.id) return fail(AppError::validation("Vendor ID required"));
  auto kept = as_kept(db, key, given);
  if (!kept) return fail(std::move(kept.error()));
  const models::Vendor& v = *kept;
  auto conn = db.lock();
  return db::execute(
      conn,
      "UPDATE vendors SET company_name = ?1, contact_name = ?2, email = ?3, phone = ?4, "
      "website = ?5, address_line1 = ?6, address_line2 = ?7, city = ?8, state = ?9, "
      "postal_code = ?10, country = ?11, tax_id = ?12, is_1099_eligible = ?13, tax_id_type = ?14, "
      "default_expense_account_id = ?15, payment_terms = ?16, notes = ?17, w9_received = ?18, "
      "w9_received_date = ?19, is_active = ?20, discount_percent = ?21, discount_days = ?22, "
      "updated_at = datetime('now') WHERE id = ?23",
      v.company_name, v.contact_name, v.email, v.phone, v.website, v.address_line1, v.address_line2,
      v.city, v.state, v.postal_code, v.country, v.tax_id, v.is_1099_eligible,
      stored_tax_id_type(v.tax_id_type), v.default_expense_account_id, v.payment_terms, v.notes,
      v.w9_received, v.w9_received_date, v.is_active, v.discount_percent, v.discount_days, *v.id);
}

Status remove_vendor(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  // Adds both counts into one: two bills and one purchase order give 3, and anything above 0
  // refuses the delete.
  auto used = db::one_row(db::query_int64(
      conn,
      "SELECT (SELECT COUNT(*) FROM bills WHERE vendor_id = ?1) + "
      "(SELECT COUNT(*) FROM purchase_orders WHERE vendor_id = ?1)",
      id));
  if (!used) return fail(used.error());
  if (*used > 0)
    return fail(AppError::validation(
        "Cannot delete vendor with existing bills or purchase orders. Deactivate instead."));
  return db::execute(conn, "DELETE FROM vendors WHERE id = ?1", id);
}

Status update_vendor(db::Database& db, const models::Vendor& sent, const security::SessionKey* key) {
  if (auto r = check_vendor(sent); !r) return r;
  std::string before;
  models::Vendor vendor = sent;
  // Without an id nothing is loaded, and update_vendor_row then refuses the save.
  if (sent.id) {
    // An id that no vendor has is refused, not answered as saved.
    auto stored = load_vendor(db, *sent.id);
    if (!stored) return fail(std::move(stored.error()));
    before = name_and_email(*stored);
    // Puts back the number in its stored form, sealed or not. If the type was changed from "ssn"
    // to "ein" in the same save, kept_tax_id then opens it.
    if (is_shown_mask(sent.tax_id)) vendor.tax_id = stored->tax_id;
  }
  // A mask that names no number on file is never stored as one.
  if (is_shown_mask(vendor.tax_id)) vendor.tax_id.reset();
  // Declared out here because both lambdas use it: the first fills it just before the UPDATE, the
  // second asks whether the row changed. Filled after the UPDATE, it would have no earlier state
  // to compare with.
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&] {
        row.emplace(db, "vendors", vendor.id.value_or(0));
        return update_vendor_row(db, vendor, key);
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        // A save that changed nothing answers no audit row.
        if (row && row->unchanged()) return std::nullopt;
        return audit_service::AuditRow{"vendors", vendor.id.value_or(0), "UPDATE", before,
                                       name_and_email(vendor)};
      });
}

Status delete_vendor(db::Database& db, std::int64_t id) {
  std::string before;
  // Read first, since after the DELETE there is no row left to take the name and email from. A
  // failed read does not stop the delete; the text just stays empty.
  if (auto stored = load_vendor(db, id)) before = name_and_email(*stored);
  return audit_service::write_audited(
      db, [&] { return remove_vendor(db, id); },
      [&] { return audit_service::AuditRow{"vendors", id, "DELETE", before, std::nullopt}; });
}

// Builds the statement in the order SQL demands: select, conditions, grouping, sorting. Conditions
// start with " AND", so the summary select must already end inside a WHERE clause.
Result<std::vector<models::VendorSummary>> query_vendors(db::Database& db,
                                                         const models::VendorFilter& filter) {
  db::ParamQuery q;
  q.sql = VQ_VENDOR_SUMMARY_SELECT;
  if (filter.search) {
    if (auto added = db::add_search(q, " AND (v.company_name LIKE ? OR v.contact_name LIKE ? OR v.email LIKE ?)",
                                  *filter.search);
        !added)
      return fail(std::move(added.error()));
  }
  // With no is_active in the filter, active and inactive vendors are both listed.
  if (filter.is_active) q.add(" AND v.is_active = ?", std::int64_t{*filter.is_active ? 1 : 0});
  q.sql += models::kVendorSummaryGroup;
  q.sql += " ORDER BY v.company_name";
  auto conn = db.lock();
  return db::query_all(conn, q, models::map_row<models::VendorSummary>);
}

// Opens the number and keeps its last four digits: "123-45-6789" becomes the mask followed by
// "6789". Other types come back as stored.
std::optional<std::string> shown_tax_id(db::Database& db, const security::SessionKey* key,
                                        const std::optional<std::string>& stored,
                                        std::string_view tax_id_type) {
  if (!stored || stored->empty() || tax_id_type != kSsnType) return stored;
  const std::string clear = credential_service::decrypt_if_encrypted(db, holder_of(key), *stored);
  const std::string digits = ascii::keep_ascii_digits(clear);
  // Text still sealed may contain digits of its own, which must not be shown as the number's. The
  // length test also keeps size() - 4 below from wrapping round.
  if (credential_service::is_encrypted_form(clear) || digits.size() < 4)
    return std::string(kSsnMask) + "\u2022\u2022\u2022\u2022";
  return std::string(kSsnMask) + digits.substr(digits.size() - 4);
}

bool is_shown_mask(const std::optional<std::string>& sent) {
  // Compares the prefix alone, which covers both endings shown_tax_id gives: four digits or four
  // bullets.
  return sent && sent->starts_with(kSsnMask);
}

Result<models::Vendor> vendor_for_page(db::Database& db, const security::SessionKey* key,
                                       std::int64_t id) {
  auto vendor = load_vendor(db, id);
  if (!vendor) return vendor;
  // Masks the loaded copy, not the row. The result is for display and must go back through
  // update_vendor, not update_vendor_row.
  vendor->tax_id = shown_tax_id(db, key, vendor->tax_id, stored_tax_id_type(vendor->tax_id_type));
  return vendor;
}

}  // namespace velquorn::vendor_service
