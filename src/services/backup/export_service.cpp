#include "services/backup/export_service.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/clock.h"
#include "common/csv.h"
#include "common/file_io.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "common/number_text.h"
#include "common/product.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "common/utc_time.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/read_beside.h"
#include "services/backup/backup_files.h"
#include "services/security/audit_service.h"

namespace velquorn::export_service {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 114> kAllowList = {
    "account_tax_lines", "account_types", "accountant_copies_sent", "accountant_entries_imported",
    "accounts", "active_timers", "attachments", "audit_log", "bank_accounts",
    "bank_reconciliation_items", "bank_reconciliations", "bank_register_details", "bank_rules",
    "bank_transactions", "bill_line_items", "bill_payments", "bills", "budget_alerts",
    "budget_items", "budgets", "check_print_settings", "classes", "company_settings", "currencies",
    "customer_contacts", "customer_credit_applications", "customer_credit_lines",
    "customer_credit_tax", "customer_credits", "customers", "deposit_fees", "deposit_items",
    "deposits", "direct_deposit_entries", "direct_deposit_files", "document_labels", "email_log",
    "email_templates", "employee_local_taxes", "employee_pay_lines", "employee_workers_comp",
    "employees", "employer_suta_rates", "estimate_line_items", "estimates", "exchange_rates",
    "filings", "fixed_asset_depreciation", "fixed_assets", "form_1099_accounts",
    "form_1099_settings", "form_941_adjustments", "garnishments", "import_profiles",
    "invoice_line_items", "invoice_payment_links", "invoices", "journal_entries",
    "journal_entry_lines", "local_tax_brackets", "local_tax_definitions", "locations",
    "mileage_entries", "mileage_rates", "new_hire_reports", "pay_run_hidden_columns", "pay_runs",
    "paycheck_reissues", "payments", "payroll_items", "payroll_item_splits", "payroll_local_taxes",
    "payroll_wage_allocations", "prior_payroll", "product_categories", "products",
    "project_employees", "projects", "pto_ledger", "purchase_order_line_items",
    "purchase_order_receipt_items", "purchase_order_receipts", "purchase_orders", "receipts",
    "received_payments", "recurring_bills", "recurring_invoices", "recurring_journal_entries",
    "sales_order_line_items", "sales_orders", "sales_receipt_lines", "sales_receipt_tax",
    "sales_receipts", "sales_tax_collected", "sales_tax_filings", "saved_reports", "services",
    "simplefin_account_mappings", "state_suta_tables", "state_tax_brackets", "state_tax_tables",
    "stock_adjustments", "tax_jurisdictions", "tax_payments", "tax_rates", "time_entries",
    "vehicles", "vendor_credit_applications", "vendor_credit_lines", "vendor_credits",
    "vendor_payments", "vendors", "withholding_reclassifications", "workers_comp_classes",
};

constexpr std::array<std::string_view, 12> kSummaryTables = {
    "customers", "invoices", "estimates", "vendors", "bills", "products",
    "services", "projects", "employees", "accounts", "journal_entries", "recurring_invoices",
};

// Room for any path a person picks; a longer one is shown cut.
constexpr std::size_t kLongestPathShown = 1000;

std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }
std::unexpected<AppError> plain(const AppError& e) { return plain(e.message); }

// The text as stored, with bytes that are not UTF-8 replaced by U+FFFD; `spare` holds a repaired
// copy when one is needed.
std::string_view as_utf8(std::string_view text, std::string& spare) {
  if (unicode::is_valid_utf8(text)) return text;
  spare = unicode::repair_utf8(text);
  return spare;
}

// One table read whole: "SELECT * FROM {name}" (the name checked against the list first) and the
// columns that leave, in table order.
struct TableRead {
  db::Statement statement;
  std::vector<int> columns;
};

// A column that holds a secret in some rows only, shown masked: the SQL expression, on the row,
// that stands for it. A vendor's tax ID of the type "ssn" is a sole proprietor's social security
// number, shown as its last four digits (nothing of it while it is sealed); an employer number is
// shown as it is.
std::optional<std::string_view> masked_column_sql(std::string_view table_name, std::string_view column_name) {
  static constexpr std::string_view kVendorTaxId =
      "CASE WHEN tax_id_type = 'ssn' AND tax_id IS NOT NULL AND tax_id <> '' THEN "
      "CASE WHEN substr(tax_id, 1, 4) = 'ENC:' THEN '\u2022\u2022\u2022-\u2022\u2022-\u2022\u2022\u2022\u2022' "
      "ELSE '\u2022\u2022\u2022-\u2022\u2022-' || substr(replace(replace(tax_id, '-', ''), ' ', ''), -4) END "
      "ELSE tax_id END";
  if (table_name == "vendors" && column_name == "tax_id") return kVendorTaxId;
  return std::nullopt;
}

Result<TableRead> open_table(db::Connection& conn, std::string_view name) {
  if (auto allowed = ensure_table_exportable(name); !allowed) return fail(std::move(allowed.error()));
  auto st = db::open_cursor(conn, fmt::format("SELECT * FROM {}", name));
  if (!st) return plain(st.error());
  const auto leaving = [&](db::Statement statement) {
    std::vector<int> columns;
    for (int i = 0; i < statement.column_count(); ++i)
      if (!audit_service::is_secret_column(name, statement.column_name(i))) columns.push_back(i);
    return TableRead{std::move(statement), std::move(columns)};
  };
  // A column masked in some rows is read through its mask, under its own name.
  std::string listed;
  bool masked = false;
  for (int i = 0; i < st->column_count(); ++i) {
    const std::string column(st->column_name(i));
    if (i > 0) listed += ", ";
    if (const auto sql = masked_column_sql(name, column)) {
      listed += fmt::format("({}) AS \"{}\"", *sql, column);
      masked = true;
    } else {
      listed += fmt::format("\"{}\"", column);
    }
  }
  if (!masked) return leaving(std::move(*st));
  auto through_masks = db::open_cursor(conn, fmt::format("SELECT {} FROM {}", listed, name));
  if (!through_masks) return plain(through_masks.error());
  return leaving(std::move(*through_masks));
}

// --- CSV ---------------------------------------------------------------------------------------

void append_csv_text(std::string& out, std::string_view stored) {
  std::string spare;
  // A spreadsheet opening the export must not run a cell as a formula.
  csv::append_cell(out, as_utf8(stored, spare), csv::Formulas::guarded);
}

// The column's type is looked at first, so its read cannot fail.
void append_csv_field(std::string& out, const db::Statement& row, int col) {
  switch (row.column_type(col)) {
    case db::ColumnType::integer: out += std::to_string(*row.get_int64(col)); break;
    case db::ColumnType::real: out += number_text::decimal_text(*row.get_real(col)); break;
    case db::ColumnType::text: append_csv_text(out, row.text_view(col)); break;
    case db::ColumnType::blob: out += "[BLOB]"; break;
    case db::ColumnType::null: break;
  }
}

// --- JSON --------------------------------------------------------------------------------------

}  // namespace

void append_json_string_body(std::string& out, std::string_view text) {
  // The export's bytes are the text's own: a stored text is made UTF-8 before it gets here, and
  // a text escaped in pieces may be cut inside a character, whose halves must not be replaced.
  append_json_text_body(out, text, BrokenUtf8::kept);
}

namespace {

void append_json_string(std::string& out, std::string_view stored) {
  std::string spare;
  out += '"';
  append_json_string_body(out, as_utf8(stored, spare));
  out += '"';
}

// The column's type is looked at first, so its read cannot fail.
void append_json_value(std::string& out, const db::Statement& row, int col) {
  switch (row.column_type(col)) {
    case db::ColumnType::integer: out += std::to_string(*row.get_int64(col)); break;
    case db::ColumnType::real: {
      const auto text = number_text::json_real_text(*row.get_real(col));
      out += text ? *text : "null";
      break;
    }
    case db::ColumnType::text: append_json_string(out, row.text_view(col)); break;
    case db::ColumnType::blob: {
      const std::string_view bytes = row.blob_view(col);
      out += '"';
      out += base64::encode(std::span<const unsigned char>(
          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
      out += '"';
      break;
    }
    case db::ColumnType::null: out += "null";
  }
}

// The punctuation of the two layouts: the indented one breaks every member onto a line of its own
// at two spaces per level.
class Layout {
 public:
  Layout(std::string& out, DocumentLayout layout) : out_(out), indented_(layout == DocumentLayout::indented) {}
  // Before a member at `depth`: the comma after the one before it, then its line.
  void member(int depth, bool first) {
    if (!first) out_ += ',';
    line(depth);
  }
  void key(std::string_view name) {
    append_json_string(out_, name);
    out_ += indented_ ? ": " : ":";
  }
  // Before the closing bracket of a container at `depth` that had members.
  void close(int depth, char bracket) {
    line(depth);
    out_ += bracket;
  }

 private:
  void line(int depth) {
    if (!indented_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }
  std::string& out_;
  bool indented_;
};

// What is written goes on in pieces of about this size: an export's memory stays that of a piece,
// whatever the size of the books.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Hands `out` on once it holds a piece, and starts it again.
Status spill_piece(std::string& out, const PutText& put) {
  if (out.size() < kPieceBytes) return {};
  if (auto given = put(out); !given) return given;
  out.clear();
  return {};
}

// Hands on the rest of `out`.
Status put_rest(std::string& out, const PutText& put) {
  if (out.empty()) return {};
  auto given = put(out);
  out.clear();
  return given;
}

// A sink that gathers every piece into `text`.
PutText text_sink(std::string& text) {
  return [&text](std::string_view piece) -> Status {
    text.append(piece);
    return {};
  };
}

Result<bool> table_exists(db::Connection& conn, std::string_view name) {
  auto found = db::query_int64(conn, "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name=?1", name);
  if (!found) return fail(std::move(found.error()));
  return found->value_or(0) != 0;
}

// Every table's member, each an array of row objects, after the leading members. `spill` is
// offered what is written after each row.
Status append_tables(db::Connection& conn, const std::vector<std::string>& names, Layout& layout,
                     std::string& out, const std::function<Status()>& spill) {
  for (const std::string& name : names) {
    if (auto allowed = ensure_table_exportable(name); !allowed) return allowed;
    layout.member(1, false);
    layout.key(name);
    // A table gone since the listing, or a failed look, is an empty array.
    const auto exists = table_exists(conn, name);
    if (!exists || !*exists) {
      out += "[]";
      continue;
    }
    auto table = open_table(conn, name);
    if (!table) return fail(std::move(table.error()));
    out += '[';
    bool first_row = true;
    auto read = db::each_row(table->statement, [&](const db::Statement& row) -> Status {
      layout.member(2, first_row);
      first_row = false;
      out += '{';
      bool first_column = true;
      for (const int col : table->columns) {
        layout.member(3, first_column);
        first_column = false;
        layout.key(row.column_name(col));
        append_json_value(out, row, col);
      }
      if (!first_column) layout.close(2, '}');
      else out += '}';
      return spill();
    });
    if (!read) return plain(read.error());
    if (!first_row) layout.close(1, ']');
    else out += ']';
  }
  return {};
}

// Renames the finished copy to its name: over an empty file that is there, else only while the
// name is free, so a file that appeared meanwhile is never replaced.
int put_in_place(const fs::path& part, const fs::path& target, bool over_empty) {
  if (over_empty) return ::rename(part.c_str(), target.c_str()) == 0 ? 0 : errno;
  return ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

}  // namespace

std::span<const std::string_view> export_allow_list() { return kAllowList; }

Status ensure_table_exportable(std::string_view name) {
  if (std::ranges::find(kAllowList, name) == kAllowList.end())
    return plain(fmt::format("Table '{}' is not in the allowed export list",
                             unicode::echoed(name)));
  return {};
}

Result<std::vector<std::string>> list_exportable_tables(db::Database& db) {
  auto conn = db.lock();
  auto st = db::open_cursor(
      conn, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  if (!st) return plain(st.error());
  std::vector<std::string> names;
  // A failure part way ends the list with what was read.
  (void)db::each_row(*st, [&](const db::Statement& row) -> Status {
    auto name = row.get_text(0);
    if (name && std::ranges::find(kAllowList, *name) != kAllowList.end()) names.push_back(std::move(*name));
    return {};
  });
  return names;
}

Result<std::int64_t> count_table_rows(db::Database& db, std::string_view name) {
  if (auto allowed = ensure_table_exportable(name); !allowed) return fail(std::move(allowed.error()));
  auto conn = db.lock();
  auto count = db::query_int64(conn, fmt::format("SELECT COUNT(*) FROM {}", name));
  if (!count) return plain(count.error());
  return count->value_or(0);
}

std::vector<TableRowCount> exportable_table_counts(db::Database& db) {
  auto names = list_exportable_tables(db);
  std::vector<TableRowCount> out;
  if (!names) return out;
  for (auto& name : *names) {
    const auto count = count_table_rows(db, name);
    out.push_back({std::move(name), count.value_or(0)});
  }
  return out;
}

std::vector<TableRowCount> export_summary(db::Database& db) {
  std::vector<TableRowCount> out;
  for (const std::string_view name : kSummaryTables)
    out.push_back({std::string(name), count_table_rows(db, name).value_or(0)});
  return out;
}

Status write_table_csv(db::Database& db, std::string_view name, const PutText& put) {
  // Its rows leave as fast as `put` takes them, which may be slowly: read beside the company's work.
  return db::read_beside(db, [&](db::Database& from) -> Status {
    auto conn = from.lock();
    auto table = open_table(conn, name);
    if (!table) return fail(std::move(table.error()));
    std::string out;
    for (std::size_t i = 0; i < table->columns.size(); ++i) {
      // Column names are the schema's own, written as they stand, never quoted.
      if (i > 0) out += ',';
      out += table->statement.column_name(table->columns[i]);
    }
    out += '\n';
    auto read = db::each_row(table->statement, [&](const db::Statement& row) -> Status {
      for (std::size_t i = 0; i < table->columns.size(); ++i) {
        if (i > 0) out += ',';
        append_csv_field(out, row, table->columns[i]);
      }
      out += '\n';
      return spill_piece(out, put);
    });
    if (!read) return plain(read.error());
    return put_rest(out, put);
  });
}

Result<std::string> build_table_csv(db::Database& db, std::string_view name) {
  std::string text;
  if (auto written = write_table_csv(db, name, text_sink(text)); !written) return fail(std::move(written.error()));
  return text;
}

std::string with_default_extension(std::string_view path, std::string_view extension) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty()) return std::string(path);
  const auto dot = last.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && last != "..") return std::string(path);
  return fmt::format("{}.{}", path, extension);
}

Status write_export_document(db::Database& db, DocumentLayout layout, const PutText& put) {
  // One read from the listing of the tables to the last row, beside the company's work: the
  // document is the books at one moment, and no posting waits for however long `put` takes.
  return db::read_beside(db, [&](db::Database& from) -> Status {
    auto names = list_exportable_tables(from);
    if (!names) return fail(std::move(names.error()));
    auto conn = from.lock();
    std::string out;
    Layout body(out, layout);
    out += '{';
    body.member(1, true);
    body.key("version");
    append_json_string(out, "2.0");
    body.member(1, false);
    body.key("app_version");
    append_json_string(out, kVersion);
    body.member(1, false);
    body.key("exported_at");
    append_json_string(out, clock::rfc3339_utc(clock::now()));
    if (auto tables = append_tables(conn, *names, body, out, [&] { return spill_piece(out, put); }); !tables)
      return fail(std::move(tables.error()));
    body.close(0, '}');
    return put_rest(out, put);
  });
}

Result<std::string> build_export_document(db::Database& db, DocumentLayout layout) {
  std::string text;
  if (auto written = write_export_document(db, layout, text_sink(text)); !written)
    return fail(std::move(written.error()));
  return text;
}

Status save_export_pieces(std::string_view path, const std::function<Status(const PutText&)>& produce) {
  // A path no system takes is not echoed whole.
  const std::string prefix = fmt::format("Couldn't save {}: ", unicode::clip_for_message(path, kLongestPathShown));
  auto staged = file_io::StagedFile::write_pieces(
      path, [&](const file_io::StagedFile::PutPiece& piece) { return produce(piece); }, {.failure_prefix = prefix});
  if (!staged) return plain(staged.error());
  if (auto placed = staged->place(); !placed) return plain(placed.error());
  return {};
}

Status save_export_text(std::string_view path, std::string_view text) {
  // A path no system takes is not echoed whole.
  const std::string prefix = fmt::format("Couldn't save {}: ", unicode::clip_for_message(path, kLongestPathShown));
  auto saved = file_io::replace_file_contents(path, text, {.failure_prefix = prefix});
  if (!saved) return plain(saved.error());
  return {};
}

Status create_database_backup(db::Database& db, const std::string& backup_path) {
  constexpr std::string_view kFailed = "Backup failed: ";
  if (auto target = file_io::check_write_target(backup_path, {.failure_prefix = kFailed}); !target)
    return plain(target.error());
  const fs::path target(backup_path);
  std::error_code ec;
  // A file there already is kept unless it is empty; a link is never followed.
  const auto there = fs::symlink_status(target, ec);
  bool over_empty = false;
  if (!ec && fs::exists(there)) {
    const bool empty_file = fs::is_regular_file(there) && fs::file_size(target, ec) == 0 && !ec;
    if (!empty_file) return plain(fmt::format("{}output file already exists", kFailed));
    over_empty = true;
  }

  // The copy is made and checked under a name of its own beside the target, and takes the chosen
  // name only once it is known sound.
  std::random_device random;
  const fs::path part =
      target.parent_path() / fmt::format(".velquorn-backup-{:08x}{:08x}.part", random(), random());
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove(part, ignored);
  };
  if (auto copied = backup::vacuum_into(db, part); !copied) {
    discard();
    return fail(std::move(copied.error()));
  }
  auto verified = backup::verify_database_file(part);
  if (!verified) {
    discard();
    return plain(fmt::format("Backup could not be verified and was discarded: {}", verified.error().message));
  }
  if (!*verified) {
    discard();
    return plain(
        "Backup failed integrity verification (SQLite reported corruption). The file was discarded — "
        "please try again.");
  }
  if (const int error = put_in_place(part, target, over_empty); error != 0) {
    discard();
    if (error == EEXIST) return plain(fmt::format("{}output file already exists", kFailed));
    return plain(fmt::format("{}{}", kFailed, file_io::os_error_text(error)));
  }
  // A backup made for a browser goes on to it; one that could not be handed over is not kept.
  if (auto handed = file_io::hand_on_placed(target); !handed) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return handed;
  }
  return {};
}

}  // namespace velquorn::export_service
