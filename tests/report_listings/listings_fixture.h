#pragma once
// The listing reports' company: a fresh database per test with the report, invoice, bill,
// credit and bank-feed commands in a table. Invoices, bills, their payments, voids, vendor
// credits and bank-feed lines are made through their commands (see sale, enter_bill,
// bank_feed_line; the payroll summary's company is the payroll tests'). Journal entries go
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
  // --- documents as the program writes them, through their commands ---------------------------
  // An invoice created in `status` ("sent" posts it, "draft" does not) through create_invoice:
  // its `lines` (see sale_line), else one line of `amount` taxed `tax` at `tax_rate` when given;
  // its id.
  struct Sale {
    std::int64_t customer = 0;
    std::string date;
    std::string due = {};  // the invoice date when empty
    double amount = 0;
    std::string status = "sent";
    std::optional<std::int64_t> tax_rate = std::nullopt;
    double tax = 0;
    double discount_percent = 0;  // of the lines' total
    double freight = 0;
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
  // One line of a bill: `amount` on the account numbered `account`.
  struct BillLine {
    std::string account;
    double amount = 0;
  };
  // An unpaid bill of `lines` through create_bill; its id.
  std::int64_t enter_bill_lines(std::int64_t vendor_id, std::string_view date, std::string_view due,
                                const std::vector<BillLine>& lines,
                                std::optional<std::string> notes = std::nullopt,
                                std::optional<std::int64_t> project = std::nullopt);
  // A payment of the bill made on `date` through record_bill_payment.
  void pay_bill(std::int64_t bill_id, std::string_view date, double amount);
  // A payment of the bill made on `date` from the bank account through Pay Bills (one vendor
  // payment holding it, which a void of the bill gives back as a refund).
  void pay_bills(std::int64_t bill_id, std::string_view date, double amount, std::int64_t bank_account_id);
  // A bank line of `amount` (negative: money out) imported on `date` and categorized to the
  // account numbered `category`, naming the vendor; the entry it posted.
  std::int64_t bank_feed_line(std::int64_t bank_account_id, std::string_view date, double amount,
                              std::string_view category, std::optional<std::int64_t> vendor_id);
  // Voids the invoice or bill through its command on `date`: a void dates its reversal and any
  // refund of what was paid today, so the clock stands on that day for the call.
  void void_invoice(std::int64_t invoice_id, std::string_view date);
  void void_bill(std::int64_t bill_id, std::string_view date);
  // The id a create command answered, alone or as the "id" of the stored record.
  static std::int64_t id_in(const json& answer);

  int serial = 0;
};

}  // namespace velquorn::test
