#pragma once
// What the reader of outside files (velquorn-reader, reader_main.cpp) does with one file, apart
// from the limits it puts on itself and where its answer goes: read the file at `path` with the
// library of its mode and hand the answer (reader_protocol.h) to `send` in pieces as it grows.
// The reader program sends each piece to its standard output; the fuzz targets call the same
// functions inside their own process, so the code they run is the code the program runs.
//
// `last` marks the piece that ends the answer (its end mark or refusal). The reader program ends
// the moment that piece is written, leaving the library's clean-up undone as it always did; a
// `send` that answers false has stopped listening, and the reading ends there, unfinished.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "readers/reader_protocol.h"

namespace velquorn::reader_work {

using Send = std::function<bool(std::string_view piece, bool last)>;

// The refusal an XLS workbook's declared sizes earn before FreeXL opens it, which sets room aside
// for every declared cell: too many cells, together, for a cap of `max_cells` (four times it, as
// empty cells are not sent), or damage that would cost FreeXL without bound.
std::optional<reader_protocol::Refusal> declared_size_refusal(std::string_view file,
                                                              std::uint64_t max_cells);

// The first worksheet's cells of an XLS workbook, at most `max_cells` of them. The workbook is
// never closed: on a damaged one FreeXL's own clean-up may free wild pointers after the answer
// was whole, so whoever calls this ends its process with the last piece, as the reader does.
void read_xls(const char* path, std::uint64_t max_cells, const Send& send);

// Every page's text of a PDF document, at most `max_text_bytes` of it.
void read_pdf(const char* path, std::uint64_t max_text_bytes, const Send& send);

}  // namespace velquorn::reader_work
