#pragma once
// A document in another currency holds its own figures in that currency and the rate it was booked
// at; the receivable and payable accounts hold it converted at that rate. Every home-currency
// total of open documents converts each one the same way, in SQL, rounded to cents by the money
// rule (the connection's vq_cents, db/month_balances.h) before it is summed.

// The home-currency figure of `amount`, an SQL expression in the currency of the document row
// `d` (an invoice or a bill): at its rate, a rate that could not convert anything read as 1.
#define VQ_HOME_AMOUNT(d, amount) "vq_amount(" VQ_HOME_CENTS(d, amount) ")"
// The same in whole cents, for sums that add cents.
#define VQ_HOME_CENTS(d, amount)                                                                       \
  "vq_cents((" amount ") * CASE WHEN " d ".exchange_rate > 0 THEN " d ".exchange_rate ELSE 1 END)"
