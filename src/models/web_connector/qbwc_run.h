#pragma once
// What a Web Connector run answers the page: how it ended and what became of each request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// What became of one request, as the Web Connector page lists it.
struct QbwcOutcome {
  std::string request;  // the request element's name, "Rq" included
  std::int32_t status_code = 0;
  std::string message;
  std::optional<std::string> label;
  std::optional<std::string> kind;
  std::optional<std::int64_t> id;
};
VQ_REPLY(QbwcOutcome, no_rows,
         VQ_OUT(request), VQ_OUT(status_code), VQ_OUT(message), VQ_OUT(label), VQ_OUT(kind),
         VQ_OUT(id));

struct QbwcRunResult {
  std::string status;  // "ok", "nothing", "error" or "busy"
  std::string message;
  std::vector<QbwcOutcome> outcomes;
};
VQ_REPLY(QbwcRunResult, no_rows, VQ_OUT(status), VQ_OUT(message), VQ_OUT(outcomes));

}  // namespace velquorn::models
