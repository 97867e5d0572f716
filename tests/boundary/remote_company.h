#pragma once
// A fresh company served to two signed-in users, Ann (7) and Bob (8), who may read and write
// sales and purchasing: requests go through the host's whole request path, and what they leave
// (replies, notices, leases) is read back as a client reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/request.h"
#include "support/company_fixture.h"
#include "support/remote_test_values.h"
#include "support/sql_query.h"

namespace velquorn::test {

class RemoteCompanyTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    using boundary::AreaGrants;
    const std::uint8_t buying = AreaGrants::bit(Area::purchasing) | AreaGrants::bit(Area::sales);
    ann = session(7, "Ann", AreaGrants{false, buying, buying});
    bob = session(8, "Bob", AreaGrants{false, buying, buying});
  }
  boundary::RemoteSession session(std::int64_t id, std::string name, boundary::AreaGrants grants) {
    boundary::RemoteSession s;
    s.user_id = id;
    s.display_name = std::move(name);
    s.grants = grants;
    s.database = db.get();
    s.host = &host;
    s.now = kRemoteT0;
    return s;
  }
  // The reply's `ok`, or {"err": the error} — as a client reads it off the wire.
  json ask(boundary::RemoteSession& who, std::string_view command, json args) {
    json r = json{{"id", 1}, {"command", command}, {"args", std::move(args)}};
    const json reply = json::parse(boundary::answer_request(who, r.dump()));
    return reply.contains("ok") ? reply["ok"] : json{{"err", reply["err"]}};
  }
  static json err(std::string_view code, std::string_view message) {
    return json{{"err", {{"code", code}, {"message", message}}}};
  }
  // The error's code and message alone (its details left out), or the reply itself.
  static json err_only(const json& reply) {
    if (!reply.contains("err")) return reply;
    return err(reply["err"]["code"].get<std::string>(), reply["err"]["message"].get<std::string>());
  }
  nlohmann::json notices() {
    return host.with_news([](const boundary::NewsRing& ring) {
      nlohmann::json all = nlohmann::json::array();
      for (const auto& n : ring.notices) all.push_back(plain_json(boundary::news::notice_json(n)));
      return all;
    });
  }
  json lease(boundary::RemoteSession& who, std::string_view table, std::int64_t id) {
    return ask(who, "acquire_lease", {{"table", table}, {"id", id}});
  }
  static json row_changed(std::string_view table, std::int64_t id) {
    return json{{"kind", "row_changed"}, {"table", table}, {"id", id}};
  }
  static json record_freed(std::string_view table, std::int64_t id) {
    return json{{"kind", "record_freed"}, {"table", table}, {"id", id}};
  }
  // The same notices as notices_since() answers them, ready to compare.
  static nlohmann::json notice(std::string_view kind, std::string_view table, std::int64_t id) {
    return plain_json(json{{"kind", kind}, {"table", table}, {"id", id}});
  }
  static nlohmann::json changed(std::string_view table, std::int64_t id) { return notice("row_changed", table, id); }
  static nlohmann::json freed(std::string_view table, std::int64_t id) { return notice("record_freed", table, id); }
  // The notices after the first `seen`, without their sequence numbers.
  nlohmann::json notices_since(std::size_t seen) {
    nlohmann::json out = nlohmann::json::array();
    const auto all = notices();
    for (std::size_t i = seen; i < all.size(); ++i) {
      auto n = all[i];
      n.erase("seq");
      out.push_back(n);
    }
    return out;
  }
  std::size_t leases_held() {
    return host.with_leases([](const boundary::LeaseTable& t) { return t.size(); });
  }
  std::int64_t audit_rows() { return query_int(*db, "SELECT COUNT(*) FROM audit_log"); }

  boundary::CompanyHostRecords host;
  boundary::RemoteSession ann, bob;
};

}  // namespace velquorn::test
