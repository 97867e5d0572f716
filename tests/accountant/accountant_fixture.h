#pragma once
// The accountant tests' installation: a data root with companies.json and the business's company
// open as the `db` state, every command of the program in the table, and the restart replaced by a
// counter. Copies are opened the real way (open_accountant_copy) and then opened as the next start
// would open them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "company/company_test_support.h"
#include "db/migrator.h"
#include "services/accountant_copy/accountant_changes_service.h"
#include "services/accountant_copy/accountant_file.h"
#include "services/accountant_copy/accountant_seal.h"

namespace velquorn::test {

namespace fs = std::filesystem;
namespace af = accountant_file;

constexpr const char* kA = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
constexpr std::string_view kPassphrase = "river-stone-lamp-cloud";

// Secrets planted in the business's books, none of which may reach the accountant.
const std::vector<std::string> kSecrets = {
    "SMTP-PASSWORD-7f3a",  "sk_live_PAYMENTKEY91", "whsec_WEBHOOK42",  "SIMPLEFIN-BRIDGE-TOKEN",
    "QBWC-PASSWORD-55",    "APP-PASSWORD-HASH-1",  "USER-PASSWORD-HASH", "SSN-CIPHER-123",
    "ROUTING-NUMBER-0210", "ACCOUNT-NUMBER-9876",  "OFFSET-ACCOUNT-4455", "VAULT-SALT-XYZ",
    "VAULT-HASH-ABC",      "DEVICE-TOKEN-HASH"};

class AccountantCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "companies" / kA);
    fs::create_directories(staging_dir());
    fs::create_directories(out_dir());
    db = fresh_company(root() / "companies" / kA);
    sql(*db, "UPDATE company_settings SET company_name = 'Alpha Books' WHERE id = 1");
    write_bytes(root() / "companies.json",
                company_registry_service::registry_text(
                    {kA, {{kA, "Alpha (registry)", "2024-01-02T03:04:05"}}}));
    registry_before = read_bytes(root() / "companies.json");

    states.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
    states.manage(std::make_shared<app::DataRoot>(root()));
    // The staging copy goes to the company's folder; a quote in its path must do no harm.
    states.manage(std::make_shared<app::CompanyDir>(staging_dir()));
    previous_hook = platform::replace_restart_hook([this] { ++restarts; });
  }
  void TearDown() override { platform::replace_restart_hook(std::move(previous_hook)); }

  const fs::path& root() const { return dir.path(); }
  fs::path staging_dir() const { return root() / "Bob's books"; }
  fs::path out_dir() const { return root() / "out"; }

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }

  void plant_secrets() {
    sql(*db, "INSERT OR REPLACE INTO email_settings (id, smtp_password) VALUES (1, 'SMTP-PASSWORD-7f3a')");
    sql(*db,
        "INSERT OR REPLACE INTO payment_settings (id, stripe_secret_key, stripe_webhook_secret) "
        "VALUES (1, 'sk_live_PAYMENTKEY91', 'whsec_WEBHOOK42')");
    sql(*db,
        "INSERT OR REPLACE INTO simplefin_connection (id, access_url) "
        "VALUES (1, 'https://SIMPLEFIN-BRIDGE-TOKEN@bridge.example/simplefin')");
    sql(*db,
        "INSERT INTO qbwc_connections (app_name, app_url, username, password) "
        "VALUES ('Shop', 'https://shop.example/qbwc', 'shop', 'QBWC-PASSWORD-55')");
    sql(*db, "UPDATE auth_settings SET password_hash = 'APP-PASSWORD-HASH-1', is_enabled = 1 WHERE id = 1");
    sql(*db,
        "INSERT INTO users (login, display_name, password_hash) "
        "VALUES ('clerk', 'Clerk', 'USER-PASSWORD-HASH')");
    sql(*db,
        "INSERT INTO paired_devices (device_name, token_hash) VALUES ('Laptop', 'DEVICE-TOKEN-HASH')");
    sql(*db,
        "INSERT INTO employees (id, first_name, last_name, pay_rate, bank_routing_number, "
        "bank_account_number, ssn_encrypted) VALUES (5, 'Eve', 'Stone', 52000, "
        "'ROUTING-NUMBER-0210', 'ACCOUNT-NUMBER-9876', 'SSN-CIPHER-123')");
    sql(*db,
        "INSERT OR REPLACE INTO direct_deposit_settings (id, offset_account) "
        "VALUES (1, 'OFFSET-ACCOUNT-4455')");
    sql(*db,
        "UPDATE encryption_settings SET key_salt = 'VAULT-SALT-XYZ', key_hash = 'VAULT-HASH-ABC' "
        "WHERE id = 1");
  }

  // The files of a folder, by name.
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The database inside a copy file, decrypted.
  static std::string decrypted(const fs::path& file, std::string_view passphrase) {
    const std::string bytes = read_bytes(file);
    auto copy = af::read_copy_container(bytes);
    EXPECT_TRUE(copy);
    if (!copy) return {};
    auto opened = accountant_seal::open_container(copy->parts, passphrase);
    EXPECT_TRUE(opened && *opened);
    return opened && *opened ? **opened : std::string();
  }

  // Seals a database file as a copy with the given manifest schema version.
  static void seal_as_copy(const fs::path& db_file, const fs::path& out, std::int64_t schema,
                           std::string_view payload_override = {}) {
    const std::string payload =
        payload_override.empty() ? read_bytes(db_file) : std::string(payload_override);
    af::Manifest m{1, "Crafted Books", "2025-01-01 09:00", schema, "2.2.3"};
    auto file = accountant_seal::seal_file(af::kCopyMagic, af::manifest_text(m), payload, kPassphrase);
    ASSERT_TRUE(file);
    write_bytes(out, *file);
  }

  // A closed company database marked as a copy, ready to be sealed by hand.
  fs::path marked_database(std::string_view name, const std::string& extra_sql = "") {
    const fs::path folder = root() / "crafted" / std::string(name);
    fs::create_directories(folder);
    {
      auto made = fresh_company(folder);
      sql(*made,
          "INSERT INTO accountant_copy (id, company_name, exported_at, app_version, copy_id) "
          "VALUES (1, 'Crafted Books', '2025-01-01 09:00', '2.2.3', 'c0ffee')");
      sql(*made, "PRAGMA journal_mode = DELETE");
    }
    if (!extra_sql.empty()) {
      RawDb raw(folder / "accounting.db");
      raw.exec(extra_sql);
    }
    return folder / "accounting.db";
  }

  TempDir dir;
  std::unique_ptr<db::Database> db;
  app::StateRegistry states;
  app::CommandTable table = app::build_command_table();
  int restarts = 0;
  platform::RestartHook previous_hook;
  std::string registry_before;
};

}  // namespace velquorn::test
