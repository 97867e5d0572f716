/*
 * Shows file choosers and the print dialog and hands files and addresses to a launcher, for
 * callers on the main thread or on workers. GTK is touched only on the thread that built the
 * platform, so a worker's dialog request is posted there while the worker waits on a future. Each
 * request is a job listed under the mutex until it is answered, either by the dialog's response or
 * by shut_down(). Once closing_ is set, new dialogs give an empty list and printing is refused.
 */
#include "platform/gtk/gtk_platform.h"

#include <cstdio>
#include <future>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace velquorn::platform::gtk {

namespace fs = std::filesystem;

// Shared by the waiting caller, the list of open jobs and the dialog's signal handler, so it lives
// until the last of them lets go.
struct GtkPlatform::DialogJob {
  DialogRequest request;
  NativeWindow* owner = nullptr;
  std::promise<std::vector<std::string>> promise;
  bool answered = false;                   // under the platform's mutex
  GtkFileChooserNative* dialog = nullptr;  // main thread only
};

namespace {

Status launch_with_gio(const std::string& uri) {
  GError* error = nullptr;
  // Without a launch context: this may run on a worker thread, and GIO's launching is safe there.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  // The text is copied before the error that owns it is freed.
  std::string message = error ? error->message : "no program is registered for it";
  g_clear_error(&error);
  return fail(AppError::other(std::move(message)));
}

const char* dialog_title(DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFile: return "Open File";
    case DialogKind::OpenFiles: return "Open Files";
    case DialogKind::SaveFile: return "Save File";
    case DialogKind::Folder: return "Select Folder";
  }
  // Reached only by a value outside the enumerators above.
  return "";
}

// The chosen files as path texts; entries that are not local files (a remote location offered
// by the desktop) have no path and are passed over.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    auto* file = static_cast<GFile*>(item->data);
    if (char* path = g_file_get_path(file)) {
      paths.push_back(path_text(path));
      g_free(path);
    }
  }
  // The caller owns both the list and a reference to each file, so both are released, including
  // for files without a path.
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// Keeps the job alive across the main loop. Each use allocates its own, which GLib's destroy
// callback deletes.
struct ShowCall {
  GtkPlatform* platform;
  std::shared_ptr<GtkPlatform::DialogJob> job;
};

// Holds plain pointers, so the callback must check closing_ before it uses the window.
struct PrintCall {
  GtkPlatform* platform;
  NativeWindow* window;
};

}  // namespace

// Must run on the thread that will run the main loop, since that thread is recorded here. An empty
// launcher selects GIO's.
GtkPlatform::GtkPlatform(DataFolders folders, Launcher launcher)
    : Platform(std::move(folders)),
      main_thread_(std::this_thread::get_id()),
      launcher_(launcher ? std::move(launcher) : Launcher(launch_with_gio)) {}

GtkPlatform::~GtkPlatform() = default;

std::vector<std::string> GtkPlatform::run_dialog(const DialogRequest& request, Window* owner) {
  auto job = std::make_shared<DialogJob>();
  job->request = request;
  // A null owner, or one that is not a native window, gives null, and the dialog is then shown
  // without a parent.
  job->owner = dynamic_cast<NativeWindow*>(owner);
  auto answer = job->promise.get_future();
  {
    // Checking and listing under one lock means shut_down() either finds this job or has already
    // turned it away; otherwise the caller could wait for ever.
    std::lock_guard g(mutex_);
    if (closing_) return {};
    jobs_.push_back(job);
  }
  if (on_main_thread()) {
    // Asked from the main thread itself (a command run at once): the dialog runs in a nested
    // loop, so the window keeps drawing and answering the page meanwhile.
    show(job);
    // The zero wait only polls. The iteration blocks until there is an event, so the loop does not
    // spin.
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      g_main_context_iteration(nullptr, TRUE);
    return answer.get();
  }
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<ShowCall*>(data);
        call->platform->show(call->job);
        return G_SOURCE_REMOVE;
      },
      new ShowCall{this, job}, [](gpointer data) { delete static_cast<ShowCall*>(data); });
  // Blocks the worker until the job is answered. An empty list means cancelled, closing, or no
  // local file chosen.
  return answer.get();
}

// Call with mutex_ held. Only the list's reference is dropped, so the caller needs its own to go
// on using the job.
void GtkPlatform::forget(const DialogJob* job) {
  std::erase_if(jobs_, [job](const auto& j) { return j.get() == job; });
}

namespace {

// Answers the job once; later answers (the dialog closing after a shut-down) are dropped.
void answer_job(std::mutex& mutex, GtkPlatform::DialogJob& job, std::vector<std::string> paths,
                const std::function<void()>& forget) {
  {
    std::lock_guard g(mutex);
    // A promise accepts one value and throws on a second, so the flag decides under the lock which
    // answer wins.
    if (job.answered) return;
    job.answered = true;
    forget();
  }
  // Set after the lock is released, so the woken caller does not run into a mutex still held here.
  job.promise.set_value(std::move(paths));
}

}  // namespace

void GtkPlatform::show(const std::shared_ptr<DialogJob>& job) {
  bool closing;
  {
    std::lock_guard g(mutex_);
    // Checked again because shut_down() may have run while the job waited in the main loop's
    // queue.
    closing = closing_;
  }
  if (closing) {
    answer_job(mutex_, *job, {}, [&] { forget(job.get()); });
    return;
  }
  const DialogRequest& r = job->request;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (r.kind == DialogKind::SaveFile) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  if (r.kind == DialogKind::Folder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkWindow* parent = job->owner ? job->owner->gtk_window() : nullptr;
  // Unlike a widget, this object belongs to its creator, so it needs the explicit unref when the
  // dialog ends.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(dialog_title(r.kind), parent, action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // OpenFile and OpenFiles share the open action and differ only here.
  gtk_file_chooser_set_select_multiple(chooser, r.kind == DialogKind::OpenFiles);
  if (r.kind == DialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (r.suggested_name) gtk_file_chooser_set_current_name(chooser, r.suggested_name->c_str());
  }
  for (const DialogFilter& f : r.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  job->dialog = dialog;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        auto* call = static_cast<ShowCall*>(data);
        auto& job = *call->job;
        std::vector<std::string> paths;
        // Any other response, such as Cancel, leaves the list empty.
        if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(d));
        GtkPlatform* self = call->platform;
        answer_job(self->mutex_, job, std::move(paths), [&] { self->forget(&job); });
        // Null when shut_down() has already taken and released the dialog; the check prevents a
        // second unref.
        if (job.dialog) {
          job.dialog = nullptr;
          gtk_native_dialog_destroy(d);
          g_object_unref(d);  // the signal's emission holds its own reference meanwhile
        }
      }),
      new ShowCall{this, job},
      [](gpointer data, GClosure*) { delete static_cast<ShowCall*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// May be called repeatedly: a later call finds no jobs left to answer.
void GtkPlatform::shut_down() {
  std::vector<std::shared_ptr<DialogJob>> open;
  {
    std::lock_guard g(mutex_);
    closing_ = true;
    // A copy, because answering a job locks the mutex again and erases from jobs_.
    open = jobs_;
  }
  for (auto& job : open) {
    answer_job(mutex_, *job, {}, [&] { forget(job.get()); });
    // Off the main thread the dialog is left alone; its own response handler releases it later.
    if (on_main_thread() && job->dialog) {
      // Cleared before the dialog is destroyed, so a response arriving meanwhile finds nothing to
      // release.
      GtkFileChooserNative* d = std::exchange(job->dialog, nullptr);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d));
      g_object_unref(d);
    }
  }
}

Status GtkPlatform::print_page(Window* window) {
  auto* native = dynamic_cast<NativeWindow*>(window);
  if (!native) return fail(AppError::other("There is no window to print from."));
  {
    std::lock_guard g(mutex_);
    if (closing_) return fail(AppError::other("The window is closing."));
  }
  // Handed to the main thread and not awaited: the print dialog stays open as long as the person
  // wants, and the caller answers at once.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<PrintCall*>(data);
        {
          std::lock_guard g(call->platform->mutex_);
          // The window may have closed since the request was queued, and run_desktop() still runs
          // queued callbacks after destroying it.
          if (call->platform->closing_) return G_SOURCE_REMOVE;
        }
        WebKitPrintOperation* op = webkit_print_operation_new(call->window->web_view());
        // The caller already has its answer by now, so a failure can only be logged.
        g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error) {
                           std::fprintf(stderr, "Velquorn could not print the page: %s\n",
                                        error ? error->message : "unknown error");
                         }),
                         nullptr);
        webkit_print_operation_run_dialog(op, call->window->gtk_window());
        g_object_unref(op);
        return G_SOURCE_REMOVE;
      },
      new PrintCall{this, native}, [](gpointer data) { delete static_cast<PrintCall*>(data); });
  // Success means the request was queued, not that anything was printed.
  return {};
}

Status GtkPlatform::open_path(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return fail(AppError::other(ec.message()));
  // This overload does not throw; a path that cannot be examined counts as absent.
  if (!fs::exists(absolute, ec))
    return fail(AppError::other(fmt::format("{} does not exist", absolute.string())));
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (!uri) {
    std::string message = error ? error->message : "not a file name";
    g_clear_error(&error);
    return fail(AppError::other(std::move(message)));
  }
  std::string text(uri);
  g_free(uri);
  // Goes through the launcher chosen at construction, so a replacement sees files as well as
  // addresses.
  return launcher_(text);
}

Status GtkPlatform::launch_address(std::string_view address) {
  return launcher_(std::string(address));
}

}  // namespace velquorn::platform::gtk
