// Replies of several kinds written field by field, compared as texts with the dump of the same
// record's tree: a register window, statements, an invoice, a general ledger, the custom
// transaction reports, and records that are written as a list, leave a field out or have keys
// that must be escaped. Filled with what their trees are touchiest about: texts to escape or
// replace, numbers at the edges, absent values, empty and nested lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json_writer.h"
#include "models/banking/bank_register.h"
#include "models/record_io.h"
#include "models/reports/custom_report.h"
#include "models/reports/custom_transaction_window.h"
#include "models/reports/financial_statements.h"
#include "models/reports/general_ledger.h"
#include "models/reports/listings.h"
#include "models/reports/tax_reports.h"
#include "models/sales/invoice.h"

namespace velquorn::reply_test {

// A record whose keys must be escaped, with fields that are not written, or left out, before and
// among those that are: each key written must still be its own field's, whatever came before it.
struct OddKeys {
  // The two optionals vanish when empty and `page_only` is never written, so the first key written
  // may belong to the first, third, fourth or last field's position. A writer that counts keys by
  // position has to skip the unwritten ones as well.
  std::optional<std::string> first;
  std::string page_only;
  std::string quoted;
  std::optional<std::int64_t> middle;
  std::vector<std::string> last;
};
// The third key mixes a backslash, a tab, a control character, a snowman and a lone lead byte that
// is not valid UTF-8, so keys need both escaping and replacing. `middle` has the empty text as its
// key, which is still a key and must be written.
VQ_RECORD(OddKeys, no_rows, VQ_OPT(first).as("first \"one\"").left_out_when_none(),
          VQ_DEF(page_only, empty).input_only(), VQ_DEF(quoted, empty).as("back\\slash\ttab\x01 \xe2\x98\x83 \xc3"),
          VQ_OPT(middle).as("").left_out_when_none(), VQ_DEF(last, empty));
VQ_RECORD_DEFINE(OddKeys)

}  // namespace velquorn::reply_test

using namespace velquorn;

namespace {

// Gives the text written field by field first and the dump of the tree second. The dump is
// compact, leaves non-ASCII characters as they are and replaces invalid UTF-8; with the library's
// default handler the broken texts used here would throw instead.
template <class T>
std::pair<std::string, std::string> both(const T& v) {
  return {json_text_of(v).text, json(v).dump(-1, ' ', false, json::error_handler_t::replace)};
}

// Holds a quote, a backslash, control characters, characters of two, three and four bytes, and at
// the end a three-byte character cut after two. The space after \x01 is needed: a hex escape takes
// every hex digit that follows, so "\x01caf" would be read as one number.
const std::string kAwkward = "O'Brien \"&\" Sons\\\n\t\x01 caf\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e cut \xe2\x98";

// The id's parity picks the optional fields. Even ids such as 2 and 4 fill the vendor, the
// reference and the flags; odd ids fill only the customer. A window with both thus has present and
// absent values on neighbouring lines.
models::RegisterLine line(std::int64_t id, double payment, double deposit, double balance) {
  models::RegisterLine l;
  l.journal_entry_id = id;
  l.entry_number = "JE-" + std::to_string(id);
  l.date = "2024-02-29";
  l.description = kAwkward;
  l.payment = payment;
  l.deposit = deposit;
  l.balance = balance;
  // The byte 0xff never occurs in valid UTF-8, so it has to be replaced.
  l.category = "Split \xff";
  l.document_kind = "check";
  l.document_id = id;
  if (id % 2 == 0) {
    l.reference = "1001";
    l.source_type = "bill_payment";
    l.vendor_id = std::numeric_limits<std::int64_t>::max();
    l.vendor_name = "\xc3";
    l.source_id = -1;
    l.payee = "";
    l.memo = kAwkward;
    l.entry_type = "check";
    l.to_print = true;
    l.cleared = true;
    l.voided = true;
  } else {
    l.customer_id = std::numeric_limits<std::int64_t>::min();
    l.customer_name = "Ni\xc3\xb1o";
  }
  return l;
}

// The sum 0.1 + 0.2 is not 0.3 but 0.30000000000000004, so rounding to fewer digits would show.
// The negative zero must keep its sign.
models::RegisterWindow register_window() {
  models::RegisterWindow w;
  w.total = 205000;
  w.matched = 3;
  w.offset = 100;
  w.payments = 0.1 + 0.2;
  w.deposits = 1e21;
  w.opening_balance = -0.0;
  // NaN and infinity have no JSON form and become null. 5e-324 is the smallest double above zero,
  // and 9007199254740993 is 2^53 + 1, which a double cannot hold: it is stored as
  // 9007199254740992.
  w.lines = {line(1, 0.1, 0, -1234567.89), line(2, 0, 1e-7, std::nan("")),
             line(3, 5e-324, 9007199254740993.0, std::numeric_limits<double>::infinity())};
  w.checks_to_print = {line(4, 12.5, 0, 100)};
  return w;
}

models::ProfitLossReport profit_and_loss() {
  models::ProfitLossReport r;
  r.start_date = "2024-01-01";
  r.end_date = "2024-12-31";
  r.revenue = {{"4000", kAwkward, 1e15}, {"", "Total \"other\"", -0.005}};
  r.total_revenue = 1e16;
  r.net_income = -0.0;
  r.basis = "cash";
  // Above the signed 64-bit range: written through a signed number it would come out as -1.
  r.undated_settlement_count = std::numeric_limits<std::uint64_t>::max();
  return r;
}

models::Invoice invoice() {
  models::Invoice i;
  i.id = 7;
  i.invoice_number = "INV-\x01";
  i.customer_id = 3;
  i.exchange_rate = 1.0 / 3.0;
  i.status = models::InvoiceStatus::Partial;
  i.subtotal = 99.99;
  i.total = 107.49;
  i.notes = kAwkward;
  i.bill_to = "1 Main St\nSpringfield";
  models::InvoiceLineItem a;
  a.description = kAwkward;
  a.quantity = 0.333;
  a.unit_price = 1e-5;
  // An attribute with an empty name and an empty value is still an entry and must appear in the
  // text.
  a.attributes = {{"colour", "r\xc3\xb6t"}, {"", ""}};
  models::InvoiceLineItem b;
  b.id = 2;
  b.product_id = 9;
  b.line_total = std::nan("");
  i.line_items = {a, b};
  i.reminder_count = std::numeric_limits<std::int32_t>::min();
  return i;
}

models::GeneralLedgerReport general_ledger() {
  models::GeneralLedgerReport r;
  r.start_date = "2024-01-01";
  // These bytes encode a lone surrogate, which UTF-8 does not allow. The \xc0\x80 in the second
  // entry is an overlong form and just as invalid. Both writers must agree on how many replacement
  // characters each gives.
  r.end_date = "\xed\xa0\x80";
  models::GeneralLedgerAccount a;
  a.account_number = "1000";
  a.account_name = kAwkward;
  a.opening_balance = 0.1;
  a.entries = {{"2024-01-02", "1", kAwkward, 1.5, 0, 1.6, "invoice", 4, std::nullopt},
               {"2024-01-03", "2", "", 0, 1e21, -1e21, std::nullopt, std::nullopt, "\xc0\x80"}};
  r.accounts = {a, models::GeneralLedgerAccount{}};
  return r;
}

models::CustomTransactionRow transaction_row(double debit) {
  return {"2024-03-01", "6000", kAwkward, "Paid \"in\" full", "bill", debit, 0, std::nullopt, "\xe2\x98"};
}

models::CustomTransactionWindow custom_transaction_window() {
  models::CustomTransactionWindow w;
  w.start_date = "2024-01-01";
  w.end_date = "2024-12-31";
  w.total_rows = 3;
  // The group row carries no transaction while the line rows do. In the last row the NaN sits
  // inside a present optional, so it reaches the number writer and must still end as null, like
  // the absent value beside it.
  w.rows = {{"group", kAwkward, 0.1, -0.0, std::nullopt},
            {"line", "", std::nullopt, std::nullopt, transaction_row(1e21)},
            {"line", "", std::nullopt, std::nan(""), transaction_row(0.1 + 0.2)}};
  w.total_debit = 1e-7;
  w.classed = true;
  w.sources = {"bill", "\xff"};
  return w;
}

TEST(ReplyTexts, RecordsOfEveryKindAreWrittenAsTheirTreesDump) {
  models::TaxSummaryLine tax{"L1", kAwkward, models::TaxLineKind::income, 0.1,
                             {{"4000 Sales \xff", 12.5}, {"", std::nan("")}}};
  models::SchemaField without_lookup{"amount", "Amount \xe2\x98", models::FieldKind::currency, true, false, true,
                                     std::nullopt};
  models::SchemaField with_lookup = without_lookup;
  with_lookup.lookup = "vendors";
  const reply_test::OddKeys odd_keys{"\"", "never written", kAwkward, -1, {"", "\xff"}};
  // Only `middle` is set, and to 0: a present zero is not an absent value, so its key has to be
  // written although `first` before it is left out.
  reply_test::OddKeys only_middle;
  only_middle.middle = 0;
  struct Case {
    const char* what;
    std::pair<std::string, std::string> texts;
  };
  // Both texts of a row are made while the table is built. No expected text is spelled out, as the
  // rule is that the two ways of writing agree. The lists put full, empty and absent records side
  // by side, so separators and skipped keys are tried across neighbours too.
  const std::vector<Case> cases{
      {"a register window", both(register_window())},
      {"an empty register window", both(models::RegisterWindow{})},
      {"a register's lines alone", both(register_window().lines)},
      {"a profit and loss statement", both(profit_and_loss())},
      {"an invoice", both(invoice())},
      {"a list of invoices, one empty", both(std::vector<models::Invoice>{invoice(), models::Invoice{}})},
      {"a general ledger", both(general_ledger())},
      {"a custom transaction window, its lines inside optionals", both(custom_transaction_window())},
      {"a custom transaction report, its rows in blocks",
       both(models::CustomTransactionReport{"2024-01-01", "\xc3", {transaction_row(5), transaction_row(-0.0)}, 0.1, 1e21})},
      {"keys to escape among fields not written or left out",
       both(std::vector<reply_test::OddKeys>{odd_keys, reply_test::OddKeys{}, only_middle})},
      {"such records absent or there",
       both(std::vector<std::optional<reply_test::OddKeys>>{std::nullopt, odd_keys, std::nullopt})},
      {"a record written as lists of its values", both(tax)},
      {"a field left out when it holds none", both(std::vector<models::SchemaField>{without_lookup, with_lookup})},
      {"an absent record and a present one",
       both(std::vector<std::optional<models::ProfitLossReport>>{std::nullopt, profit_and_loss()})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.texts.first, c.texts.second) << c.what;
}

}  // namespace
