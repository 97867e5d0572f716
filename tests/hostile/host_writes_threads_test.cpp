// Many sessions writing one company at once through the host's request path, each on a thread of
// its own as the host serves them: invoices made with a marker of their own, estimates converted,
// a customer leased and renamed, payments on invoices every session shares, and `catch_up` every
// fifth request. The binder, the write runner, the leases, the notice ring, the services and each
// thread's audit user all meet here; ThreadSanitizer runs it (`make tsan`).
//
// After: every invoice answered `ok` is in the books once, none answered with an error is; the
// only refusals are a busy record, a stale version and a payment larger than what another
// session's payment left; each invoice's balance is its total less its payments; every create has
// one audit row by its session's user; the ring's numbers rise without a repeat.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "boundary/remote_company.h"
#include "hostile/sweep_support.h"
#include "support/books_invariants.h"

namespace velquorn::test {
namespace {

constexpr int kSessions = 8;
constexpr int kRequests = 50;
constexpr int kSharedInvoices = 3;

class HostWrites : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    // The shards of this area each run every test that does not divide its work: this one runs
    // in the first alone.
    if (sweep::sweep_shard().index != 0) GTEST_SKIP() << "runs in the first shard";
    RemoteCompanyTest::SetUp();
    // What is measured here is the threads' sharing, not the disk: without waiting for each of
    // the hundreds of commits to reach it, the test takes seconds instead of minutes on a busy
    // machine.
    exec_sql(*db, "PRAGMA synchronous = OFF");
    exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Alder Goods')");
    customer = query_int(*db, "SELECT MAX(id) FROM customers");
    for (int i = 0; i < kSharedInvoices; ++i) shared.push_back(new_invoice("shared", 100));
  }

  json invoice(const std::string& memo, double price) const {
    return json{{"invoice_number", ""},
                {"customer_id", customer},
                {"invoice_date", "2024-06-01"},
                {"due_date", "2099-12-31"},
                {"status", "sent"},
                {"notes", memo},
                {"line_items", json::array({{{"description", "Work"}, {"quantity", 1}, {"unit_price", price},
                                             {"line_order", 0}}})}};
  }
  std::int64_t new_invoice(const std::string& memo, double price) {
    const json made = ask(ann, "create_invoice", {{"invoice", invoice(memo, price)}});
    EXPECT_TRUE(made.is_object() && made["id"].is_number_integer()) << made.dump();
    return made.value("id", std::int64_t{0});
  }
  std::int64_t new_estimate() {
    const json made = ask(ann, "create_estimate",
                          {{"estimate",
                            {{"estimate_number", ""},
                             {"customer_id", customer},
                             {"estimate_date", "2024-06-01"},
                             {"line_items", json::array({{{"description", "Plan"}, {"quantity", 1}, {"unit_price", 80}}})}}}});
    EXPECT_TRUE(made.is_number_integer() || (made.is_object() && made["id"].is_number_integer())) << made.dump();
    return made.is_number_integer() ? made.get<std::int64_t>() : made.value("id", std::int64_t{0});
  }

  std::int64_t customer = 0;
  std::vector<std::int64_t> shared;
};

TEST_F(HostWrites, EightThreadsOfMixedRemoteWritesOnOneCompany) {
  // Each session's own customer to lease and rename, and estimates to convert.
  std::vector<std::int64_t> own_customer;
  std::vector<std::vector<std::int64_t>> estimates(kSessions);
  for (int t = 0; t < kSessions; ++t) {
    exec_sql(*db, fmt::format("INSERT INTO users (id, login, display_name, password_hash) VALUES ({0}, 'u{0}', 'User {0}', 'x');"
                              "INSERT INTO customers (company_name) VALUES ('Own {0}')",
                              100 + t));
    own_customer.push_back(query_int(*db, "SELECT MAX(id) FROM customers"));
    for (int i = 0; i < kRequests / 5; ++i) estimates[t].push_back(new_estimate());
  }
  const std::int64_t audit_before = audit_rows();
  const std::uint8_t sales = boundary::AreaGrants::bit(Area::sales);

  struct Outcome {
    std::vector<std::string> made;      // markers answered `ok`
    std::vector<std::string> refused;   // markers answered with an error
    std::vector<std::string> faults;    // what no session may see
    int writes_ok = 0;                  // creates and updates answered `ok`
    int converted = 0;
  };
  std::vector<Outcome> outcomes(kSessions);
  std::vector<std::thread> threads;
  for (int t = 0; t < kSessions; ++t) {
    threads.emplace_back([&, t] {
      auto s = session(100 + t, fmt::format("User {}", 100 + t), boundary::AreaGrants{false, sales, sales});
      Outcome& out = outcomes[t];
      std::uint64_t seen = 0;
      std::size_t converted = 0;
      const auto refusal = [&](std::string_view what, const json& reply, std::initializer_list<std::string_view> allowed) {
        const std::string code = reply["err"]["code"];
        if (std::ranges::find(allowed, code) == allowed.end())
          out.faults.push_back(fmt::format("{}: {}", what, reply.dump().substr(0, 300)));
      };
      for (int i = 0; i < kRequests; ++i) {
        s.now = kRemoteT0 + std::chrono::milliseconds(100 * i);
        if (i % 5 == 4) {
          const json news = ask(s, "catch_up", {{"seen", seen}});
          if (news.contains("err")) {
            out.faults.push_back("catch_up: " + news.dump().substr(0, 300));
            continue;
          }
          std::uint64_t last = seen;
          for (const auto& n : news["notices"]) {
            const auto seq = n["seq"].get<std::uint64_t>();
            if (seq <= last) out.faults.push_back(fmt::format("catch_up gave {} after {}", seq, last));
            last = seq;
          }
          seen = news.value("seen", last);
          continue;
        }
        switch (i % 4) {
          case 0: {
            const std::string marker = fmt::format("L1 {}-{}", t, i);
            const json made = ask(s, "create_invoice", {{"invoice", invoice(marker, 10 + t)}});
            if (made.contains("err")) {
              out.refused.push_back(marker);
              refusal("create_invoice", made, {"record_busy", "stale"});
            } else {
              out.made.push_back(marker);
              ++out.writes_ok;
            }
            break;
          }
          case 1: {
            const json leased = ask(s, "acquire_lease", {{"table", "customers"}, {"id", own_customer[t]}});
            if (leased.contains("err")) {
              refusal("acquire_lease", leased, {"record_busy"});
              break;
            }
            const json changed = ask(s, "update_customer",
                                     {{"customer", {{"id", own_customer[t]}, {"company_name", fmt::format("Own {} pass {}", t, i)}}}});
            if (changed.contains("err"))
              refusal("update_customer", changed, {"record_busy", "stale"});
            else
              ++out.writes_ok;
            break;
          }
          case 2: {
            const json paid = ask(s, "record_payment",
                                  {{"payment",
                                    {{"invoice_id", shared[(t + i) % kSharedInvoices]},
                                     {"payment_date", "2024-06-10"},
                                     {"amount", 7.5}}}});
            // Another session's payment may have taken what was left of the balance.
            if (paid.contains("err")) refusal("record_payment", paid, {"record_busy", "stale", "validation", "business_rule"});
            break;
          }
          case 3: {
            if (converted >= estimates[t].size()) break;
            const json made = ask(s, "convert_estimate_to_invoice", {{"estimate_id", estimates[t][converted++]}});
            if (made.contains("err"))
              refusal("convert_estimate_to_invoice", made, {"record_busy", "stale"});
            else
              ++out.converted;
            break;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  int writes_ok = 0, converted = 0;
  for (int t = 0; t < kSessions; ++t) {
    for (const auto& fault : outcomes[t].faults) ADD_FAILURE() << "session " << t << ": " << fault;
    for (const auto& marker : outcomes[t].made)
      EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM invoices WHERE notes = '{}'", marker)), 1) << marker;
    for (const auto& marker : outcomes[t].refused)
      EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM invoices WHERE notes = '{}'", marker)), 0) << marker;
    writes_ok += outcomes[t].writes_ok;
    converted += outcomes[t].converted;
  }
  EXPECT_GT(writes_ok, 0);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM invoices WHERE notes LIKE 'L1 %'"),
            [&] {
              std::int64_t n = 0;
              for (const auto& o : outcomes) n += static_cast<std::int64_t>(o.made.size());
              return n;
            }());
  // Every invoice's balance is its total less what was paid on it, and no payment took more
  // than the invoice owed.
  EXPECT_EQ(query_int(*db,
                      "SELECT COUNT(*) FROM invoices i WHERE abs(i.balance_due - (i.total - i.amount_paid)) > 0.005 "
                      "OR abs(i.amount_paid - COALESCE((SELECT SUM(amount) FROM payments p WHERE p.invoice_id = i.id), 0)) "
                      "> 0.005 OR i.balance_due < -0.005"),
            0);
  // One audit row by its own user for each create and update answered `ok`, and for each
  // invoice a conversion made.
  for (int t = 0; t < kSessions; ++t)
    EXPECT_GE(query_int(*db, fmt::format("SELECT COUNT(*) FROM audit_log WHERE user_id = '{}'", 100 + t)),
              outcomes[t].writes_ok + outcomes[t].converted)
        << "session " << t;
  EXPECT_GE(audit_rows() - audit_before, writes_ok + converted);
  EXPECT_EQ(query_text(*db, "PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(books_invariants(*db));
  EXPECT_EQ(leases_held(), 0u) << "every update frees its session's lease";
}

}  // namespace
}  // namespace velquorn::test
