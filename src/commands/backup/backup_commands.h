#pragma once
// The company file's safety: scheduled, verified backups and their listing, the schedule, the
// health checks, the index repair, the rebuild into a new file and the staged restore. Their
// refusals reach the page as plain sentences, without a kind's prefix. The non-profit chart
// conversion lives here too; it changes the books, so its refusals keep their kind's prefix.
#include "commands/command_header.h"

namespace velquorn {

void register_backup_commands(app::CommandTable& table);

}  // namespace velquorn
