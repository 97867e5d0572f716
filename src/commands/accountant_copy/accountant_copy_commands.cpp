#include "commands/accountant_copy/accountant_copy_commands.h"

#include <openssl/crypto.h>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "db/database.h"
#include "platform/restart.h"
#include "services/accountant_copy/accountant_copy_service.h"
#include "services/accountant_copy/accountant_entries_service.h"

namespace velquorn {

namespace accountant_copy_commands {

namespace {

// The passphrase leaves memory with the command.
struct Wipe {
  std::string& s;
  ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
};

}  // namespace

Result<Manifest> export_accountant_copy(app::CompanyDir& dir, db::Database& db, std::string path,
                                        std::string passphrase) {
  Wipe wipe{passphrase};
  return accountant_copy_service::export_accountant_copy(db, dir.path, path, passphrase);
}

Status open_accountant_copy(app::CompanyDir&, app::DataRoot& root, std::string path,
                            std::string passphrase) {
  Wipe wipe{passphrase};
  auto opened = accountant_copy_service::open_accountant_copy(root.path, path, passphrase);
  if (!opened) return fail(std::move(opened.error()));
  platform::restart_program();
  return {};
}

Result<std::string> suggest_accountant_passphrase() { return accountant_file::suggest_passphrase(); }

Result<accountant_file::ChangesManifest> export_accountant_changes(db::Database& db,
                                                                   std::string path,
                                                                   std::string passphrase) {
  Wipe wipe{passphrase};
  return accountant_entries_service::export_accountant_changes(db, path, passphrase);
}

Result<accountant_import_service::ChangesPreview> preview_accountant_changes(
    db::Database& db, std::string path, std::string passphrase) {
  Wipe wipe{passphrase};
  return accountant_import_service::preview_accountant_changes(db, path, passphrase);
}

Result<std::vector<std::int64_t>> import_accountant_changes(db::Database& db, std::string path,
                                                            std::string passphrase) {
  Wipe wipe{passphrase};
  return accountant_import_service::import_accountant_changes(db, path, passphrase);
}

}  // namespace accountant_copy_commands

void register_accountant_copy_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ac = accountant_copy_commands;
  constexpr auto Async = app::CommandKind::Async;
  // The copy is read out of the company and saved on this machine; the record of the copy sent is
  // all it writes (in a copy too: the review-only rule lets it through).
  table.add("export_accountant_copy",
            app::Contract{Area::books, Effect::write}.unrouted().own_rule_in_copy(),
            Async,
            &ac::export_accountant_copy, state<app::CompanyDir>("dataDir"),
            state<db::Database>("db"), arg<std::string>("path"), arg<std::string>("passphrase"));
  // Looking at and opening a copy work on files and the list of companies of this machine.
  table.add("peek_accountant_copy",
            app::Contract{Area::none, Effect::local}.unrouted(),
            Async, &accountant_copy_service::peek_accountant_copy,
            arg<std::string>("path"));
  table.add("open_accountant_copy",
            app::Contract{Area::none, Effect::local}.unrouted(),
            Async, &ac::open_accountant_copy,
            state<app::CompanyDir>("activeDir"), state<app::DataRoot>("root"),
            arg<std::string>("path"), arg<std::string>("passphrase"));
  const auto db = state<db::Database>("db");
  // The accountant's own entries in a copy: listed, and removed by a rule of their own (only the
  // accountant's), so that the review-only rule of a copy lets the removal through.
  table.add("get_accountant_entries",
            app::Contract{Area::books, Effect::read}.unrouted(),
            Async, &accountant_entries_service::load_accountant_entries,
            db);
  table.add("remove_accountant_entry",
            app::Contract{Area::books, Effect::write}.unrouted().own_rule_in_copy(),
            Async,
            &accountant_entries_service::remove_accountant_entry, db, arg<std::int64_t>("entryId"));
  // The changes file is read out of the copy and saved here; the copy itself is not changed.
  table.add("export_accountant_changes", app::Contract{Area::books, Effect::file}.unrouted(), Async,
            &ac::export_accountant_changes, db, arg<std::string>("path"),
            arg<std::string>("passphrase"));
  table.add("peek_accountant_changes", app::Contract{Area::none, Effect::local}.unrouted(), Async,
            &accountant_import_service::peek_accountant_changes, arg<std::string>("path"));
  table.add("preview_accountant_changes", app::Contract{Area::books, Effect::read}.unrouted(), Async,
            &ac::preview_accountant_changes, db, arg<std::string>("path"),
            arg<std::string>("passphrase"));
  // Posting the accountant's entries is a write of the books, refused inside a copy.
  table.add("import_accountant_changes", app::Contract{Area::books, Effect::write}.unrouted(), Async,
            &ac::import_accountant_changes, db, arg<std::string>("path"),
            arg<std::string>("passphrase"));
  table.add("suggest_accountant_passphrase",
            app::Contract{Area::none, Effect::local}.unrouted(),
            app::CommandKind::Sync,
            &ac::suggest_accountant_passphrase);
}

}  // namespace velquorn
