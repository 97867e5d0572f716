#pragma once
// Runs the reader of outside files (velquorn-reader, beside the running program) on one file and
// collects its answer, within limits on memory, processor time, wall time and the answer's size.
// The reader is started with posix_spawn (the program has threads, and a child of fork() that
// does not exec may deadlock in the allocator), with a clean signal mask, no descriptor of the
// program's but its input and answer, and no environment; the file reaches it as a memory file,
// never as a file on disk.
//
// At most two readers run at once, so the memory limit bounds the program's whole reading; a
// caller waits for a turn (on its own worker thread: reading is never done on the calls others
// wait on).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquorn::reader_process {

struct Limits {
  std::size_t memory_bytes = std::size_t{512} << 20;
  std::chrono::seconds time{20};
  // The most bytes of answer taken; a reader that sends more is stopped.
  std::size_t answer_bytes = std::size_t{32} << 20;
};

enum class Ending {
  Answered,     // the reader ended normally; `answer` holds everything it sent
  TooLong,      // it ran past the time limit (wall or processor) and was stopped
  TooMuch,      // its answer grew past answer_bytes and it was stopped
  Crashed,      // it ended on another signal or a failure status
  Unstarted,    // it could not be started (`detail` says why)
};

struct Outcome {
  Ending ending = Ending::Crashed;
  std::string answer;
  std::string detail;  // for Crashed and Unstarted: a short sentence for the log
};

// `mode` and `cap` are the reader's arguments (reader_protocol.h); `input` the file's bytes.
Outcome run(std::string_view mode, std::uint64_t cap, std::string_view input,
            const Limits& limits = {});

// Where the reader is looked for: beside the running program.
std::filesystem::path reader_path();

// Reads the fields of an answer in order; every take fails once the answer is short.
class AnswerCursor {
 public:
  explicit AnswerCursor(std::string_view answer) : in_(answer) {}
  bool empty() const { return in_.empty(); }
  template <class T>
  bool take(T& v) {
    if (in_.size() < sizeof v) return false;
    std::memcpy(&v, in_.data(), sizeof v);
    in_.remove_prefix(sizeof v);
    return true;
  }
  // A u32 length and that many bytes.
  bool take_text(std::string_view& text);

 private:
  std::string_view in_;
};

}  // namespace velquorn::reader_process
