#pragma once
// Files for a browser: how `velquorn --serve` hands a person the files the program writes. A
// browser has no save dialog the program could open and no PDF viewer it could start, so a file
// the program writes travels to the browser instead, as a download or shown in a tab:
//
//   offer(name)      a fresh slot: a folder of its own inside the run folder, the path a command
//                    writes to (that folder and the name), and a one-time token for the address
//                    the browser fetches it from;
//   claim(token)     the server's side of that fetch: waits until the file is in place and hands
//                    its bytes over, once (the token is spent); the server then tells
//                    delivered() whether they went out;
//   hand_on(file)    the writer's side, called by file_io once the file is in place (see
//                    file_io::set_hand_on): waits until the fetch has sent the bytes.
//
// Because the writer waits, whatever it commits after placing its file (checks marked printed,
// numbers assigned, a filing recorded) is committed only once the bytes reached the browser; a
// fetch that never comes, goes away or fails fails the write, which then takes its marks back.
// The page starts the fetch before it runs the command that writes the file.
//
// The other way, a file the person opens travels up from the browser:
//
//   receive(name)    a fresh slot as for an offer, and the file in it, opened for writing (mode
//                    0600, made new, never through a link); the server writes the request's body
//                    into it as the bytes arrive and answers the finished path, which the page
//                    hands to the command as a dialog's path. It stays until the run ends.
//
// The run folder belongs to this user only: "run-<pid>-XXXXXX" (mode 0700, a fresh name, made
// without following links) inside the private folder (velquorn-<uid>, see platform.h) of a base
// no other user shares. It and everything in it are removed when the object goes; what a run that
// was killed left behind is removed by the next start.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::platform {

// The address of a download on the server: this, then the offer's token.
inline constexpr std::string_view kDownloadPath = "/download/";

// The address a file is sent up to from the browser (POST, the file's bytes as the body, its name
// in the "name" parameter).
inline constexpr std::string_view kUploadPath = "/upload";

// The largest file the browser may send up: a company backup of large books is several hundred
// MB, and whatever is sent lands in the run folder, which may be held in memory (a session's
// runtime folder is a tmpfs).
inline constexpr std::uint64_t kUploadLimit = 2ull * 1024 * 1024 * 1024;

// The refusal of a file above kUploadLimit.
std::string upload_too_large_text(std::uint64_t size);

// The base of the run folder: $XDG_RUNTIME_DIR when it names an absolute folder (a folder of this
// user's session), else the user's cache folder ($XDG_CACHE_HOME when absolute, else
// $HOME/.cache), created (mode 0700) when missing. Never the system's shared temporary folder.
// None when the environment names neither.
std::optional<std::filesystem::path> browser_files_base();

// The name a file is offered under, usable as a file name: the last part of `name` ("/" and "\"
// both separate), every control character, "/" and "\" as "-", at most 200 bytes (cut at a
// character, keeping the extension). "download" when nothing is left, or for "." and "..".
std::string download_name(std::string_view name);

// The content type a file is served with, by its extension (case ignored): "application/pdf",
// "text/csv; charset=utf-8", "text/plain; charset=utf-8" (.txt, .ach), the OpenDocument and
// Office spreadsheet types, else "application/octet-stream".
std::string_view download_content_type(std::string_view name);

class BrowserFiles : public std::enable_shared_from_this<BrowserFiles> {
 public:
  struct Offer {
    std::string path;   // where the command writes the file
    std::string token;  // 32 lower-case hexadecimal digits
  };
  // A file being fetched: held open, so it is read in pieces as it is sent (a backup may be
  // hundreds of MB) even after its slot has gone.
  struct Fetched {
    std::string name;   // the offered name, for the browser
    std::uint64_t size = 0;
    std::shared_ptr<const int> fd;
    // Up to `most` bytes from `offset` (fewer only at the end); refused when the read fails.
    Result<std::string> read_at(std::uint64_t offset, std::size_t most) const;
  };
  struct Waits {
    // How long a file in place waits for its fetch to start. The page starts the fetch before the
    // write, so this only ends a write whose page went away.
    std::chrono::milliseconds fetch{30'000};
    // How long a fetch waits for its file: the longest a document may take to be made.
    std::chrono::milliseconds file{10 * 60'000};
    // How often a waiting fetch asks whether its browser is still there.
    std::chrono::milliseconds poll{200};
  };

  // Makes a fresh run folder in `base`/velquorn-<uid>, removing what killed runs left there, and
  // hands on every file written into a slot of it (file_io::set_hand_on).
  static Result<std::shared_ptr<BrowserFiles>> open(const std::filesystem::path& base);
  static Result<std::shared_ptr<BrowserFiles>> open(const std::filesystem::path& base,
                                                    Waits waits);
  // close(), stops handing on, and removes the run folder with everything in it.
  ~BrowserFiles();
  BrowserFiles(const BrowserFiles&) = delete;
  BrowserFiles& operator=(const BrowserFiles&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  Result<Offer> offer(std::string_view name);

  // A file being sent up. Dropped before finish(), its slot and whatever arrived go.
  class Upload {
   public:
    // Appends bytes as they arrive; refused beyond kUploadLimit (the file goes at the drop).
    Status write(std::string_view bytes);
    // Flushes and closes the file: its path, for a command.
    Result<std::string> finish();
    std::uint64_t size() const { return size_; }

    Upload(Upload&& other) noexcept;
    Upload& operator=(Upload&&) = delete;
    Upload(const Upload&) = delete;
    ~Upload();

   private:
    friend class BrowserFiles;
    Upload(std::filesystem::path slot, std::filesystem::path file, int fd)
        : slot_(std::move(slot)), file_(std::move(file)), fd_(fd) {}
    std::filesystem::path slot_;
    std::filesystem::path file_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool finished_ = false;
  };
  // A fresh slot for a file sent up under `name` (made a file name as download_name does).
  Result<Upload> receive(std::string_view name);

  // Waits for the file of `token` (while `still_wanted` says the browser is still there) and
  // gives it. Not found: an unknown or spent token, the file never came, or the run is closing.
  Result<Fetched> claim(std::string_view token, const std::function<bool()>& still_wanted);
  // After a successful claim: whether the bytes went out to the browser in full.
  void delivered(std::string_view token, bool sent);

  // Called through file_io for a file placed inside the run folder.
  Status hand_on(const std::filesystem::path& file);

  // Ends every wait (each fails) and refuses new offers: the server is stopping.
  void close();

 private:
  struct Slot {
    std::string name;
    std::filesystem::path file;
    bool claimed = false;          // a fetch has come for it
    bool placed = false;           // the file is in place
    std::optional<bool> sent{};    // the fetch's outcome
    bool abandoned = false;        // the fetch gave up before the file came
  };

  BrowserFiles(std::filesystem::path folder, Waits waits);
  // A new slot folder in the run folder: its token. Call with the mutex held.
  Result<std::string> new_slot(std::string_view what);
  // Drops a slot and its folder. Call with the mutex held.
  void drop(std::map<std::string, Slot>::iterator it);

  const std::filesystem::path folder_;
  const Waits waits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Slot> slots_;  // by token
  bool closed_ = false;
};

}  // namespace velquorn::platform
