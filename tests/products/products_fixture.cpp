#include "products/products_fixture.h"

#include <chrono>
#include <memory>

#include "commands/product_commands.h"
#include "common/clock.h"
#include "common/dates.h"

namespace velquorn::test {

void ProductsTest::SetUp() {
  CompanyDbTest::SetUp();
  using namespace std::chrono;
  clock::set_fixed(sys_days{year{2024} / 6 / 15} + hours{12});
  register_product_commands(table);
  table.freeze();
  // The registry shares the fixture's database without owning it.
  states.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
}

void ProductsTest::TearDown() {
  if (check_books_after && db) {
    EXPECT_TRUE(books_invariants(*db));
  }
  clock::set_fixed(std::nullopt);
}

app::CommandReply ProductsTest::call(std::string_view name, json args) {
  const auto* entry = table.find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (!entry) return {};
  app::CommandCall c;
  c.name = std::string(name);
  c.payload = std::move(args);
  return entry->run(c, states);
}

json ProductsTest::ok(std::string_view name, json args) {
  auto reply = call(name, std::move(args));
  EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
  if (!reply.ok) return json();
  return json::parse(reply.body);
}

std::string ProductsTest::rejected(std::string_view name, json args) {
  auto reply = call(name, std::move(args));
  EXPECT_FALSE(reply.ok) << name << " answered " << reply.body;
  return reply.body;
}

std::int64_t ProductsTest::add_product(std::string name, double quantity, double cost, bool tracked,
                                       std::optional<std::string> sku) {
  json p = {{"name", std::move(name)},
            {"quantity_on_hand", quantity},
            {"cost_price", cost},
            {"track_inventory", tracked}};
  if (sku) p["sku"] = *sku;
  auto created = ok("create_product", {{"product", p}});
  EXPECT_TRUE(created.is_object());
  return created.is_object() ? created["id"].get<std::int64_t>() : 0;
}

void ProductsTest::exec(std::string_view sql) {
  auto c = db->lock();
  auto r = c.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message;
}

std::int64_t ProductsTest::scalar_int(std::string_view sql, std::optional<std::int64_t> param) {
  auto c = db->lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql;
  if (!st) return -1;
  if (param) st->bind(1, *param);
  auto row = st->step();
  EXPECT_TRUE(row.has_value() && *row) << sql;
  if (!row || !*row) return -1;
  return st->get_int64(0).value_or(-1);
}

double ProductsTest::scalar_real(std::string_view sql, std::optional<std::int64_t> param) {
  auto c = db->lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql;
  if (!st) return -1;
  if (param) st->bind(1, *param);
  auto row = st->step();
  EXPECT_TRUE(row.has_value() && *row) << sql;
  if (!row || !*row) return -1;
  return st->get_real(0).value_or(-1);
}

std::optional<std::string> ProductsTest::scalar_text(std::string_view sql,
                                                     std::optional<std::int64_t> param) {
  auto c = db->lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql;
  if (!st) return std::nullopt;
  if (param) st->bind(1, *param);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto v = st->get_opt_text(0);
  return v ? *v : std::nullopt;
}

std::int64_t ProductsTest::account_id(std::string_view number) {
  auto c = db->lock();
  auto st = c.prepare("SELECT id FROM accounts WHERE account_number = ?1");
  EXPECT_TRUE(st.has_value());
  if (!st) return -1;
  st->bind(1, number);
  auto row = st->step();
  EXPECT_TRUE(row.has_value() && *row) << "no account " << number;
  if (!row || !*row) return -1;
  return st->get_int64(0).value_or(-1);
}

void ProductsTest::date_history(std::int64_t product_id, std::string_view adjusted_at) {
  auto c = db->lock();
  auto st = c.prepare("UPDATE stock_adjustments SET adjusted_at = ?1 WHERE product_id = ?2");
  ASSERT_TRUE(st.has_value());
  st->bind_all(adjusted_at, product_id);
  ASSERT_TRUE(st->run().has_value());
}

void ProductsTest::mark_accountant_copy() {
  exec("INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
       "VALUES (1, 'Harbor Supply', '2024-06-01 09:00:00', '2.2.3')");
}

}  // namespace velquorn::test
