#pragma once
// The receivable and payable agings: amounts by how late they are, per party and in total.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn {
class JsonWriter;
}

namespace velquorn::models {

// An amount split by how late it is. The receivable and payable agings build these too; the
// dashboard sums stored open balances into them.
struct AgingBuckets {
  double current = 0;
  double days_1_30 = 0;
  double days_31_60 = 0;
  double days_61_90 = 0;
  double over_90 = 0;
  double total = 0;
};

VQ_FIELDS(AgingBuckets,
          VQ_OUT(current), VQ_OUT(days_1_30), VQ_OUT(days_31_60), VQ_OUT(days_61_90),
          VQ_OUT(over_90), VQ_OUT(total));

// One customer's or vendor's buckets.
struct AgingRow : AgingBuckets {
  std::int64_t id = 0;
  std::string name;
};

struct AgingReport {
  Date as_of_date;
  std::vector<AgingRow> items;
  AgingBuckets totals;
};
VQ_REPLY(AgingBuckets, no_rows, VQ_GROUP(AgingBuckets));
VQ_REPLY(AgingRow, no_rows, VQ_OUT(id), VQ_OUT(name), VQ_GROUP(AgingBuckets));
VQ_REPLY(AgingReport, no_rows, VQ_OUT(as_of_date), VQ_OUT(items), VQ_OUT(totals));

}  // namespace velquorn::models
