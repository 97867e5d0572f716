/*
 * Carries out platform requests without a desktop, in a mode fixed by the constructor. In the
 * scripted mode, dialogs and file openings consume queued answers and are recorded; in browser
 * mode, downloads and the private folder come from BrowserFiles or fail with the stored reason.
 * The mode and file members are set only during construction and are read without the lock, while
 * mutex_ guards the queues and records.
 */
#include "platform/headless_platform.h"

#include <system_error>

#include <fmt/format.h>

namespace velquorn::platform {

namespace fs = std::filesystem;

HeadlessPlatform::HeadlessPlatform(DataFolders folders,
                                   Result<std::shared_ptr<BrowserFiles>> files)
    : Platform(std::move(folders)), browser_(true) {
  // Either files_ is set or no_files_ holds the reason; the later calls test files_ to tell which.
  if (files)
    files_ = std::move(*files);
  else
    no_files_ = files.error().message;
}

Result<DownloadOffer> HeadlessPlatform::offer_download(std::string_view name) {
  if (!browser_) return Platform::offer_download(name);
  if (!files_)
    return fail(AppError::other("Files cannot be handed to the browser: " + no_files_));
  auto offer = files_->offer(name);
  if (!offer) return fail(offer.error());
  return DownloadOffer{std::move(offer->path), std::string(kDownloadPath) + offer->token};
}

Result<fs::path> HeadlessPlatform::private_folder() const {
  if (!browser_) return Platform::private_folder();
  if (!files_) return fail(AppError::io("no private folder: " + no_files_));
  return files_->folder();
}

void HeadlessPlatform::script_dialog(std::vector<std::string> chosen) {
  std::lock_guard g(mutex_);
  scripted_.push_back(std::move(chosen));
}

void HeadlessPlatform::script_open_failure(std::string message) {
  std::lock_guard g(mutex_);
  open_failures_.push_back(std::move(message));
}

std::vector<HeadlessPlatform::SeenDialog> HeadlessPlatform::dialogs_seen() const {
  std::lock_guard g(mutex_);
  return seen_;
}

std::vector<std::string> HeadlessPlatform::opened() const {
  std::lock_guard g(mutex_);
  return opened_;
}

std::vector<std::string> HeadlessPlatform::run_dialog(const DialogRequest& request, Window* owner) {
  std::lock_guard g(mutex_);
  // Recorded before an answer is sought, so a cancelled dialog is seen too.
  seen_.push_back({request, owner ? std::string(owner->label()) : std::string()});
  // An empty scripted list reads as "cancelled" as well, but it uses up its place in the queue.
  if (scripted_.empty()) return {};
  std::vector<std::string> chosen = std::move(scripted_.front());
  scripted_.pop_front();
  // A real single-choice dialog gives at most one path.
  if (request.kind != DialogKind::OpenFiles && chosen.size() > 1) chosen.resize(1);
  return chosen;
}

Status HeadlessPlatform::print_page(Window*) {
  return fail(AppError::other(
      "There is no Velquorn window to print from here; use the browser's own Print command."));
}

Status HeadlessPlatform::open_path(const fs::path& path) {
  if (browser_)
    return fail(AppError::other(
        "the page is open in a browser, which shows a PDF in a tab of its own rather than in a "
        "program of this computer"));
  std::error_code ec;
  // This comes before the scripted failures, so a missing path does not consume one. With the
  // error code, a failed lookup counts as missing instead of throwing.
  if (!fs::exists(path, ec))
    return fail(AppError::other(fmt::format("{} does not exist", path.string())));
  std::lock_guard g(mutex_);
  if (!open_failures_.empty()) {
    std::string message = std::move(open_failures_.front());
    open_failures_.pop_front();
    return fail(AppError::other(std::move(message)));
  }
  opened_.push_back(path.string());
  return {};
}

Status HeadlessPlatform::launch_address(std::string_view address) {
  std::lock_guard g(mutex_);
  // Shares one list with open_path, which keeps paths and addresses in the order they were
  // requested.
  opened_.emplace_back(address);
  return {};
}

}  // namespace velquorn::platform
