/*
 * Defines the IIF import's records and replies, with a hand-written reader for the options'
 * account map.
 */
#include "models/imports/iif_records.h"

#include "models/record_io.h"

namespace velquorn::models {

Status read_account_map(const json& v, std::map<std::string, std::int64_t>& out) {
  if (!v.is_object()) return input_error(json_words::expected_found("an object", v));
  // Filled apart and moved into `out` at the end, so one bad id leaves the caller's map as it was.
  std::map<std::string, std::int64_t> accounts;
  for (auto e = v.begin(); e != v.end(); ++e) {
    std::int64_t id = 0;
    if (auto r = read_input(e.value(), id); !r) return r;
    accounts[e.key()] = id;
  }
  out = std::move(accounts);
  return {};
}

VQ_RECORD_DEFINE(IifImportOptions)
VQ_REPLY_DEFINE(IifPreviewTransaction);
VQ_REPLY_DEFINE(IifAccountUse);
VQ_REPLY_DEFINE(IifCreatedDocument);
VQ_REPLY_DEFINE(IifImportResult);
VQ_REPLY_DEFINE(IifNameSummary);
VQ_REPLY_DEFINE(IifPreview);

}  // namespace velquorn::models
