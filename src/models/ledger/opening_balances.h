#pragma once
// Opening balances: what was entered account by account and as open invoices and bills at the
// start date, and the requests that enter an open invoice or bill.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct OpeningAccountBalance {
  std::int64_t account_id = 0;
  std::string account_number;
  std::string name;
  std::string category;
  double amount = 0;  // signed from the account's own side: positive increases it
  Date date;
  std::int64_t journal_entry_id = 0;
};
VQ_REPLY(OpeningAccountBalance, no_rows,
         VQ_OUT(account_id), VQ_OUT(account_number), VQ_OUT(name), VQ_OUT(category), VQ_OUT(amount),
         VQ_OUT(date), VQ_OUT(journal_entry_id));

struct OpeningDocument {
  std::int64_t id = 0;
  std::string number;
  std::string party;
  Date date;
  Date due_date;
  double amount = 0;
  double balance_due = 0;
};
VQ_REPLY(OpeningDocument, no_rows,
         VQ_OUT(id), VQ_OUT(number), VQ_OUT(party), VQ_OUT(date), VQ_OUT(due_date), VQ_OUT(amount),
         VQ_OUT(balance_due));

struct OpeningBalances {
  std::optional<Date> as_of;
  std::vector<OpeningAccountBalance> accounts;
  std::vector<OpeningDocument> invoices;
  std::vector<OpeningDocument> bills;
  double equity_balance = 0;  // positive while 3900 holds a credit balance
  std::int64_t equity_account_id = 0;
};
VQ_REPLY(OpeningBalances, no_rows,
         VQ_OUT(as_of), VQ_OUT(accounts), VQ_OUT(invoices), VQ_OUT(bills), VQ_OUT(equity_balance),
         VQ_OUT(equity_account_id));

// What a customer still owed on one invoice, or the company on one bill, at the start date: the
// requests of sales' opening_invoice_service and purchases' opening_bill_service.
struct OpeningInvoice {
  std::int64_t customer_id = 0;
  std::optional<std::string> number;
  Date date;
  std::optional<Date> due_date;
  double amount = 0;
  std::optional<std::string> memo;
};
VQ_RECORD(OpeningInvoice, no_rows,
          VQ_REQ(customer_id), VQ_OPT(number), VQ_REQ(date), VQ_OPT(due_date), VQ_REQ(amount),
          VQ_OPT(memo));

struct OpeningBill {
  std::int64_t vendor_id = 0;
  std::optional<std::string> number;
  Date date;
  std::optional<Date> due_date;
  double amount = 0;
  std::optional<std::string> memo;
};
VQ_RECORD(OpeningBill, no_rows,
          VQ_REQ(vendor_id), VQ_OPT(number), VQ_REQ(date), VQ_OPT(due_date), VQ_REQ(amount),
          VQ_OPT(memo));

}  // namespace velquorn::models
