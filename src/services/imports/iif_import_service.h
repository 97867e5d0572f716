#pragma once
// Importing IIF files, the tab-separated interchange format other small-business programs export
// their lists and transactions in.
//
// The parser turns the text into transactions (a TRNS line with its SPL lines) and list sections
// (accounts, customers, vendors, items, and any other section, kept but unread). The context and
// its resolvers turn the names a file uses into rows of the books (found, created when the user
// allows it, or reported missing); the writer turns one transaction into the document the books
// keep for it through the services that own those documents; the run writes each transaction in
// a step of its own and stamps each document with the transaction's key, so a second run of the
// same file passes over what the first wrote. The preview is the same code with a context that
// never writes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/json_text.h"
#include "models/imports/iif_records.h"
#include "models/ledger/account.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::iif_import_service {

// The content is refused above this size before anything is read.
inline constexpr std::size_t kMaxIifBytes = std::size_t{16} << 20;

inline constexpr std::string_view kEmptyFile = "The file is empty.";
inline constexpr std::string_view kNoHeaders =
    "This doesn't look like an IIF file: it has no header lines (lines starting with \"!\"). "
    "Export it from your other program as \"IIF\" or \"QuickBooks (IIF)\".";

// The columns of one header line, upper-cased and trimmed, in order.
struct IifHeader {
  std::vector<std::string> columns;
};

// What one read of a file keeps, shared by every record read from it so a record copied out of
// its file keeps its fields: the file's own text, each quoted field unquoted where it stood (which
// only ever shortens it), every record's fields as places in that text, one record's after the
// other, and the header lines the records were read under. A file's records are most of what
// reading it holds, so a field is two 32-bit numbers rather than a text of its own.
struct IifBody {
  struct Span {
    std::uint32_t at = 0, size = 0;
  };
  std::string text;
  std::vector<Span> fields;
  std::deque<IifHeader> headers;  // a deque, so a record's header stays where it is as more are read
};

// The fields of one record, in the order of its header's columns.
class IifValues {
 public:
  IifValues() = default;
  IifValues(std::shared_ptr<const IifBody> body, std::uint32_t first, std::uint32_t count)
      : body_(std::move(body)), first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t i) const {
    const IifBody::Span s = body_->fields[first_ + i];
    return std::string_view(body_->text).substr(s.at, s.size);
  }

 private:
  std::shared_ptr<const IifBody> body_;
  std::uint32_t first_ = 0, count_ = 0;
};

// One data line: its fields by the columns of the header it was read under. A column for which
// the line has no field is absent. Fields are kept as written after quote removal (untrimmed).
struct IifRecord {
  const IifHeader* header = nullptr;  // one of the headers its fields' body keeps
  IifValues values;

  std::optional<std::string_view> find(std::string_view column) const;
};

struct IifTransaction {
  IifRecord trns;
  std::vector<IifRecord> splits;
};

struct ParsedIifFile {
  std::vector<IifTransaction> transactions;
  std::vector<std::string> warnings;
  std::map<std::string, std::vector<IifRecord>, std::less<>> lists;
};

enum class IifDocumentKind {
  Invoice,
  Bill,
  VendorCredit,
  CustomerCredit,
  PurchaseOrder,
  SalesOrder,
  JournalEntry,
  Skip
};
std::string_view kind_word(IifDocumentKind kind);

using models::IifPreviewTransaction;

// --- the parser and its readers (no database) ----------------------------------------------

// A text over kMaxIifBytes is refused before it is read.
Result<ParsedIifFile> parse_iif_file(std::string_view content);
// The same, keeping the text given rather than a copy of it.
Result<ParsedIifFile> parse_iif_text(std::string content);
std::vector<std::string> split_iif_fields(std::string_view line);
std::optional<std::string> iif_field(const IifRecord& record, std::string_view column);
// An amount as the file writes it: digits with an optional minus and point; "$", commas and other
// marks are passed over and brackets make it negative. A letter anywhere ("1e3", "0x10", "12 USD")
// makes it unreadable rather than read as its digits alone.
std::optional<double> parse_iif_amount(const std::optional<std::string>& text);
// The first figure of the transaction's lines (AMOUNT, PRICE, QNTY) that is written but does not
// read, as the reason the transaction is a problem; none when all read.
std::optional<std::string> unreadable_iif_figure(const IifTransaction& t);
std::optional<std::string> parse_iif_date(const std::optional<std::string>& text);
std::pair<IifDocumentKind, std::string_view> classify_iif_transaction(const IifTransaction& t);
std::vector<std::string> iif_transaction_keys(const std::vector<IifTransaction>& transactions);
// The same keys made one at a time, each transaction given in file order: a transaction without a
// DOCNUM is numbered among the earlier ones like it.
class IifKeyMaker {
 public:
  std::string next(const IifTransaction& t);

 private:
  std::unordered_map<std::string, std::size_t> seen_;
};
IifPreviewTransaction summarize_iif_transaction(const IifTransaction& t, std::size_t position,
                                                IifDocumentKind kind);
// "INVOICE 1042", or "CHECK #7" without a number.
std::string iif_transaction_label(const IifPreviewTransaction& row);
// The name trimmed and upper-cased by the full Unicode mapping: the key every name is compared by.
std::string iif_name_key(std::string_view name);

// --- keys in the books ----------------------------------------------------------------------

Result<bool> is_iif_transaction_imported(db::Database& db, IifDocumentKind kind,
                                         std::string_view key);
// Records the key on a written document; an entry carries its key from its posting.
Status stamp_external_ref(db::Database& db, IifDocumentKind kind, std::int64_t id,
                          std::string_view key);

// --- names, accounts, classes, items ---------------------------------------------------------

using models::IifImportOptions;

struct IifResolution {
  enum class Kind { Found, WouldCreate, Unavailable } kind = Kind::Unavailable;
  std::int64_t id = 0;
};

struct IifItemResolution {
  enum class Kind { Product, Service, WouldCreate, Unavailable } kind = Kind::Unavailable;
  std::int64_t id = 0;
};

using models::IifAccountUse;

struct IifAddress {
  std::optional<std::string> line1, line2, city, state, postal_code;
};

struct IifCounters {
  std::uint64_t customers = 0, vendors = 0, items = 0, accounts = 0;
};

struct IifImportContext {
  IifImportContext(db::Database& database, IifImportOptions opts, bool dry)
      : db(database), options(std::move(opts)), dry_run(dry) {}

  db::Database& db;
  IifImportOptions options;
  bool dry_run;
  std::vector<models::Account> accounts;
  std::vector<std::string> account_name_keys;  // the name key of each account, in the same order
  std::vector<std::string> warnings;
  std::unordered_map<std::string, IifRecord> account_records, customer_records, vendor_records,
      item_records;
  std::unordered_map<std::string, IifResolution> account_cache, customer_cache, vendor_cache;
  std::unordered_map<std::string, IifItemResolution> item_cache;
  std::map<std::string, IifAccountUse> account_uses;
  std::set<std::string> new_customers, new_vendors, new_items;
  std::set<std::string> existing_customers, existing_vendors, existing_items;
  IifCounters created;
};

std::unordered_map<std::string, IifRecord> index_list_section(const ParsedIifFile& file,
                                                              std::string_view section);
Result<std::unique_ptr<IifImportContext>> new_import_context(db::Database& db,
                                                             IifImportOptions options,
                                                             const ParsedIifFile& file,
                                                             bool dry_run);
Status reset_resolution_caches(IifImportContext& ctx);
Result<IifResolution> resolve_customer(IifImportContext& ctx, std::string_view name);
Result<IifResolution> resolve_vendor(IifImportContext& ctx, std::string_view name);
Result<IifResolution> resolve_account(IifImportContext& ctx, std::string_view name);
std::optional<std::int64_t> resolve_class(db::Database& db, const std::optional<std::string>& value);
Result<IifItemResolution> resolve_item(IifImportContext& ctx, std::string_view name,
                                       std::optional<std::int64_t> fallback_account,
                                       double fallback_price, bool purchase_side);
IifAddress read_iif_address(const IifRecord& record, std::string_view prefix,
                            std::string_view name);
// (account type id, first account number) of an ACCNTTYPE this import creates.
std::optional<std::pair<std::int64_t, int>> iif_account_kind(std::string_view upper_type);
std::optional<std::int64_t> find_account_by_role(const std::vector<models::Account>& accounts,
                                                 std::string_view role);
std::optional<std::string> account_label(const std::vector<models::Account>& accounts,
                                         std::int64_t id);

// --- list records ---------------------------------------------------------------------------

Status import_list_records(IifImportContext& ctx, const ParsedIifFile& file);

// --- the writer -----------------------------------------------------------------------------

using models::IifCreatedDocument;

struct IifWriteOutcome {
  enum class Kind { Written, Refused, NothingWritten } kind = Kind::NothingWritten;
  IifCreatedDocument document;  // Written
  std::string refusal;          // Refused
};

Result<IifWriteOutcome> write_iif_transaction(IifImportContext& ctx, IifDocumentKind kind,
                                              const IifTransaction& t, std::string_view key);

// --- the run and the preview ----------------------------------------------------------------

using models::IifImportResult;

Result<IifImportResult> import_iif_file(db::Database& db, std::string_view content,
                                        const IifImportOptions& options);
// The same, the records read out of the text given rather than a copy of it.
Result<IifImportResult> import_iif_text(db::Database& db, std::string content,
                                        const IifImportOptions& options);

using models::IifNameSummary;

using models::IifPreview;

Result<IifPreview> build_iif_preview(db::Database& db, std::string_view content,
                                     const IifImportOptions& options);
// The same preview as its reply's text, exactly as json_text_of(build_iif_preview(...)) writes
// it, each row written as it is judged and handed on to an open reply outlet between parts: the
// rows are never held as a list.
// The file's text given is what its records are read out of, never copied.
Result<JsonTextOf<IifPreview>> iif_preview_text(db::Database& db, std::string content,
                                                const IifImportOptions& options);

}  // namespace velquorn::iif_import_service
