#pragma once
// What answers in place of the reader program (reader_process.h). Only the fuzz targets set one,
// so that every input need not start a program: theirs runs the reader's own code
// (reader_work.h) and gives the same answers and endings. The program itself never sets it.
#include <cstdint>
#include <string_view>

#include "readers/reader_process.h"

namespace velquorn::reader_process {

using Runner = Outcome (*)(std::string_view mode, std::uint64_t cap, std::string_view input,
                           const Limits& limits);
void answer_with(Runner runner);

}  // namespace velquorn::reader_process
