#pragma once
// Whole-file reads and complete writes on plain descriptors: close-on-exec, going on after
// interruptions, and failing with the system's error number rather than throwing; and the one way
// a file is written to a path the page chose (below).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::file_io {

struct ReadOptions {
  // False: a symbolic link as the last part of the path is refused (ELOOP), not read through.
  bool follow_links = true;
  // True: opened non-blocking and never as the controlling terminal, so a named pipe or a device
  // with nothing to read fails (EAGAIN) instead of stopping the caller.
  bool non_blocking = false;
  // Reading stops as soon as more than this many bytes have come, holding at most one more.
  std::optional<std::size_t> max_bytes;
  // True: anything but a regular file (a pipe, a device, a socket, a folder) is refused once
  // opened, before a byte is read.
  bool regular_only = false;
};

// How a command reads a path it was given: a regular file only, opened without blocking (so a
// named pipe cannot stop the caller), and no larger than max_bytes.
inline ReadOptions given_path(std::size_t max_bytes) {
  return {.follow_links = true, .non_blocking = true, .max_bytes = max_bytes, .regular_only = true};
}

struct ReadFailure {
  int error_number = 0;      // errno of the open or read that failed; 0 when over_limit or not_regular
  bool over_limit = false;   // the file holds more than ReadOptions::max_bytes
  bool not_regular = false;  // ReadOptions::regular_only, and the path is no regular file
  // The path holds a NUL, where the system would cut the name: nothing was opened (error_number
  // is EINVAL for a caller that looks no further).
  bool nul_in_path = false;
  unsigned mode = 0;  // with not_regular: the st_mode of what is there
};

// Why a read of a path the page gave failed, as a sentence of the program's own: the NUL (as
// the writers refuse it), what stands there when it is no file ("That path names a folder, not a
// file."), a file over the limit, or the system's reason as os_error_text() names it.
std::string read_failure_text(const ReadFailure& failure);

// Every byte of the file (a folder of that name fails with EISDIR).
std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                        const ReadOptions& options = {});

// Reads the file from start to end in pieces of at most `piece_bytes`, handing each to `take` in
// order, so that no more than one piece is held whatever the file's size. Stops at the first
// piece `take` refuses (answers false). 0, or the errno of the open or of the read that failed
// (EINVAL for a path that holds a NUL).
int read_in_pieces(const std::filesystem::path& path, std::size_t piece_bytes,
                   const std::function<bool(std::string_view)>& take);

// Writes all of `bytes`, going on after short writes and interruptions: 0, or the errno of the
// write that failed.
int write_all(int fd, std::string_view bytes) noexcept;

// Replaces the program's own file `target` with `bytes` in one step: they go to a new file of this
// user only (mode 0600) beside it, reach the disk, and the new file is renamed over the old, so a
// crash leaves the old file or the new one, never a part. 0, or the errno of the step that failed
// (nothing is left behind then).
int replace_private_file(const std::filesystem::path& target, std::string_view bytes);

// An error number as the page shows it, a phrase of the program's own: "The file or folder does
// not exist". The system's own wording ("No such file or directory") is not shown; an unusual
// number is named in the phrase so that it can still be told apart.
std::string os_error_text(int error_number);

// --- writing to a path the page chose ------------------------------------------------------------
//
// Every command that writes a file where the page tells it to (exports, document PDFs, checks,
// payroll files) writes through StagedFile, or replace_file_contents() and place_file_after()
// built on it. Before a byte is written the path is checked:
//   - it must be a full path, and hold no NUL (the system would cut the name there);
//   - it must not be, or lead to through a link, "..", a linked folder or a second name of the
//     same file, the program's own data (see set_own_data());
//   - a folder as the target, or a folder that does not exist, fails with the system's reason;
//   - anything else there that is not a regular file (a device, a named pipe, a socket) is
//     refused (not_a_file_refusal()): a rename over it would put a file where the system, or
//     another program, expects the device or the pipe. Checked again just before the rename.
// The bytes then go to a new file beside the target, are flushed to disk, and the new file is
// renamed over the target: a link planted at the target is replaced, never written through, and a
// failure at any step leaves no new file and the earlier file as it was.

// The program's own data, which no such write may replace. Each place protects itself, everything
// inside it, and the names of an SQLite database's companions beside it ("-wal", "-shm",
// "-journal"). This layer knows nothing of where the program keeps its data: the app hands the
// places over once its folders are known at start-up (the data root and the open company's
// folder), and a test hands over its own. Each call replaces the earlier places. They are kept for
// the whole process rather than passed to each write, so that no writer can be safe only as long
// as its caller remembered to pass them.
void set_own_data(std::vector<std::filesystem::path> places);
std::vector<std::filesystem::path> own_data();
// Whether `path` is, or leads to, the program's own data as the writes above judge it: for a
// reader that must not take one of the program's live files for a file of the user's.
bool lands_on_own_data(const std::filesystem::path& path);

// The program's own sentences for a path that is refused before anything is written.
inline constexpr std::string_view kRelativePathText =
    "Choose where to save the file with a full path, one that starts with \"/\".";
inline constexpr std::string_view kNulInPathText =
    "That file name holds a NUL character, which no file name can contain. Choose another name.";
inline constexpr std::string_view kOwnDataText =
    "That file is part of Velquorn's own data (a company file, the company list or the program's "
    "settings) and cannot be written over. Choose another file.";

// The refusal a writer answers for `path` as it stands now, judged from its status alone (never
// opened, nothing written): the sentence when the path names a device, a named pipe or a socket;
// none when it names nothing, a regular file, a folder (which fails as above) or a link (which is
// replaced, never followed).
std::optional<std::string> not_a_file_refusal(const std::filesystem::path& path);

// --- files handed on once in place -----------------------------------------------------------
//
// A folder whose files are written for someone who fetches them afterwards: the downloads of a
// browser using `velquorn --serve`, which the page fetches from the program. Once a write has put
// a file in its place anywhere inside that folder, place() hands the file's path to `hand_on` and
// waits for its answer; when that fails, the file is taken back and place() fails with its error.
// A change that goes with the file and is committed after place() (checks marked printed, a
// filing recorded) is therefore kept only when the file was handed on. One folder at a time; an
// empty function ends it. Set by whoever owns the folder, for the reason set_own_data() gives.
using HandOn = std::function<Status(const std::filesystem::path& file)>;
void set_hand_on(const std::filesystem::path& folder, HandOn hand_on);
// For a writer that puts its file in place itself (a database SQLite wrote, a file renamed into
// place): hands it on as StagedFile::place() does when it lies in that folder, else succeeds at
// once. On a failure the writer takes its file back.
Status hand_on_placed(const std::filesystem::path& file);

// How a write reports its failures, and the permissions of the file it makes.
struct SaveOptions {
  // Put before the reason when a step fails: "Failed to save PDF: The disk is full". The
  // refusals above are sentences of their own, without it.
  std::string_view failure_prefix = "Failed to write file: ";
  // The kind of every error this write answers.
  ErrorKind kind = ErrorKind::Other;
  // The new file's permissions before the umask; 0600 for a file only this user may read.
  unsigned mode = 0666;
};

// The bytes of a file, written in full beside the target and flushed, but not yet in place. The
// earlier file at the target (if any) is untouched until place(). Dropped unplaced, the new file
// is removed; placed, the earlier file is gone for good once the object is dropped, unless
// withdraw() put it back.
class StagedFile {
 public:
  // Checks the target and writes the new file.
  static Result<StagedFile> write(std::string_view target, std::string_view bytes,
                                  const SaveOptions& options = {});
  // The same for bytes made as they are written: `produce` hands the file's bytes to `put` piece
  // by piece, in order, so that a large file need never be whole in memory. A failed write fails
  // `put` (and the whole write) with the options' prefix and kind; an error `produce` answers of
  // its own fails the write as it is. Either way nothing is left behind.
  using PutPiece = std::function<Status(std::string_view)>;
  static Result<StagedFile> write_pieces(std::string_view target,
                                         const std::function<Status(const PutPiece&)>& produce,
                                         const SaveOptions& options = {});

  // Renames the new file over the target, then hands it on when it landed in the folder of
  // set_hand_on() (a failure there takes it back).
  Status place();
  // Undoes place() after a later step failed: the new file goes and the earlier file, if there
  // was one, takes its name again. Before place() it removes the new file.
  void withdraw() noexcept;

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

 private:
  StagedFile() = default;
  void release() noexcept;

  std::string prefix_;
  ErrorKind kind_ = ErrorKind::Other;
  int folder_ = -1;   // the checked folder of the target; every later step is relative to it
  std::filesystem::path where_;  // that folder's path, links and ".." resolved
  std::string name_;  // the target's name in that folder
  std::string part_;  // the new file's name there until placed
  std::string kept_;  // after place(): a second name of the earlier file, until dropped
  bool placed_ = false;
};

// The checks above alone, for a writer that makes the file itself (a new database written by
// SQLite): refused or failed as StagedFile::write would be, nothing written.
Status check_write_target(std::string_view target, const SaveOptions& options = {});

// Replaces (or creates) the file at `target` with exactly these bytes.
Status replace_file_contents(std::string_view target, std::string_view bytes,
                             const SaveOptions& options = {});

// The same for a file whose writing goes with another change (a mark in the books): the bytes are
// written beside the target, then `before_placing` runs (its failure removes the new file and is
// answered as it is), then the file takes its place.
Status place_file_after(std::string_view target, std::string_view bytes, const SaveOptions& options,
                        const std::function<Status()>& before_placing);

}  // namespace velquorn::file_io
