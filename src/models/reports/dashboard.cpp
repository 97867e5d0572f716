/*
 * Defines the replies that together make up DashboardData, the home screen's payload.
 */
#include "models/reports/dashboard.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(RecentActivity);
VQ_REPLY_DEFINE(CashFlowPeriod);
VQ_REPLY_DEFINE(DashboardStats);
VQ_REPLY_DEFINE(DashboardData);

}  // namespace velquorn::models
