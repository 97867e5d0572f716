#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace velquorn::file_io {

namespace fs = std::filesystem;

namespace {

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// What stands at a path that is not a regular file, as a user would name it.
std::optional<std::string_view> special_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return std::nullopt;
}

}  // namespace

std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                        const ReadOptions& options) {
  if (holds_nul(path)) return std::unexpected(ReadFailure{.error_number = EINVAL, .nul_in_path = true});
  int flags = O_RDONLY | O_CLOEXEC;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  if (options.non_blocking) flags |= O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(ReadFailure{errno});
  const Closer closer{fd};

  constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
  const std::size_t limit = options.max_bytes.value_or(kUnlimited);
  // One byte past the limit tells a file over it from one that is exactly that long.
  const std::size_t most = limit == kUnlimited ? kUnlimited : limit + 1;

  std::string bytes;
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (options.regular_only) {
    if (!stated) return std::unexpected(ReadFailure{errno});
    if (!S_ISREG(st.st_mode))
      return std::unexpected(ReadFailure{.not_regular = true, .mode = static_cast<unsigned>(st.st_mode)});
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(ReadFailure{0, true});
  }
  if (stated && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), most)));
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const std::size_t want = std::min(buffer.size(), most - bytes.size());
    const ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{errno});
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (bytes.size() > limit) return std::unexpected(ReadFailure{0, true});
  }
  return bytes;
}

int read_in_pieces(const std::filesystem::path& path, std::size_t piece_bytes,
                   const std::function<bool(std::string_view)>& take) {
  if (holds_nul(path)) return EINVAL;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const Closer closer{fd};
  std::string piece(std::max<std::size_t>(piece_bytes, 1), '\0');
  std::size_t held = 0;
  // Pieces are handed on full (a read may return less), so that the taker sees the sizes it asked
  // for; the last one is what is left.
  for (;;) {
    const ssize_t n = ::read(fd, piece.data() + held, piece.size() - held);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    held += static_cast<std::size_t>(n);
    if (n == 0 || held == piece.size()) {
      if (held > 0 && !take(std::string_view(piece.data(), held))) return 0;
      if (n == 0) return 0;
      held = 0;
    }
  }
}

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int replace_private_file(const std::filesystem::path& target, std::string_view bytes) {
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return errno;
  int err = write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

std::string read_failure_text(const ReadFailure& failure) {
  if (failure.nul_in_path) return std::string(kNulInPathText);
  if (failure.not_regular) {
    const auto kind = special_kind(static_cast<mode_t>(failure.mode));
    return fmt::format("That path names {}, not a file. Choose a file.", kind.value_or("something other than a file"));
  }
  if (failure.over_limit) return os_error_text(EFBIG);
  return os_error_text(failure.error_number);
}

std::string os_error_text(int error_number) {
  switch (error_number) {
    case ENOENT: return "The file or folder does not exist";
    case EACCES:
    case EPERM: return "Permission to use the file or folder was denied";
    case EISDIR: return "The path names a folder, not a file";
    case ENOTDIR: return "The path, or a part of it, is not a folder";
    case ENOSPC: return "The disk is full";
    case EDQUOT: return "The disk space allowed to this user is used up";
    case EROFS: return "The disk is read-only";
    // With O_NOFOLLOW this is a link in the last place; otherwise a loop of links.
    case ELOOP: return "The path is a link, which is not followed";
    case ENAMETOOLONG: return "The file name is too long";
    case EEXIST: return "A file of that name already exists";
    case EINVAL: return "The path is not valid";
    case EIO: return "The disk reported a read or write error";
    case EMFILE:
    case ENFILE: return "Too many files are open";
    case EBUSY:
    case ETXTBSY: return "The file is in use";
    case EAGAIN: return "The file is not ready to be read or written";
    case EFBIG: return "The file is too large";
    case ENXIO:
    case ENODEV: return "The path names a device, not a file";
    case EXDEV: return "The file cannot be moved to another disk";
    case ENOTEMPTY: return "The folder is not empty";
    case ENOMEM: return "There is not enough memory";
    case EINTR: return "The action was interrupted";
    default: return fmt::format("The system refused the action (error {})", error_number);
  }
}

// --- writing to a path the page chose ------------------------------------------------------------

namespace {

std::mutex own_data_mutex;
std::vector<fs::path> own_places;  // guarded by own_data_mutex

// An SQLite database's files beside it, named after it.
constexpr std::array<std::string_view, 3> kCompanions = {"-wal", "-shm", "-journal"};

// What a name leads to on disk, whatever the path that names it.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

Identity identity(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<Identity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity(st);
}

// The path with every link and ".." resolved as far as it exists, and no trailing separator.
fs::path settled(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  if (ec) out = path.lexically_normal();
  if (out.has_relative_path() && out.filename().empty()) out = out.parent_path();
  return out;
}

// Component by component, so "/data/root2" is not inside "/data/root".
bool inside(const fs::path& path, const fs::path& place) {
  auto at = path.begin();
  for (const auto& part : place) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

// Whether `name` in the folder open as `folder_fd` (whose resolved path is `folder`) is, or leads
// to, the program's own data. Paths are compared resolved; identities catch what no path shows: a
// folder mounted a second time elsewhere, a second hard link of a file.
bool is_own_data(int folder_fd, const fs::path& folder, const std::string& name) {
  const std::vector<fs::path> places = own_data();
  if (places.empty()) return false;

  std::vector<fs::path> names = {folder / name};
  std::vector<Identity> reached;
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    names.push_back(settled(names.front()));
  if (::fstatat(folder_fd, name.c_str(), &st, 0) == 0) reached.push_back(identity(st));
  if (::fstat(folder_fd, &st) == 0) reached.push_back(identity(st));
  for (fs::path above = folder; above.has_relative_path();) {
    above = above.parent_path();
    if (auto id = identity_of(above)) reached.push_back(*id);
  }

  for (const fs::path& given : places) {
    const fs::path place = settled(given);
    std::vector<fs::path> own = {place};
    for (const std::string_view companion : kCompanions)
      own.emplace_back(place.string() + std::string(companion));
    for (const fs::path& n : names) {
      if (inside(n, place)) return true;
      if (std::find(own.begin() + 1, own.end(), n) != own.end()) return true;
    }
    for (const fs::path& o : own) {
      const auto id = identity_of(o);
      if (id && std::find(reached.begin(), reached.end(), *id) != reached.end()) return true;
    }
  }
  return false;
}

// A new name in the target's folder for one write's file; unique within the process, and opened
// exclusively, so no other process's file is ever taken over.
std::string scratch_name(std::string_view kind) {
  static std::atomic<std::uint64_t> counter{0};
  return fmt::format(".velquorn-{}-{}.{}", ::getpid(), counter.fetch_add(1), kind);
}

struct HandOnPlace {
  fs::path folder;  // resolved, as StagedFile's folders are
  std::shared_ptr<const HandOn> hand_on;
};
std::mutex hand_on_mutex;
HandOnPlace hand_on_place;  // guarded by hand_on_mutex

// Hands `name` in the resolved folder `where` on, when that lies in the hand-on folder.
Status hand_on_in(const fs::path& where, const std::string& name) {
  std::shared_ptr<const HandOn> hand_on;
  {
    std::lock_guard lock(hand_on_mutex);
    if (hand_on_place.hand_on && inside(where, hand_on_place.folder))
      hand_on = hand_on_place.hand_on;
  }
  // Called without the lock: it waits for someone else, and another write may hand on meanwhile.
  return hand_on ? (*hand_on)(where / name) : Status{};
}

}  // namespace

Status hand_on_placed(const fs::path& file) {
  return hand_on_in(settled(file.parent_path()), file.filename().string());
}

void set_hand_on(const fs::path& folder, HandOn hand_on) {
  HandOnPlace next;
  if (hand_on) next = {settled(folder), std::make_shared<const HandOn>(std::move(hand_on))};
  std::lock_guard lock(hand_on_mutex);
  hand_on_place = std::move(next);
}

void set_own_data(std::vector<fs::path> places) {
  std::lock_guard lock(own_data_mutex);
  own_places = std::move(places);
}

std::vector<fs::path> own_data() {
  std::lock_guard lock(own_data_mutex);
  return own_places;
}

bool lands_on_own_data(const fs::path& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  if (ec || full.filename().empty()) return false;
  char* real = ::realpath(full.parent_path().c_str(), nullptr);
  if (!real) return false;
  const fs::path where(real);
  std::free(real);
  const int folder = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool own = is_own_data(folder, where, full.filename().string());
  ::close(folder);
  return own;
}

namespace {

// What stands at a target that no write may replace; none for what a write may replace or fails
// on in its own way (nothing, a file, a link, a folder).
std::optional<std::string_view> not_a_file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return std::nullopt;
  return special_kind(mode);
}

std::string not_a_file_text(std::string_view kind) {
  return fmt::format("That path names {}, not a file, and Velquorn writes only files. Choose "
                     "another name.",
                     kind);
}

// The refusal for `name` in the open folder as it stands now, if any.
std::optional<std::string> refusal_at(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const auto kind = not_a_file_kind(st.st_mode);
  if (!kind) return std::nullopt;
  return not_a_file_text(*kind);
}

}  // namespace

std::optional<std::string> not_a_file_refusal(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  const auto kind = not_a_file_kind(st.st_mode);
  if (!kind) return std::nullopt;
  return not_a_file_text(*kind);
}

namespace {

// A target path that passed the checks: its folder, open, and the name in it.
struct CheckedTarget {
  int folder = -1;  // owned by the caller once handed over
  fs::path where;
  std::string name;
};

Result<CheckedTarget> check_target_path(std::string_view target, const SaveOptions& options) {
  const auto refused = [&](std::string_view text) {
    return fail(AppError{options.kind, std::string(text)});
  };
  const auto failed = [&](int err) {
    return fail(AppError{options.kind, std::string(options.failure_prefix) + os_error_text(err)});
  };
  if (target.find('\0') != std::string_view::npos) return refused(kNulInPathText);
  if (!target.starts_with('/')) return refused(kRelativePathText);

  const fs::path given{std::string(target)};
  const fs::path leaf = given.filename();
  if (leaf.empty() || leaf == "." || leaf == "..") return failed(EISDIR);
  // The folder as it really is, links and ".." resolved; everything after works inside the
  // folder opened here, so what was checked is where the file lands.
  char* real = ::realpath(given.parent_path().c_str(), nullptr);
  if (!real) return failed(errno);
  CheckedTarget checked;
  checked.where = fs::path(real);
  std::free(real);
  checked.name = leaf.string();
  checked.folder = ::open(checked.where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (checked.folder < 0) return failed(errno);
  const auto close_folder = [&] { ::close(checked.folder); };
  if (is_own_data(checked.folder, checked.where, checked.name)) {
    close_folder();
    return refused(kOwnDataText);
  }
  struct stat st {};
  if (::fstatat(checked.folder, checked.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode)) {
    close_folder();
    return failed(EISDIR);
  }
  if (auto refusal = refusal_at(checked.folder, checked.name)) {
    close_folder();
    return refused(*refusal);
  }
  return checked;
}

}  // namespace

Status check_write_target(std::string_view target, const SaveOptions& options) {
  auto checked = check_target_path(target, options);
  if (!checked) return fail(std::move(checked.error()));
  ::close(checked->folder);
  return {};
}

Result<StagedFile> StagedFile::write(std::string_view target, std::string_view bytes,
                                     const SaveOptions& options) {
  return write_pieces(target, [&](const PutPiece& put) { return put(bytes); }, options);
}

Result<StagedFile> StagedFile::write_pieces(std::string_view target,
                                            const std::function<Status(const PutPiece&)>& produce,
                                            const SaveOptions& options) {
  const auto failed = [&](int err) {
    return fail(AppError{options.kind, std::string(options.failure_prefix) + os_error_text(err)});
  };
  auto checked = check_target_path(target, options);
  if (!checked) return fail(std::move(checked.error()));
  StagedFile staged;
  staged.prefix_ = std::string(options.failure_prefix);
  staged.kind_ = options.kind;
  staged.where_ = std::move(checked->where);
  staged.name_ = std::move(checked->name);
  staged.folder_ = checked->folder;

  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    staged.part_ = scratch_name("part");
    fd = ::openat(staged.folder_, staged.part_.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    staged.part_.clear();
    return failed(err);
  }
  int err = 0;
  const PutPiece put = [&](std::string_view piece) -> Status {
    if (err == 0) err = write_all(fd, piece);
    if (err != 0) return failed(err);
    return {};
  };
  if (auto produced = produce(put); !produced) {
    ::close(fd);
    return fail(std::move(produced.error()));  // dropping `staged` removes the new file
  }
  // The data must be on disk before the name points at it, or a crash could leave an empty file
  // where the user's earlier one was.
  if (err == 0 && ::fdatasync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return failed(err);
  return staged;
}

Status StagedFile::place() {
  if (placed_ || part_.empty()) return {};
  // A pipe or a device may have taken the name since the target was checked.
  if (auto refusal = refusal_at(folder_, name_)) {
    withdraw();
    return fail(AppError{kind_, std::move(*refusal)});
  }
  // A second name for the earlier file, so that withdraw() can give it its name back. Without
  // one (no earlier file, or a file system without hard links) withdraw() only removes.
  std::string kept = scratch_name("kept");
  if (::linkat(folder_, name_.c_str(), folder_, kept.c_str(), 0) != 0) kept.clear();
  if (::renameat(folder_, part_.c_str(), folder_, name_.c_str()) != 0) {
    const int err = errno;
    if (!kept.empty()) ::unlinkat(folder_, kept.c_str(), 0);
    return fail(AppError{kind_, prefix_ + os_error_text(err)});
  }
  part_.clear();
  kept_ = std::move(kept);
  placed_ = true;
  // The new name itself reaches the disk only with its folder.
  (void)::fsync(folder_);

  if (auto handed = hand_on_in(where_, name_); !handed) {
    withdraw();
    return handed;
  }
  return {};
}

void StagedFile::withdraw() noexcept {
  if (folder_ < 0) return;
  if (!placed_) {
    if (!part_.empty()) ::unlinkat(folder_, part_.c_str(), 0);
    part_.clear();
    return;
  }
  if (kept_.empty() || ::renameat(folder_, kept_.c_str(), folder_, name_.c_str()) != 0)
    ::unlinkat(folder_, name_.c_str(), 0);
  kept_.clear();
  placed_ = false;
}

void StagedFile::release() noexcept {
  if (folder_ < 0) return;
  if (!part_.empty()) ::unlinkat(folder_, part_.c_str(), 0);
  if (!kept_.empty()) ::unlinkat(folder_, kept_.c_str(), 0);
  ::close(folder_);
  folder_ = -1;
  part_.clear();
  kept_.clear();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : prefix_(std::move(other.prefix_)),
      kind_(other.kind_),
      folder_(std::exchange(other.folder_, -1)),
      where_(std::move(other.where_)),
      name_(std::move(other.name_)),
      part_(std::exchange(other.part_, {})),
      kept_(std::exchange(other.kept_, {})),
      placed_(std::exchange(other.placed_, false)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    release();
    prefix_ = std::move(other.prefix_);
    kind_ = other.kind_;
    folder_ = std::exchange(other.folder_, -1);
    where_ = std::move(other.where_);
    name_ = std::move(other.name_);
    part_ = std::exchange(other.part_, {});
    kept_ = std::exchange(other.kept_, {});
    placed_ = std::exchange(other.placed_, false);
  }
  return *this;
}

StagedFile::~StagedFile() { release(); }

Status replace_file_contents(std::string_view target, std::string_view bytes,
                             const SaveOptions& options) {
  auto staged = StagedFile::write(target, bytes, options);
  if (!staged) return fail(std::move(staged.error()));
  return staged->place();
}

Status place_file_after(std::string_view target, std::string_view bytes, const SaveOptions& options,
                        const std::function<Status()>& before_placing) {
  auto staged = StagedFile::write(target, bytes, options);
  if (!staged) return fail(std::move(staged.error()));
  if (before_placing) {
    if (auto r = before_placing(); !r) return r;
  }
  return staged->place();
}

}  // namespace velquorn::file_io
