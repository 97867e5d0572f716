#pragma once
// The platform without a desktop, in two uses.
//
// For the tests (the first constructor): dialogs never open; each answers the next answer a test
// scripted, or "cancelled" when none is left. Opening files and addresses is recorded instead of
// starting programs, and there is no window to print from.
//
// Serving a browser (`velquorn --serve`, the second constructor): there is no desktop to open a
// file on, so a file reaches the person through the browser instead (browser_files.h): a save is
// a download the page fetches, a PDF to show or print opens in a tab of its own. Opening a file
// says so rather than pretend it opened, and the private folder for previews and printing is the
// run's own folder, removed at exit.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/browser_files.h"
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
  // Serving a browser: its files go through `files`, or, when they could not be set up, every
  // offer says why.
  HeadlessPlatform(DataFolders folders, Result<std::shared_ptr<BrowserFiles>> files);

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
  Result<DownloadOffer> offer_download(std::string_view name) override;
  Result<std::filesystem::path> private_folder() const override;

 protected:
  Status launch_address(std::string_view address) override;

 private:
  bool browser_ = false;
  std::shared_ptr<BrowserFiles> files_;
  std::string no_files_;  // why a browser gets no files, when files_ is null

  mutable std::mutex mutex_;
  std::deque<std::vector<std::string>> scripted_;
  std::deque<std::string> open_failures_;
  std::vector<SeenDialog> seen_;
  std::vector<std::string> opened_;
};

}  // namespace velquorn::platform
