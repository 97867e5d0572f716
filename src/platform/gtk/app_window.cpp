#include "platform/gtk/app_window.h"

#include <libsoup/soup.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/request_body.h"
#include "common/json.h"
#include "common/product.h"
#include "platform/gtk/reply_stream.h"
#include "platform/reply_queue.h"

namespace velquorn::platform::gtk {

namespace fs = std::filesystem;

bool is_page_address(std::string_view uri) {
  constexpr std::string_view root = "velquorn://app";
  if (!uri.starts_with(root)) return false;
  const std::string_view rest = uri.substr(root.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_page_call(bool from_own_view, const char* method, const char* origin,
                  const char* referer) {
  if (!from_own_view || !method || std::string_view(method) != "POST") return false;
  // WebKit names no Origin on a request of the page to its own address; a document of another
  // origin would be named, as a request across origins always is.
  if (origin && std::string_view(origin) != kPageOrigin) return false;
  return !referer || is_page_address(referer);
}

namespace {

// The refusal of a message or request that is no command call at all.
constexpr std::string_view kNotACall = "The page sent a message that is not a command call.";

void log_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// A call's reply, sent back to the page on the main thread. The references taken here are
// released there too: WebKit's objects belong to the main thread.
struct Delivery {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void deliver(Delivery d, const PageReply& r) {
  // The page expects {ok, body}: body is the value's JSON text, or the rejection as a JSON string.
  json wrapper = json::object();
  wrapper["ok"] = r.ok;
  wrapper["body"] =
      r.ok ? r.body : json(r.body).dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string text = wrapper.dump(-1, ' ', false, json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_from_json(d.context, text.c_str());
  if (value) {
    webkit_script_message_reply_return_value(d.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(d.reply, "the reply could not be built");
  }
  webkit_script_message_reply_unref(d.reply);
  g_object_unref(d.context);
}

struct PendingDelivery {
  Delivery delivery;
  PageReply reply;
};

gboolean deliver_later(gpointer data) {
  std::unique_ptr<PendingDelivery> p(static_cast<PendingDelivery*>(data));
  deliver(p->delivery, p->reply);
  return G_SOURCE_REMOVE;
}

// A call through the page's streamed channel, answered on the main thread once its reply has
// started: whole when the command answered before writing any piece, else as a stream that
// WebKit reads while the command writes.
struct StreamedCall {
  WebKitURISchemeRequest* request;  // a reference of our own
  std::shared_ptr<ReplyQueue> queue;
};

void finish_call(WebKitURISchemeRequest* request, int status, GInputStream* stream, gint64 length) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// As the loopback server answers POST /ipc/<name>: 200 with the value's JSON text, or `refused`
// with the refusal's text as a JSON string.
void finish_whole(WebKitURISchemeRequest* request, PageReply r, int refused = 400) {
  std::string text =
      r.ok ? std::move(r.body) : json(r.body).dump(-1, ' ', false, json::error_handler_t::replace);
  const auto length = static_cast<gint64>(text.size());
  auto* kept = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      kept->data(), kept->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, kept);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish_call(request, r.ok ? 200 : refused, stream, length);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean answer_call(gpointer data) {
  std::unique_ptr<StreamedCall> call(static_cast<StreamedCall*>(data));
  if (call->queue->started_in_pieces()) {
    GInputStream* stream = reply_stream_new(call->queue);
    finish_call(call->request, 200, stream, -1);
    g_object_unref(stream);
  } else if (auto whole = call->queue->whole_answer()) {
    finish_whole(call->request, std::move(*whole));
  }
  g_object_unref(call->request);
  return G_SOURCE_REMOVE;
}

// The arguments' text of a call, read whole (the page sends JSON, at most `limit` bytes); none
// when it is longer or cannot be read.
std::optional<std::string> read_call_body(WebKitURISchemeRequest* request, std::size_t limit) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return std::string();
  std::string text;
  char buffer[64 * 1024];
  bool whole = true;
  while (true) {
    const gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > limit) {
      whole = false;
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(body);
  if (!whole) return std::nullopt;
  return text;
}

const char* load_event_name(WebKitLoadEvent e) {
  switch (e) {
    case WEBKIT_LOAD_STARTED: return "started";
    case WEBKIT_LOAD_REDIRECTED: return "redirected";
    case WEBKIT_LOAD_COMMITTED: return "committed";
    case WEBKIT_LOAD_FINISHED: return "finished";
  }
  return "?";
}

}  // namespace

AppWindow::AppWindow(PageHost& host, GtkPlatform& platform, const DataFolders& folders,
                     WindowHooks hooks)
    : host_(host),
      platform_(platform),
      state_file_(folders.data_root / kWindowStateFile),
      hooks_(std::move(hooks)),
      main_thread_(std::this_thread::get_id()) {
  // Local storage and the rest of the page's data persist in the data root.
  const fs::path web_data = folders.data_root / "webview";
  const std::string data_dir = web_data.string(), cache_dir = (web_data / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kScheme, &AppWindow::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // A secure context (the page uses the Web Crypto API) whose module scripts load like a web
  // origin's.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + kBridgeName).c_str(),
                   G_CALLBACK(&AppWindow::on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeName,
                                                                         nullptr);
  build_view();
}

AppWindow::~AppWindow() {
  for (const auto& q : streamed_)
    if (auto queue = q.lock()) queue->abandon();
  // No callbacks into this object from here on: its owner is going away.
  g_signal_handlers_disconnect_by_data(content_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

void AppWindow::build_view() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings,
                                              std::getenv("VELQUORN_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_default_charset(settings, "utf-8");
  if (std::getenv("VELQUORN_SMOKE"))
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&AppWindow::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&AppWindow::on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&AppWindow::on_permission_request),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&AppWindow::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&AppWindow::on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(&AppWindow::on_web_process_terminated), this);
  // The window's minimum inner size.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kMinimumSize.width, kMinimumSize.height);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(kProductName).c_str());
  gtk_window_set_role(window_, "main");
  if (GdkPixbuf* icon = make_icon()) {
    gtk_window_set_icon(window_, icon);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "configure-event", G_CALLBACK(&AppWindow::on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&AppWindow::on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&AppWindow::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&AppWindow::on_destroy), this);

  // Where and how large it opens: the saved state, checked against today's monitors.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
#ifdef GDK_WINDOWING_X11
  positions_kept_ = GDK_IS_X11_DISPLAY(display);
#endif
  std::vector<Rect> areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int monitors = gdk_display_get_n_monitors(display);
  for (int i = -1; i < monitors; ++i) {
    GdkMonitor* m = i < 0 ? primary : gdk_display_get_monitor(display, i);
    if (!m || (i >= 0 && m == primary)) continue;
    GdkRectangle r;
    gdk_monitor_get_workarea(m, &r);
    areas.push_back({r.x, r.y, r.width, r.height});
  }
  auto saved = load_window_state(state_file_, label());
  if (saved && !positions_kept_) saved->x = saved->y = std::nullopt;
  const Placement p = place_window(saved, areas, kDefaultSize, kMinimumSize);
  gtk_window_set_default_size(window_, p.width, p.height);
  if (p.x && p.y)
    gtk_window_move(window_, *p.x, *p.y);
  else
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (p.maximized) gtk_window_maximize(window_);
  normal_ = {p.width, p.height, p.x, p.y, false};
  maximized_ = p.maximized;
}

void AppWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  webkit_web_view_load_uri(view_, kPageAddress);
}

void AppWindow::close() {
  if (window_ && !closed_) gtk_window_close(window_);
}

// --- the window's state ---------------------------------------------------------------------

void AppWindow::track_geometry() {
  if (!window_ || maximized_ || fullscreen_) return;
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  if (w > 0 && h > 0) {
    normal_.width = w;
    normal_.height = h;
  }
  if (positions_kept_) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    normal_.x = x;
    normal_.y = y;
  }
}

void AppWindow::save_state() {
  track_geometry();
  WindowGeometry g = normal_;
  g.maximized = maximized_;
  if (auto saved = save_window_state(state_file_, label(), g); !saved)
    log_line("Velquorn could not keep the window's size and position: " +
             saved.error().to_string());
}

gboolean AppWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<AppWindow*>(self)->track_geometry();
  return FALSE;
}

gboolean AppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<AppWindow*>(self);
  w->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean AppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<AppWindow*>(self);
  if (!w->closed_) {
    w->closed_ = true;
    w->save_state();
    if (w->hooks_.closing) w->hooks_.closing();
  }
  return FALSE;  // and GTK destroys the window
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<AppWindow*>(self);
  w->window_ = nullptr;
  w->view_ = nullptr;
  if (w->hooks_.destroyed) w->hooks_.destroyed();
}

// --- the page's files -------------------------------------------------------------------------

void AppWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<AppWindow*>(self)->serve_page_request(request);
}

void AppWindow::serve_page_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_page_address(uri ? uri : "")) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of Velquorn", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && std::string_view(path).starts_with(kCallPath)) {
    receive_streamed_call(request, std::string_view(path).substr(kCallPath.size()));
    return;
  }
  auto answer = host_.page_file(path ? path : "/");
  if (!answer) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, answer.error().to_string().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string& type = answer->content_type;
  const std::string mime = type.substr(0, type.find(';'));
  GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->body.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!answer->policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", answer->policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- the page's command channel ---------------------------------------------------------------

gboolean AppWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<AppWindow*>(self)->receive_call(message, reply);
  return TRUE;  // answered now or later, always exactly once
}

void AppWindow::receive_call(JSCValue* message, WebKitScriptMessageReply* reply) {
  Delivery d{webkit_script_message_reply_ref(reply),
             JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};

  // The message is {cmd, args}; read through its JSON form, the same text the loopback server
  // would receive, and as strictly (app::read_window_message).
  std::string name;
  json args = json::object();
  bool readable = false;
  std::string refusal(kNotACall);
  if (jsc_value_is_object(message)) {
    if (char* text = jsc_value_to_json(message, 0)) {
      auto call = app::read_window_message(text);
      // The text may be a whole file: gone before the call runs.
      g_free(text);
      if (!call.refusal.empty()) refusal = std::move(call.refusal);
      readable = call.readable;
      name = std::move(call.name);
      args = std::move(call.args);
    }
  }
  if (!readable || name.empty()) {
    deliver(d, {false, std::move(refusal)});
    return;
  }

  const std::thread::id main = main_thread_;
  // Quick commands answer here, on the main thread; the others run on a worker and answer
  // through the main loop.
  host_.call(std::move(name), std::move(args), this, [d, main](PageReply r) {
    if (std::this_thread::get_id() == main) {
      deliver(d, r);
    } else {
      g_main_context_invoke(nullptr, &deliver_later, new PendingDelivery{d, std::move(r)});
    }
  });
}

void AppWindow::receive_streamed_call(WebKitURISchemeRequest* request, std::string_view name) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (!is_page_call(webkit_uri_scheme_request_get_web_view(request) == view_, method, origin,
                    referer)) {
    finish_whole(request, {false, "Velquorn refused a call that did not come from its own page."},
                 403);
    return;
  }
  auto body = read_call_body(request, kMaxCallBody);
  if (!body) {
    finish_whole(request, {false, "The page sent a call that did not arrive whole."});
    return;
  }
  const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  auto payload = app::payload_from_body(type ? type : "", *body);
  std::string().swap(*body);  // the arguments are read: the text is not held while the call runs
  if (!payload) {
    finish_whole(request, {false, std::move(payload.error().message)});
    return;
  }
  // As through the bridge: the arguments are one object, or none.
  json* args = std::get_if<json>(&*payload);
  if (args && args->is_null()) *args = json::object();
  if (!args || !args->is_object()) {
    finish_whole(request, {false, std::string(kNotACall)});
    return;
  }
  // The name arrives as the path's last part, escaped as the page escapes it.
  char* unescaped = g_uri_unescape_string(std::string(name).c_str(), nullptr);
  std::string command = unescaped ? unescaped : "";
  g_free(unescaped);

  auto* call = new StreamedCall{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), nullptr};
  const abandon::Flag abandoned = abandon::make_flag();
  // Answered on the main thread, after this returns even for a quick command: WebKit's request is
  // finished once, from there.
  call->queue = std::make_shared<ReplyQueue>(
      [call] { g_idle_add_full(G_PRIORITY_DEFAULT, &answer_call, call, nullptr); }, abandoned);
  std::weak_ptr<ReplyQueue> queue = call->queue;
  std::erase_if(streamed_, [](const auto& q) { return q.expired(); });
  streamed_.push_back(queue);
  host_.call(
      std::move(command), std::move(*args), this,
      [queue](std::string_view piece) {
        auto q = queue.lock();
        return q && q->put(piece);
      },
      abandoned,
      [queue](PageReply r) {
        if (auto q = queue.lock()) q->finish(std::move(r));
      });
}

// --- where the page may go --------------------------------------------------------------------

void AppWindow::open_outside(const std::string& uri) {
  if (auto opened = platform_.open_address(uri); !opened)
    log_line(fmt::format("Velquorn could not open {}: {}", uri, opened.error().message));
}

gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  return static_cast<AppWindow*>(self)->decide(decision, type) ? TRUE : FALSE;
}

bool AppWindow::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is downloaded behind the person's back; files are saved through the save dialog.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return true;
    }
    return false;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri =
      webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_page_address(uri) || uri == "about:blank" || uri == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return true;
  }
  // A link to the web, an e-mail or a telephone address opens in its own program; anything else
  // (another scheme, a second window of the page, a dropped file) goes nowhere.
  if (is_external_address(uri)) open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return true;
}

GtkWidget* AppWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && is_external_address(uri)) static_cast<AppWindow*>(self)->open_outside(uri);
  return nullptr;  // the program has one window
}

gboolean AppWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer) {
  // Location, camera, notifications and the like: the page needs none of them.
  webkit_permission_request_deny(request);
  return TRUE;
}

// --- loading ----------------------------------------------------------------------------------

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<AppWindow*>(self);
  if (event == WEBKIT_LOAD_FINISHED && w->loaded_) w->loaded_();
}

gboolean AppWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer) {
  // A navigation refused by the policy above reports itself as interrupted; that is no failure.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  log_line(fmt::format("Velquorn could not load {} ({}): {}", uri ? uri : "",
                       load_event_name(event), error ? error->message : "unknown error"));
  return FALSE;
}

void AppWindow::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<AppWindow*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  log_line(fmt::format("Velquorn's page {}", why));
  // Show the page again, but do not loop on a page that cannot stay up.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && ++w->crashes_ <= 3)
    webkit_web_view_load_uri(view, kPageAddress);
}

}  // namespace velquorn::platform::gtk
