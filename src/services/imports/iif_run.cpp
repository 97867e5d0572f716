// The import of a whole IIF file, and its preview: the same parser, list step, resolvers and
// writer, the preview with a context that writes nothing.
//
// Each step of a run (the lists, then each transaction) is a transaction of its own, or a
// savepoint of the caller's when one is already open, so a refused or failing step leaves
// nothing behind in either case, and a commit that fails is rolled back rather than left open.
// The already-imported test runs inside the step, under the connection's lock, so of two runs of
// one file the second sees what the first wrote instead of failing on the unique key.
#include <fmt/format.h>

#include <algorithm>

#include "common/abandon.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "services/imports/iif_import_service.h"

namespace velquorn::iif_import_service {

namespace {

std::string displayed_without_validation(const AppError& e) {
  if (e.kind == ErrorKind::Validation) return e.message;
  return e.to_string();
}

// Transactions judged in one part of a preview, under one hold of the company.
constexpr std::size_t kPreviewPart = 200;

}  // namespace

namespace {

Result<IifImportResult> import_parsed(db::Database& db, Result<ParsedIifFile> parsed,
                                      const IifImportOptions& options) {
  if (!parsed) return fail(parsed.error());
  auto made = new_import_context(db, options, *parsed, false);
  if (!made) return fail(made.error());
  IifImportContext& ctx = **made;
  const auto keys = iif_transaction_keys(parsed->transactions);

  IifImportResult result;
  result.warnings = parsed->warnings;

  // A step undone: its counts go back and no cached id may name a row that no longer exists.
  auto undo = [&](const IifCounters& saved) -> Status {
    ctx.created = saved;
    return reset_resolution_caches(ctx);
  };

  {
    if (auto r = abandon::check(); !r) return fail(r.error());
    const IifCounters saved = ctx.created;
    Status step = [&]() -> Status {
      auto c = db.lock();
      auto tx = db::Transaction::begin(c);
      if (!tx) return fail(tx.error());
      if (auto r = import_list_records(ctx, *parsed); !r) return r;
      return tx->commit();
    }();
    if (!step) {
      result.errors.push_back(fmt::format("Lists: {}", step.error().to_string()));
      if (auto r = undo(saved); !r) return fail(r.error());
    }
  }

  for (std::size_t p = 0; p < parsed->transactions.size(); ++p) {
    // What earlier steps wrote stays (each whole); a new run of the file skips it as imported.
    if (auto r = abandon::check(); !r) return fail(r.error());
    const auto& t = parsed->transactions[p];
    const auto [kind, refusal] = classify_iif_transaction(t);
    const auto row = summarize_iif_transaction(t, p, kind);
    if (kind == IifDocumentKind::Skip) {
      ++result.skipped;
      continue;
    }
    const IifCounters saved = ctx.created;
    bool already = false;
    std::optional<IifCreatedDocument> made_doc;
    std::optional<AppError> run_error;  // ends the whole run
    Status step = [&]() -> Status {
      auto c = db.lock();
      auto tx = db::Transaction::begin(c);
      if (!tx) return fail(tx.error());
      auto imported = is_iif_transaction_imported(db, kind, keys[p]);
      if (!imported) {
        run_error = imported.error();
        return {};
      }
      if (*imported) {
        already = true;
        return {};
      }
      auto outcome = write_iif_transaction(ctx, kind, t, keys[p]);
      if (!outcome) return fail(outcome.error());
      if (outcome->kind == IifWriteOutcome::Kind::Refused)
        return fail(AppError::validation(outcome->refusal));
      if (auto r = tx->commit(); !r) return r;
      if (outcome->kind == IifWriteOutcome::Kind::Written) made_doc = outcome->document;
      return {};
    }();
    if (run_error) return fail(*run_error);
    if (already) {
      ++result.already_imported;
      continue;
    }
    if (!step) {
      result.errors.push_back(fmt::format("{}: {}", iif_transaction_label(row),
                                          displayed_without_validation(step.error())));
      if (auto r = undo(saved); !r) return fail(r.error());
      continue;
    }
    if (made_doc) {
      ++result.imported;
      result.created.push_back(std::move(*made_doc));
    }
  }

  result.warnings.insert(result.warnings.end(), ctx.warnings.begin(), ctx.warnings.end());
  result.customers_created = ctx.created.customers;
  result.vendors_created = ctx.created.vendors;
  result.items_created = ctx.created.items;
  result.accounts_created = ctx.created.accounts;
  return result;
}

}  // namespace

Result<IifImportResult> import_iif_file(db::Database& db, std::string_view content,
                                        const IifImportOptions& options) {
  return import_parsed(db, parse_iif_file(content), options);
}

Result<IifImportResult> import_iif_text(db::Database& db, std::string content,
                                        const IifImportOptions& options) {
  return import_parsed(db, parse_iif_text(std::move(content)), options);
}

namespace {

// The preview's rows are handed to `take` one by one in file order, and `part_done` is called
// after each part of them, once the company is free again; the preview returned holds everything
// else.
// Given `owned`, the preview keeps that text for its records rather than a copy of it.
template <class Take, class PartDone>
Result<IifPreview> preview_each(db::Database& db, std::string_view content, std::string* owned,
                                const IifImportOptions& options, Take take, PartDone part_done) {
  // The records are read out of the text given to keep, so no second copy of it is made.
  auto parsed = owned ? parse_iif_text(std::move(*owned)) : parse_iif_file(content);
  if (!parsed) return fail(parsed.error());
  auto made = new_import_context(db, options, *parsed, true);
  if (!made) return fail(made.error());
  IifImportContext& ctx = **made;
  // Each key is made as its transaction is judged, so no list of them is held.
  IifKeyMaker keys;

  // A dry run writes nothing by construction; each part of it still runs inside a transaction
  // that is never committed, so no slip of a resolver could ever reach the file. The parts are
  // bounded, and the company is free for other callers between them: a preview of a large file
  // reads as it goes rather than holding everyone else for its whole length.
  IifPreview preview;
  {
    auto c = db.lock();
    auto guard = db::Transaction::begin(c);
    if (!guard) return fail(guard.error());
    if (auto r = import_list_records(ctx, *parsed); !r) return fail(r.error());
  }
  const std::size_t count = parsed->transactions.size();
  for (std::size_t p = 0; p < count;) {
    {
      auto c = db.lock();
      auto guard = db::Transaction::begin(c);
      if (!guard) return fail(guard.error());
      for (const std::size_t end = std::min(count, p + kPreviewPart); p < end; ++p) {
        if (auto r = abandon::check(); !r) return fail(r.error());
        const auto& t = parsed->transactions[p];
        const auto [kind, refusal] = classify_iif_transaction(t);
        auto row = summarize_iif_transaction(t, p, kind);
        const std::string key = keys.next(t);  // a skipped one still counts among its like
        if (kind == IifDocumentKind::Skip) {
          row.status = "skipped";
          row.message = std::string(refusal);
        } else {
          auto imported = is_iif_transaction_imported(db, kind, key);
          if (!imported) return fail(imported.error());
          if (*imported) {
            row.status = "already_imported";
          } else {
            auto outcome = write_iif_transaction(ctx, kind, t, key);
            if (!outcome) return fail(outcome.error());
            if (outcome->kind == IifWriteOutcome::Kind::Refused) {
              row.status = "problem";
              row.message = outcome->refusal;
            } else {
              row.status = "ready";
            }
          }
        }
        take(std::move(row), count);
      }
    }
    if (auto r = part_done(); !r) return fail(r.error());
  }
  for (const auto& [key, use] : ctx.account_uses) preview.accounts.push_back(use);
  preview.customers = {ctx.existing_customers.size(),
                       {ctx.new_customers.begin(), ctx.new_customers.end()}};
  preview.vendors = {ctx.existing_vendors.size(), {ctx.new_vendors.begin(), ctx.new_vendors.end()}};
  preview.items = {ctx.existing_items.size(), {ctx.new_items.begin(), ctx.new_items.end()}};
  preview.warnings = std::move(parsed->warnings);
  preview.warnings.insert(preview.warnings.end(), ctx.warnings.begin(), ctx.warnings.end());
  return preview;
}

}  // namespace

Result<IifPreview> build_iif_preview(db::Database& db, std::string_view content,
                                     const IifImportOptions& options) {
  std::vector<IifPreviewTransaction> rows;
  auto preview = preview_each(
      db, content, nullptr, options,
      [&](IifPreviewTransaction&& row, std::size_t count) {
        if (rows.empty()) rows.reserve(count);
        rows.push_back(std::move(row));
      },
      []() -> Status { return {}; });
  if (!preview) return fail(preview.error());
  preview->transactions = std::move(rows);
  return preview;
}

Result<JsonTextOf<IifPreview>> iif_preview_text(db::Database& db, std::string content,
                                                const IifImportOptions& options) {
  JsonTextOf<IifPreview> out;
  // Room for the whole reply is asked for once so it is never copied as it grows; pages never
  // written are never given memory, and with an outlet open only the first pieces are written.
  out.text.reserve(content.size() * 2 + 1024);
  JsonWriter w(out.text);
  w.begin_object();
  w.key("transactions");
  w.begin_array();
  auto preview = preview_each(
      db, content, &content, options, [&](IifPreviewTransaction&& row, std::size_t) { w.write(row); },
      [&]() -> Status {
        if (!ReplyOutlet::pass_on(out.text))
          return fail(AppError::other("The preview was not sent: its reader went away."));
        return {};
      });
  if (!preview) return fail(preview.error());
  w.end_array();
  w.field("accounts", preview->accounts);
  w.field("customers", preview->customers);
  w.field("vendors", preview->vendors);
  w.field("items", preview->items);
  w.field("warnings", preview->warnings);
  w.end_object();
  return out;
}

}  // namespace velquorn::iif_import_service
