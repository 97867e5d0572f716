// Every name of the remote table asked through the request gate on a real company: by a user
// without grants, by a user with every grant who is not an administrator, in another letter
// case, and while another administrator holds the books closed for maintenance.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "boundary/company_host_records.h"
#include "boundary/maintenance.h"
#include "boundary/operation_table.h"
#include "boundary/request.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;
using boundary::BoundaryOperation;
using boundary::OperationKind;
using boundary::RemoteSession;

class RightsSweep : public CompanyDbTest {
 protected:
  RemoteSession session(std::int64_t id, std::string name, AreaGrants grants) {
    RemoteSession s;
    s.user_id = id;
    s.display_name = std::move(name);
    s.grants = grants;
    s.database = db.get();
    s.host = &host;
    return s;
  }
  // The reply's `err`, or null when the operation answered `ok`.
  static json error_of(RemoteSession& s, std::string_view command) {
    const json body = json{{"id", 3}, {"command", command}, {"args", json::object()}};
    const json reply = json::parse(boundary::answer_request(s, body.dump()));
    return reply.contains("err") ? reply["err"] : json(nullptr);
  }
  // Rows changed on the company's connection since it opened: any write moves it.
  int changes() {
    auto conn = db->lock();
    return sqlite3_total_changes(conn.raw());
  }
  static json refusal(const BoundaryOperation& op) {
    switch (op.kind) {
      case OperationKind::read:
        return {{"code", "not_permitted"}, {"message", fmt::format("You don't have access to {}.", area_name(op.area))}};
      case OperationKind::write:
        return {{"code", "not_permitted"},
                {"message", fmt::format("You can look at {}, but not change it.", area_name(op.area))}};
      default: return {{"code", "not_permitted"}, {"message", "Only an administrator can do that."}};
    }
  }
  static std::string code_of(const json& err) { return err.is_null() ? "ok" : err["code"].get<std::string>(); }

  boundary::CompanyHostRecords host;
};

constexpr std::uint8_t kAll = 0x1F;

TEST_F(RightsSweep, AUserWithoutGrantsIsRefusedEverythingButTheOpenRowsAndWritesNothing) {
  auto nobody = session(1, "Nobody", AreaGrants{});
  const int before = changes();
  for (const auto& op : boundary::operation_table()) {
    const json err = error_of(nobody, op.name);
    if (op.name == "get_efile_mandate_status") {
      // A read of payroll that purchasing's readers may run too: its refusal names both.
      EXPECT_EQ(err, json({{"code", "not_permitted"}, {"message", "You don't have access to Payroll or Purchasing."}}));
    } else if (op.kind == OperationKind::any) {
      EXPECT_NE(code_of(err), "not_permitted") << op.name;
    } else {
      EXPECT_EQ(err, refusal(op)) << op.name;
    }
  }
  EXPECT_EQ(changes(), before);
}

TEST_F(RightsSweep, AUserWithEveryGrantIsRefusedOnlyTheAdministratorsRows) {
  auto everyone = session(2, "Every", AreaGrants{false, kAll, kAll});
  std::vector<std::string> refused;
  for (const auto& op : boundary::operation_table()) {
    const json err = error_of(everyone, op.name);
    if (code_of(err) == "not_permitted") refused.push_back(std::string(op.name));
    if (op.kind == OperationKind::admin) {
      EXPECT_EQ(err, refusal(op)) << op.name;
    } else {
      EXPECT_NE(code_of(err), "not_permitted") << op.name;
    }
  }
  EXPECT_EQ(refused.size(), 35u);
}

TEST_F(RightsSweep, ANameInAnotherCaseIsUnknown) {
  auto root = session(3, "Root", AreaGrants{true, kAll, kAll});
  for (const auto& op : boundary::operation_table()) {
    std::string upper(op.name);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string first(op.name);
    first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
    for (const auto& name : {upper, first})
      EXPECT_EQ(error_of(root, name),
                json({{"code", "unknown_command"}, {"message", fmt::format("'{}' is not a command this host understands.", name)}}))
          << name;
  }
}

// Closed by another administrator: changes, storing reads, new and renewed holds and the other
// administrators' rows wait; looking, releasing, catching up and reopening do not.
TEST_F(RightsSweep, MaintenanceHoldsBackExactlyTheRowsThatChange) {
  auto holder = session(9, "Holder", AreaGrants{true, kAll, kAll});
  ASSERT_TRUE(boundary::maintenance::enter_maintenance(holder, json::object()));
  auto writer = session(4, "Writer", AreaGrants{false, kAll, kAll});
  auto other_admin = session(5, "Other", AreaGrants{true, kAll, kAll});
  const auto held_back = [](const BoundaryOperation& op) {
    switch (op.kind) {
      case OperationKind::write: return true;
      case OperationKind::read: return op.stores_on_read;
      case OperationKind::admin: return op.name != "leave_maintenance";
      case OperationKind::any: return op.name == "acquire_lease" || op.name == "renew_lease";
    }
    return true;
  };
  std::size_t gated = 0;
  for (const auto& op : boundary::operation_table()) {
    if (op.name == "leave_maintenance") continue;  // would reopen the books for the rest
    RemoteSession& who = op.kind == OperationKind::admin ? other_admin : writer;
    const json err = error_of(who, op.name);
    const bool maintenance = code_of(err) == "maintenance";
    EXPECT_EQ(maintenance, held_back(op)) << op.name << " " << err.dump();
    if (maintenance) {
      ++gated;
      EXPECT_EQ(err["details"], json({{"holder", "Holder"}})) << op.name;
    }
  }
  EXPECT_GT(gated, 200u);
  // The holder itself is not held back.
  EXPECT_NE(code_of(error_of(holder, "list_users")), "maintenance");
}

}  // namespace
}  // namespace velquorn::test
