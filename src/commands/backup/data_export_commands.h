#pragma once
// The books taken out of the program: the exportable tables with their counts, one table as CSV,
// every table as one JSON document, the export screen's summary and a copy of the whole database
// at a path the user chose. None changes the company file. Refusals reach the page as plain
// sentences, without a kind's prefix.
#include "commands/command_header.h"

namespace velquorn {

void register_data_export_commands(app::CommandTable& table);

}  // namespace velquorn
