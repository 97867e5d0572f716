// The names an IIF file uses, made rows of the books: customers, vendors, accounts, classes and
// catalog items, each found by a fixed order of tests, created from the file's own list record
// when the user allows it, or reported missing. Also the keys documents are stamped with, and the
// list step that brings a file's lists in before its transactions.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "common/text_case.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/catalog/product.h"
#include "models/catalog/service.h"
#include "models/purchases/vendor.h"
#include "models/sales/customer.h"
#include "services/ledger/ledger_service.h"
#include "services/catalog/product_service.h"
#include "services/catalog/service_item_service.h"
#include "services/imports/iif_import_service.h"
#include "services/ledger/account_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/customer_service.h"

namespace velquorn::iif_import_service {

namespace {

// The document table of each kind that becomes a document. The names are fixed here, never taken
// from the file.
std::optional<std::string_view> document_table(IifDocumentKind kind) {
  switch (kind) {
    case IifDocumentKind::Invoice: return "invoices";
    case IifDocumentKind::Bill: return "bills";
    case IifDocumentKind::VendorCredit: return "vendor_credits";
    case IifDocumentKind::CustomerCredit: return "customer_credits";
    case IifDocumentKind::PurchaseOrder: return "purchase_orders";
    case IifDocumentKind::SalesOrder: return "sales_orders";
    case IifDocumentKind::JournalEntry: return "journal_entries";  // written by the ledger
    // Skip has no table, and callers take the empty answer to mean there is nothing to look up or
    // stamp.
    case IifDocumentKind::Skip: break;
  }
  return std::nullopt;
}

// The text after the last colon, trimmed (all of it when there is none).
std::string_view leaf_of(std::string_view name) {
  auto colon = name.rfind(':');
  // "Utilities:Gas" gives "Gas". The result is a view into `name`, which has to outlive it.
  return unicode::trim_white_space(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

bool is_upper_word(const std::optional<std::string>& field, std::string_view word) {
  // `word` must be given in upper case. A missing field matches nothing, so a flag such as TAXABLE
  // takes effect only when the file states it.
  return field && unicode::full_upper(*field) == word;
}

const IifRecord* record_for(const std::unordered_map<std::string, IifRecord>& map,
                            const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

Status reload_accounts(IifImportContext& ctx) {
  auto accounts = account_service::list_all_accounts(ctx.db);
  if (!accounts) return fail(accounts.error());
  // The chart is replaced only after the read succeeded, so a failure leaves the old one in place.
  ctx.accounts = std::move(*accounts);
  ctx.account_name_keys.clear();
  ctx.account_name_keys.reserve(ctx.accounts.size());
  // Entry i here is the key of ctx.accounts[i]. match_account walks the two side by side, so they
  // have to be rebuilt together.
  for (const auto& a : ctx.accounts) ctx.account_name_keys.push_back(iif_name_key(a.name));
  return {};
}

}  // namespace

Result<bool> is_iif_transaction_imported(db::Database& db, IifDocumentKind kind,
                                         std::string_view key) {
  auto table = document_table(kind);
  // A kind with no table can't have been imported. For the others the table name comes from the
  // fixed list, and the key, which holds text from the file, is bound as a parameter.
  if (!table) return false;
  auto c = db.lock();
  auto n = db::query_int64(c, fmt::format("SELECT COUNT(*) FROM {} WHERE external_ref = ?1", *table),
                           key);
  if (!n) return fail(n.error());
  return n->value_or(0) > 0;
}

Status stamp_external_ref(db::Database& db, IifDocumentKind kind, std::int64_t id,
                          std::string_view key) {
  // An entry's rows belong to the ledger, which writes the key with the entry.
  if (kind == IifDocumentKind::JournalEntry) return {};
  auto table = document_table(kind);
  // Kinds without a table are passed over as success, so a caller may stamp whatever kind it has.
  if (!table) return {};
  auto c = db.lock();
  return db::execute(c, fmt::format("UPDATE {} SET external_ref = ?1 WHERE id = ?2", *table), key, id);
}

// --- the context ----------------------------------------------------------------------------

std::unordered_map<std::string, IifRecord> index_list_section(const ParsedIifFile& file,
                                                              std::string_view section) {
  std::unordered_map<std::string, IifRecord> out;
  auto it = file.lists.find(section);
  if (it == file.lists.end()) return out;
  for (const auto& record : it->second) {
    auto name = iif_field(record, "NAME");
    if (!name) continue;
    // When a section names the same element twice, the later record replaces the earlier. Records
    // without a name can't be looked up and are left out.
    out.insert_or_assign(iif_name_key(*name), record);
  }
  return out;
}

Result<std::unique_ptr<IifImportContext>> new_import_context(db::Database& db,
                                                             IifImportOptions options,
                                                             const ParsedIifFile& file,
                                                             bool dry_run) {
  auto ctx = std::make_unique<IifImportContext>(db, std::move(options), dry_run);
  // The chart is loaded before anything else, since account matching works on this copy and not on
  // the database. If it can't be read, no context is returned.
  if (auto r = reload_accounts(*ctx); !r) return fail(r.error());
  ctx->account_records = index_list_section(file, "ACCNT");
  ctx->customer_records = index_list_section(file, "CUST");
  ctx->vendor_records = index_list_section(file, "VEND");
  ctx->item_records = index_list_section(file, "INVITEM");
  return ctx;
}

// Forgets the answers held for names and reads the chart again, so the next lookup of each name
// goes back to the books. The account uses, the sets of new and existing names and the created
// counts are left as they are.
Status reset_resolution_caches(IifImportContext& ctx) {
  ctx.account_cache.clear();
  ctx.customer_cache.clear();
  ctx.vendor_cache.clear();
  ctx.item_cache.clear();
  return reload_accounts(ctx);
}

// --- addresses ------------------------------------------------------------------------------

IifAddress read_iif_address(const IifRecord& record, std::string_view prefix,
                            std::string_view name) {
  std::vector<std::string> lines;
  // Reads up to five numbered columns, such as BADDR1 to BADDR5. Blank ones are skipped, so the
  // lines close up over gaps.
  for (int i = 1; i <= 5; ++i)
    if (auto f = iif_field(record, fmt::format("{}{}", prefix, i))) lines.push_back(std::move(*f));
  // The first line often repeats the name; it is dropped so that it doesn't take the place of the
  // street line.
  if (!lines.empty() && iif_name_key(lines.front()) == iif_name_key(name)) lines.erase(lines.begin());
  IifAddress a;
  if (!lines.empty()) {
    const std::string& last = lines.back();
    auto comma = last.rfind(',');
    if (comma != std::string::npos) {
      std::vector<std::string_view> words;
      std::string_view rest = std::string_view(last).substr(comma + 1);
      std::size_t i = 0;
      while (i < rest.size()) {
        while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
        std::size_t s = i;
        while (i < rest.size() && !std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
        if (i > s) words.push_back(rest.substr(s, i - s));
      }
      // Only a two-character word followed by one starting with a digit counts as state and postal
      // code: "Springfield, IL 62704" gives Springfield, IL and 62704. Any other last line, such
      // as "Building 4, Floor 2", stays an ordinary address line. The words are never empty, so
      // reading words[1][0] is in bounds.
      if (words.size() >= 2 && words[0].size() == 2 && words[1][0] >= '0' && words[1][0] <= '9') {
        a.city = std::string(unicode::trim_white_space(std::string_view(last).substr(0, comma)));
        if (a.city->empty()) a.city.reset();
        a.state = unicode::full_upper(words[0]);
        a.postal_code = std::string(words[1]);
        // The split line is removed so that it isn't repeated as a street line below.
        lines.pop_back();
      }
    }
  }
  // Two lines are kept of what is left; further lines aren't carried over.
  if (!lines.empty()) a.line1 = lines[0];
  if (lines.size() > 1) a.line2 = lines[1];
  return a;
}

// --- customers and vendors ------------------------------------------------------------------

Result<IifResolution> resolve_customer(IifImportContext& ctx, std::string_view name) {
  auto colon = name.find(':');
  // Only the part before the first colon names the customer, so "Acme:Kitchen" and "Acme:Garage"
  // both resolve to "Acme" and share one cache entry.
  const std::string base(unicode::trim_white_space(colon == std::string_view::npos ? name : name.substr(0, colon)));
  const std::string key = iif_name_key(base);
  if (auto it = ctx.customer_cache.find(key); it != ctx.customer_cache.end()) return it->second;

  std::optional<std::int64_t> id;
  {
    // The lock lasts only to the end of this block, so it is released before insert_customer works
    // on the same database.
    auto c = ctx.db.lock();
    // A customer matches by company name or by first and last name joined with a space. COALESCE
    // is needed because joining a null part would make the whole name null. When several match,
    // the lowest id wins, so repeated imports choose the same row.
    auto row = db::query_int64(
        c,
        "SELECT id FROM customers WHERE LOWER(TRIM(COALESCE(company_name, ''))) = LOWER(?1) OR "
        "LOWER(TRIM(COALESCE(first_name, '') || ' ' || COALESCE(last_name, ''))) = LOWER(?1) "
        "ORDER BY id LIMIT 1",
        base);
    if (!row) return fail(row.error());
    id = *row;
  }
  IifResolution out;
  if (id) {
    ctx.existing_customers.insert(key);
    out = {IifResolution::Kind::Found, *id};
  } else {
    ctx.new_customers.insert(base);
    // The option is tested before the dry run, so a preview with creation turned off reports the
    // name as unavailable instead of promising a new row.
    if (!ctx.options.create_missing_customers) {
      out.kind = IifResolution::Kind::Unavailable;
    } else if (ctx.dry_run) {
      out.kind = IifResolution::Kind::WouldCreate;
    } else {
      static const IifRecord kEmpty{};
      // Details come from the file's own CUST record when there is one. Otherwise the empty record
      // makes each optional field blank, and the customer is created from the name alone.
      const IifRecord* rec = record_for(ctx.customer_records, key);
      const IifRecord& r = rec ? *rec : kEmpty;
      models::Customer cust;
      cust.company_name = base;
      cust.email = iif_field(r, "EMAIL");
      cust.phone = iif_field(r, "PHONE1");
      auto addr = read_iif_address(r, "BADDR", base);
      cust.billing_address_line1 = addr.line1;
      cust.billing_address_line2 = addr.line2;
      cust.billing_city = addr.city;
      cust.billing_state = addr.state;
      cust.billing_postal_code = addr.postal_code;
      // Exempt only when the record says "N"; a blank or missing TAXABLE leaves the customer
      // taxed.
      cust.tax_exempt = is_upper_word(iif_field(r, "TAXABLE"), "N");
      cust.notes = iif_field(r, "NOTE");
      cust.shipping_same_as_billing = true;
      cust.is_active = true;
      auto new_id = customer_service::insert_customer(ctx.db, cust);
      if (!new_id) return fail(new_id.error());
      ++ctx.created.customers;
      out = {IifResolution::Kind::Found, *new_id};
    }
  }
  // Each outcome is remembered, including unavailable and would-create, so a name used on many
  // lines is looked up once. A customer created here is found in the cache next time and so stays
  // counted as new. Errors return earlier and aren't cached.
  ctx.customer_cache.emplace(key, out);
  return out;
}

Result<IifResolution> resolve_vendor(IifImportContext& ctx, std::string_view name) {
  // Unlike a customer's, a vendor's name is used whole, with any colon in it.
  const std::string trimmed(unicode::trim_white_space(name));
  const std::string key = iif_name_key(trimmed);
  if (auto it = ctx.vendor_cache.find(key); it != ctx.vendor_cache.end()) return it->second;

  std::optional<std::int64_t> id;
  {
    auto c = ctx.db.lock();
    auto row = db::query_int64(
        c, "SELECT id FROM vendors WHERE LOWER(TRIM(company_name)) = LOWER(?1) ORDER BY id LIMIT 1",
        trimmed);
    if (!row) return fail(row.error());
    id = *row;
  }
  IifResolution out;
  if (id) {
    ctx.existing_vendors.insert(key);
    out = {IifResolution::Kind::Found, *id};
  } else {
    // The trimmed spelling from the file is kept here for names to be created, while
    // existing_vendors holds upper-case keys.
    ctx.new_vendors.insert(trimmed);
    if (!ctx.options.create_missing_vendors) {
      out.kind = IifResolution::Kind::Unavailable;
    } else if (ctx.dry_run) {
      out.kind = IifResolution::Kind::WouldCreate;
    } else {
      static const IifRecord kEmpty{};
      const IifRecord* rec = record_for(ctx.vendor_records, key);
      // As with customers, a vendor the file doesn't list gets blank details and only its name.
      const IifRecord& r = rec ? *rec : kEmpty;
      models::Vendor v;
      v.company_name = trimmed;
      v.contact_name = iif_field(r, "CONT1");
      v.email = iif_field(r, "EMAIL");
      v.phone = iif_field(r, "PHONE1");
      auto addr = read_iif_address(r, "ADDR", trimmed);
      v.address_line1 = addr.line1;
      v.address_line2 = addr.line2;
      v.city = addr.city;
      v.state = addr.state;
      v.postal_code = addr.postal_code;
      v.tax_id = iif_field(r, "TAXID");
      // Eligible only on an explicit "Y"; blank or missing means no.
      v.is_1099_eligible = is_upper_word(iif_field(r, "1099"), "Y");
      v.tax_id_type = "ein";
      v.w9_received = false;
      v.is_active = true;
      auto new_id = vendor_service::create_vendor(ctx.db, v);
      if (!new_id) return fail(new_id.error());
      ++ctx.created.vendors;
      out = {IifResolution::Kind::Found, *new_id};
    }
  }
  ctx.vendor_cache.emplace(key, out);
  return out;
}

// --- accounts -------------------------------------------------------------------------------

std::optional<std::pair<std::int64_t, int>> iif_account_kind(std::string_view t) {
  struct Kind {
    std::string_view type;
    std::int64_t type_id;
    int first;
  };
  // Maps an upper-case IIF type to the account type id stored on a new account and the number at
  // which the search for a free one begins. AR and AP aren't in it, so accounts of those types can
  // be matched to existing ones but are not created.
  static constexpr Kind kKinds[] = {
      {"BANK", 1, 1020},   {"FIXASSET", 4, 1510}, {"OCASSET", 5, 1310}, {"OASSET", 5, 1810},
      {"CCARD", 7, 2110},  {"OCLIAB", 8, 2310},   {"LTLIAB", 9, 2710},  {"EQUITY", 10, 3010},
      {"INC", 12, 4010},   {"EXINC", 13, 4810},   {"COGS", 14, 5010},   {"EXP", 15, 6010},
      {"EXEXP", 15, 6910},
  };
  for (const auto& k : kKinds)
    if (k.type == t) return std::pair{k.type_id, k.first};
  return std::nullopt;
}

std::optional<std::int64_t> find_account_by_role(const std::vector<models::Account>& accounts,
                                                 std::string_view role) {
  // The first account holding the role wins, and one without an id is passed over because the
  // caller needs an id to post to.
  for (const auto& a : accounts)
    if (a.system_role && *a.system_role == role && a.id) return *a.id;
  return std::nullopt;
}

std::optional<std::string> account_label(const std::vector<models::Account>& accounts,
                                         std::int64_t id) {
  for (const auto& a : accounts)
    if (a.id && *a.id == id) return fmt::format("{} - {}", a.account_number, a.name);
  return std::nullopt;
}

namespace {

std::optional<std::int64_t> find_account(const std::vector<models::Account>& accounts, auto pred) {
  // The id is tested before the predicate runs, so a predicate may read *a.id without checking, as
  // the map step in match_account does.
  for (const auto& a : accounts)
    if (a.id && pred(a)) return *a.id;
  return std::nullopt;
}

bool number_used(const std::vector<models::Account>& accounts, std::string_view number) {
  return std::any_of(accounts.begin(), accounts.end(),
                     [&](const models::Account& a) { return a.account_number == number; });
}

// An account of the books for the file's name: the import's own map first, then the file's
// account number, the receivable and payable roles for AR and AP, the name (whole, then its last
// part), and the roles of the well-known names; with how it was matched.
std::pair<std::optional<std::int64_t>, std::string> match_account(
    const IifImportContext& ctx, const std::string& key, const std::string& leaf,
    const std::optional<std::string>& type, const std::optional<std::string>& number) {
  const auto& accounts = ctx.accounts;
  std::optional<std::int64_t> found;
  std::string matched_by;
  for (const auto& [map_name, map_id] : ctx.options.account_map) {
    // Names in the user's map go through the same key as the file's, so case and outer spaces
    // don't matter.
    if (iif_name_key(map_name) != key) continue;
    const std::int64_t wanted = map_id;
    if (auto id = find_account(accounts, [&](const auto& a) { return *a.id == wanted; })) {
      found = id;
      matched_by = "map";
    }
    // Only the first map entry for the name is tried. If its account isn't in the chart, the
    // search goes on with the number and the tests after it.
    break;
  }
  if (!found && number) {
    found = find_account(accounts, [&](const auto& a) { return a.account_number == *number; });
    if (found) matched_by = "number";
  }
  // This comes before the name test, so a receivable account called something else in the file
  // still reaches the account with that role in the books.
  if (!found && type && (*type == "AR" || *type == "AP")) {
    found = find_account_by_role(accounts, *type == "AR" ? "accounts_receivable" : "accounts_payable");
    if (found) matched_by = "role";
  }
  if (!found) {
    // The whole name is tried against the full chart before the last part is tried at all:
    // "EXPENSES:FUEL" prefers an account of exactly that name over one called "FUEL".
    for (const std::string* wanted : {&key, &leaf}) {
      for (std::size_t i = 0; i < accounts.size() && !found; ++i)
        if (accounts[i].id && ctx.account_name_keys[i] == *wanted) found = *accounts[i].id;
      if (found) break;
    }
    if (found) matched_by = "name";
  }
  if (!found) {
    static constexpr std::pair<std::string_view, std::string_view> kWellKnown[] = {
        {"INVENTORY ASSET", "inventory_asset"},
        {"ACCOUNTS PAYABLE", "accounts_payable"},
        {"ACCOUNTS RECEIVABLE", "accounts_receivable"},
        {"SALES TAX PAYABLE", "sales_tax_payable"},
        {"UNDEPOSITED FUNDS", "undeposited_funds"},
        {"RETAINED EARNINGS", "retained_earnings"},
        {"COST OF GOODS SOLD", "cost_of_goods_sold"},
        {"PAYROLL LIABILITIES", "payroll_liabilities"},
    };
    // The last part of the name is compared, so "Current Assets:Inventory Asset" still finds the
    // inventory role. If no account holds the role, the result stays empty with no match reason.
    for (const auto& [word, role] : kWellKnown)
      if (leaf == word) {
        found = find_account_by_role(accounts, role);
        if (found) matched_by = "role";
        break;
      }
  }
  return {found, matched_by};
}

// A new account for the file's name, of the file's type: the file's own number when the books
// don't use it, else the next free number of the type's range; the chart is read again after.
Result<std::int64_t> create_account(IifImportContext& ctx, std::string_view name,
                                    const IifRecord* rec, const std::optional<std::string>& number,
                                    const std::pair<std::int64_t, int>& kind) {
  const auto& accounts = ctx.accounts;
  models::Account a;
  if (number && !number_used(accounts, *number)) {
    a.account_number = *number;
  } else {
    // Steps by 10 from the start of the type's range: a BANK account with 1020 and 1030 taken gets
    // 1040. The chart is finite, so a free number is reached.
    for (long long n = kind.second;; n += 10) {
      auto text = std::to_string(n);
      if (!number_used(accounts, text)) {
        a.account_number = std::move(text);
        break;
      }
    }
  }
  // Only the last part of the name is kept, in the file's own spelling: "Bank:Checking" is created
  // as "Checking".
  a.name = std::string(leaf_of(name));
  a.account_type_id = kind.first;
  a.description = rec ? iif_field(*rec, "DESC") : std::nullopt;
  a.is_system_account = false;
  a.is_active = true;
  auto id = account_service::insert_account(ctx.db, a);
  if (!id) return fail(id.error());
  ++ctx.created.accounts;
  // Without this the next account created could be given the same number, and account_label
  // wouldn't find the new row.
  if (auto r = reload_accounts(ctx); !r) return fail(r.error());
  return *id;
}

}  // namespace

// Finds the account for a name, or creates it, and records in ctx.account_uses how that went. An
// answer from the cache skips the search but still counts as a use.
Result<IifResolution> resolve_account(IifImportContext& ctx, std::string_view name) {
  const std::string key = iif_name_key(name);
  auto [use_it, inserted] = ctx.account_uses.try_emplace(key);
  // The first spelling met is the one kept for display; later variants with the same key only add
  // to the count.
  if (inserted) use_it->second.name = std::string(unicode::trim_white_space(name));
  ++use_it->second.uses;
  if (auto it = ctx.account_cache.find(key); it != ctx.account_cache.end()) return it->second;

  // The file's ACCNT record supplies the type and number. Without one both are empty, so the name
  // can be matched by map, name or well-known role but not created.
  const IifRecord* rec = record_for(ctx.account_records, key);
  std::optional<std::string> type, number;
  if (rec) {
    if (auto t = iif_field(*rec, "ACCNTTYPE")) type = unicode::full_upper(*t);
    number = iif_field(*rec, "ACCNUM");
  }
  const std::string leaf(leaf_of(key));
  const auto& accounts = ctx.accounts;

  auto [found, matched_by] = match_account(ctx, key, leaf, type, number);
  const auto kind = type ? iif_account_kind(*type) : std::nullopt;
  const bool can_create = kind.has_value();

  IifResolution out;
  // The use entry is looked up again: creating an account below does not touch the map, but the
  // reference is kept short-lived for clarity.
  if (found) {
    auto& use = ctx.account_uses[key];
    use.account_id = *found;
    use.account_label = account_label(accounts, *found);
    use.matched_by = matched_by;
    // A match is used whatever type the file gives; the file's type decides only whether a missing
    // account could be created.
    out = {IifResolution::Kind::Found, *found};
  } else if (can_create) {
    if (!ctx.options.create_missing_accounts) {
      out.kind = IifResolution::Kind::Unavailable;
    } else if (ctx.dry_run) {
      out.kind = IifResolution::Kind::WouldCreate;
      // Marks the use as one the real import would create, which lets a preview tell it from a
      // name with no match.
      ctx.account_uses[key].matched_by = "create";
    } else {
      auto id = create_account(ctx, name, rec, number, *kind);
      if (!id) return fail(id.error());
      auto& use = ctx.account_uses[key];
      use.account_id = *id;
      // Read through ctx.accounts after create_account has reloaded it, since the new row is only
      // in the fresh chart.
      use.account_label = account_label(ctx.accounts, *id);
      out = {IifResolution::Kind::Found, *id};
    }
  } else {
    out.kind = IifResolution::Kind::Unavailable;
  }
  // Written for each outcome, unavailable included, so whoever reads the uses can see what the
  // file said and whether creation was possible.
  auto& use = ctx.account_uses[key];
  use.iif_type = type;
  use.iif_number = number;
  use.can_create = can_create;
  ctx.account_cache.emplace(key, out);
  return out;
}

// --- classes and items ----------------------------------------------------------------------

std::optional<std::int64_t> resolve_class(db::Database& db, const std::optional<std::string>& value) {
  // Classes are looked up by the last part of the name and not created here. No value, no match
  // and a failed query all come back as nothing, so a line simply carries no class.
  if (!value) return std::nullopt;
  const std::string leaf(leaf_of(*value));
  auto c = db.lock();
  auto id = db::query_int64(
      c, "SELECT id FROM classes WHERE LOWER(TRIM(name)) = LOWER(?1) ORDER BY id LIMIT 1", leaf);
  if (!id) return std::nullopt;
  return *id;
}

// The fallbacks matter only when the item has to be created. The first call for a name settles the
// answer, and later calls with another account, price or side get the cached one.
Result<IifItemResolution> resolve_item(IifImportContext& ctx, std::string_view name,
                                       std::optional<std::int64_t> fallback_account,
                                       double fallback_price, bool purchase_side) {
  using K = IifItemResolution::Kind;
  const std::string trimmed(unicode::trim_white_space(name));
  const std::string key = iif_name_key(trimmed);
  if (auto it = ctx.item_cache.find(key); it != ctx.item_cache.end()) return it->second;

  IifItemResolution out;
  if (auto id = product_service::find_product_by_sku(ctx.db, trimmed)) {
    out = {K::Product, *id};
  } else {
    // Held for both queries and released at the end of this branch, before resolve_account and the
    // insert calls below use the database.
    auto c = ctx.db.lock();
    auto product = db::query_int64(
        c,
        "SELECT id FROM products WHERE LOWER(TRIM(name)) = LOWER(?1) OR "
        "LOWER(TRIM(COALESCE(sku, ''))) = LOWER(?1) ORDER BY id LIMIT 1",
        trimmed);
    if (!product) return fail(product.error());
    if (*product) {
      out = {K::Product, **product};
    } else {
      // Services are searched only when no product matched, so a name that both carry resolves to
      // the product.
      auto service = db::query_int64(
          c,
          "SELECT id FROM services WHERE LOWER(TRIM(COALESCE(code, ''))) = LOWER(?1) OR "
          "LOWER(TRIM(name)) = LOWER(?1) ORDER BY id LIMIT 1",
          trimmed);
      if (!service) return fail(service.error());
      if (*service) out = {K::Service, **service};
    }
  }
  // A kind the lookups left untouched means neither table had the name.
  if (out.kind == K::Product || out.kind == K::Service) {
    ctx.existing_items.insert(key);
  } else {
    ctx.new_items.insert(trimmed);
    if (!ctx.options.create_missing_items) {
      out.kind = K::Unavailable;
    } else if (ctx.dry_run) {
      out.kind = K::WouldCreate;
    } else {
      static const IifRecord kEmpty{};
      const IifRecord* rec = record_for(ctx.item_records, key);
      const IifRecord& r = rec ? *rec : kEmpty;
      // Only "SERV" makes a service; any other type, a blank one or an item missing from the
      // file's list makes a product.
      const bool is_service = is_upper_word(iif_field(r, "INVITEMTYPE"), "SERV");
      std::optional<std::int64_t> income;
      if (auto accnt = iif_field(r, "ACCNT")) {
        // The item's account goes through the same resolver as the accounts on transactions, so
        // this may create an account and counts as a use of it.
        auto res = resolve_account(ctx, *accnt);
        if (!res) return fail(res.error());
        // An account that is only unavailable or would be created has no id to store, so the
        // income account stays empty and the fallback may fill it.
        if (res->kind == IifResolution::Kind::Found) income = res->id;
      }
      // The caller's account is an income account only on the sales side; on a purchase it is kept
      // for the expense account instead.
      if (!income && !purchase_side) income = fallback_account;
      auto description = iif_field(r, "DESC");
      if (!description) description = iif_field(r, "PURCHASEDESC");
      const bool taxable = !is_upper_word(iif_field(r, "TAXABLE"), "N");
      auto price = parse_iif_amount(iif_field(r, "PRICE"));
      // The file's PRICE wins, even when it is 0. Without it, an item first met on a sale takes
      // that line's price and one first met on a purchase gets 0.
      const double default_price = price ? *price : (!purchase_side ? fallback_price : 0.0);
      if (is_service) {
        models::Service s;
        s.code = trimmed;
        // The description doubles as the display name, while the code keeps the name the file
        // uses, so the next import finds the item by its code.
        s.name = description.value_or(trimmed);
        s.description = description;
        s.default_price = default_price;
        s.income_account_id = income;
        s.is_taxable = taxable;
        s.is_active = true;
        auto id = service_item_service::insert_service(ctx.db, s);
        if (!id) return fail(id.error());
        out = {K::Service, *id};
      } else {
        models::Product p;
        p.sku = trimmed;
        p.name = description.value_or(trimmed);
        p.description = description;
        p.unit_price = default_price;
        auto cost = parse_iif_amount(iif_field(r, "COST"));
        // The mirror of the selling price: with no COST, an item first met on a purchase at 12.50
        // gets a cost of 12.50, and one first met on a sale gets 0.
        p.cost_price = cost ? *cost : (purchase_side ? fallback_price : 0.0);
        p.income_account_id = income;
        if (auto cogs = iif_field(r, "COGSACCNT")) {
          auto res = resolve_account(ctx, *cogs);
          if (!res) return fail(res.error());
          if (res->kind == IifResolution::Kind::Found) p.expense_account_id = res->id;
        }
        // Filled only when COGSACCNT gave no usable account, and only on a purchase, where the
        // fallback is the account the cost goes to.
        if (!p.expense_account_id && purchase_side) p.expense_account_id = fallback_account;
        p.unit_of_measure = "each";
        p.track_inventory = false;
        p.is_taxable = taxable;
        p.is_service = false;
        p.is_active = true;
        auto id = product_service::insert_product(ctx.db, p);
        if (!id) return fail(id.error());
        out = {K::Product, *id};
      }
      // Counts products and services together, after either insert has succeeded.
      ++ctx.created.items;
    }
  }
  ctx.item_cache.emplace(key, out);
  return out;
}

// --- the list step --------------------------------------------------------------------------

Status import_list_records(IifImportContext& ctx, const ParsedIifFile& file) {
  // Gives null for a section the file doesn't have, and the step for it is then passed over.
  auto section = [&](std::string_view name) -> const std::vector<IifRecord>* {
    auto it = file.lists.find(name);
    return it == file.lists.end() ? nullptr : &it->second;
  };
  // Accounts go first, so that when items name them below, those already brought in come straight
  // from the cache. The step stops at the first error and undoes nothing itself.
  if (const auto* records = section("ACCNT")) {
    for (const auto& r : *records) {
      auto name = iif_field(r, "NAME");
      auto type = iif_field(r, "ACCNTTYPE");
      // Records whose type isn't in the table, AR and AP among them, are left until something in
      // the file uses them by name.
      if (!name || !type || !iif_account_kind(unicode::full_upper(*type))) continue;
      auto res = resolve_account(ctx, *name);
      if (!res) return fail(res.error());
      auto& use = ctx.account_uses[iif_name_key(*name)];
      // resolve_account has just counted this list line as a use; taking it back leaves the count
      // to the places that refer to the account.
      if (use.uses > 0) --use.uses;
    }
  }
  if (const auto* records = section("CUST")) {
    // Only the name is taken from the record here; the details come from the context's index. The
    // context must therefore be built from the same file, and a name listed twice is created from
    // its later record.
    for (const auto& r : *records)
      if (auto name = iif_field(r, "NAME"))
        if (auto res = resolve_customer(ctx, *name); !res) return fail(res.error());
  }
  if (const auto* records = section("VEND")) {
    for (const auto& r : *records)
      if (auto name = iif_field(r, "NAME"))
        if (auto res = resolve_vendor(ctx, *name); !res) return fail(res.error());
  }
  if (const auto* records = section("INVITEM")) {
    for (const auto& r : *records) {
      auto name = iif_field(r, "NAME");
      if (!name) continue;
      auto type = iif_field(r, "INVITEMTYPE");
      const std::string t = type ? unicode::full_upper(*type) : std::string();
      // Items of these types aren't brought in as catalog rows. A blank type passes and becomes a
      // product.
      if (t == "GRP" || t == "PMT" || t == "COMPTAX" || t == "STAX" || t == "SUBT") continue;
      // No line stands behind a list record, so there is no fallback account and the price is 0.0.
      // The item takes its accounts and prices from its own record alone, and the cached result
      // then serves the transactions.
      if (auto res = resolve_item(ctx, *name, std::nullopt, 0.0, false); !res)
        return fail(res.error());
    }
  }
  return {};
}

}  // namespace velquorn::iif_import_service
