// Huge and odd figures through the payment writes (support/figure_bounds: each refused with
// nothing stored, the bound and -0 taken): a received payment and what it applies to an invoice,
// a payment recorded on the invoice itself, a deposit's fee and what an invoice says was paid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "money_in/money_in_fixture.h"
#include "support/figure_bounds.h"

namespace velquorn::test {
namespace {

using PaymentFigureBounds = MoneyInTest;

// Sends figures at and past the bound down three routes: the amount of a received payment, the
// share it applies to an invoice, and a payment recorded on the invoice directly. Each case pairs
// a command with a lambda that puts the figure into an otherwise valid request.
TEST_F(PaymentFigureBounds, PaymentsAndTheirApplications) {
  // Invoices as large as the books hold, so the bound itself can be paid and applied.
  const auto applied_to = invoice(acme, kTopAmount);
  // A second invoice is needed because a payment at the bound uses up an invoice's whole balance,
  // leaving nothing for the other route to pay.
  const auto paid_on = invoice(acme, kTopAmount);
  const std::vector<FigureCase> cases = {
      {"a received payment", "receive_customer_payment",
       [this](double v) { return json{{"payment", payment(v, json::array())}}; }, kTopAmount,
       kPastTopAmount, "Payment amount must be a number no larger than 999,999,999,999.99", false},
      {"an application of a received payment", "receive_customer_payment",
       [&, this](double v) {
         // The payment itself stays at kTopAmount while the share varies, so a share at the bound
         // is still covered by the money received.
         return json{{"payment", payment(kTopAmount, json::array({{{"invoice_id", applied_to},
                                                                   {"amount", v}}}))}};
       },
       kTopAmount, kPastTopAmount,
       "An amount applied to an invoice must be a number no larger than 999,999,999,999.99"},
      {"a payment on the invoice", "record_payment",
       [&](double v) {
         return json{{"payment", {{"invoice_id", paid_on},
                                  {"payment_date", "2024-06-10"},
                                  {"amount", v},
                                  {"bank_account_id", bank}}}};
       },
       kTopAmount, kPastTopAmount, "Payment amount must be a number", false},
  };
  expect_figure_bounds(table, states, *db, cases);
  // Zero on both invoices shows that the figure at the bound was applied in full, not just
  // accepted.
  EXPECT_EQ(balance_due(applied_to), 0);
  EXPECT_EQ(balance_due(paid_on), 0);
}

// A share too small to count is dropped without an error, so this makes sure a huge one is not
// treated the same way. -1e308 must get the size message too, although an ordinary negative share
// such as -5 is told it can't be negative.
TEST_F(PaymentFigureBounds, AnApplicationTheBooksCannotTakeIsRefusedNotDropped) {
  const auto a = invoice(acme, 100);
  const auto before = stored_rows(*db);
  for (double amount : {1e308, -1e308}) {
    EXPECT_EQ(refused("receive_customer_payment",
                      {{"payment", payment(50, json::array({{{"invoice_id", a}, {"amount", amount}}}))}}),
              "Validation error: An amount applied to an invoice must be a number no larger than "
              "999,999,999,999.99 either way");
    EXPECT_EQ(stored_rows(*db), before) << amount;
  }
  EXPECT_EQ(balance_due(a), 100);
}

TEST_F(PaymentFigureBounds, ADepositFeeAndAnInvoicesAmountPaid) {
  const auto pid = receive(payment(100, json::array()))["id"].get<std::int64_t>();
  const auto fees = expense_account("6710", "Merchant Fees");
  // Only the fee varies. The same received payment can be offered again and again because a
  // refused deposit leaves it waiting.
  auto deposit = [&](double fee) {
    return json{{"deposit",
                 {{"bank_account_id", bank},
                  {"deposit_date", "2024-06-12"},
                  {"items", json::array({{{"source_type", "received_payment"}, {"source_id", pid}}})},
                  {"fees", json::array({{{"account_id", fees}, {"amount", fee}}})}}}};
  };
  json inv = {{"invoice_number", ""},
              {"customer_id", acme},
              {"invoice_date", "2024-06-01"},
              {"due_date", "2024-07-01"},
              {"status", "sent"},
              {"line_items",
               json::array({{{"description", "Work"}, {"quantity", 1}, {"unit_price", 10}, {"line_order", 0}}})}};
  const auto before = stored_rows(*db);
  for (double v : {1e308, -1e308, 9.2e18, kPastTopAmount}) {
    EXPECT_NE(refused("create_deposit", deposit(v)).find("A fee must be a number no larger than"),
              std::string::npos)
        << v;
    inv["amount_paid"] = v;
    EXPECT_FALSE(call("create_invoice", {{"invoice", inv}}).ok) << v;
    EXPECT_EQ(stored_rows(*db), before) << v;
  }
  // The valid fee goes last since it really deposits the payment. Its success also shows that the
  // fee alone caused the refusals above.
  EXPECT_EQ(ok("create_deposit", deposit(2.5))["fee_total"], 2.5);
}

}  // namespace
}  // namespace velquorn::test
