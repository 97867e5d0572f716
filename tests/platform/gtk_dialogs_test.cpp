// The desktop's file dialogs, shown for real on a private X server: asked for from a worker thread
// as commands ask, set up as asked (owner, title, filters in order, suggested name), answered with
// what the person chose or nothing when cancelled, and closed when the window goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "platform/x_server.h"
#include "support/company_fixture.h"

#if VELQUORN_DESKTOP
#include <gtk/gtk.h>

#include "platform/gtk/gtk_platform.h"
#endif

namespace velquorn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if !VELQUORN_DESKTOP
TEST(GtkDialogs, ShownOverTheWindow) {
  GTEST_SKIP() << "this build has no desktop window (GTK 3 or WebKitGTK 4.1 was not found)";
}
#else

}  // namespace
}  // namespace velquorn::platform

// Fontconfig keeps the fonts GTK looked up, the first time it laid out text, for the whole
// process; the leak checker would report them at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace velquorn::platform {
namespace {

class OwnerWindow final : public gtk::NativeWindow {
 public:
  OwnerWindow() : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {}
  ~OwnerWindow() override { gtk_widget_destroy(GTK_WIDGET(window_)); }
  std::string_view label() const override { return "main"; }
  GtkWindow* gtk_window() const override { return window_; }
  WebKitWebView* web_view() const override { return nullptr; }

 private:
  GtkWindow* window_;
};

class GtkDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto xvfb = test::find_program("Xvfb");
    if (!xvfb) return;
    server_ = new test::XServer(*xvfb);
    if (server_->display().empty()) return;
    // The dialogs are GTK's own here: no desktop portal on a private X server.
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // the dialog keeps its settings in memory
    ::unsetenv("WAYLAND_DISPLAY");
    ready_ = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_TRUE(ready_) << "GTK could not open the private X server";
    platform_ = std::make_unique<gtk::GtkPlatform>(DataFolders{dir.path(), dir.path()});
  }
  // Also after a failed assertion: every dialog still open is answered, so no worker is left
  // waiting when its future goes.
  void TearDown() override {
    if (platform_) platform_->shut_down();
    for (auto& f : asked_)
      if (f.valid()) run_until([&] { return f.wait_for(0s) == std::future_status::ready; });
    settle();
  }

  // Runs the main loop until `done` holds or the time is up.
  template <class F>
  static bool run_until(F done, std::chrono::seconds limit = 20s) {
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto until = std::chrono::steady_clock::now() + limit;
    bool ok = done();
    while (!ok && std::chrono::steady_clock::now() < until) {
      g_main_context_iteration(nullptr, TRUE);
      ok = done();
    }
    g_source_remove(tick);
    return ok;
  }
  static void settle() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  // The file dialog on screen, once it shows within `limit`.
  static GtkFileChooserDialog* shown_dialog(std::chrono::seconds limit = 20s) {
    GtkFileChooserDialog* found = nullptr;
    run_until(
        [&] {
          GList* all = gtk_window_list_toplevels();
          for (GList* w = all; w; w = w->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
              found = GTK_FILE_CHOOSER_DIALOG(w->data);
          g_list_free(all);
          return found != nullptr;
        },
        limit);
    return found;
  }

  // Asks for a dialog from a worker thread, as a command does.
  std::future<std::vector<std::string> >& ask(DialogRequest request, Window* owner) {
    return asked_.emplace_back(std::async(std::launch::async, [this, request, owner] {
      return platform_->run_dialog(request, owner);
    }));
  }

  static std::vector<std::string> answer(std::future<std::vector<std::string> >& f) {
    EXPECT_TRUE(run_until([&] { return f.wait_for(0s) == std::future_status::ready; }));
    return f.wait_for(0s) == std::future_status::ready ? f.get() : std::vector<std::string>{};
  }

  // Each filter the dialog offers, in order: its name and its patterns.
  static std::vector<std::pair<std::string, std::vector<std::string> > > filters(
      GtkFileChooser* chooser) {
    std::vector<std::pair<std::string, std::vector<std::string> > > out;
    GSList* list = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = list; f; f = f->next) {
      GVariant* v = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(f->data));
      const char* name = nullptr;
      GVariantIter* rules = nullptr;
      g_variant_get(v, "(&sa(us))", &name, &rules);
      auto& entry = out.emplace_back(name, std::vector<std::string>{});
      guint32 kind = 0;
      const char* rule = nullptr;
      while (g_variant_iter_loop(rules, "(u&s)", &kind, &rule))
        if (kind == 0) entry.second.emplace_back(rule);  // 0: a glob pattern
      g_variant_iter_free(rules);
      g_variant_unref(v);
    }
    g_slist_free(list);
    return out;
  }

  // Opens `folder` in the dialog and waits until it shows it: the dialog ignores its buttons while
  // it is still changing folders.
  static bool open_folder(GtkFileChooser* chooser, const fs::path& folder) {
    bool changed = false;
    const gulong id = g_signal_connect(
        chooser, "current-folder-changed",
        G_CALLBACK(+[](GtkFileChooser*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
        &changed);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    const bool ok = run_until([&] {
      char* now = gtk_file_chooser_get_current_folder(chooser);
      const bool there = changed && now && folder == now;
      g_free(now);
      return there;
    });
    g_signal_handler_disconnect(chooser, id);
    return ok;
  }

  // Presses the dialog's accept button, as the person would.
  static void accept(GtkFileChooserDialog* dialog) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
  }

  static fs::path touch(const fs::path& p) {
    std::ofstream(p) << "x";
    return p;
  }

  test::TempDir dir;
  std::unique_ptr<gtk::GtkPlatform> platform_;
  std::deque<std::future<std::vector<std::string> > > asked_;
  static inline test::XServer* server_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(GtkDialogs, OpenDialogIsOwnedFilteredAndAnswersTheChoice) {
  OwnerWindow owner;
  const fs::path chosen = touch(dir / "statement.pdf");
  auto& pending = ask(
      {DialogKind::OpenFile, {{"PDF", {"pdf"}}, {"Spreadsheets", {"csv", "XLSX"}}}, {}}, &owner);
  GtkFileChooserDialog* dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), owner.gtk_window());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Open File");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  using Filters = std::vector<std::pair<std::string, std::vector<std::string> > >;
  EXPECT_EQ(filters(chooser),
            (Filters{{"PDF", {"*.[pP][dD][fF]"}},
                     {"Spreadsheets", {"*.[cC][sS][vV]", "*.[xX][lL][sS][xX]"}}}));

  gtk_file_chooser_select_filename(chooser, chosen.c_str());
  ASSERT_TRUE(run_until([&] {
    char* f = gtk_file_chooser_get_filename(chooser);
    const bool selected = f && chosen == f;
    g_free(f);
    return selected;
  }));
  accept(dialog);
  EXPECT_EQ(answer(pending), std::vector<std::string>{chosen.string()});
  settle();
  EXPECT_EQ(shown_dialog(0s), nullptr) << "the dialog closed";
}

TEST_F(GtkDialogs, SeveralFilesAndCancelling) {
  const fs::path folder = dir / "statements";
  fs::create_directory(folder);
  const fs::path a = touch(folder / "a.csv"), b = touch(folder / "b.csv");
  auto& pending = ask({DialogKind::OpenFiles, {}, {}}, nullptr);
  GtkFileChooserDialog* dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);  // no owner asked for
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  EXPECT_TRUE(filters(chooser).empty());  // every file shows
  ASSERT_TRUE(open_folder(chooser, folder));
  ASSERT_TRUE(run_until([&] {
    gtk_file_chooser_select_all(chooser);  // both files, once the folder has been read
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    const guint n = g_slist_length(names);
    g_slist_free_full(names, g_free);
    return n == 2;
  }));
  accept(dialog);
  auto paths = answer(pending);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{a.string(), b.string()}));

  // Cancelling answers nothing, for every kind of dialog.
  for (DialogKind kind :
       {DialogKind::OpenFile, DialogKind::OpenFiles, DialogKind::SaveFile, DialogKind::Folder}) {
    auto& cancelled = ask({kind, {}, {}}, nullptr);
    GtkFileChooserDialog* d = shown_dialog();
    ASSERT_NE(d, nullptr);
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(answer(cancelled).empty());
    settle();
  }
}

TEST_F(GtkDialogs, SaveDialogSuggestsTheNameAndFolderDialogPicksAFolder) {
  OwnerWindow owner;
  auto& pending = ask({DialogKind::SaveFile, {{"PDF", {"pdf"}}}, "Checks.pdf"}, &owner);
  GtkFileChooserDialog* dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "Checks.pdf");
  g_free(name);
  ASSERT_TRUE(open_folder(chooser, dir.path()));
  accept(dialog);
  EXPECT_EQ(answer(pending), std::vector<std::string>{(dir / "Checks.pdf").string()});
  settle();

  // Without a suggestion the name box is empty.
  auto& unnamed = ask({DialogKind::SaveFile, {}, std::nullopt}, &owner);
  dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_TRUE(name == nullptr || *name == '\0') << name;
  g_free(name);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(answer(unnamed).empty());
  settle();

  const fs::path folder = dir / "backups";
  fs::create_directory(folder);
  auto& picked = ask({DialogKind::Folder, {}, {}}, &owner);
  dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  ASSERT_TRUE(open_folder(GTK_FILE_CHOOSER(dialog), folder));
  accept(dialog);
  EXPECT_EQ(answer(picked), std::vector<std::string>{folder.string()});
}

TEST_F(GtkDialogs, ClosingTheWindowAnswersOpenDialogsAndRefusesNewOnes) {
  OwnerWindow owner;
  auto& pending = ask({DialogKind::OpenFile, {}, {}}, &owner);
  ASSERT_NE(shown_dialog(), nullptr);
  platform_->shut_down();
  EXPECT_TRUE(answer(pending).empty());
  settle();
  EXPECT_EQ(shown_dialog(0s), nullptr) << "the dialog was closed with the window";

  // From now on no dialog opens, and nobody waits for one.
  auto& later = ask({DialogKind::SaveFile, {}, "x.pdf"}, &owner);
  ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(later.get().empty());
}

#endif

}  // namespace
}  // namespace velquorn::platform
