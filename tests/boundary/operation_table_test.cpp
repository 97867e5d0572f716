// The table of remote operations: its size, order, kinds and areas, the exact look-up, the
// entries without a handler yet, and the page's pass-through commands against the command table.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <fmt/ranges.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "boundary/operation_table.h"
#include "common/error_log.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

using boundary::Area;
using boundary::BoundaryOperation;
using boundary::OperationKind;

const BoundaryOperation& entry(std::string_view name) {
  const auto* op = boundary::find_operation(name);
  if (!op) throw std::runtime_error("no operation " + std::string(name));
  return *op;
}

TEST(OperationTable, AHandlerThatThrowsAnswersInternalAndTheTextGoesToTheLog) {
  std::vector<std::string> logged;
  auto previous = error_log::replace_sink([&](std::string_view line) { logged.emplace_back(line); });
  const BoundaryOperation throwing{"list_customers",
                                   [](boundary::RemoteSession&, json) -> boundary::BoundaryResult {
                                     throw std::runtime_error("sqlite said: no such table: x");
                                   },
                                   Area::sales, OperationKind::read};
  boundary::RemoteSession session;
  const auto answer = boundary::run_operation(throwing, session, json::object());
  error_log::replace_sink(std::move(previous));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "internal");
  EXPECT_EQ(answer.error().message, "The host could not finish that request.");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "Remote operation list_customers: sqlite said: no such table: x");
}

TEST(OperationTable, SizeListsKindsAndUniqueNames) {
  const auto table = boundary::operation_table();
  ASSERT_EQ(table.size(), 545u);
  std::set<std::string_view> names;
  std::map<OperationKind, int> kinds;
  for (const auto& op : table) {
    EXPECT_TRUE(names.insert(op.name).second) << op.name << " twice";
    ++kinds[op.kind];
    if (op.kind == OperationKind::admin || op.kind == OperationKind::any) {
      EXPECT_EQ(op.area, Area::sales) << op.name;
    }
    EXPECT_NE(op.area, Area::none) << op.name;
  }
  EXPECT_EQ(kinds[OperationKind::read], 214);
  EXPECT_EQ(kinds[OperationKind::write], 268);
  EXPECT_EQ(kinds[OperationKind::admin], 34);
  EXPECT_EQ(kinds[OperationKind::any], 29);

  const std::vector<std::pair<std::string_view, std::size_t>> lists = {
      {"sales", 63},  {"purchases", 44},     {"banking", 37},  {"payroll", 45},       {"books", 84},
      {"output", 15}, {"office", 37},        {"projects", 41}, {"budgets", 49},       {"payroll_setup", 44},
      {"files", 24},  {"email", 14},         {"connections", 19}, {"payroll_ids", 12}, {"lookups", 5},
      {"administration", 7}, {"session", 5},
  };
  const auto got = boundary::operation_lists();
  ASSERT_EQ(got.size(), lists.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(got[i].name, lists[i].first);
    EXPECT_EQ(got[i].entries.size(), lists[i].second) << lists[i].first;
    // The table is the lists joined in this order.
    for (const auto& op : got[i].entries) EXPECT_EQ(table[at++].name, op.name);
  }
  EXPECT_EQ(table.front().name, "list_customers");
  EXPECT_EQ(table.back().name, "describe");
}

TEST(OperationTable, AreasAndKindsOfEntriesThatCrossTheirListsArea) {
  struct Case {
    std::string_view name;
    OperationKind kind;
    Area area;
  };
  using K = OperationKind;
  const Case cases[] = {
      {"get_class", K::any, Area::sales},          {"get_location", K::any, Area::sales},
      {"create_class", K::write, Area::books},     {"update_class", K::write, Area::books},
      {"delete_class", K::write, Area::books},     {"create_location", K::write, Area::books},
      {"update_location", K::write, Area::books},  {"delete_location", K::write, Area::books},
      {"get_accounts_receivable_aging", K::read, Area::sales},
      {"get_income_by_customer", K::read, Area::sales},
      {"get_accounts_payable_aging", K::read, Area::purchasing},
      {"save_1099_settings", K::write, Area::purchasing},
      {"get_payroll_summary", K::read, Area::payroll},
      {"get_profit_loss", K::read, Area::books},
      {"render_deposit_slip_pdf", K::read, Area::banking},
      {"render_vendor_checks_pdf", K::write, Area::purchasing},
      {"get_dashboard_data", K::read, Area::books},
      {"reimburse_mileage_entries", K::write, Area::banking},
      {"email_pay_stub", K::write, Area::payroll},
      {"create_stripe_payment_link", K::write, Area::sales},
      {"list_qbwc_connections", K::admin, Area::sales},
      {"execute_import", K::admin, Area::sales},
      {"get_receipts", K::read, Area::purchasing},
      {"enter_maintenance", K::admin, Area::sales},
      {"acquire_lease", K::any, Area::sales},
      {"list_vendors", K::read, Area::purchasing},
      {"record_bill_payment", K::write, Area::purchasing},
  };
  for (const auto& c : cases) {
    const auto& op = entry(c.name);
    EXPECT_EQ(op.kind, c.kind) << c.name;
    EXPECT_EQ(op.area, c.area) << c.name;
  }
}

TEST(OperationTable, LookUpIsExact) {
  for (const char* near : {"List_vendors", "LIST_VENDORS", "list_vendors ", " list_vendors", "list_vendor",
                           "list_vendorss"}) {
    EXPECT_EQ(boundary::find_operation(near), nullptr) << near;
  }
  EXPECT_EQ(boundary::find_operation(std::string_view("list_vendors\0", 13)), nullptr);
  EXPECT_EQ(boundary::find_operation(""), nullptr);
  ASSERT_NE(boundary::find_operation("list_vendors"), nullptr);
  EXPECT_EQ(boundary::find_operation("list_vendors")->name, "list_vendors");
}

TEST(OperationTable, SessionsAskingAtOnceSeeOneWholeTable) {
  std::vector<const BoundaryOperation*> seen(8);
  std::vector<std::size_t> sizes(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const auto table = boundary::operation_table();
      seen[i] = table.data();
      sizes[i] = table.size();
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(sizes[i], 545u);
  }
}

TEST(OperationTable, AnEntryWithoutItsHandlerSaysSo) {
  const auto& op = entry("create_vendor");
  ASSERT_EQ(op.handler, nullptr);
  boundary::RemoteSession session;
  auto answer = boundary::run_operation(op, session, json{{"vendor", json::object()}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "not_available");
  EXPECT_EQ(answer.error().message, "'create_vendor' is not available on this host yet.");
  EXPECT_FALSE(answer.error().details);
}

TEST(OperationTable, LeaseAreas) {
  const std::vector<std::pair<std::string_view, std::optional<Area>>> cases = {
      {"invoices", Area::sales},           {"recurring_invoices", Area::sales},
      {"customer_credits", Area::sales},   {"recurring_bills", Area::purchasing},
      {"vendors", Area::purchasing},       {"bank_transactions", Area::banking},
      {"pay_runs", Area::payroll},         {"journal_entries", Area::books},
      {"services", Area::books},           {"Invoices", std::nullopt},
      {"invoice", std::nullopt},           {"audit_log", std::nullopt},
      {"users", std::nullopt},             {"", std::nullopt},
  };
  for (const auto& [table, area] : cases) EXPECT_EQ(boundary::leases::lease_area(table), area) << table;
}

// The commands the page sends to the host under their own names, as its routing table lists them.
std::vector<std::string> page_pass_through_commands() {
  const auto path = std::filesystem::path(test_data_dir()) / ".." / ".." / "ui" / "src" / "lib" / "hostedRouting.ts";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const auto start = all.find("passThroughCommands");
  const auto end = all.find("])", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  const std::string block = all.substr(start, end - start);
  std::vector<std::string> names;
  const std::regex quoted("'([a-z0-9_]+)'");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), quoted); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

TEST(OperationTable, PassThroughCommandsAgreeWithTheCommandTable) {
  const auto names = page_pass_through_commands();
  ASSERT_GT(names.size(), 100u) << "the page's routing table was not found or not read";
  // The page sends this one to the host, which has no such operation: a call of it answers
  // unknown_command until the host gains it or the page routes it otherwise.
  const std::set<std::string> without_operation = {"get_bank_transaction_totals"};
  const app::CommandTable commands = app::build_command_table();
  std::vector<std::string> disagreements;
  for (const auto& name : names) {
    const auto* op = boundary::find_operation(name);
    if (!op) {
      if (!without_operation.contains(name)) disagreements.push_back(name + ": no remote operation");
      continue;
    }
    if (op->kind != OperationKind::read && op->kind != OperationKind::write) continue;
    const auto* command = commands.find(name);
    if (!command) continue;  // a remote operation the page reaches only through the host
    const auto& contract = command->contract;
    // A command that writes, or a read that stores what it found, is a storing read remotely.
    const bool stores = contract.effect == app::Effect::write || contract.on_read == app::OnRead::stores_what_it_found;
    const bool agrees = contract.area == op->area &&
                        (op->kind == OperationKind::write ? contract.effect == app::Effect::write
                                                          : stores == op->stores_on_read);
    if (!agrees)
      disagreements.push_back(fmt::format("{}: remote {} {}{}, command table {} {}", name, area_name(op->area),
                                          op->kind == OperationKind::read ? "read" : "write",
                                          op->stores_on_read ? " (stores)" : "", area_name(contract.area),
                                          app::effect_name(contract.effect)));
  }
  EXPECT_TRUE(disagreements.empty()) << fmt::format("{}", fmt::join(disagreements, "\n"));
  for (const auto& name : without_operation) EXPECT_EQ(boundary::find_operation(name), nullptr) << name;
}

// The page's routing tests read tests/data/remote-operations.json (written from the lists by
// scripts/remote_operations_json.py); it must say what the compiled table says, row for row.
TEST(OperationTable, ThePagesCopyOfTheTableIsTheTable) {
  std::ifstream in(std::filesystem::path(test_data_dir()) / "remote-operations.json");
  ASSERT_TRUE(in) << "tests/data/remote-operations.json is missing";
  const auto rows = nlohmann::json::parse(in);
  std::vector<nlohmann::json> compiled;
  constexpr std::string_view kKinds[] = {"read", "write", "admin", "any"};
  for (const auto& list : boundary::operation_lists())
    for (const auto& op : list.entries)
      compiled.push_back({{"list", list.name},
                          {"name", op.name},
                          {"area", area_name(op.area)},
                          {"kind", kKinds[static_cast<int>(op.kind)]},
                          {"stores_on_read", op.stores_on_read}});
  ASSERT_EQ(rows.size(), compiled.size())
      << "run python3 scripts/remote_operations_json.py after changing the operation lists";
  for (std::size_t i = 0; i < compiled.size(); ++i)
    EXPECT_EQ(rows[i], compiled[i]) << "row " << i
                                    << ": run python3 scripts/remote_operations_json.py";
}

}  // namespace
}  // namespace velquorn::test
