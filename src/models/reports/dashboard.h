#pragma once
// The home screen's figures as the page receives them: the year's results and today's balances
// and counts, the money due in the next windows, and the newest documents.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct RecentActivity {
  std::string activity_type;  // "invoice" or "bill"
  std::string description;    // number, " - ", party
  double amount = 0;          // the document's total, not its balance
  Date date;           // the document's date as stored
  std::string link;           // "/invoices/{id}" or "/bills/{id}"
};
VQ_REPLY(RecentActivity, no_rows,
         VQ_OUT(activity_type), VQ_OUT(description), VQ_OUT(amount), VQ_OUT(date), VQ_OUT(link));

struct CashFlowPeriod {
  std::string period_label;  // "30 Days", "60 Days", "90 Days"
  double expected_inflows = 0;
  double expected_outflows = 0;
  double net_cash_flow = 0;
};
VQ_REPLY(CashFlowPeriod, no_rows,
         VQ_OUT(period_label), VQ_OUT(expected_inflows), VQ_OUT(expected_outflows),
         VQ_OUT(net_cash_flow));

struct DashboardStats {
  double total_revenue = 0;
  double total_expenses = 0;
  double net_income = 0;
  double accounts_receivable = 0;
  double accounts_payable = 0;
  double overdue_receivables = 0;
  double overdue_payables = 0;
  std::int64_t total_customers = 0;
  std::int64_t total_vendors = 0;
  std::int64_t active_invoices = 0;
  std::int64_t unpaid_bills = 0;
};
VQ_REPLY(DashboardStats, no_rows,
         VQ_OUT(total_revenue), VQ_OUT(total_expenses), VQ_OUT(net_income),
         VQ_OUT(accounts_receivable), VQ_OUT(accounts_payable), VQ_OUT(overdue_receivables),
         VQ_OUT(overdue_payables), VQ_OUT(total_customers), VQ_OUT(total_vendors),
         VQ_OUT(active_invoices), VQ_OUT(unpaid_bills));

struct DashboardData {
  DashboardStats stats;
  std::vector<CashFlowPeriod> cash_flow_projection;
  std::vector<RecentActivity> recent_activity;
};
VQ_REPLY(DashboardData, no_rows,
         VQ_OUT(stats), VQ_OUT(cash_flow_projection), VQ_OUT(recent_activity));

}  // namespace velquorn::models
