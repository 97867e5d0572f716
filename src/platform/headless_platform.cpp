#include "platform/headless_platform.h"

#include <system_error>

#include <fmt/format.h>

namespace velquorn::platform {

namespace fs = std::filesystem;

void HeadlessPlatform::script_dialog(std::vector<std::string> chosen) {
  std::lock_guard g(mutex_);
  scripted_.push_back(std::move(chosen));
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
  seen_.push_back({request, owner ? std::string(owner->label()) : std::string()});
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
  std::error_code ec;
  if (!fs::exists(path, ec))
    return fail(AppError::other(fmt::format("{} does not exist", path.string())));
  std::lock_guard g(mutex_);
  opened_.push_back(path.string());
  return {};
}

Status HeadlessPlatform::launch_address(std::string_view address) {
  std::lock_guard g(mutex_);
  opened_.emplace_back(address);
  return {};
}

}  // namespace velquorn::platform
