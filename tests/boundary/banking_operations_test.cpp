// Banking, connections, mail, documents and files through the host: every operation reachable,
// the writes finishing as their contracts say, attachments shared by the area of their record,
// stored secrets never leaving the host, outside servers and mail servers that stall answered in
// time, and printed checks numbered only with a document the client can receive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "boundary/commands/outside_exchange.h"
#include "boundary/operation_table.h"
#include "boundary/remote_company.h"
#include "common/base64.h"
#include "common/clock.h"
#include "common/error_log.h"
#include "common/https_client.h"
#include "documents/smtp_peer.h"
#include "net/client_session.h"
#include "payments/stripe_fake.h"
#include "services/storage/stored_files.h"
#include "services/sales/stripe_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/https_server.h"
#include "support/loopback_fake.h"
#include "support/pdf_reading.h"
#include "support/test_certificate.h"

namespace velquorn::test {
namespace {

namespace outside = boundary::commands::outside;
using boundary::AreaGrants;

// Every operation of these areas, as the host names them.
constexpr std::string_view kOperations[] = {
    "add_qbwc_connection", "apply_bank_rules", "categorize_bank_transaction", "categorize_bank_transfer",
    "check_import_profile_columns", "check_ocr_available", "create_bank_account", "create_bank_register_entry",
    "create_simplefin_mapping", "create_stripe_payment_link", "delete_attachment", "delete_bank_account",
    "delete_bank_reconciliation", "delete_bank_rule", "delete_import_profile", "delete_qbwc_connection",
    "delete_receipt", "delete_simplefin_mapping", "discard_receipt", "download_attachment",
    "email_customer_statement", "email_customer_statements", "email_gift_receipt", "email_giving_statement",
    "email_giving_statements", "email_pay_stub", "exclude_bank_transaction", "execute_import",
    "finalize_bank_reconciliation", "find_transaction_matches", "get_active_payment_link", "get_attachments",
    "get_bank_account", "get_bank_register", "get_bank_register_entry", "get_bank_rules", "get_bank_transaction",
    "get_check_alignment", "get_email_settings", "get_email_templates", "get_import_profiles",
    "get_last_register_entry_for_payee", "get_next_check_number", "get_payment_settings",
    "get_pending_receipts_count", "get_receipt", "get_receipt_image", "get_receipts", "get_reconciliation_report",
    "get_reconciliation_worksheet", "get_register_checks_to_print", "get_register_payees",
    "get_simplefin_connection", "get_simplefin_mappings", "import_bank_transactions", "list_bank_accounts",
    "list_bank_reconciliations", "list_bank_transactions", "list_qbwc_connections", "mark_receipt_processed",
    "match_bank_transaction", "parse_bank_file", "preview_grouped_import", "preview_iif_import",
    "process_pending_late_fees", "process_pending_reminders", "reconcile_invoice_payment", "render_1099nec_pdf",
    "render_check_alignment_test_pdf", "render_check_pdf", "render_credit_memo_pdf",
    "render_customer_statement_pdf", "render_customer_statements_pdf", "render_deposit_slip_pdf",
    "render_gift_receipt_pdf", "render_giving_batch_pdf", "render_giving_statement_pdf",
    "render_register_checks_pdf", "render_vendor_checks_pdf", "reopen_bank_reconciliation", "run_grouped_import",
    "run_iif_import", "save_bank_rule", "save_check_alignment", "save_import_profile", "scan_receipt",
    "send_entity_email", "set_reconciliation_line_cleared", "set_reconciliation_notes", "simplefin_claim_token",
    "simplefin_disconnect", "simplefin_get_accounts", "simplefin_sync", "simplefin_sync_account",
    "start_bank_reconciliation", "suggest_bank_category", "test_email_settings", "unmatch_bank_transaction",
    "update_bank_account", "update_bank_register_entry", "update_email_settings", "update_email_template",
    "update_payment_settings", "update_qbwc_connection", "update_receipt", "update_simplefin_mapping",
    "upload_attachment", "upload_receipt", "void_check",
};

constexpr std::string_view kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n";

// A mail server that greets, then never answers again.
class StallingSmtp {
 public:
  StallingSmtp() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        constexpr std::string_view kGreeting = "220 stall.example ESMTP\r\n";
        (void)!::write(fd, kGreeting.data(), kGreeting.size());
        ++connections_;
        open_.push_back(fd);
      }
    });
  }
  ~StallingSmtp() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    for (const int fd : open_) ::close(fd);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> open_;
  std::thread thread_;
};

// Lets the host's exchanges reach this test's loopback servers: its certificate trusted, and the
// plain http of the Python fakes allowed.
class LoopbackTransport final : public https_client::Transport {
 public:
  https_client::Outcome send(const https_client::Request& request) override {
    https_client::Request r = request;
    r.schemes = https_client::Schemes::HttpsOrLoopbackHttp;
    sent_.push_back(r.url);
    return inner_.send(r);
  }
  static inline std::vector<std::string> sent_;

 private:
  https_client::CurlTransport inner_{test_certificate().certificate};
};

class BankingOperations : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    RemoteCompanyTest::SetUp();
    const auto bit = [](Area a) { return AreaGrants::bit(a); };
    bea = session(9, "Bea", AreaGrants{false, bit(Area::banking), bit(Area::banking)});
    reader = session(10, "Ray", AreaGrants{false, bit(Area::purchasing), 0});
    root = session(1, "Root", AreaGrants{true, 0x1f, 0x1f});
    LoopbackTransport::sent_.clear();
    outside::set_transport_factory_for_tests([] { return std::make_unique<LoopbackTransport>(); });
    bank = add_bank_account(*db, "1010");
  }
  void TearDown() override {
    outside::set_transport_factory_for_tests({});
    outside::set_outside_limits_for_tests(std::nullopt);
    clock::set_fixed(std::nullopt);
    RemoteCompanyTest::TearDown();
  }

  std::int64_t id_of(const json& reply) {
    const json& id = reply.is_object() && reply.contains("id") ? reply["id"] : reply;
    EXPECT_TRUE(id.is_number_integer()) << reply.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  json register_entry(std::string_view type, double amount, bool to_print = false) const {
    return json{{"bank_account_id", bank},
                {"entry_type", type},
                {"date", "2024-06-03"},
                {"amount", amount},
                {"category_account_id", account_id(*db, "6400")},
                {"payee", "Birch Paper"},
                {"to_print", to_print}};
  }
  std::int64_t entry(std::string_view type, double amount, bool to_print = false) {
    return id_of(ask(bea, "create_bank_register_entry", {{"entry", register_entry(type, amount, to_print)}}));
  }
  std::int64_t line(double amount, std::string_view description) {
    exec_sql(*db, fmt::format("INSERT INTO bank_transactions (bank_account_id, transaction_date, description, "
                              "amount, reconciliation_status) VALUES ({}, '2024-06-03', '{}', {}, 'unreconciled')",
                              bank, description, amount));
    return query_int(*db, "SELECT MAX(id) FROM bank_transactions");
  }
  std::int64_t attachment(std::string_view entity_type, std::string_view name = "x.pdf") {
    return id_of(ask(root, "upload_attachment",
                     {{"entity_type", entity_type}, {"entity_id", 1}, {"original_name", name},
                      {"file_data_base64", base64::encode(kPdf)}}));
  }
  void configure_email(int port, std::string_view password = "s3cret") {
    exec_sql(*db, fmt::format("UPDATE email_settings SET smtp_host = '127.0.0.1', smtp_port = {}, smtp_username = "
                              "'billing', smtp_password = '{}', smtp_encryption = 'none', from_email = "
                              "'billing@example.com', from_name = 'Billing', is_configured = 1 WHERE id = 1",
                              port, password));
  }
  // Encryption on, under a password the host holds while `unlocked`.
  void encrypt(bool unlocked) {
    ASSERT_TRUE(credential_service::enable_encryption(*db, host_key, "correct horse"));
    for (auto* who : {&ann, &bea, &root}) who->host_key = unlocked ? &host_key : nullptr;
  }

  security::SessionKey host_key;
  boundary::RemoteSession bea, reader, root;
  std::int64_t bank = 0;
};

TEST_F(BankingOperations, AnAdministratorReachesEveryOperationWithoutArguments) {
  ASSERT_EQ(std::size(kOperations), 109u);
  for (const auto name : kOperations) {
    SCOPED_TRACE(std::string(name));
    const auto* op = boundary::find_operation(name);
    ASSERT_NE(op, nullptr);
    const json reply = ask(root, name, nullptr);
    if (reply.contains("err")) {
      EXPECT_NE(reply["err"]["code"], "not_available") << reply.dump();
    }
  }
  EXPECT_TRUE(LoopbackTransport::sent_.empty()) << "nothing without arguments reaches an outside server";
}

TEST_F(BankingOperations, AttachmentsAreSharedByTheAreaOfTheirRecord) {
  const auto bill_file = attachment("bill");
  const auto pay_file = attachment("employee");
  const auto odd_file = attachment("widget");
  struct Case {
    boundary::RemoteSession* who;
    std::string_view operation;
    json args;
    std::string_view code;  // empty: answered
    std::string_view message;
  };
  const json bill_list = {{"entity_type", "bill"}, {"entity_id", 1}};
  const json upload_bill = {{"entity_type", "bill"}, {"entity_id", 1}, {"original_name", "y.pdf"},
                            {"file_data_base64", base64::encode(kPdf)}};
  const std::vector<Case> cases = {
      {&ann, "get_attachments", bill_list, "", ""},
      {&ann, "download_attachment", {{"attachment_id", bill_file}}, "", ""},
      {&ann, "upload_attachment", upload_bill, "", ""},
      {&reader, "get_attachments", bill_list, "", ""},
      {&reader, "download_attachment", {{"attachment_id", bill_file}}, "", ""},
      {&reader, "upload_attachment", upload_bill, "not_permitted", "You can look at purchasing, but not change it."},
      {&reader, "delete_attachment", {{"attachment_id", bill_file}}, "not_permitted",
       "You can look at purchasing, but not change it."},
      {&bea, "get_attachments", bill_list, "not_permitted", "You don't have access to purchasing."},
      {&ann, "get_attachments", {{"entity_type", "employee"}, {"entity_id", 1}}, "not_permitted",
       "You don't have access to payroll."},
      {&ann, "download_attachment", {{"attachment_id", pay_file}}, "not_permitted", "You don't have access to payroll."},
      {&ann, "get_attachments", {{"entity_type", "widget"}, {"entity_id", 1}}, "not_permitted",
       "Attachments on that kind of record aren't shared."},
      {&ann, "download_attachment", {{"attachment_id", odd_file}}, "not_permitted",
       "Attachments on that kind of record aren't shared."},
      {&root, "download_attachment", {{"attachment_id", odd_file}}, "", ""},
      {&root, "delete_attachment", {{"attachment_id", odd_file}}, "", ""},
      {&root, "delete_attachment", {{"attachment_id", odd_file}}, "not_found", "That attachment isn't there."},
      {&root, "download_attachment", {{"attachment_id", odd_file}}, "not_found", "That attachment isn't there."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.who->display_name, c.operation, c.args.dump()));
    const json reply = ask(*c.who, c.operation, c.args);
    if (c.code.empty()) {
      EXPECT_FALSE(reply.contains("err")) << reply.dump();
    } else {
      EXPECT_EQ(err_only(reply), err(c.code, c.message));
    }
  }
  const json got = ask(ann, "download_attachment", {{"attachment_id", bill_file}});
  EXPECT_EQ(got["data_base64"], base64::encode(kPdf));
  EXPECT_EQ(got["mime_type"], "application/pdf");
}

TEST_F(BankingOperations, ARefusedDownloadNeverOpensTheFile) {
  const auto file = attachment("invoice");
  const auto stored = query_text(*db, "SELECT file_path FROM attachments WHERE id = ?1", file).value_or("");
  ASSERT_TRUE(std::filesystem::remove(stored)) << stored;
  // Without the file, a read would fail; the refusal comes first and says nothing of it.
  EXPECT_EQ(err_only(ask(bea, "download_attachment", {{"attachment_id", file}})),
            err("not_permitted", "You don't have access to sales."));
  EXPECT_EQ(ask(ann, "download_attachment", {{"attachment_id", file}})["err"]["code"], "internal");
}

TEST_F(BankingOperations, UploadsAreStoredUnderTheHostsOwnNames) {
  const std::filesystem::path folder = db->path().parent_path() / "attachments";
  for (const std::string& name : {std::string("../x.pdf"), std::string("a.p d f"), std::string("x."), std::string(40, 'q') + ".pdf"}) {
    SCOPED_TRACE(name);
    const auto id = attachment("invoice", name);
    const auto file_name = query_text(*db, "SELECT file_name FROM attachments WHERE id = ?1", id).value_or("");
    const auto path = query_text(*db, "SELECT file_path FROM attachments WHERE id = ?1", id).value_or("");
    EXPECT_TRUE(stored_files::is_stored_name(file_name)) << file_name;
    EXPECT_EQ(file_name.find(".."), std::string::npos);
    EXPECT_EQ(file_name.find(' '), std::string::npos);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(query_text(*db, "SELECT original_name FROM attachments WHERE id = ?1", id), name);
  }
  // A receipt keeps only what its content shows it to be, under a name of the host's.
  const json receipt = ask(ann, "upload_receipt", {{"original_name", "../../scan.pdf"},
                                                   {"file_data", json::array({'%', 'P', 'D', 'F', '-', '1'})}});
  const auto id = id_of(receipt);
  EXPECT_TRUE(stored_files::is_stored_name(
      query_text(*db, "SELECT file_name FROM receipts WHERE id = ?1", id).value_or("")));
  EXPECT_EQ(ask(ann, "get_receipt_image", {{"id", id}}), base64::encode(std::string("%PDF-1")));
  EXPECT_EQ(ask(ann, "upload_receipt", {{"original_name", "a.pdf"}, {"file_data_base64", "JVBERi0"}})["err"]["message"],
            "The file didn't arrive whole: Invalid padding");
  EXPECT_EQ(ask(ann, "upload_receipt", json::array({"a.pdf"}))["err"]["code"], "invalid_args");
  // A stored file larger than a reply is refused before it is read.
  outside::set_outside_limits_for_tests(outside::OutsideLimits{.reply_bytes = 4096});
  EXPECT_EQ(ask(ann, "get_receipt_image", {{"id", id}})["err"]["code"], "too_large");
}

TEST_F(BankingOperations, UploadsAndDeletionsWaitForAnotherUsersMaintenance) {
  const auto file = attachment("invoice");
  ASSERT_FALSE(ask(root, "enter_maintenance", {{"force", true}}).contains("err"));
  const json upload = {{"entity_type", "invoice"}, {"entity_id", 1}, {"original_name", "y.pdf"},
                       {"file_data_base64", base64::encode(kPdf)}};
  const json closed = err("maintenance", "The books are closed for maintenance; changes must wait.");
  EXPECT_EQ(err_only(ask(ann, "upload_attachment", upload)), closed);
  EXPECT_EQ(err_only(ask(ann, "delete_attachment", {{"attachment_id", file}})), closed);
  EXPECT_FALSE(ask(ann, "download_attachment", {{"attachment_id", file}}).contains("err"));
  EXPECT_FALSE(ask(root, "upload_attachment", upload).contains("err")) << "the holder's own pass";
}

TEST_F(BankingOperations, AReconciliationIsStartedClearedFinalizedAndReopened) {
  ASSERT_GT(entry("deposit", 250), 0);
  std::size_t seen = notices().size();
  json draft = ask(bea, "start_bank_reconciliation",
                         {{"bank_account_id", bank}, {"statement_date", "2024-06-30"}, {"statement_ending_balance", 250}});
  ASSERT_EQ(draft.value("status", ""), "draft") << draft.dump();
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("bank_accounts", bank)}));
  const std::int64_t rec = draft["id"];

  json sheet = ask(bea, "get_reconciliation_worksheet", {{"reconciliation_id", rec}});
  ASSERT_TRUE(sheet.contains("lines")) << sheet.dump();
  ASSERT_EQ(sheet["lines"].size(), 1u) << sheet.dump();
  // The array form needs no member the page alone sends (its window of lines).
  EXPECT_EQ(ask(bea, "get_reconciliation_worksheet", json::array({rec})), sheet);
  const json lines = ask(bea, "get_bank_register", json::array({bank, nullptr}));
  ASSERT_TRUE(lines.is_array()) << lines.dump();
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(ask(bea, "get_bank_register", {{"bank_account_id", bank}}), lines);
  // The host answers the register's windows as the desktop does.
  const json window = ask(bea, "get_bank_register", {{"bank_account_id", bank}, {"window", {{"offset", 0}, {"limit", 10}}}});
  EXPECT_EQ(window["lines"], lines) << window.dump();
  EXPECT_EQ(window["matched"], 1);
  json cleared = ask(bea, "set_reconciliation_line_cleared",
                           json::array({rec, sheet["lines"][0]["journal_entry_line_id"], true}));
  EXPECT_EQ(cleared["difference"], 0) << cleared.dump();
  EXPECT_EQ(ask(bea, "set_reconciliation_notes", {{"reconciliation_id", rec}, {"notes", "June"}}), json(nullptr));

  seen = notices().size();
  json done = ask(bea, "finalize_bank_reconciliation", {{"reconciliation_id", rec}});
  EXPECT_EQ(done["status"], "finalized") << done.dump();
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("bank_accounts", bank)}));
  EXPECT_EQ(ask(bea, "get_reconciliation_report", {{"reconciliation_id", rec}})["cleared_balance"], 250);

  seen = notices().size();
  json reopened = ask(bea, "reopen_bank_reconciliation", {{"reconciliation_id", rec}});
  EXPECT_EQ(reopened["status"], "draft") << reopened.dump();
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("bank_accounts", bank)}));
  EXPECT_EQ(ask(bea, "list_bank_reconciliations", {{"bank_account_id", bank}}).size(), 1u);
  EXPECT_EQ(err_only(ask(bea, "get_reconciliation_worksheet", {{"id", rec}})),
            err("invalid_args", "missing field `reconciliation_id`"));
  EXPECT_EQ(ask(ann, "start_bank_reconciliation", {{"bank_account_id", bank}, {"statement_date", "2024-07-31"},
                                                    {"statement_ending_balance", 0}})["err"]["code"],
            "not_permitted");
}

TEST_F(BankingOperations, AMatchedLineStartsClearedAndTickingItAgainKeepsOneMark) {
  const auto deposit = entry("deposit", 250);
  const auto bank_line = line(250, "Alder");
  ASSERT_EQ(ask(bea, "match_bank_transaction", {{"transaction_id", bank_line}, {"journal_entry_id", deposit}}),
            json(nullptr));
  std::vector<std::string> logged;
  auto previous = error_log::replace_sink([&](std::string_view l) { logged.emplace_back(l); });
  const json draft = ask(bea, "start_bank_reconciliation",
                         {{"bank_account_id", bank}, {"statement_date", "2024-06-30"}, {"statement_ending_balance", 250}});
  ASSERT_EQ(draft.value("status", ""), "draft") << draft.dump();
  const std::int64_t rec = draft["id"];
  const json sheet = ask(bea, "get_reconciliation_worksheet", {{"reconciliation_id", rec}});
  ASSERT_EQ(sheet["lines"].size(), 1u) << sheet.dump();
  EXPECT_EQ(sheet["difference"], 0) << "the bank's own match starts cleared";
  const json line_id = sheet["lines"][0]["journal_entry_line_id"];
  const json again = ask(bea, "set_reconciliation_line_cleared",
                         {{"reconciliation_id", rec}, {"journal_entry_line_id", line_id}, {"cleared", true}});
  EXPECT_EQ(again["difference"], 0) << again.dump();
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM bank_reconciliation_items WHERE journal_entry_line_id = ?1",
                      line_id.get<std::int64_t>()),
            1);
  EXPECT_EQ(logged, std::vector<std::string>{}) << "ticking a cleared line is no database fault";
  error_log::replace_sink(std::move(previous));

  // Once a finalized reconciliation holds the line, the next one may not clear it again.
  ASSERT_EQ(ask(bea, "finalize_bank_reconciliation", {{"reconciliation_id", rec}}).value("status", ""), "finalized");
  const json next = ask(bea, "start_bank_reconciliation",
                        {{"bank_account_id", bank}, {"statement_date", "2024-07-31"}, {"statement_ending_balance", 250}});
  ASSERT_EQ(next.value("status", ""), "draft") << next.dump();
  EXPECT_EQ(err_only(ask(bea, "set_reconciliation_line_cleared",
                         {{"reconciliation_id", next["id"]}, {"journal_entry_line_id", line_id}, {"cleared", true}})),
            err("validation", "Validation error: That transaction is already cleared in another reconciliation."));
  EXPECT_EQ(query_int(*db, "SELECT reconciliation_id FROM bank_reconciliation_items WHERE journal_entry_line_id = ?1",
                      line_id.get<std::int64_t>()),
            rec);
}

TEST_F(BankingOperations, AConnectorsPasswordIsNeverSentAndKeptUnlessANewOneIsGiven) {
  const std::string qwc =
      "<QBWCXML><AppName>Shop</AppName><AppURL>https://shop.example/qbwc</AppURL><UserName>sync</UserName>"
      "<Scheduler><RunEveryNMinutes>15</RunEveryNMinutes></Scheduler></QBWCXML>";
  const std::string password = "pw-Connector-7731";
  encrypt(true);
  std::vector<json> replies;
  const auto asked = [&](std::string_view op, json args) {
    replies.push_back(ask(root, op, std::move(args)));
    return replies.back();
  };
  EXPECT_EQ(err_only(asked("add_qbwc_connection", {{"content", qwc}, {"password", "  "}})),
            err("validation", "Validation error: Enter the password the program gave you with this .qwc file."));
  const json added = asked("add_qbwc_connection", {{"content", qwc}, {"password", password}});
  ASSERT_TRUE(added.is_object()) << added.dump();
  EXPECT_EQ(added["has_password"], true);
  EXPECT_FALSE(added.contains("password"));
  const std::int64_t id = added["id"];
  const auto stored = [&] { return query_text(*db, "SELECT password FROM qbwc_connections WHERE id = ?1", id); };
  const auto first = stored();
  ASSERT_TRUE(first && first->starts_with("ENC:")) << first.value_or("(none)");
  // The same file again is the same connection.
  EXPECT_EQ(asked("add_qbwc_connection", json::array({qwc, password}))["id"], id);

  // Locked: no new password is taken, yet blanks (or none) keep the stored one, byte for byte.
  for (auto* who : {&ann, &bea, &root}) who->host_key = nullptr;
  const auto kept = stored();
  EXPECT_EQ(err_only(asked("add_qbwc_connection", {{"content", qwc}, {"password", ""}})),
            err("host_locked", "The host machine is locked, so the connector's password it keeps can't be read. "
                               "Unlock Velquorn on the host machine, then try again."));
  EXPECT_EQ(asked("update_qbwc_connection", {{"id", id}, {"password", "new-one"}, {"is_active", true}})["err"]["code"],
            "host_locked");
  const json blank = asked("update_qbwc_connection",
                           {{"id", id}, {"password", "   "}, {"run_every_minutes", nullptr}, {"is_active", true}});
  ASSERT_TRUE(blank.is_object()) << blank.dump();
  EXPECT_TRUE(blank["run_every_minutes"].is_null()) << "a null schedule clears it";
  EXPECT_EQ(blank["has_password"], true);
  EXPECT_EQ(asked("update_qbwc_connection", json::array({id, nullptr, 30, false}))["run_every_minutes"], 30);
  EXPECT_EQ(stored(), kept);
  EXPECT_EQ(err_only(asked("update_qbwc_connection", {{"id", id}, {"run_every_minutes", 0}, {"is_active", true}})),
            err("validation", "Validation error: Sync every 1 minute or more, or leave it blank."));
  EXPECT_EQ(err_only(asked("update_qbwc_connection", {{"id", id}})), err("invalid_args", "missing field `is_active`"));

  // Unlocked, a new password replaces it, still encrypted and never sent.
  root.host_key = &host_key;
  EXPECT_EQ(asked("update_qbwc_connection", {{"id", id}, {"password", "pw-Second-4410"}, {"is_active", true}})
                ["has_password"],
            true);
  EXPECT_NE(stored(), kept);
  EXPECT_TRUE(stored().value_or("").starts_with("ENC:"));
  const json listed = asked("list_qbwc_connections", nullptr);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["has_password"], true);
  EXPECT_EQ(err_only(ask(bea, "list_qbwc_connections", nullptr)), err("not_permitted", "Only an administrator can do that."));
  EXPECT_EQ(asked("delete_qbwc_connection", {{"id", 4242}}), json(nullptr));
  EXPECT_EQ(asked("delete_qbwc_connection", {{"id", id}}), json(nullptr));
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM qbwc_connections"), 0);
  for (const auto& r : replies) {
    for (const std::string& secret : {password, std::string("pw-Second-4410"), std::string("ENC:")})
      EXPECT_EQ(r.dump().find(secret), std::string::npos) << r.dump();
  }
}

TEST_F(BankingOperations, APaymentLinkIsMadeAtTheCardServerAndItsInvoiceAnnounced) {
  StripeFake card;
  ASSERT_GT(card.port(), 0);
  stripe_service::Endpoint where;
  where.base_url = card.base();
  stripe_service::set_endpoint(where);
  exec_sql(*db, "INSERT INTO customers (company_name, email) VALUES ('Alder Goods', 'alder@example.com')");
  const json made = ask(ann, "create_invoice",
                        {{"invoice", {{"invoice_number", ""}, {"customer_id", query_int(*db, "SELECT MAX(id) FROM customers")},
                                      {"invoice_date", "2024-06-01"}, {"due_date", "2024-07-01"}, {"status", "sent"},
                                      {"line_items", json::array({{{"description", "Work"}, {"quantity", 1},
                                                                   {"unit_price", 120.5}}})}}}});
  const std::int64_t invoice = id_of(made);
  EXPECT_EQ(err_only(ask(ann, "create_stripe_payment_link", {{"invoice_id", invoice}})),
            err("validation", "Online payments are not enabled. Turn on Stripe under Settings \u2192 Payments."));
  EXPECT_TRUE(card.requests().empty());
  exec_sql(*db, "UPDATE payment_settings SET stripe_enabled = 1, stripe_secret_key = 'sk_test_Loopback42' WHERE id = 1");

  const std::size_t seen = notices().size();
  const json link = ask(ann, "create_stripe_payment_link", {{"invoice_id", invoice}});
  stripe_service::set_endpoint(std::nullopt);
  ASSERT_FALSE(link.contains("err")) << link.dump();
  EXPECT_EQ(link["stripe_payment_link_id"], "plink_1") << link.dump();
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("invoices", invoice)}));
  const json sent = card.requests();
  ASSERT_EQ(sent.size(), 2u) << sent.dump();
  EXPECT_EQ(sent[0]["path"], "/v1/prices");
  EXPECT_EQ(sent[1]["path"], "/v1/payment_links");
  for (const auto& r : sent) EXPECT_EQ(r["authorization"], "Bearer sk_test_Loopback42");
  EXPECT_NE(sent[0]["body"].get<std::string>().find("unit_amount=12050"), std::string::npos) << sent[0].dump();
  EXPECT_EQ(ask(ann, "get_active_payment_link", {{"invoice_id", invoice}})["stripe_payment_link_id"], "plink_1");
  EXPECT_EQ(link.dump().find("sk_test_Loopback42"), std::string::npos);
}

TEST_F(BankingOperations, GivingMailPayStubsAndTheReminderRunReachTheMailServer) {
  SmtpPeer mail("plain");
  ASSERT_GT(mail.port(), 0);
  configure_email(mail.port());
  // Mid-June 2024: the invoice below is a day overdue, so one reminder is due today and the next
  // not for a week.
  using namespace std::chrono;
  clock::set_fixed(sys_days{year{2024} / June / 15} + hours{12});
  // A donor's gift, an employee's paycheck, and an overdue invoice with reminders on.
  exec_sql(*db, "INSERT INTO customers (company_name, email) VALUES ('Ada Giving', 'ada@example.org')");
  const auto ada = query_int(*db, "SELECT MAX(id) FROM customers");
  const json gift = ask(root, "create_sales_receipt",
                        {{"receipt", {{"customer_id", ada}, {"receipt_date", "2024-03-05"}, {"amount", 25},
                                      {"income_account_id", account_id(*db, "4000")}}}});
  const std::int64_t receipt = id_of(gift);
  const json worker = ask(root, "create_employee",
                          {{"employee", {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000},
                                         {"email", "eve@example.org"}}}});
  const std::int64_t eve = id_of(worker);
  const json run = ask(root, "create_pay_run", {{"pay_period_start", "2026-02-28"}, {"pay_period_end", "2026-03-13"},
                                               {"pay_date", "2026-03-13"}, {"employee_ids", {eve}}});
  const std::int64_t run_id = id_of(run);
  ASSERT_EQ(ask(root, "approve_pay_run", {{"id", run_id}}), json(nullptr));
  ASSERT_EQ(ask(root, "process_pay_run", {{"id", run_id}}), json(nullptr));
  exec_sql(*db, "INSERT INTO customers (company_name, email) VALUES ('Late Payer', 'late@example.org')");
  const json overdue = ask(ann, "create_invoice",
                           {{"invoice", {{"invoice_number", "INV-77"}, {"customer_id", query_int(*db, "SELECT MAX(id) FROM customers")},
                                         {"invoice_date", "2024-05-15"}, {"due_date", "2024-06-14"}, {"status", "sent"},
                                         {"line_items", json::array({{{"description", "Work"}, {"quantity", 1},
                                                                      {"unit_price", 80}}})}}}});
  ASSERT_GT(id_of(overdue), 0);
  exec_sql(*db, "UPDATE company_settings SET reminder_enabled = 1 WHERE id = 1");

  struct Send {
    boundary::RemoteSession* who;
    std::string_view operation;
    json args;
    std::string_view to;
  };
  const std::vector<Send> sends = {
      {&ann, "email_gift_receipt", {{"source_type", "sales_receipt"}, {"source_id", receipt}}, "ada@example.org"},
      {&ann, "email_giving_statement", {{"customer_id", ada}, {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}},
       "ada@example.org"},
      {&root, "email_pay_stub", {{"pay_run_id", run_id}, {"employee_id", eve}}, "eve@example.org"},
  };
  std::size_t got = 0;
  for (const auto& s : sends) {
    SCOPED_TRACE(std::string(s.operation));
    const json reply = ask(*s.who, s.operation, s.args);
    ASSERT_EQ(reply.value("success", false), true) << reply.dump();
    EXPECT_TRUE(reply["log_id"].is_number_integer()) << reply.dump();
    const auto received = mail.received();
    ASSERT_EQ(received.size(), ++got) << "one message, sent once";
    EXPECT_EQ(received.back()["rcpt_tos"], json::array({s.to}));
    EXPECT_EQ(received.back()["attachment"]["starts"], "%PDF-");
  }
  // Statements for the whole period: one entry per donor, each mailed once.
  const json rows = ask(ann, "email_giving_statements", {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}});
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0]["sent"], true) << rows.dump();
  EXPECT_EQ(mail.received().size(), ++got);

  // The reminder run mails the overdue invoice and records it; run again, nothing is due.
  const json reminded = ask(root, "process_pending_reminders", nullptr);
  ASSERT_FALSE(reminded.contains("err")) << reminded.dump();
  EXPECT_EQ(reminded["processed"], 1) << reminded.dump();
  EXPECT_EQ(reminded["sent"], 1);
  EXPECT_EQ(reminded["failed"], 0);
  const auto received = mail.received();
  ASSERT_EQ(received.size(), ++got);
  EXPECT_EQ(received.back()["rcpt_tos"], json::array({"late@example.org"}));
  EXPECT_EQ(received.back()["headers"]["Subject"], "Payment Reminder: Invoice INV-77");
  EXPECT_EQ(query_int(*db, "SELECT reminder_count FROM invoices WHERE invoice_number = 'INV-77'"), 1);
  EXPECT_EQ(ask(root, "process_pending_reminders", nullptr)["processed"], 0);
  EXPECT_EQ(mail.received().size(), got);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM email_log WHERE status = 'sent'"), static_cast<std::int64_t>(got));
  // A remote user without payroll does not mail a pay stub.
  EXPECT_EQ(ask(ann, "email_pay_stub", {{"pay_run_id", run_id}, {"employee_id", eve}})["err"]["code"], "not_permitted");
  EXPECT_EQ(mail.received().size(), got);
}

TEST_F(BankingOperations, EachDocumentDecodesToItsKind) {
  exec_sql(*db, "INSERT INTO customers (company_name, email) VALUES ('Ada Giving', 'ada@example.org')");
  const auto ada = query_int(*db, "SELECT MAX(id) FROM customers");
  exec_sql(*db, "INSERT INTO vendors (company_name, is_1099_eligible) VALUES ('Harbor Supply', 1)");
  const auto harbor = query_int(*db, "SELECT MAX(id) FROM vendors");
  // Paid enough in the year to be owed a 1099-NEC.
  ASSERT_GT(id_of(ask(root, "create_bank_register_entry",
                      {{"entry", {{"bank_account_id", bank}, {"entry_type", "check"}, {"date", "2024-06-13"},
                                  {"amount", 700}, {"category_account_id", account_id(*db, "6400")},
                                  {"payee", "Harbor Supply"}, {"vendor_id", harbor}}}})),
            0);
  const std::int64_t receipt = id_of(ask(root, "create_sales_receipt",
                                         {{"receipt", {{"customer_id", ada}, {"receipt_date", "2024-03-05"},
                                                       {"amount", 25}, {"income_account_id", account_id(*db, "4000")}}}}));
  const json deposit = ask(root, "create_deposit",
                           {{"deposit", {{"bank_account_id", bank}, {"deposit_date", "2024-03-06"},
                                         {"items", json::array({{{"source_type", "sales_receipt"},
                                                                 {"source_id", receipt}}})}}}});
  const std::int64_t deposit_id = id_of(deposit);
  const std::int64_t credit = id_of(ask(root, "issue_customer_credit",
                                        {{"credit", {{"customer_id", ada}, {"credit_date", "2024-03-07"}, {"amount", 20}}}}));
  exec_sql(*db, fmt::format("INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, "
                            "payment_method, check_number, bank_account_id) VALUES ('VP-1', {}, '2024-03-08', 125, "
                            "'check', '501', {})",
                            harbor, bank));
  const auto payment = query_int(*db, "SELECT MAX(id) FROM vendor_payments");
  const json statement_period = {{"customer_id", ada}, {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}};
  struct Render {
    std::string_view operation;
    json args;
    std::string_view shows;         // a text the document must show
    std::string_view member = {};   // the reply's member holding the document, if not the reply itself
  };
  const std::vector<Render> renders = {
      {"render_customer_statement_pdf", statement_period, "Ada Giving"},
      {"render_customer_statements_pdf",
       {{"customer_ids", {ada}}, {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}}, "Ada Giving"},
      {"render_credit_memo_pdf", {{"credit_id", credit}}, "Ada Giving"},
      {"render_giving_statement_pdf", statement_period, "Ada Giving"},
      {"render_giving_batch_pdf", {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}}, "Ada Giving", "pdf"},
      {"render_gift_receipt_pdf", {{"source_type", "sales_receipt"}, {"source_id", receipt}}, "Ada Giving"},
      {"render_deposit_slip_pdf", {{"id", deposit_id}}, "25.00"},
      {"render_1099nec_pdf", {{"year", 2024}}, "Harbor Supply"},
      {"render_check_pdf",
       {{"payee", "Birch Paper"}, {"amount", 42.5}, {"date", "2024-06-03"}, {"memo", "Stamps"}, {"check_number", "88"}},
       "Birch Paper"},
      {"render_check_pdf",
       {{"payee", "Birch Paper"}, {"amount", 42.5}, {"date", "2024-06-03"}, {"currency", "EUR"}},
       "\u20AC42.50"},
      {"render_check_alignment_test_pdf", nullptr, "lign"},
      {"render_vendor_checks_pdf", {{"ids", {payment}}}, "Harbor Supply"},
  };
  for (const auto& r : renders) {
    SCOPED_TRACE(std::string(r.operation));
    const json reply = ask(root, r.operation, r.args);
    ASSERT_FALSE(reply.contains("err")) << reply.dump();
    const json& document = r.member.empty() ? reply : reply[std::string(r.member)];
    ASSERT_TRUE(document.is_string()) << reply.dump().substr(0, 200);
    const auto pdf = base64::decode(document.get<std::string>());
    ASSERT_TRUE(pdf && pdf->starts_with("%PDF-")) << "base64 of a PDF";
    const std::string shown = pdf_text(*pdf);
    EXPECT_NE(shown.find(r.shows), std::string::npos) << shown.substr(0, 600);
  }
  EXPECT_TRUE(query_text(*db, "SELECT printed_at FROM vendor_payments WHERE id = ?1", payment).has_value())
      << "the vendor check is marked printed with its document";
}

TEST_F(BankingOperations, RegisterChecksAreNumberedOnlyWithADocumentThatCanBeSent) {
  const auto first = entry("check", 40, true);
  const auto second = entry("check", 60, true);
  const json request = {{"request", {{"bank_account_id", bank},
                                     {"journal_entry_ids", json::array({first, second})},
                                     {"first_number", "0098"}}}};
  const auto numbered = [&] {
    return query_int(*db, "SELECT COUNT(*) FROM bank_register_details WHERE check_number IS NOT NULL AND "
                          "check_number <> '' AND to_print = 0");
  };
  outside::set_outside_limits_for_tests(outside::OutsideLimits{.reply_bytes = 512});
  std::size_t seen = notices().size();
  EXPECT_EQ(ask(bea, "render_register_checks_pdf", request)["err"]["code"], "too_large");
  EXPECT_EQ(numbered(), 0) << "the numbers went back with the document";
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());

  outside::set_outside_limits_for_tests(std::nullopt);
  const json printed = ask(bea, "render_register_checks_pdf", request);
  ASSERT_FALSE(printed.contains("err")) << printed.dump();
  EXPECT_TRUE(base64::decode(printed["pdf"].get<std::string>()).value_or("").starts_with("%PDF-"));
  EXPECT_EQ(printed["printed"], json::array({{{"check_number", "0098"}, {"journal_entry_id", first}},
                                             {{"check_number", "0099"}, {"journal_entry_id", second}}}));
  EXPECT_EQ(numbered(), 2);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("journal_entries", first),
                                                        changed("journal_entries", second),
                                                        changed("bank_accounts", bank)}));
  EXPECT_EQ(ask(bea, "get_next_check_number", {{"bank_account_id", bank}}), "0100");
}

TEST_F(BankingOperations, EveryBankingWriteFinishesAsItsContractSays) {
  struct Call {
    std::string_view operation;
    std::function<json()> args;
    // The notices that must follow, read after the call from its reply.
    std::function<std::vector<json>(const json& reply)> notices;
    std::string_view stamped_table = {};  // a create: the new row carries its author
  };
  const json account = {{"name", "Savings"}, {"account_type", "savings"},
                        {"ledger_account_id", account_id(*db, "1010")}, {"current_balance", 0}};
  std::int64_t tx = 0;
  const std::vector<Call> calls = {
      {"create_bank_account", [&] { return json{{"account", account}}; },
       [&](const json& r) { return std::vector<json>{changed("bank_accounts", r["id"])}; }, "bank_accounts"},
      {"update_bank_account",
       [&] {
         json a = account;
         a["id"] = bank;
         a["name"] = "Operating";
         return json{{"account", a}};
       },
       [&](const json&) {
         return std::vector<json>{changed("bank_accounts", bank), freed("bank_accounts", bank)};
       }},
      {"match_bank_transaction",
       [&] {
         tx = line(-40, "Paper");
         return json{{"transaction_id", tx}, {"journal_entry_id", entry("withdrawal", 40)}};
       },
       [&](const json&) { return std::vector<json>{changed("bank_transactions", tx)}; }},
      {"exclude_bank_transaction", [&] { return json{{"transaction_id", tx = line(-5, "Fee")}}; },
       [&](const json&) { return std::vector<json>{changed("bank_transactions", tx)}; }},
      {"categorize_bank_transaction",
       [&] {
         tx = line(-12, "Stamps");
         return json{{"request", {{"bank_transaction_id", tx}, {"category_account_id", account_id(*db, "6400")}}}};
       },
       [&](const json& r) {
         return std::vector<json>{changed("bank_transactions", tx), changed("journal_entries", r.get<std::int64_t>())};
       },
       "journal_entries"},
      {"categorize_bank_transfer",
       [&] {
         const auto other = add_bank_account(*db, "1020");
         tx = line(-30, "To savings");
         return json{{"request", {{"bank_transaction_id", tx}, {"other_bank_account_id", other}}}};
       },
       [&](const json& r) {
         return std::vector<json>{changed("bank_transactions", tx), changed("journal_entries", r[0].get<std::int64_t>())};
       },
       "journal_entries"},
      {"import_bank_transactions",
       [&] {
         return json{{"bank_account_id", bank},
                     {"transactions", json::array({{{"date", "2024-06-04"}, {"description", "Coffee"}, {"amount", -3}}})}};
       },
       [&](const json&) { return std::vector<json>{changed("bank_accounts", bank)}; }},
      {"create_bank_register_entry", [&] { return json{{"entry", register_entry("withdrawal", 9)}}; },
       [&](const json& r) {
         return std::vector<json>{changed("bank_accounts", bank), changed("journal_entries", r.get<std::int64_t>())};
       },
       "journal_entries"},
      {"apply_bank_rules", [&] { return json{{"bank_account_id", bank}}; },
       [&](const json&) { return std::vector<json>{changed("bank_accounts", bank)}; }},
      {"apply_bank_rules", [&] { return json::object(); }, [&](const json&) { return std::vector<json>{}; }},
      {"save_bank_rule",
       [&] {
         return json{{"rule", {{"name", "Paper"}, {"match_text", "paper"}, {"category_account_id", account_id(*db, "6400")}}}};
       },
       [&](const json&) { return std::vector<json>{}; }},
      {"delete_bank_account", [&] { return json{{"id", bank}}; },
       [&](const json&) {
         return std::vector<json>{changed("bank_accounts", bank), freed("bank_accounts", bank)};
       }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(std::string(c.operation));
    const json args = c.args();
    ASSERT_FALSE(ask(bea, "acquire_lease", {{"table", "bank_accounts"}, {"id", bank}}).contains("err"));
    const std::size_t seen = notices().size();
    const auto audited = query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 9");
    const json reply = ask(bea, c.operation, args);
    ASSERT_FALSE(reply.contains("err")) << reply.dump();
    nlohmann::json expected = nlohmann::json::array();
    for (const auto& n : c.notices(reply)) expected.push_back(plain_json(n));
    EXPECT_EQ(notices_since(seen), expected);
    if (!c.stamped_table.empty()) {
      const std::int64_t made = reply.is_array() ? reply[0].get<std::int64_t>() : id_of(reply);
      EXPECT_EQ(query_text(*db, fmt::format("SELECT created_by FROM {} WHERE id = ?1", c.stamped_table), made), "Bea");
      EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 9"), audited);
    }
    ask(bea, "release_lease", {{"table", "bank_accounts"}, {"id", bank}});
  }
  // Another user's lease holds the account; the version guards a stale save.
  ASSERT_FALSE(ask(root, "acquire_lease", {{"table", "bank_accounts"}, {"id", bank}}).contains("err"));
  json a = account;
  a["id"] = bank;
  EXPECT_EQ(ask(bea, "update_bank_account", {{"account", a}})["err"]["code"], "record_busy");
  ask(root, "release_lease", {{"table", "bank_accounts"}, {"id", bank}});
  EXPECT_EQ(ask(bea, "update_bank_account", {{"account", a}, {"expected_row_version", 0}})["err"]["code"], "stale");
  a.erase("id");
  EXPECT_EQ(err_only(ask(bea, "update_bank_account", {{"account", a}})), err("invalid_args", "Bank account ID required"));
  a["name"] = " ";
  EXPECT_EQ(err_only(ask(bea, "update_bank_account", {{"account", a}})),
            err("validation", "Validation error: Account name cannot be empty"));
  // A sales user cannot touch the bank's lines.
  EXPECT_EQ(ask(ann, "match_bank_transaction", {{"transaction_id", tx}, {"journal_entry_id", 1}})["err"]["code"],
            "not_permitted");
}

TEST_F(BankingOperations, StoredSecretsAreAnsweredAsMasksAndKeptWhenTheMaskComesBack) {
  constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  const std::string stripe = "sk_live_0123456789abcdefWXYZ";
  const std::string mail = "mail-secret-9876";
  exec_sql(*db, fmt::format("UPDATE payment_settings SET stripe_secret_key = '{}', stripe_webhook_secret = NULL "
                            "WHERE id = 1",
                            stripe));
  configure_email(25, mail);
  exec_sql(*db, "UPDATE simplefin_connection SET access_url = 'https://user:feedsecret@bridge.example/sf'");
  std::vector<json> replies;
  const auto asked = [&](boundary::RemoteSession& who, std::string_view op, json args) {
    replies.push_back(ask(who, op, std::move(args)));
    return replies.back();
  };

  const json payment = asked(ann, "get_payment_settings", nullptr);
  EXPECT_EQ(payment["stripe_secret_key"], kMask);
  EXPECT_TRUE(payment["stripe_webhook_secret"].is_null());
  EXPECT_EQ(asked(ann, "get_email_settings", nullptr)["smtp_password"], kMask);
  EXPECT_EQ(asked(bea, "get_simplefin_connection", nullptr)["access_url"], "configured");

  // Sent back as received, nothing stored changes, byte for byte.
  json settings = payment;
  settings["payment_instructions"] = "Pay by card";
  EXPECT_EQ(asked(root, "update_payment_settings", {{"settings", settings}})["payment_instructions"], "Pay by card");
  EXPECT_EQ(query_text(*db, "SELECT stripe_secret_key FROM payment_settings WHERE id = 1"), stripe);
  json email = asked(root, "get_email_settings", nullptr);
  email["from_name"] = "Accounts";
  EXPECT_EQ(asked(root, "update_email_settings", {{"settings", email}})["from_name"], "Accounts");
  email.erase("smtp_password");
  asked(root, "update_email_settings", {{"settings", email}});
  EXPECT_EQ(query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1"), mail);

  // Encryption on, the host locked: the mask still keeps the stored (now encrypted) secret, and a
  // new secret stores nothing at all.
  encrypt(false);
  const auto stripe_stored = query_text(*db, "SELECT stripe_secret_key FROM payment_settings WHERE id = 1");
  const auto mail_stored = query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1");
  EXPECT_FALSE(asked(root, "update_payment_settings", {{"settings", settings}}).contains("err"));
  EXPECT_EQ(query_text(*db, "SELECT stripe_secret_key FROM payment_settings WHERE id = 1"), stripe_stored);
  settings["stripe_secret_key"] = "sk_live_new";
  settings["payment_instructions"] = "Changed";
  EXPECT_EQ(asked(root, "update_payment_settings", {{"settings", settings}})["err"]["code"], "host_locked");
  EXPECT_EQ(query_text(*db, "SELECT stripe_secret_key FROM payment_settings WHERE id = 1"), stripe_stored);
  EXPECT_EQ(query_text(*db, "SELECT payment_instructions FROM payment_settings WHERE id = 1"), "Pay by card");
  email["smtp_password"] = "new-mail-secret";
  EXPECT_EQ(err_only(asked(root, "update_email_settings", {{"settings", email}})),
            err("host_locked", "The host machine is locked, so a new mail password can't be stored encrypted. "
                               "Unlock Velquorn on the host machine, then save again."));
  EXPECT_EQ(query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1"), mail_stored);
  EXPECT_EQ(asked(root, "add_qbwc_connection", {{"content", "<QBWCXML/>"}, {"password", ""}})["err"]["code"],
            "host_locked");

  // Unlocked, a new secret is stored encrypted and still answered as the mask.
  for (auto* who : {&ann, &root}) who->host_key = &host_key;
  EXPECT_EQ(asked(root, "update_payment_settings", {{"settings", settings}})["stripe_secret_key"], kMask);
  EXPECT_TRUE(query_text(*db, "SELECT stripe_secret_key FROM payment_settings WHERE id = 1").value_or("").starts_with("ENC:"));
  EXPECT_EQ(asked(root, "update_email_settings", {{"settings", email}})["smtp_password"], kMask);
  EXPECT_TRUE(query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1").value_or("").starts_with("ENC:"));
  // Locked again: reading the masks needs no password.
  for (auto* who : {&ann, &root}) who->host_key = nullptr;
  EXPECT_EQ(asked(ann, "get_payment_settings", nullptr)["stripe_secret_key"], kMask);
  EXPECT_EQ(asked(ann, "get_email_settings", nullptr)["smtp_password"], kMask);
  EXPECT_EQ(asked(root, "list_qbwc_connections", nullptr), json::array());

  for (const auto& r : replies) {
    const std::string text = r.dump();
    for (const std::string& secret : {stripe, mail, std::string("feedsecret"), std::string("new-mail-secret")})
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(text.find("ENC:"), std::string::npos) << text;
  }
}

TEST_F(BankingOperations, OutsideExchangesStopInTimeAndStayOffTheHostsNetwork) {
  // The real client: no plain http, not even to this machine.
  outside::set_transport_factory_for_tests({});
  outside::DeadlineTransport real(outside::host_transport(), std::chrono::steady_clock::now() + std::chrono::seconds(5));
  https_client::Request plain;
  plain.url = "http://127.0.0.1:9/";
  auto refused = real.send(plain);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, https_client::Failure::Kind::Address);
  // A setup token naming plain http, or no host, is refused as what the user gave.
  for (const std::string address : {"http://127.0.0.1:9/claim", "https:///claim"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(ask(root, "simplefin_claim_token", {{"setup_token", base64::encode(address)}})["err"]["code"],
              "validation");
  }
  EXPECT_EQ(ask(root, "simplefin_claim_token", {{"setup_token", "not base64!"}})["err"]["code"], "validation");
  outside::set_transport_factory_for_tests([] { return std::make_unique<LoopbackTransport>(); });

  // A server that never answers: the request ends at the deadline, naming the service.
  HttpsServer silent(HttpsServer::Reply{.head = "", .body = "", .hold_head = true});
  outside::set_outside_limits_for_tests(outside::OutsideLimits{.exchange = std::chrono::seconds(2)});
  exec_sql(*db, fmt::format("UPDATE simplefin_connection SET access_url = 'https://u:p@127.0.0.1:{}/sf', "
                            "is_active = 1",
                            silent.port()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(err_only(ask(bea, "simplefin_get_accounts", nullptr)),
            err("timeout", "SimpleFIN didn't answer in time. Try again, or from the host machine."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // An encrypted address on a locked host: refused before any traffic.
  const std::size_t asked_before = LoopbackTransport::sent_.size();
  exec_sql(*db, "UPDATE simplefin_connection SET access_url = 'ENC:c2VjcmV0'");
  EXPECT_EQ(err_only(ask(bea, "simplefin_sync", nullptr)),
            err("host_locked", "The host machine is locked, so the SimpleFIN connection it keeps can't be read. "
                               "Unlock Velquorn on the host machine, then try again."));
  EXPECT_EQ(LoopbackTransport::sent_.size(), asked_before);

  // Only an administrator may make the host claim a token.
  EXPECT_EQ(err_only(ask(bea, "simplefin_claim_token", {{"setup_token", base64::encode(std::string("https://a.b/c"))}})),
            err("not_permitted", "Only an administrator can do that."));
  EXPECT_EQ(LoopbackTransport::sent_.size(), asked_before);
}

// The host's own limits end an outside exchange, and a mail, before the client waiting for the
// answer gives up on it; a batch's last mail starts early enough to end within a long operation's
// wait. (The tests here and over the wire wait out shortened limits.)
TEST(OutsideLimits, TheHostStopsBeforeItsClientGivesUp) {
  const outside::OutsideLimits real;
  EXPECT_LT(real.exchange, net::client::reply_timeout("simplefin_get_accounts"));
  EXPECT_LT(real.message, net::client::reply_timeout("email_customer_statement"));
  EXPECT_LT(real.batch + real.message, net::client::reply_timeout("email_customer_statements"));
}

TEST_F(BankingOperations, AFeedSyncStoresEachLineOnce) {
  LoopbackFake fake("simplefin_fake.py");
  ASSERT_GT(fake.port(), 0);
  ASSERT_FALSE(ask(root, "simplefin_claim_token", {{"setup_token", base64::encode(fake.url("/claim/main"))}})
                   .contains("err"));
  const json mapping = {{"simplefin_account_id", "acct-1"}, {"bank_account_id", bank}, {"is_active", true}};
  std::size_t seen = notices().size();
  ASSERT_TRUE(ask(bea, "create_simplefin_mapping", {{"mapping", mapping}}).is_number_integer());
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("bank_accounts", bank)}));
  https_client::CurlTransport control;
  https_client::Request serve;
  serve.method = https_client::Method::Post;
  serve.url = fake.url("/control/accounts?status=200");
  serve.form = json{{"accounts",
                     json::array({{{"org", {{"name", "First Bank"}}},
                                   {"id", "acct-1"},
                                   {"name", "Checking"},
                                   {"currency", "USD"},
                                   {"balance", "90.00"},
                                   {"balance-date", 1718409600},
                                   {"transactions", json::array({{{"id", "t1"}, {"posted", 1718409600},
                                                                  {"amount", "-10.00"}, {"description", "Fee"}}})}}})}}
                   .dump();
  ASSERT_TRUE(control.send(serve));
  seen = notices().size();
  const json first = ask(bea, "simplefin_sync", nullptr);
  EXPECT_EQ(first["transactions_imported"], 1) << first.dump();
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("bank_transactions", 0)}));
  const json again = ask(bea, "simplefin_sync_account", {{"bank_account_id", bank}});
  EXPECT_EQ(again["transactions_imported"], 0) << again.dump();
  EXPECT_EQ(again["transactions_skipped"], 1);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM bank_transactions WHERE transaction_id = 't1'"), 1);
}

TEST_F(BankingOperations, MailIsBoundedAndABatchStopsInTime) {
  StallingSmtp stall;
  configure_email(stall.port());
  outside::set_outside_limits_for_tests(outside::OutsideLimits{.message = std::chrono::seconds(2)});
  exec_sql(*db, "INSERT INTO customers (company_name, email) VALUES ('Alder Goods', 'alder@example.com')");
  const auto customer = query_int(*db, "SELECT MAX(id) FROM customers");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(err_only(ask(ann, "email_customer_statement",
                         {{"customer_id", customer}, {"start_date", "2024-01-01"}, {"end_date", "2024-06-30"}})),
            err("timeout", "The mail server didn't answer in time. Try again, or from the host machine."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // A batch whose time is spent lists the rest as not sent, and tries none of them.
  outside::set_outside_limits_for_tests(outside::OutsideLimits{.message = std::chrono::seconds(2),
                                                               .batch = std::chrono::milliseconds(0)});
  const int before = stall.connections();
  const json rows = ask(ann, "email_customer_statements",
                        {{"customer_ids", json::array({customer, 999})}, {"start_date", "2024-01-01"},
                         {"end_date", "2024-06-30"}});
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  for (const auto& row : rows) {
    EXPECT_EQ(row["sent"], false);
    EXPECT_TRUE(row["message"].get<std::string>().starts_with("Not sent: the host stopped")) << row.dump();
  }
  EXPECT_EQ(stall.connections(), before);

  // A locked host cannot read an encrypted password: nothing is built or sent.
  encrypt(false);
  exec_sql(*db, "UPDATE email_settings SET smtp_password = 'ENC:c2VjcmV0' WHERE id = 1");
  EXPECT_EQ(err_only(ask(ann, "send_entity_email",
                         {{"request", {{"entity_type", "invoice"}, {"entity_id", 1},
                                       {"recipient_email", "a@b.example"}, {"attach_pdf", false}}}})),
            err("host_locked", "The host machine is locked, so the mail password it keeps can't be read. Unlock "
                               "Velquorn on the host machine, then try again."));
  EXPECT_EQ(err_only(ask(ann, "send_entity_email",
                         {{"request", {{"entity_type", "payment_reminder"}, {"entity_id", 1},
                                       {"recipient_email", "a@b.example"}, {"attach_pdf", false}}}})),
            err("validation", "Validation error: Entity type must be one of: invoice, estimate, credit_memo"));
  EXPECT_EQ(stall.connections(), before);
}

TEST_F(BankingOperations, RefusalsComeBeforeAnythingIsSentOrStored) {
  exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Alder Goods')");
  const auto customer = query_int(*db, "SELECT MAX(id) FROM customers");
  const json made = ask(ann, "create_invoice",
                        {{"invoice", {{"invoice_number", ""}, {"customer_id", customer}, {"invoice_date", "2024-06-01"},
                                      {"due_date", "2024-07-01"}, {"status", "sent"},
                                      {"line_items", json::array({{{"description", "Work"}, {"quantity", 1},
                                                                   {"unit_price", 100}}})}}}});
  const std::int64_t invoice = id_of(made);
  exec_sql(*db, "UPDATE payment_settings SET stripe_enabled = 1, stripe_secret_key = 'sk_test_plain' WHERE id = 1");
  // Someone else edits the invoice: no payment check reaches the card server.
  ASSERT_FALSE(ask(bob, "acquire_lease", {{"table", "invoices"}, {"id", invoice}}).contains("err"));
  EXPECT_EQ(ask(ann, "reconcile_invoice_payment", {{"invoice_id", invoice}})["err"]["code"], "record_busy");
  ask(bob, "release_lease", {{"table", "invoices"}, {"id", invoice}});
  configure_email(25);
  encrypt(false);
  exec_sql(*db, "UPDATE email_settings SET smtp_password = 'ENC:c2VjcmV0' WHERE id = 1");
  exec_sql(*db, "UPDATE payment_settings SET stripe_secret_key = 'ENC:c2VjcmV0' WHERE id = 1");
  struct Case {
    boundary::RemoteSession* who;
    std::string_view operation;
    json args;
    std::string_view code;
    std::string_view message;  // empty: the code alone is checked
  };
  const std::vector<Case> cases = {
      {&ann, "create_stripe_payment_link", {{"invoice_id", invoice}}, "host_locked",
       "The host machine is locked, so the Stripe key it keeps can't be read. Unlock Velquorn on the host machine, "
       "then try again."},
      {&ann, "send_entity_email",
       {{"request", {{"entity_type", "invoice"}, {"entity_id", invoice}, {"recipient_email", " "}, {"attach_pdf", true}}}},
       "validation", "Validation error: Recipient email cannot be empty"},
      {&ann, "send_entity_email", {{"request", {{"entity_type", "invoice"}, {"entity_id", invoice}, {"recipient_email", "a@b.c"}}}},
       "invalid_args", "missing field `attach_pdf`"},
      {&ann, "email_customer_statement",
       {{"customer_id", customer}, {"start_date", "2024-07-01"}, {"end_date", "2024-06-01"}}, "validation", ""},
      {&ann, "email_customer_statements", {{"customer_ids", json::array()}, {"start_date", "2024-01-01"},
                                           {"end_date", "2024-06-30"}}, "host_locked", ""},
      {&root, "test_email_settings", {{"request", {{"recipient_email", "a@b.example"}}}}, "host_locked",
       "The host machine is locked, so the mail password it keeps can't be read. Unlock Velquorn on the host "
       "machine, then try again."},
      {&root, "process_pending_reminders", nullptr, "host_locked", ""},
      {&root, "process_pending_late_fees", {{"as_of", 20240630}}, "invalid_args", ""},
      {&ann, "render_customer_statements_pdf", {{"customer_ids", json::array()}, {"start_date", "2024-01-01"},
                                                {"end_date", "2024-06-30"}}, "validation",
       "Validation error: No customers to print statements for."},
      {&reader, "render_1099nec_pdf", {{"year", 4294967296}}, "invalid_args", ""},
      {&ann, "render_gift_receipt_pdf", {{"source_type", "Payment"}, {"source_id", 1}}, "validation",
       "Validation error: Unknown gift type 'Payment'"},
      {&ann, "render_credit_memo_pdf", {{"id", 1}}, "invalid_args", "missing field `credit_id`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.operation, c.args.dump()));
    const json reply = ask(*c.who, c.operation, c.args);
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    EXPECT_EQ(reply["err"]["code"], c.code) << reply.dump();
    if (!c.message.empty()) {
      EXPECT_EQ(reply["err"]["message"], c.message);
    }
  }
  // Unconfigured mail is the run's own sentence, and nothing is tried.
  exec_sql(*db, "UPDATE email_settings SET smtp_password = 'plain', is_configured = 0 WHERE id = 1");
  EXPECT_EQ(err_only(ask(root, "process_pending_reminders", nullptr)),
            err("validation", "Email isn't set up yet \u2014 set it up under Settings \u2192 Email to send reminders."));
  EXPECT_TRUE(LoopbackTransport::sent_.empty());
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM email_log"), 0);
}

}  // namespace
}  // namespace velquorn::test
