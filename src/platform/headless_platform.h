#pragma once
// The platform without a desktop: `velquorn --serve` and the tests. Dialogs never open; each
// answers the next answer a test scripted, or "cancelled" when none is left. Opening files and
// addresses is recorded instead of starting programs, and there is no window to print from.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velquorn::platform {

class HeadlessPlatform final : public Platform {
 public:
  // A dialog the program asked for, as it asked.
  struct SeenDialog {
    DialogRequest request;
    std::string owner;  // the owner window's label; empty without one
  };

  explicit HeadlessPlatform(DataFolders folders) : Platform(std::move(folders)) {}

  // The answer of the next dialog: the chosen paths, or an empty list for "cancelled".
  void script_dialog(std::vector<std::string> chosen);
  // The next request to open a file fails with this text, as when no program is registered for
  // the file's type.
  void script_open_failure(std::string message);

  std::vector<SeenDialog> dialogs_seen() const;
  std::vector<std::string> opened() const;  // paths and addresses, in order

  std::vector<std::string> run_dialog(const DialogRequest& request, Window* owner) override;
  Status print_page(Window* window) override;
  Status open_path(const std::filesystem::path& path) override;

 protected:
  Status launch_address(std::string_view address) override;

 private:
  mutable std::mutex mutex_;
  std::deque<std::vector<std::string>> scripted_;
  std::deque<std::string> open_failures_;
  std::vector<SeenDialog> seen_;
  std::vector<std::string> opened_;
};

}  // namespace velquorn::platform
