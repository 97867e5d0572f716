#pragma once
// The window "main": a GTK window holding one web view that shows the embedded page from the
// program's own address, with the page's command channel wired to the program's PageHost.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/page_host.h"
#include "platform/reply_queue.h"
#include "platform/window_state.h"

namespace velquorn::platform::gtk {

// The page's address: its files are served under this scheme and host only.
inline constexpr const char* kScheme = "velquorn";
inline constexpr const char* kPageAddress = "velquorn://app/";
inline constexpr std::string_view kPageOrigin = "velquorn://app";
// The page's streamed command channel: POST velquorn://app/ipc/<name> with the arguments' JSON,
// answered as the loopback server answers the same path.
inline constexpr std::string_view kCallPath = "/ipc/";
// The largest arguments' text a call may carry, as the loopback server allows.
inline constexpr std::size_t kMaxCallBody = std::size_t{24} << 20;
// The name of the page's command channel: window.webkit.messageHandlers.velquorn.
inline constexpr const char* kBridgeName = "velquorn";

inline constexpr Size kDefaultSize{1280, 800};
inline constexpr Size kMinimumSize{800, 600};

// True for an address of the page itself ("velquorn://app/…").
bool is_page_address(std::string_view uri);

// Whether a request to the streamed command channel is the page's own call: from this window's
// web view, with POST, and from no other origin or referring address than the page's (each may be
// absent; a null pointer for none). Anything else reaches no command, as the loopback server
// refuses a foreign Origin.
bool is_page_call(bool from_own_view, const char* method, const char* origin, const char* referer);

struct WindowHooks {
  std::function<void()> closing;    // the person (or a stop request) closed the window
  std::function<void()> destroyed;  // the GTK window is gone
};

class AppWindow final : public NativeWindow {
 public:
  // Everything passed must outlive the window. Builds the window and its web view; show() shows
  // it and starts loading the page.
  AppWindow(PageHost& host, GtkPlatform& platform, const DataFolders& folders, WindowHooks hooks);
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  std::string_view label() const override { return "main"; }
  GtkWindow* gtk_window() const override { return window_; }
  WebKitWebView* web_view() const override { return view_; }

  void show();
  // As if the person closed the window: its state is saved and the hooks run. Safe to call when
  // it is already closed.
  void close();
  bool is_open() const { return window_ != nullptr; }

  // Runs after each finished load of the page.
  void on_page_loaded(std::function<void()> f) { loaded_ = std::move(f); }

 private:
  void build_view();
  void track_geometry();
  void save_state();
  void serve_page_request(WebKitURISchemeRequest* request);
  void receive_call(JSCValue* message, WebKitScriptMessageReply* reply);
  void receive_streamed_call(WebKitURISchemeRequest* request, std::string_view name);
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void open_outside(const std::string& uri);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  PageHost& host_;
  GtkPlatform& platform_;
  std::filesystem::path state_file_;
  WindowHooks hooks_;
  std::function<void()> loaded_;
  std::thread::id main_thread_;

  // The replies the page is reading through the streamed channel: abandoned when the window
  // goes, so that no command waits for a reader that will never come back.
  std::vector<std::weak_ptr<ReplyQueue>> streamed_;

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;

  bool positions_kept_ = false;  // the desktop lets programs place windows (X11)
  WindowGeometry normal_;        // the last size and position while neither maximised nor full
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool closed_ = false;
  int crashes_ = 0;
};

// The window's 32 × 32 icon, drawn at start.
GdkPixbuf* make_icon();

}  // namespace velquorn::platform::gtk
