#pragma once
// What the program and its reader of outside files (velquorn-reader, reader_main.cpp) say to each
// other. The reader is a program of its own because the libraries it runs (FreeXL, poppler) can
// crash, stall or swallow memory on a damaged or hostile file: in a process of its own, under
// resource limits and a deadline, that costs one refused file, never the program.
//
// The call: `velquorn-reader MODE MEMORY_BYTES CPU_SECONDS CAP` with the file's bytes on standard
// input (a memory file, so it can be opened again by path) and the answer on standard output.
// CAP is the most cells (xls) or bytes of text (pdf) the reader may send.
//
// The answer is a sequence of messages, each a tag byte and its fields in the machine's byte
// order (both ends are the same build):
//   'C' row u32, column u16, kind u8, then an i64 (integer), a double (number), or a u32 length
//       and the text (text); a date or time has no value: a cell of a workbook;
//   'T' u32 length and the text: one page of a PDF document, in page order;
//   'D' the end: everything was sent;
//   'E' and one of the refusals below: the file was read as far as it could be.
// An answer without 'D' or 'E' at its end means the reader stopped part way.
#include <cstdint>
#include <string_view>

namespace velquorn::reader_protocol {

inline constexpr std::string_view kProgram = "velquorn-reader";

inline constexpr std::string_view kXlsMode = "xls";
inline constexpr std::string_view kPdfMode = "pdf";

enum Tag : char { kCell = 'C', kPage = 'T', kDone = 'D', kRefused = 'E' };

// The kinds of a cell message, numbered as spreadsheet::CellKind.
enum CellKindCode : std::uint8_t { kInteger = 1, kFloat = 2, kText = 3, kDateTime = 5 };

enum Refusal : unsigned char {
  kUnreadable = 1,     // not a document of the mode's format
  kNoSheet = 2,        // a workbook without a worksheet
  kSheetUnreadable = 3,
  kTooManyCells = 4,   // more cells than CAP
  kLocked = 5,         // a PDF document protected by a password
  kTooMuchText = 6,    // more text than CAP
  kOutOfMemory = 7,    // the library ran out of the memory the reader may use
};

// The reader's exit status for a call it does not understand.
inline constexpr int kBadCall = 2;

}  // namespace velquorn::reader_protocol
