#include "models/web_connector/qbwc_connection.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(QbwcConnection)

Result<QbwcConnection> parse_qbwc_connection_input(const json& j) {
  QbwcConnection c;
  if (auto s = read_input(j, c); !s) return fail(s.error());
  return c;
}

}  // namespace velquorn::models
