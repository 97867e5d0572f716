// Postings whose number is drawn at random ("INV-", "OB-", "BC-", "REV-", "JE-" and the pay run's
// "PR-", each with eight hex digits): on long books a draw now and then repeats an earlier
// record's number, and the posting must then go through under another number, not be refused.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger_fixture.h"
#include "models/json_io.h"
#include "services/banking/bank_categorize_service.h"
#include "services/catalog/inventory_valuation_service.h"
#include "services/catalog/product_service.h"
#include "services/ledger/ledger_service.h"
#include "services/ledger/opening_balance_service.h"
#include "services/ledger/recurring_journal_service.h"
#include "services/payroll/employee_service.h"
#include "services/payroll/pay_run_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::test {
namespace {

// The numbers dealt here: the prefix, "CAFE" and four digits.
std::string dealt(std::string_view prefix, int n) { return fmt::format("{}CAFE{:04}", prefix, n); }

template <class R>
bool succeeded(const R& r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
  return r.has_value();
}

class DrawnNumbers : public LedgerTest {
 protected:
  void TearDown() override {
    ledger_service::set_entry_number_source({});
    LedgerTest::TearDown();
  }

  // From here on the n-th draw of a prefix is dealt number n / 2: the first draw the number 0,
  // which the scenario has an earlier record hold, and then every number twice, so that each
  // posting's first draw repeats the number the one before it took.
  void deal_repeats() {
    ledger_service::set_entry_number_source(
        [draws = std::map<std::string, int, std::less<>>{}](std::string_view prefix) mutable {
          return dealt(prefix, ++draws[std::string(prefix)] / 2);
        });
  }

  // An entry under `number`, between accounts none of the postings here reads.
  void hold(const std::string& number) {
    post(entry(number, "2024-01-02", {{"6200", 1, 0}, {"1010", 0, 1}}));
  }

  std::string number_of(std::int64_t entry_id) {
    return scalar_text("SELECT entry_number FROM journal_entries WHERE id = ?1", entry_id).value_or("");
  }
  std::string number_of_source(std::string_view source_type, std::int64_t source_id) {
    const auto id = query_int(
        *db, fmt::format("SELECT id FROM journal_entries WHERE source_type = '{}' AND source_id = ?1", source_type),
        source_id);
    return number_of(id);
  }

  std::int64_t vendor() {
    exec("INSERT INTO vendors (company_name, is_active) VALUES ('Acme Supply', 1)");
    return scalar_int("SELECT MAX(id) FROM vendors");
  }
  // A bill of 100.00 for office supplies, posted.
  std::int64_t bill(std::int64_t vendor_id) {
    models::Bill b;
    b.bill_number = "B-100";
    b.vendor_id = vendor_id;
    b.bill_date = "2024-06-01";
    b.due_date = "2024-07-01";
    b.subtotal = b.total = b.balance_due = 100;
    models::BillLineItem l;
    l.account_id = account_id("6400");
    l.description = "Paper";
    l.quantity = 1;
    l.unit_price = l.line_total = 100;
    b.line_items = {l};
    auto id = bill_service::create_bill(*db, b);
    return succeeded(id) ? *id : 0;
  }
  // The bill paid whole through Pay Bills from a bank account on 1015; the payment's entry.
  std::int64_t pay_bills(std::int64_t bill_id) {
    models::PayBills req;
    req.payment_date = "2024-06-12";
    req.bank_account_id = add_bank_account(*db, "1015");
    req.bills = {{bill_id, 100, 0}};
    auto paid = vendor_payment_service::pay_bills(*db, req);
    if (!succeeded(paid) || paid->size() != 1) return 0;
    return paid->front().journal_entry_id.value_or(0);
  }

  std::int64_t employee() {
    models::Employee e;
    auto read = models::read_input(json{{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}}, e);
    EXPECT_TRUE(read);
    security::SessionKey key;
    auto stored = employee_service::create_employee(*db, key, e);
    return succeeded(stored) ? stored->id.value_or(0) : 0;
  }
  Result<models::PayRun> pay_run(std::string_view pay_date) {
    models::PayRunRequest req;
    req.pay_period_start = "2026-02-28";
    req.pay_period_end = std::string(pay_date);
    req.pay_date = std::string(pay_date);
    return pay_run_service::create_pay_run_transaction(*db, req);
  }
};

// Each posting is dealt first a number an earlier record holds. It goes through under the next
// number drawn, that number is the one written wherever the posting keeps it, and the books stay
// whole.
TEST_F(DrawnNumbers, APostingDealtATakenNumberIsPostedUnderAnother) {
  std::int64_t id = 0;  // what a case's set-up leaves for its posting
  struct Case {
    std::string_view name;
    std::function<void()> setup;  // before the draws are dealt
    std::function<std::string()> post;  // answers the number it was stored under
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"inventory valuation",
       [&] {
         models::Product p;
         ASSERT_TRUE(models::read_input(
             json{{"name", "Widget"}, {"quantity_on_hand", 10}, {"cost_price", 5}, {"track_inventory", true}}, p));
         ASSERT_TRUE(succeeded(product_service::create_product(*db, p)));
         exec("UPDATE stock_adjustments SET adjusted_at = '2024-01-01 09:00:00'");
         hold(dealt("INV-", 0));
       },
       [&] {
         auto posted = inventory_valuation_service::post_valuation(*db, "2024-06-15");
         return succeeded(posted) && *posted ? number_of(**posted) : "";
       },
       dealt("INV-", 1)},
      {"Pay Bills payment",
       [&] {
         id = bill(vendor());
         hold(dealt("JE-", 0));
       },
       [&] { return number_of(pay_bills(id)); }, dealt("JE-", 1)},
      // The bill's own entry is reversed first, which is dealt the held number; the refund of
      // its payment is then dealt the reversal's.
      {"refund of a Pay Bills payment on a voided bill",
       [&] {
         id = bill(vendor());
         pay_bills(id);
         hold(dealt("JE-", 0));
       },
       [&] {
         succeeded(vendor_payment_service::void_bill(*db, id));
         return number_of_source("refund", id);
       },
       dealt("JE-", 2)},
      {"pay run",
       [&] {
         employee();
         // The earlier run takes the held number itself.
         ledger_service::set_entry_number_source([](std::string_view prefix) { return dealt(prefix, 0); });
         succeeded(pay_run("2026-03-13"));
       },
       [&] {
         auto run = pay_run("2026-03-27");
         if (!succeeded(run)) return std::string();
         const auto stored = query_text(*db, "SELECT pay_run_number FROM pay_runs WHERE id = ?1", run->id.value_or(0));
         EXPECT_EQ(stored, run->pay_run_number);
         return stored.value_or("");
       },
       dealt("PR-", 1)},
      {"opening balance",
       [&] { hold(dealt("OB-", 0)); },
       [&] {
         succeeded(opening_balance_service::post_opening_balance(*db, account_id("1010"), "2023-12-31", 500));
         return number_of_source("opening_balance", account_id("1010"));
       },
       dealt("OB-", 1)},
      {"Opening Balance Equity moved",
       [&] {
         succeeded(opening_balance_service::post_opening_balance(*db, account_id("1010"), "2023-12-31", 500));
         hold(dealt("OB-", 0));
       },
       [&] {
         succeeded(opening_balance_service::move_opening_balance_equity(*db, account_id("3000"), "2024-01-01"));
         return number_of_source("opening_balance_close", account_id("3000"));
       },
       dealt("OB-", 1)},
      {"recurring entry",
       [&] {
         models::RecurringJournalEntry t;
         t.name = "Rent";
         t.frequency = models::RecurrenceFrequency::Monthly;
         t.interval_count = 1;
         t.next_run_date = "2024-06-01";
         models::JournalEntryLine debit, credit;
         debit.account_id = account_id("6200");
         debit.debit_amount = 1200;
         credit.account_id = account_id("1010");
         credit.credit_amount = 1200;
         t.lines = {debit, credit};
         auto stored = recurring_journal_service::store_recurring_journal_entry(*db, t);
         id = succeeded(stored) ? stored->id.value_or(0) : 0;
         hold(dealt("JE-", 0));
       },
       [&] {
         auto made = recurring_journal_service::generate_next_recurring_entry(*db, id);
         if (!succeeded(made)) return std::string();
         EXPECT_EQ(made->entry_number, number_of(made->journal_entry_id));
         return made->entry_number;
       },
       dealt("JE-", 1)},
      {"categorized bank line",
       [&] {
         const auto bank = add_bank_account(*db, "1015");
         exec(fmt::format("INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount, "
                          "reconciliation_status) VALUES ({}, '2024-06-03', 'RENT', -42.10, 'unreconciled')",
                          bank));
         id = scalar_int("SELECT MAX(id) FROM bank_transactions");
         hold(dealt("BC-", 0));
       },
       [&] {
         models::CategorizeTransactionRequest req;
         req.bank_transaction_id = id;
         req.category_account_id = account_id("6200");
         auto posted = bank_categorize_service::categorize_transaction(*db, req);
         return succeeded(posted) ? number_of(*posted) : "";
       },
       dealt("BC-", 1)},
      {"reversal",
       [&] {
         id = post(entry("T-1", "2024-05-01", {{"6200", 50, 0}, {"1010", 0, 50}}));
         hold(dealt("REV-", 0));
       },
       [&] {
         auto posted = ledger_service::reverse_entry(*db, id, "2024-06-15", std::nullopt);
         return succeeded(posted) ? number_of(*posted) : "";
       },
       dealt("REV-", 1)},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ledger_service::set_entry_number_source({});
    db = fresh_company(dir.path(), fmt::format("company{}.db", ++file).c_str());
    ASSERT_TRUE(db);
    c.setup();
    deal_repeats();
    EXPECT_EQ(c.post(), c.expected);
    EXPECT_TRUE(books_invariants(*db));
  }
}

}  // namespace
}  // namespace velquorn::test
