#pragma once
// The reader of outside files run without starting its program, for libFuzzer's targets: the
// same reading code (readers/reader_work.h), with the answers and endings of
// reader_process::run. A PDF document is read inside the fuzzing process; an XLS workbook in a
// child forked by a small server process started once, since FreeXL frees wild pointers, loops and
// takes memory without bound on damaged workbooks (the corpus holds such files), which must cost
// the child, as they cost the reader program, and never the fuzzer. The child has the reader's
// limits: its processor time, about its memory, the answer's size, and the caller's deadline.
// The corpus replay of `make test` sets none of this and reads through the reader program.
#include <cstdint>
#include <string_view>

#include "readers/reader_process.h"

namespace velquorn::fuzz {

reader_process::Outcome read_in_process(std::string_view mode, std::uint64_t cap,
                                        std::string_view input,
                                        const reader_process::Limits& limits);

}  // namespace velquorn::fuzz
