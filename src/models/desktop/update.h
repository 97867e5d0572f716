/*
 * Carries an update check's outcome as one flat reply, declared with no row form because it is not
 * read from a database query.
 */
#pragma once
// What a check for a newer version of the program answers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct UpdateCheckResult {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  std::string download_url;
  std::optional<std::string> notes;
  bool managed_externally = false;
  bool is_linux = false;
  bool via_repo = false;
};
// A member added to the struct must also be listed here, or the reply leaves it out.
VQ_REPLY(UpdateCheckResult, no_rows,
         VQ_OUT(current_version), VQ_OUT(latest_version), VQ_OUT(update_available),
         VQ_OUT(download_url), VQ_OUT(notes), VQ_OUT(managed_externally), VQ_OUT(is_linux),
         VQ_OUT(via_repo));

}  // namespace velquorn::models
