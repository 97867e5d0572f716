/*
 * Passes files between the program and a browser through a private folder made for this run, where
 * each file gets a subfolder named by a random token. For a download, offer() makes the slot,
 * claim() waits in the browser's request until the file is written, and hand_on() holds the writer
 * until delivered() reports how the sending went. Those calls may come from different threads and
 * meet in the slot's flags, guarded by one mutex and signalled through one condition variable.
 * Uploads take a folder of the same kind but no slot entry, and own it until finished.
 */
#include "platform/browser_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/text.h"
#include "platform/platform.h"

namespace velquorn::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kTokenBytes = 16;
// Leaves room below the file system's limit, and is counted in bytes, so a name in a multi-byte
// script reaches it with fewer characters.
constexpr std::size_t kLongestName = 200;  // bytes; a file name may hold 255
constexpr std::string_view kRunPrefix = "run-";

constexpr std::string_view kNotFetched =
    "The browser did not fetch the file, so nothing was kept. Try again.";
constexpr std::string_view kNotSent =
    "The file could not be sent to the browser, so nothing was kept. Try again.";
constexpr std::string_view kClosing = "Velquorn is stopping, so the file was not sent to the browser.";
constexpr std::string_view kNoLongerOpen = "That download is no longer open. Try again.";
constexpr std::string_view kGone = "This file is no longer here: each file can be fetched once.";

std::unexpected<AppError> plain(std::string_view text) {
  return fail(AppError::other(std::string(text)));
}

// A relative path counts as unset, since its meaning would change with the working directory.
std::optional<fs::path> absolute_folder_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return std::nullopt;
  fs::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// Changes ASCII letters only, whatever the locale; the bytes of multi-byte characters pass through
// untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The extension of a file name with its dot ("" without one; a leading dot is no extension).
std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

// At most `most` bytes of `text`, cut before a character rather than inside one.
std::string_view cut_at_character(std::string_view text, std::size_t most) {
  std::size_t end = 0;
  while (end < text.size()) {
    const auto c = unicode::decode_utf8_at(text, end);
    // With "aé" and a limit of 2, "a" takes one byte and "é" would end at 3, so the cut falls
    // after "a".
    if (end + c.size > most) break;
    end += c.size;
  }
  return text.substr(0, end);
}

// Removes what runs of this user that are no longer alive left in `folder`: "run-<pid>-…"
// folders whose process is gone, and this process's own from before it re-executed itself.
void sweep_dead_runs(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kRunPrefix)) continue;
    int pid = 0;
    const char* first = name.data() + kRunPrefix.size();
    const auto [end, parsed] = std::from_chars(first, name.data() + name.size(), pid);
    // "run-4321-Ab12Cd" gives 4321; "run-4321" and "run-12x-a" are passed over because no dash
    // follows the digits.
    if (parsed != std::errc() || end == first || *end != '-' || pid <= 0) continue;
    // Signal 0 only asks whether the process exists. A refusal for lack of permission means it
    // does, so nothing but ESRCH counts as dead. Counting our own pid as dead is right only while
    // this run has no folder yet, so the sweep must come before mkdtemp in open().
    const bool dead = pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
    if (!dead) continue;
    struct stat st {};
    // lstat looks at the entry itself, so a link named like a run folder is left alone, as is a
    // folder of another user.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);  // removes links, never what they point at
  }
}

}  // namespace

// Prefers the runtime folder, then the cache folder, which is made here when only its last level
// is missing. Answers nothing when no variable gives a usable absolute path.
std::optional<fs::path> browser_files_base() {
  std::error_code ec;
  if (auto runtime = absolute_folder_from("XDG_RUNTIME_DIR"); runtime && fs::is_directory(*runtime, ec))
    return runtime;
  std::optional<fs::path> cache = absolute_folder_from("XDG_CACHE_HOME");
  if (!cache) {
    auto home = absolute_folder_from("HOME");
    if (!home) return std::nullopt;
    cache = *home / ".cache";
  }
  if (::mkdir(cache->c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // EEXIST is also what mkdir says when a plain file has the name, so the kind is checked
  // separately.
  if (!fs::is_directory(*cache, ec)) return std::nullopt;
  return cache;
}

// Makes one plain file name out of whatever was given: "C:\docs\a.pdf" becomes "a.pdf", control
// characters become dashes, and a name with nothing usable left becomes "download". Both
// separators are cut at because the name may come from another system.
std::string download_name(std::string_view name) {
  const auto separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  std::string out;
  for (char c : unicode::repair_utf8(name))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '-' : c;
  if (out.size() > kLongestName) {
    std::string_view extension = extension_of(out);
    // Such a long ending is treated as part of the name and may be cut with it. A 250-byte name
    // ending in ".pdf" keeps at most 196 bytes of its stem, then the 4 of the extension.
    if (extension.size() > 16) extension = {};
    const std::string kept(extension);
    const std::string_view stem(out.data(), out.size() - kept.size());
    out = std::string(cut_at_character(stem, kLongestName - kept.size())) + kept;
  }
  if (out.empty() || out == "." || out == "..") return "download";
  return out;
}

std::string upload_too_large_text(std::uint64_t size) {
  constexpr double kMb = 1024.0 * 1024.0;
  return fmt::format(
      "That file is {:.0f} MB; a file opened in the browser may be at most {:.0f} MB. Nothing was "
      "sent.",
      std::ceil(static_cast<double>(size) / kMb), static_cast<double>(kUploadLimit) / kMb);
}

std::string_view download_content_type(std::string_view name) {
  const std::string extension = lower(extension_of(name));
  if (extension == ".pdf") return "application/pdf";
  if (extension == ".csv") return "text/csv; charset=utf-8";
  if (extension == ".txt" || extension == ".ach") return "text/plain; charset=utf-8";
  if (extension == ".ods") return "application/vnd.oasis.opendocument.spreadsheet";
  if (extension == ".xlsx")
    return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  return "application/octet-stream";
}

Result<std::shared_ptr<BrowserFiles>> BrowserFiles::open(const fs::path& base) {
  return open(base, Waits{});
}

Result<std::shared_ptr<BrowserFiles>> BrowserFiles::open(const fs::path& base, Waits waits) {
  auto private_folder = private_folder_in(base);
  if (!private_folder) return fail(private_folder.error());
  sweep_dead_runs(*private_folder);
  std::string pattern =
      (*private_folder / fmt::format("{}{}-XXXXXX", kRunPrefix, ::getpid())).string();
  // mkdtemp makes the folder itself, mode 0700, and fails rather than follow a link.
  if (!::mkdtemp(pattern.data()))
    return fail(AppError::io(fmt::format("the folder for downloads cannot be made in {}: {}",
                                         private_folder->string(), file_io::os_error_text(errno))));
  // Resolved, as file_io names the folders it writes into.
  char* real = ::realpath(pattern.c_str(), nullptr);
  const fs::path folder = real ? fs::path(real) : fs::path(pattern);
  std::free(real);

  std::shared_ptr<BrowserFiles> files(new BrowserFiles(folder, waits));
  // The handler holds a weak pointer, so the registration does not keep this object alive; a write
  // arriving after its end is told that the program is stopping. During a call the locked pointer
  // keeps the object in place.
  std::weak_ptr<BrowserFiles> weak = files;
  file_io::set_hand_on(folder, [weak](const fs::path& file) -> Status {
    auto alive = weak.lock();
    if (!alive) return plain(kClosing);
    return alive->hand_on(file);
  });
  return files;
}

BrowserFiles::BrowserFiles(fs::path folder, Waits waits)
    : folder_(std::move(folder)), waits_(waits) {}

// Takes the whole run folder away, finished uploads and slots never written included, so no path
// handed out earlier outlives this object.
BrowserFiles::~BrowserFiles() {
  close();
  file_io::set_hand_on({}, {});
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// Called with the mutex held. The folder exists before any caller records the token, so a slot
// entry never names a folder that could not be made.
Result<std::string> BrowserFiles::new_slot(std::string_view what) {
  auto token = random_hex(kTokenBytes);
  if (!token) return fail(token.error());
  // mkdir makes a new folder or fails: never one that is there already, nor through a link.
  if (::mkdir((folder_ / *token).c_str(), 0700) != 0)
    return fail(AppError::io(fmt::format("the folder for {} cannot be made: {}", what,
                                         file_io::os_error_text(errno))));
  return token;
}

// Answers the path to write the file to and the token to fetch it by. The slot starts neither
// placed nor claimed, and the write and the fetch may then come in either order.
Result<BrowserFiles::Offer> BrowserFiles::offer(std::string_view name) {
  const std::string file_name = download_name(name);
  std::lock_guard lock(mutex_);
  if (closed_) return plain(kClosing);
  auto token = new_slot("a download");
  if (!token) return fail(token.error());
  const fs::path slot_folder = folder_ / *token;
  slots_[*token] = Slot{file_name, slot_folder / file_name};
  return Offer{path_text((slot_folder / file_name).string()), *token};
}

Result<BrowserFiles::Upload> BrowserFiles::receive(std::string_view name) {
  const std::string file_name = download_name(name);
  // download_name keeps the last part of a path only; a name that still is not one plain file
  // name would leave its slot.
  if (file_name.find('/') != std::string::npos || file_name == "." || file_name == "..")
    return fail(AppError::validation("That file name cannot be used. Rename the file and try again."));
  std::string token;
  {
    // The lock covers only the closed check and the new folder; the upload itself is written
    // without it, so a slow one does not hold up the downloads.
    std::lock_guard lock(mutex_);
    if (closed_) return plain(kClosing);
    auto made = new_slot("a file sent from the browser");
    if (!made) return fail(made.error());
    token = std::move(*made);
  }
  const fs::path slot_folder = folder_ / token;
  const fs::path file = slot_folder / file_name;
  // O_EXCL insists on a new file and O_NOFOLLOW refuses a link. On failure errno is saved first,
  // because the cleanup may change it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    std::error_code ignored;
    fs::remove_all(slot_folder, ignored);
    return fail(AppError::io(fmt::format("The file from the browser cannot be stored: {}",
                                         file_io::os_error_text(err))));
  }
  return Upload(slot_folder, file, fd);
}

Status BrowserFiles::Upload::write(std::string_view bytes) {
  if (fd_ < 0 || finished_) return plain("The file from the browser is closed already.");
  // Subtracting on the limit's side cannot overflow, as size_ never passes the limit. With 10
  // bytes of room left, 10 are taken and 11 refused before any is written.
  if (bytes.size() > kUploadLimit - size_)
    return fail(AppError::validation(upload_too_large_text(size_ + bytes.size())));
  if (const int err = file_io::write_all(fd_, bytes); err != 0)
    return fail(AppError::io(fmt::format("The file from the browser cannot be stored: {}",
                                         file_io::os_error_text(err))));
  size_ += bytes.size();
  return {};
}

Result<std::string> BrowserFiles::Upload::finish() {
  if (fd_ < 0 || finished_) return plain("The file from the browser is closed already.");
  // The first error is the one reported, and the descriptor is given up even if close fails.
  // finished_ stays false on an error, so the destructor then removes the file with its folder.
  int err = ::fdatasync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err != 0)
    return fail(AppError::io(fmt::format("The file from the browser cannot be stored: {}",
                                         file_io::os_error_text(err))));
  finished_ = true;
  return path_text(file_.string());
}

// The source is left with no descriptor and marked finished, so its destructor neither closes the
// file nor removes the folder that now belongs to the new object.
BrowserFiles::Upload::Upload(Upload&& other) noexcept
    : slot_(std::move(other.slot_)),
      file_(std::move(other.file_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      finished_(std::exchange(other.finished_, true)) {}

BrowserFiles::Upload::~Upload() {
  if (fd_ >= 0) ::close(fd_);
  if (finished_ || slot_.empty()) return;
  std::error_code ignored;
  fs::remove_all(slot_, ignored);
}

// The caller holds the mutex, and `it` is invalid afterwards. Waiters are woken so that they look
// the slot up again and find it gone.
void BrowserFiles::drop(std::map<std::string, Slot>::iterator it) {
  std::error_code ignored;
  fs::remove_all(folder_ / it->first, ignored);
  slots_.erase(it);
  changed_.notify_all();
}

// Waits in the browser's request for the file to be placed, then opens it. After a success the
// caller owes a delivered() call, since the writer in hand_on() waits for that result.
Result<BrowserFiles::Fetched> BrowserFiles::claim(std::string_view token,
                                                  const std::function<bool()>& still_wanted) {
  const std::string key(token);
  std::unique_lock lock(mutex_);
  auto it = slots_.find(key);
  if (it == slots_.end() || it->second.claimed || closed_)
    return fail(AppError::not_found(std::string(kGone)));
  // Set before the wait, so a second request for the same token is refused at once. The wake-up
  // lets a writer already waiting in hand_on() change to its longer deadline.
  it->second.claimed = true;
  changed_.notify_all();

  const auto until = Clock::now() + waits_.file;
  for (;;) {
    // The wait releases the mutex and the slot may be dropped meanwhile, so the iterator is looked
    // up afresh on each round.
    it = slots_.find(key);
    if (it == slots_.end()) return fail(AppError::not_found(std::string(kGone)));
    Slot& slot = it->second;
    // Asked with the mutex held, so it should be quick and must not call back into this object.
    const bool wanted = still_wanted();
    if (slot.placed) {
      // A browser that has gone would not get the bytes, though writing them may still succeed.
      if (wanted) break;
      slot.sent = false;
      changed_.notify_all();
      return fail(AppError::not_found(std::string(kGone)));
    }
    if (closed_ || slot.abandoned || Clock::now() >= until || !wanted) {
      // Kept until its write comes (and is told) or the run ends.
      slot.abandoned = true;
      changed_.notify_all();
      return fail(AppError::not_found(std::string(kGone)));
    }
    // Nothing signals that the browser has gone, so the wait is cut into polls to ask again; the
    // last one is shortened to end at the deadline.
    changed_.wait_for(lock, std::min<Clock::duration>(waits_.poll, until - Clock::now()));
  }

  const fs::path file = it->second.file;
  std::string name = it->second.name;
  // Path and name were copied under the lock, since the slot may be dropped from here on.
  lock.unlock();
  // The slot's folder holds only what the program wrote there; a link is not followed.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    // Releases the writer at once with a failure instead of leaving it to its deadline.
    delivered(token, false);
    return fail(AppError::io(std::string(kNotSent)));
  }
  // The last copy of this pointer closes the descriptor. Once opened, the file stays readable
  // through it even after the slot's folder is removed.
  auto held = std::shared_ptr<const int>(new int(fd), [](const int* f) {
    ::close(*f);
    delete f;
  });
  return Fetched{std::move(name), static_cast<std::uint64_t>(st.st_size), std::move(held)};
}

Result<std::string> BrowserFiles::Fetched::read_at(std::uint64_t offset, std::size_t most) const {
  // Clamping the offset keeps the subtraction from wrapping: size 100, offset 90 and most 64 give
  // 10 bytes, and an offset at or past the end gives an empty string.
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(most, size - std::min(size, offset))), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    // pread leaves the shared descriptor's position alone, so copies can read at different
    // offsets. Reading nothing before the expected end means the file became shorter, which is an
    // error here.
    const ssize_t n = ::pread(*fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(AppError::io(std::string(kNotSent)));
    got += static_cast<std::size_t>(n);
  }
  return out;
}

void BrowserFiles::delivered(std::string_view token, bool sent) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(std::string(token));
  // The writer may have reached its deadline and dropped the slot already; the late result then
  // has nobody to go to.
  if (it == slots_.end()) return;
  it->second.sent = sent;
  changed_.notify_all();
}

// Runs in the writer's call through the handler set in open(), and blocks it until the browser has
// the file or a deadline passes, so the write's own result tells whether the download arrived.
Status BrowserFiles::hand_on(const fs::path& file) {
  // Files of the run folder that are no slot's (a preview or print file) are nobody's download.
  const fs::path slot_folder = file.parent_path();
  // The comparison is by path text, so it relies on folder_ being the resolved name.
  // "folder/x.pdf" passes straight through, while "folder/token/x.pdf" goes on to the slot lookup.
  if (slot_folder.parent_path() != folder_) return {};
  const std::string key = slot_folder.filename().string();

  std::unique_lock lock(mutex_);
  auto it = slots_.find(key);
  if (it == slots_.end() || it->second.placed || it->second.file != file)
    return plain(kNoLongerOpen);
  // The fetch gave up before the file came; this is the point where its kept slot is finally
  // removed.
  if (it->second.abandoned) {
    drop(it);
    return plain(kNoLongerOpen);
  }
  it->second.placed = true;
  changed_.notify_all();

  // The fetch must start soon (the page started it before the write); once it has, sending the
  // bytes is bounded by the server's own time limits, and the longer wait is only a backstop.
  const auto start_until = Clock::now() + waits_.fetch;
  const auto send_until = start_until + waits_.file;
  for (;;) {
    it = slots_.find(key);
    if (it == slots_.end()) return plain(closed_ ? kClosing : kNotFetched);
    const Slot& slot = it->second;
    // sent has three states, and this asks whether a result has been set at all, be it success or
    // failure.
    if (slot.sent || slot.abandoned || closed_) break;
    const auto until = slot.claimed ? send_until : start_until;
    if (Clock::now() >= until) break;
    changed_.wait_until(lock, until);
  }
  const Slot& slot = it->second;
  Status result;
  // A reported result wins over closing, so a file that did arrive is not called a failure because
  // the program began to stop.
  if (slot.sent == true)
    result = {};
  else if (slot.sent == false)
    result = plain(kNotSent);
  else
    result = plain(closed_ ? kClosing : kNotFetched);
  // Handed over (or given up): the address is spent and the file goes.
  drop(it);
  return result;
}

// Refuses new offers, uploads and claims and wakes the waiters to end their waits. Files stay
// until the destructor, and an upload already begun can still finish.
void BrowserFiles::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace velquorn::platform
