#pragma once
// The desktop services the page cannot do itself: the operating system's file dialogs over the
// calling window (or, for a page in a browser, downloads), printing (the shown page, or a PDF the program wrote), showing a PDF the page
// holds, carrying whole files as base64, the blank tax-form templates, and the update check.
//
// None of them touches the company database, and in a hosted company every one of them runs on
// this machine. Except for the update check (whose messages carry the Validation prefix) their
// failures reach the page as plain sentences.
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "platform/platform.h"
#include "services/desktop/update_service.h"

namespace velquorn {

void register_desktop_commands(app::CommandTable& table);

namespace desktop_commands {

using platform::DialogFilter;
using platform::Platform;
using platform::Window;

// --- dialogs: the chosen path(s), or null when the person cancels ------------------------------
std::optional<std::string> pick_file_parented(Platform& p, Window* window,
                                              std::vector<DialogFilter> filters);
std::optional<std::vector<std::string>> pick_files_parented(Platform& p, Window* window,
                                                            std::vector<DialogFilter> filters);
std::optional<std::string> save_file_parented(Platform& p, Window* window,
                                              std::optional<std::string> default_filename,
                                              std::vector<DialogFilter> filters);
std::optional<std::string> pick_folder_parented(Platform& p, Window* window);

// --- files for a browser: where to write a file named `name` and the address it is fetched from
// (a page in the desktop window is refused: it saves through the dialog) ---------------------------
Result<platform::DownloadOffer> offer_download(Platform& p, std::string name);

// --- printing and previews -----------------------------------------------------------------------
Result<std::string> temp_print_path(Platform& p, std::string name);
Result<std::string> print_pdf_file(Platform& p, Window* window, std::string path);
Result<std::string> print_view(Platform& p, Window* window);
Status open_pdf_bytes(Platform& p, std::string name, std::string data_base64);

// --- files -------------------------------------------------------------------------------------
Result<std::string> read_form_template(std::string name);

// --- updates -----------------------------------------------------------------------------------
Result<update_service::UpdateCheckResult> check_for_update();

}  // namespace desktop_commands
}  // namespace velquorn
