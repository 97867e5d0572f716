#pragma once
// The desktop facilities the commands reach: the operating system's file dialogs, printing the
// page, opening a file or an address with the desktop's default program, the program's data
// folders and restarting the program.
//
// There are two implementations. The desktop window's (GTK, src/platform/gtk) shows real dialogs
// over the window. The headless one serves `velquorn --serve` and the tests: its dialogs answer
// what a test scripted, else "cancelled", and nothing in it ever waits for a person.
//
// The running program keeps the facility among its shared state objects as `platform::Platform`;
// commands receive it through `app::facility<platform::Platform>(...)` and the calling
// window through their `window()` parameter (null when the call came over the loopback server).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::platform {

// A window of the program whose page can call commands. The desktop window is "main".
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
};

// One entry of a dialog's list of file types. Both fields are required.
struct DialogFilter {
  std::string name;                     // the label in the type list, e.g. "PDF"
  std::vector<std::string> extensions;  // without the dot, e.g. "pdf"
  friend bool operator==(const DialogFilter&, const DialogFilter&) = default;
};
VQ_RECORD(DialogFilter, no_rows, VQ_REQ(name), VQ_REQ(extensions));

enum class DialogKind { OpenFile, OpenFiles, SaveFile, Folder };

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFile;
  std::vector<DialogFilter> filters;          // in the order offered; empty shows every file
  std::optional<std::string> suggested_name;  // the save dialog's file-name box
};

// Where a command writes a file that a browser then fetches, as a download or in a tab: `url`
// is the one-time address, on the server the page came from (see browser_files.h).
struct DownloadOffer {
  std::string path;
  std::string url;
};
VQ_REPLY(DownloadOffer, no_rows, VQ_OUT(path), VQ_OUT(url));

// The folders fixed at start-up.
struct DataFolders {
  std::filesystem::path data_root;    // holds "companies.json" and ".window-state.json"
  std::filesystem::path company_dir;  // the active company's folder
};

class Platform {
 public:
  explicit Platform(DataFolders folders) : folders_(std::move(folders)) {}
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // --- dialogs: each waits until the person closes it, so call them from a worker thread ------
  // `owner` null opens the dialog without an owner window.
  std::optional<std::string> pick_file(const std::vector<DialogFilter>& filters, Window* owner);
  // Null when cancelled or nothing was chosen; never an empty list.
  std::optional<std::vector<std::string>> pick_files(const std::vector<DialogFilter>& filters,
                                                     Window* owner);
  std::optional<std::string> save_file(const std::optional<std::string>& suggested_name,
                                       const std::vector<DialogFilter>& filters, Window* owner);
  std::optional<std::string> pick_folder(Window* owner);

  // Shows the dialog and gives the chosen paths as UTF-8 text, in the dialog's order (an
  // unrepresentable byte becomes U+FFFD); empty when the person cancelled.
  virtual std::vector<std::string> run_dialog(const DialogRequest& request, Window* owner) = 0;

  // --- printing and opening -------------------------------------------------------------------
  // Asks the window's web view to print its page; the print dialog opens over the window. Returns
  // once the request was handed over, not when printing ends.
  virtual Status print_page(Window* window) = 0;
  // Opens an existing file with the desktop's default program for its type. Returns once the
  // desktop accepted the request; the error's message is the desktop's own text.
  virtual Status open_path(const std::filesystem::path& path) = 0;
  // Opens a web, e-mail or telephone address with its default program. Other addresses are
  // refused: the page may never start programs.
  Status open_address(std::string_view address);

  // --- files for a browser ----------------------------------------------------------------------
  // A place for a file named `name` that the browser fetches once written. Only the platform that
  // serves a browser has one; the desktop window saves through its dialog and refuses.
  virtual Result<DownloadOffer> offer_download(std::string_view name);

  // --- folders and the process ----------------------------------------------------------------
  const DataFolders& folders() const { return folders_; }
  // The per-user private folder for files the program writes for previews and printing.
  virtual Result<std::filesystem::path> private_folder() const;
  // Ends this run in order and starts the program again with the same arguments.
  void restart();

 protected:
  // Hands an address already known to be one of the allowed kinds to the desktop.
  virtual Status launch_address(std::string_view address) = 0;

 private:
  DataFolders folders_;
};

// True for an http, https, mailto or tel address (scheme compared without regard to case): the
// addresses a link of the page may open outside the program.
bool is_external_address(std::string_view address);

// The file dialog's glob for an extension of a filter, matching it whatever the letter case
// ("pdf" gives "*.[pP][dD][fF]"); "*" matches every file. Characters special to globs match
// themselves.
std::string extension_pattern(std::string_view extension);

// Raw path bytes as UTF-8, each maximal ill-formed sequence replaced by one U+FFFD.
std::string path_text(std::string_view raw);

// `bytes` random bytes from the system's secure source, as lower-case hexadecimal.
Result<std::string> random_hex(std::size_t bytes);

// The private folder for preview and print files inside `base`: "velquorn-<uid>", created with
// mode 0700 when missing. Refused when the name is taken by a link, by something that is not a
// folder, or by a folder of another user; a folder of this user that others could read is
// narrowed to 0700.
Result<std::filesystem::path> private_folder_in(const std::filesystem::path& base);

// The base of private_folder(): $XDG_RUNTIME_DIR when it names an absolute folder, else the
// system's temporary folder ($TMPDIR or /tmp).
std::filesystem::path private_folder_base();

}  // namespace velquorn::platform
