// The qbXML processor on a migrated company held in memory: whatever the request document, it
// answers (an empty text or a response envelope) and whatever a handler stored is rolled back
// after each input, so every input meets the same company.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "fuzz/fuzz_target.h"
#include "services/web_connector/qbwc_handler.h"

namespace {

velquorn::db::Database& qbxml_company() {
  static std::unique_ptr<velquorn::db::Database> db = [] {
    auto opened = velquorn::db::Database::open(":memory:");
    if (!opened) std::abort();
    return std::move(*opened);
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& db = qbxml_company();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto c = db.lock();
  if (!c.exec("BEGIN")) std::abort();
  std::vector<velquorn::qbwc::QbwcOutcome> outcomes;
  velquorn::qbwc::ProcessorContext context{outcomes, db, 1};
  const auto answer = velquorn::qbwc::process_qbxml_request(context, text);
  if (!answer.empty() && !answer.starts_with("<?xml version=\"1.0\" ?><?qbxml version=\""))
    std::abort();
  if (answer.empty() && outcomes.size() > 1) std::abort();
  for (const auto& o : outcomes)
    if (o.request.empty() && o.status_code != 3250) std::abort();
  if (!c.in_transaction() || !c.exec("ROLLBACK")) std::abort();
  return 0;
}
