#pragma once
// The qbXML request processor: the program answering, in the accounting program's place, the
// requests a Web Connector service sends. It reads one request document, answers each request in
// it from the company's own tables, and returns the response document; every request also leaves
// a short outcome for the run's list.
//
// Nothing here fails as a call: an unreadable document, an unknown kind, a refusal or a storage
// failure is answered inside the response (and in the outcomes), never as an error of the run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "models/web_connector/qbwc_run.h"

namespace velquorn::db {
class Database;
}  // namespace velquorn::db

namespace velquorn::qbwc {

using models::QbwcOutcome;

struct ProcessorContext {
  std::vector<QbwcOutcome>& outcomes;
  db::Database& db;
  std::int64_t connection_id = 0;  // 0 when the run carries none
};

// The response document, or the empty text for a document that cannot be read (with one outcome
// saying why) or that holds no request list.
std::string process_qbxml_request(ProcessorContext& context, std::string_view request);

}  // namespace velquorn::qbwc
