#pragma once
// What a library or the system said behind a failure. The page is shown a sentence of the
// program's own (common/error's from_db_error, common/file_io's os_error_text), never this text,
// which names the machinery; it is kept here for whoever reads the program's log.
#include <functional>
#include <string_view>

namespace velquorn::error_log {

using Sink = std::function<void(std::string_view line)>;

// Writes one line to the log: standard error unless a sink replaced it. Safe from any thread.
void write(std::string_view line);

// Sends the lines to `sink` (standard error again when it is empty) and answers the sink it
// replaced, so that a test can watch the log and then put it back.
Sink replace_sink(Sink sink);

}  // namespace velquorn::error_log
