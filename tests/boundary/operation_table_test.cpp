// The table of remote operations: the exact look-up, the entries without their checks yet, and
// what every command's contract promises the host.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <fmt/ranges.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "boundary/command_binding.h"
#include "boundary/operation_table.h"
#include "common/error_log.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

using boundary::Area;
using velquorn::Contract;
using velquorn::CopyRule;
using velquorn::Effect;
using velquorn::Finish;
using velquorn::OnRead;
using velquorn::Rights;
using velquorn::RouteKind;
using velquorn::Travel;
using velquorn::HostWrite;
using boundary::BoundaryOperation;
using boundary::OperationKind;

TEST(OperationTable, AHandlerThatThrowsAnswersInternalAndTheTextGoesToTheLog) {
  std::vector<std::string> logged;
  // The lambda writes into a local vector, so the sink that was in place is kept and put back as
  // soon as the operation has run. Doing that ahead of the ASSERT lines matters: an ASSERT that
  // fails returns at once and would leave the log holding a reference to a dead vector.
  auto previous = error_log::replace_sink([&](std::string_view line) { logged.emplace_back(line); });
  const BoundaryOperation throwing{"list_vendors",
                                   [](boundary::RemoteSession&, json) -> boundary::BoundaryResult {
                                     throw std::runtime_error("sqlite said: no such table: x");
                                   },
                                   Area::sales, OperationKind::read};
  boundary::RemoteSession session;
  const auto answer = boundary::run_operation(throwing, session, json::object());
  error_log::replace_sink(std::move(previous));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "internal");
  // The caller gets a fixed sentence; the exception's own text may appear only in the log line
  // checked below, after the operation's name.
  EXPECT_EQ(answer.error().message, "The host could not finish that request.");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "Remote operation list_vendors: sqlite said: no such table: x");
}

TEST(OperationTable, LookUpIsExact) {
  for (const char* near : {"List_vendors", "LIST_VENDORS", "list_vendors ", " list_vendors", "list_vendor",
                           "list_vendorss"}) {
    EXPECT_EQ(boundary::find_operation(near), nullptr) << near;
  }
  // The length is given by hand because the name has 12 characters and the 13th is the NUL: built
  // from the bare literal, the view would stop before it and find the real row.
  EXPECT_EQ(boundary::find_operation(std::string_view("list_vendors\0", 13)), nullptr);
  EXPECT_EQ(boundary::find_operation(""), nullptr);
  ASSERT_NE(boundary::find_operation("list_vendors"), nullptr);
  EXPECT_EQ(boundary::find_operation("list_vendors")->name, "list_vendors");
}

TEST(OperationTable, SessionsAskingAtOnceSeeOneWholeTable) {
  // Both vectors get their eight slots up front, so each thread writes to its own element and no
  // lock is needed.
  std::vector<const BoundaryOperation*> seen(8);
  std::vector<std::size_t> sizes(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const auto table = boundary::operation_table();
      // Addresses are compared, not contents: equal pointers and sizes show that the threads were
      // handed the same rows rather than a copy each or a table still growing.
      seen[i] = table.data();
      sizes[i] = table.size();
    });
  // Reading the slots before the threads have been joined would be a data race.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(sizes[i], sizes[0]);
  }
}

TEST(OperationTable, ARowWithNothingToRunAnswersNotAvailable) {
  // Only the name is filled in, so there is neither a handler nor a command to run; the answer has
  // to be an ordinary error that names the operation.
  boundary::BoundaryOperation op;
  op.name = "draw_the_curtains";
  boundary::RemoteSession session;
  auto answer = boundary::run_operation(op, session, json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "not_available");
  EXPECT_EQ(answer.error().message, "'draw_the_curtains' is not available on this host yet.");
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
  // The match is on the exact table name: a capital letter, a singular or an empty name gives
  // nullopt, and so do tables such as users, which have no lease area.
  for (const auto& [table, area] : cases) EXPECT_EQ(boundary::leases::lease_area(table), area) << table;
}

// What the commands' contracts promise the host, checked over every command: the table is made
// from them, so these hold for an operation added tomorrow as for today's.
class OperationInvariants : public CompanyDbTest {
 protected:
  const app::CommandTable commands = app::build_command_table();
};

TEST_F(OperationInvariants, EveryRoutedCommandNamesARowOfItsAreaAndKind) {
  // Disagreements are gathered instead of asserted one by one, so a single run lists each command
  // that is out of step.
  std::vector<std::string> faults;
  for (const auto& e : commands.entries()) {
    const Contract& c = e.contract;
    const auto routed = c.route.kind;
    if (routed == RouteKind::here || routed == RouteKind::unrouted) continue;
    const std::string_view target = routed == RouteKind::same ? e.name : c.route.operation;
    const auto* op = boundary::find_operation(target);
    if (!op) {
      faults.push_back(fmt::format("{} travels to {}, which is no row", e.name, target));
      continue;
    }
    // Documents and files travel to rows of their own; their area is the row's business.
    if (routed == RouteKind::renders || routed == RouteKind::file || routed == RouteKind::rewritten) continue;
    // The expected kind starts from the effect and is then overridden by the rights: a command
    // with Effect::write and Rights::admin must have an admin row, and one with Effect::write and
    // Rights::read_that_stores a read row.
    OperationKind kind = c.effect == Effect::write ? OperationKind::write : OperationKind::read;
    if (c.rights == Rights::admin) kind = OperationKind::admin;
    if (c.rights == Rights::any) kind = OperationKind::any;
    if (c.rights == Rights::read_that_stores) kind = OperationKind::read;
    if (op->kind != kind) faults.push_back(fmt::format("{}: row {} has another kind", e.name, target));
    // The area is compared for read and write rows alone; admin and any rows are left out of the
    // check.
    if ((kind == OperationKind::read || kind == OperationKind::write) && op->area != c.area)
      faults.push_back(fmt::format("{}: row {} is of area {}, the command of {}", e.name, target,
                                   area_name(op->area), area_name(c.area)));
    // Two different declarations mean that a read also stores: the rights of the command or its
    // on_read rule. The row carries one flag for both.
    const bool stores = c.rights == Rights::read_that_stores || c.on_read == OnRead::stores_what_it_found;
    if (kind == OperationKind::read && op->stores_on_read != stores)
      faults.push_back(fmt::format("{}: row {} disagrees on storing what it reads", e.name, target));
  }
  EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
}

TEST_F(OperationInvariants, DocumentsAreDrawnByRowsOfTheHostsOwn) {
  std::set<std::string_view> own;
  for (const auto& op : boundary::host_own_operations()) own.insert(op.name);
  for (const auto& e : commands.entries()) {
    const auto& route = e.contract.route;
    if (route.kind != RouteKind::renders) continue;
    // A document the page draws by another command is a command's row (generate_invoice_pdf);
    // every other is drawn by a row of the host's own.
    const auto* op = boundary::find_operation(route.operation);
    ASSERT_NE(op, nullptr) << e.name;
    EXPECT_TRUE(own.contains(route.operation) || op->command != nullptr) << e.name;
    EXPECT_TRUE(e.contract.effect == Effect::file || e.contract.effect == Effect::write) << e.name;
  }
}

TEST_F(OperationInvariants, EveryWriteNamesATableOfTheSchemaAndHowItEnds) {
  std::set<std::string> tables;
  {
    // The braces end the statement and give up the connection before has_column below asks
    // db->lock() for it again.
    auto conn = db->lock();
    auto st = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    ASSERT_TRUE(st);
    while (st->step().value_or(false)) tables.insert(st->get_text(0).value_or(""));
  }
  auto has_column = [&](const std::string& table, std::string_view column) {
    auto conn = db->lock();
    auto st = conn.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    st->bind_all(table, std::string(column));
    return st->step().value_or(false);
  };
  std::size_t writes = 0;
  for (const auto& e : commands.entries()) {
    if (!e.contract.write) continue;
    ++writes;
    const HostWrite& w = *e.contract.write;
    const std::string table(w.table);
    EXPECT_EQ(e.contract.effect, Effect::write) << e.name;
    // A fatal check: the column look-ups that follow would mean nothing for a table the schema
    // lacks.
    ASSERT_TRUE(tables.contains(table)) << e.name << " names " << table;
    if (w.version) {
      EXPECT_TRUE(has_column(table, "row_version")) << e.name;
    }
    if (w.lease) {
      EXPECT_TRUE(boundary::leases::lease_area(table).has_value()) << e.name;
    }
    // A lease or a version is checked against one existing row, so the contract has to say where
    // its id is found. Together with the empty id_path demanded of Finish::create below, this
    // means that a create can ask for neither.
    if (w.lease || w.version) {
      EXPECT_FALSE(w.id_path.empty()) << e.name << " checks a row it cannot find";
    }
    if (w.finish == Finish::create || w.finish == Finish::update || w.finish == Finish::stamp) {
      EXPECT_TRUE(has_column(table, "updated_by")) << e.name;
    }
    if (w.finish == Finish::create) {
      EXPECT_TRUE(w.id_path.empty()) << e.name;
    }
  }
  // Without this the test would pass on a command table in which no contract declares a write.
  EXPECT_GT(writes, 0u);
}

TEST_F(OperationInvariants, EveryRowCanRun) {
  for (const auto& op : boundary::operation_table()) {
    EXPECT_TRUE(op.handler || op.command) << op.name << " has nothing to run";
    // Rows with a handler of their own skip this check; the states a command takes matter where
    // the command is all there is to run.
    if (op.command && !op.handler) {
      EXPECT_TRUE(boundary::takes_only_bound_states(boundary::row_of(*op.command)))
          << op.name << " needs a state the host cannot give";
    }
  }
}

TEST_F(OperationInvariants, TravelAndCopyRulesAreTheTables) {
  for (const auto& e : commands.entries()) {
    if (e.contract.travel == Travel::long_running) {
      const auto* op = boundary::find_operation(e.contract.host_operation(e.name));
      ASSERT_NE(op, nullptr) << e.name << " is long but travels to no row";
      EXPECT_EQ(op->travel, Travel::long_running) << e.name;
    }
    // A copy rule of its own is stated only where the effect alone would decide otherwise.
    if (e.contract.copy == CopyRule::own_rule) {
      EXPECT_EQ(e.contract.effect, Effect::write) << e.name;
    }
    if (e.contract.copy == CopyRule::refused) {
      EXPECT_NE(e.contract.effect, Effect::write) << e.name;
    }
  }
  // The page's lease keeping and polling never wait behind another request.
  for (const auto name : {"acquire_lease", "renew_lease", "release_lease", "catch_up", "describe"})
    EXPECT_EQ(boundary::travel_of(name), Travel::light) << name;
  // A name with no row gets the usual travel class instead of an error.
  EXPECT_EQ(boundary::travel_of("no_such_operation"), Travel::usual);
}

}  // namespace
}  // namespace velquorn::test
