#pragma once
// The listing reports' company: a fresh database per test with the report, invoice, bill and
// credit commands in a table. Invoices, bills, their payments, voids and vendor credits are made
// through their commands (see sale, enter_bill); the income and vendor-expense tests still store
// theirs as rows and turn those documents' rules off (the payroll summary's company is the
// payroll tests'). Journal entries go
// through the posting core, and the books are checked against their invariants after every
// scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "common/json.h"
#include "db/database.h"
#include "support/command_call.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {

// One journal line by account number.
struct Line {
  std::string account;
  double debit = 0;
  double credit = 0;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::int64_t> class_id = std::nullopt;
};

// A journal entry to post: its date and lines, and what the report reads of its source.
struct Entry {
  std::string date;
  std::vector<Line> lines;
  std::optional<std::string> source_type = std::nullopt;
  std::optional<std::int64_t> source_id = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::int64_t> vendor = std::nullopt;    // the entry's party
  std::optional<std::int64_t> reverses = std::nullopt;  // the entry it takes back
};

class ListingsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs an INSERT with the values bound to ?1, ?2, ... and answers the new row's id.
  template <class... A>
  std::int64_t insert(std::string_view sql, const A&... values) {
    auto c = db->lock();
    auto st = c.prepare(sql);
    EXPECT_TRUE(st.has_value()) << sql << ": " << (st ? "" : st.error().message);
    if (!st) return 0;
    st->bind_all(values...);
    auto r = st->run();
    EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().message);
    return c.last_insert_rowid();
  }
  void exec(std::string_view sql);

  std::int64_t account(std::string_view number);
  // Posts through the posting core, then stores the party and the reversed entry as their
  // writers do; answers the entry's id.
  std::int64_t post(const Entry& e);
  // Posts the mirror of an entry (every line's sides swapped) as its reversal on `date`.
  std::int64_t reverse(std::int64_t entry_id, std::string_view date);

  std::int64_t customer(std::optional<std::string> company,
                        std::optional<std::string> first = std::nullopt,
                        std::optional<std::string> last = std::nullopt);
  std::int64_t vendor(std::string_view name);
  // An invoice as the invoice screens store it. `total` holds the tax; the revenue figures are
  // subtotal, discount, freight and late fee.
  struct Invoice {
    std::int64_t customer = 0;
    std::string date;
    std::string status = "sent";
    double subtotal = 0;
    double discount = 0;
    double freight = 0;
    double late_fee = 0;
    double total = 0;
    double amount_paid = 0;
    std::optional<std::int64_t> project = std::nullopt;
  };
  std::int64_t invoice(const Invoice& i);
  std::int64_t payment(std::int64_t invoice_id, std::string_view date, double amount);

  // --- documents as the program writes them, through their commands ---------------------------
  // An invoice created in `status` ("sent" posts it, "draft" does not) through create_invoice:
  // its `lines` (see sale_line), else one line of `amount` taxed `tax` at `tax_rate` when given;
  // its id.
  struct Sale {
    std::int64_t customer = 0;
    std::string date;
    std::string due;
    double amount = 0;
    std::string status = "sent";
    std::optional<std::int64_t> tax_rate = std::nullopt;
    double tax = 0;
    double discount_percent = 0;  // of the lines' total
    std::optional<std::int64_t> project = std::nullopt;
    std::vector<json> lines = {};
  };
  // An invoice line selling `quantity` at `price` of a product or a service (either, both or none).
  static json sale_line(std::optional<std::int64_t> product, std::optional<std::int64_t> service,
                        double quantity, double price);
  std::int64_t sale(const Sale& s);
  // A payment of the invoice received on `date` through record_payment.
  void receive(std::int64_t invoice_id, std::string_view date, double amount);
  // An active tax rate of `percent`; its id.
  std::int64_t tax_rate(double percent);
  // An unpaid bill of one line of `amount` on the expense account numbered `expense`; its id.
  std::int64_t enter_bill(std::int64_t vendor_id, std::string_view date, std::string_view due,
                          double amount, std::string_view expense = "6200",
                          std::optional<std::int64_t> project = std::nullopt);
  // A payment of the bill made on `date` through record_bill_payment.
  void pay_bill(std::int64_t bill_id, std::string_view date, double amount);
  // The id a create command answered, alone or as the "id" of the stored record.
  static std::int64_t id_in(const json& answer);

  int serial = 0;
  // The rules of the books checked after each test; a test whose documents are still stored as
  // rows rather than through their commands turns off the rules of those documents.
  InvariantScope invariant_scope;
};

}  // namespace velquorn::test
