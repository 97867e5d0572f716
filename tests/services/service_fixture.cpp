/*
 * Prepares the command table and the database helpers that the service tests share. SetUp has to
 * run first: it lets the base class provide the database, registers the service commands and then
 * freezes the table. The add helper writes through the store instead of a command, so its rows
 * leave no audit entries.
 */
#include "services/service_fixture.h"

#include "commands/catalog/service_commands.h"
#include "services/catalog/service_item_service.h"

namespace velquorn::test {

void ServiceTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  register_service_commands(table);
  table.freeze();
}

models::Service ServiceTest::service(std::string name, std::optional<std::string> code) {
  models::Service s;
  s.name = std::move(name);
  s.code = std::move(code);
  return s;
}

std::int64_t ServiceTest::add(std::string name, std::optional<std::string> code, bool is_active) {
  auto s = service(std::move(name), std::move(code));
  s.is_active = is_active;
  auto id = service_item_service::insert_service(*db, s);
  EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().to_string());
  // The expectation above does not stop the test, so a failed insert yields -1 as its id.
  return id.value_or(-1);
}

std::vector<ServiceAudit> ServiceTest::audit_entries() {
  std::vector<ServiceAudit> out;
  auto c = db->lock();
  auto st = c.prepare(
      "SELECT record_id, action, old_values, new_values FROM audit_log "
      "WHERE table_name = 'services' ORDER BY id");
  EXPECT_TRUE(st.has_value());
  if (!st) return out;
  for (;;) {
    auto row = st->step();
    EXPECT_TRUE(row.has_value());
    // A failed step and the end of the rows both end the loop; the failure has already been
    // recorded.
    if (!row || !*row) break;
    out.push_back({st->get_int64(0).value_or(-1), st->get_text(1).value_or(""),
                   st->get_opt_text(2).value_or(std::nullopt),
                   st->get_opt_text(3).value_or(std::nullopt)});
  }
  return out;
}

}  // namespace velquorn::test
