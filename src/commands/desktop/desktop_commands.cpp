/*
 * Gives the page access to file dialogs, printing, previews, downloads, form templates and the
 * update check. Most functions are thin: they take the platform, and where needed the calling
 * window, from the table and pass the work to the platform or to a service. The printing functions
 * first ask the platform for its private folder and stop if there is none. Files are read and
 * written by service functions bound directly in the table.
 */
#include "commands/desktop/desktop_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/long_text.h"
#include "services/desktop/file_service.h"
#include "platform/print_service.h"

namespace velquorn {

namespace desktop_commands {

namespace {

// Keeps only the message of an error and rewraps it with AppError::other, so the original error's
// kind does not travel further.
std::unexpected<AppError> plain(std::string text) { return fail(AppError::other(std::move(text))); }

}  // namespace

std::optional<std::string> pick_file_parented(Platform& p, Window* window,
                                              std::vector<DialogFilter> filters) {
  return p.pick_file(filters, window);
}

std::optional<std::vector<std::string>> pick_files_parented(Platform& p, Window* window,
                                                            std::vector<DialogFilter> filters) {
  return p.pick_files(filters, window);
}

std::optional<std::string> save_file_parented(Platform& p, Window* window,
                                              std::optional<std::string> default_filename,
                                              std::vector<DialogFilter> filters) {
  // A missing default name is handed on as an empty optional; no name is made up here.
  return p.save_file(default_filename, filters, window);
}

std::optional<std::string> pick_folder_parented(Platform& p, Window* window) {
  return p.pick_folder(window);
}

Result<platform::DownloadOffer> offer_download(Platform& p, std::string name) {
  return p.offer_download(name);
}

Result<std::string> temp_print_path(Platform& p, std::string name) {
  // The folder comes first because the path is built inside it. print_pdf_file asks for the folder
  // the same way, so both steps of a print work with the platform's private folder.
  auto folder = p.private_folder();
  if (!folder) return plain(folder.error().message);
  return print_service::temp_print_path(*folder, name);
}

// The window goes unnamed because the body has no need of it, but the parameter must match the
// app::window() that the table entry supplies in second place.
Result<std::string> print_pdf_file(Platform& p, Window*, std::string path) {
  auto folder = p.private_folder();
  if (!folder) return plain(folder.error().message);
  return print_service::print_pdf_file(p, *folder, path);
}

Result<std::string> print_view(Platform& p, Window* window) {
  // An error is turned into a plain sentence; success carries no detail from the platform, just
  // the fixed word below.
  if (auto asked = p.print_page(window); !asked) return plain(asked.error().message);
  return std::string("native");
}

Status open_pdf_bytes(Platform& p, std::string name, std::string data_base64) {
  // The payload is decoded before anything is opened, so text that cannot be decoded ends with the
  // decoder's own error and no preview.
  auto bytes = file_service::decode_payload(data_base64);
  if (!bytes) return fail(bytes.error());
  return print_service::open_pdf_preview(p, *bytes, name);
}

Result<std::string> read_form_template(std::string name) {
  // The caller gives a template name only; the folders to search are worked out here, for the
  // running program, on each call.
  return file_service::read_form_template(name, file_service::running_template_folders());
}

Result<update_service::UpdateCheckResult> check_for_update() {
  // Both inputs, the manifest source and whether the program runs in Flatpak, are determined at
  // the time of the check, so the page sends nothing.
  return update_service::check_for_update(update_service::manifest_source(),
                                          update_service::running_in_flatpak());
}

}  // namespace desktop_commands

void register_desktop_commands(app::CommandTable& table) {
  using namespace desktop_commands;
  using namespace registering;
  // A small factory that makes a platform binding for each entry needing one. The file, template
  // and update entries at the end do not call it, as their functions take no platform.
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };
  using Filters = std::vector<DialogFilter>;
  constexpr auto Async = CommandKind::Async;

  // The dialogs hold a worker for as long as they are open; the person may take their time.
  table.add("pick_file_parented", {Area::none, Effect::local}, Async, &pick_file_parented,
            running_platform(), app::window(), arg<Filters>("filters"));
  table.add("pick_files_parented", {Area::none, Effect::local}, Async, &pick_files_parented,
            running_platform(), app::window(), arg<Filters>("filters"));
  table.add("save_file_parented", {Area::none, Effect::local}, Async, &save_file_parented,
            running_platform(), app::window(), opt<std::string>("defaultFilename"),
            arg<Filters>("filters"));
  table.add("pick_folder_parented", {Area::none, Effect::local}, Async, &pick_folder_parented,
            running_platform(), app::window());

  // Registered as Sync, like offer_download, while the other entries here are Async.
  table.add("temp_print_path", {Area::none, Effect::local}, CommandKind::Sync, &temp_print_path,
            running_platform(), arg<std::string>("name"));
  table.add("print_pdf_file", {Area::none, Effect::local}, Async, &print_pdf_file,
            running_platform(), app::window(), arg<std::string>("path"));
  table.add("print_view", {Area::none, Effect::local}, Async, &print_view, running_platform(),
            app::window());
  table.add("offer_download",
            app::Contract{Area::none, Effect::local}.unrouted(),
            CommandKind::Sync, &offer_download,
            running_platform(), arg<std::string>("name"));
  // The PDF arrives as base64, which takes four characters for every three bytes, so 3 MB of PDF
  // is about 4 MB of text. The argument is therefore bound as LongText, although the function
  // receives a std::string.
  table.add("open_pdf_bytes", {Area::none, Effect::local}, Async, &open_pdf_bytes,
            running_platform(), arg<std::string>("name"), arg<LongText>("dataBase64"));

  table.add("read_file_base64", {Area::none, Effect::local}, Async, &file_service::read_file_base64,
            arg<std::string>("path"));
  table.add("write_file_bytes", {Area::none, Effect::local}, Async, &file_service::write_file_bytes,
            arg<std::string>("path"), arg<LongText>("dataBase64"));
  table.add("read_form_template", {Area::none, Effect::local}, Async, &read_form_template,
            arg<std::string>("name"));

  table.add("check_for_update", {Area::none, Effect::local}, Async, &check_for_update);
}

}  // namespace velquorn
