/*
 * Exercises a live window and reports what it finds as lines on standard error. page_loaded starts
 * a chain: the geometry line, the script, then a snapshot if a path was configured. The
 * asynchronous WebKit steps come back through finish_pending, which drops them once the check's
 * cancellable has been cancelled. A watchdog bounds the whole chain, and every outcome passes
 * through end, which hands on only the first. The status is 0 for a completed run, 1 for a failed
 * script or snapshot and 3 for a timeout.
 */
#include "platform/gtk/smoke.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace velquorn::platform::gtk {

namespace {

// Runs in the page once it has loaded. Waits for the page to draw, calls one command and one
// unknown name through the bridge exactly as the page's transport does, asks the whole general
// ledger through the bridge and through the streamed channel (which the page uses for reads) and
// compares the two, reads and writes local storage (the next run reads it back), checks that the
// page's content security policy is in force, then tries to navigate away from the program.
constexpr const char* kScript = R"JS(
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const app = () => document.querySelector('#app');
for (let i = 0; i < 200 && !(app() && app().children.length); i++) await wait(25);
await wait(400);
const bridge = window.webkit.messageHandlers.velquorn;
const call = async (cmd, args) => {
  try { return await bridge.postMessage({ cmd, args }); } catch (e) { return { error: String(e) }; }
};
// The content security policy holds: no eval, no inline script.
let evalBlocked = false;
try { eval('1'); } catch (e) { evalBlocked = true; }
window.__velquornInline = false;
const inline = document.createElement('script');
inline.textContent = 'window.__velquornInline = true;';
document.head.appendChild(inline);
const inlineBlocked = window.__velquornInline === false;
const audit = await call('get_audit_log', { filter: {} });
const missing = await call('no_such_command', {});
const streamed = async (cmd, args, init) => {
  try {
    const r = await fetch('/ipc/' + encodeURIComponent(cmd), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args),
      credentials: 'same-origin', ...init,
    });
    return { status: r.status, body: await r.text() };
  } catch (e) { return { error: String(e) }; }
};
const same = (a, b) => {
  try { return JSON.stringify(JSON.parse(a)) === JSON.stringify(JSON.parse(b)); } catch { return false; }
};
const ledgerArgs = { startDate: '1900-01-01', endDate: '2999-12-31' };
// Each step named on the console as it starts, so that a run watching the program's memory can
// tell the two channels' calls apart.
console.log('Velquorn smoke step: the general ledger through the stream');
const ledgerStreamed = await streamed('get_general_ledger', ledgerArgs);
console.log('Velquorn smoke step: the general ledger through the bridge');
const ledgerBridged = await call('get_general_ledger', ledgerArgs);
console.log('Velquorn smoke step: the rest');
const ledger = {
  status: ledgerStreamed.status, error: ledgerStreamed.error, bridgeOk: ledgerBridged.ok,
  length: (ledgerStreamed.body || '').length,
  same: same(ledgerStreamed.body, ledgerBridged.body),
  lines: (() => { try { return (JSON.parse(ledgerStreamed.body).accounts || []).reduce((n, a) => n + (a.entries || []).length, 0); } catch { return -1; } })(),
};
const missingStreamed = await streamed('no_such_command', {});
const notJson = await streamed('get_audit_log', {}, { body: '{"filter":' });
const notPost = await streamed('get_audit_log', {}, { method: 'PUT' });
const notObject = await streamed('get_audit_log', {}, { body: '[1]' });
const stored = localStorage.getItem('velquorn-smoke');
localStorage.setItem('velquorn-smoke', 'kept');
const before = location.href;
location.assign('https://example.invalid/velquorn-smoke');
await wait(500);
return JSON.stringify({
  audit, missing, ledger, missingStreamed, notJson, notPost, notObject, stored, before, after: location.href, title: document.title, evalBlocked,
  inlineBlocked,
  text: (app() ? app().innerText : '').slice(0, 300),
});
)JS";

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// GIO calls an operation's callback even after it was cancelled, possibly once the check is
// gone; the callback reaches the check only through this, and only while not cancelled.
struct Pending {
  // Not owned, and possibly dangling once the cancellable is cancelled, so it must not be followed
  // before that test.
  SmokeCheck* check;
  // A reference of its own, so the cancelled state can still be read after the check has released
  // its reference.
  GCancellable* cancellable;
  void (SmokeCheck::*done)(GAsyncResult*);
};

// The record belongs to the one callback it is passed to; finish_pending frees it, so it must not
// be shared between two operations.
void* pending(SmokeCheck* check, GCancellable* cancellable,
              void (SmokeCheck::*done)(GAsyncResult*)) {
  return new Pending{check, G_CANCELLABLE(g_object_ref(cancellable)), done};
}

void finish_pending(GObject*, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the record on both paths, whether or not the check is called.
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  // The step may end the run and even destroy the check; nothing after this call uses the check,
  // only the record's own reference.
  if (!g_cancellable_is_cancelled(p->cancellable)) (p->check->*p->done)(result);
  g_object_unref(p->cancellable);
}

}  // namespace

SmokeCheck::SmokeCheck(AppWindow& window, std::function<void(int)> finish)
    : window_(window), finish_(std::move(finish)), cancellable_(g_cancellable_new()) {
  if (const char* path = std::getenv("VELQUORN_SMOKE_SNAPSHOT")) snapshot_path_ = path;
  // The clock starts at construction rather than at page load, so a page that never loads also
  // ends the run, after 45 seconds.
  watchdog_ = g_timeout_add_seconds(
      45,
      [](gpointer self) -> gboolean {
        auto* check = static_cast<SmokeCheck*>(self);
        // The source disappears when this callback returns G_SOURCE_REMOVE. Clearing the id first
        // keeps the destructor from removing a source that no longer exists.
        check->watchdog_ = 0;
        say("Velquorn smoke check timed out");
        check->end(3);
        return G_SOURCE_REMOVE;
      },
      this);
}

SmokeCheck::~SmokeCheck() {
  if (watchdog_) g_source_remove(watchdog_);
  // Cancelling marks every outstanding Pending record before this object's memory goes, so
  // callbacks that GIO delivers later skip the check. Releasing the reference alone would leave
  // them calling into a destroyed object.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void SmokeCheck::page_loaded() {
  // A page can finish loading more than once, for instance after a navigation; only the first load
  // starts the chain.
  if (started_) return;
  started_ = true;
  report_ready();
  run_script();
}

void SmokeCheck::report_ready() {
  int x = 0, y = 0;
  gtk_window_get_position(window_.gtk_window(), &x, &y);
  GtkWidget* view = GTK_WIDGET(window_.web_view());
  // The size is that of the web view while the position is that of the surrounding window, so a
  // line such as "1200x800 at 40,30" mixes the two on purpose.
  say(fmt::format("Velquorn window ready {}x{} at {},{} title \"{}\"",
                  gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), x, y,
                  gtk_window_get_title(window_.gtk_window())));
}

void SmokeCheck::run_script() {
  // WebKit runs the text as the body of an async function, which is what allows its top-level
  // await and return. The length -1 means null-terminated, and the null world name selects the
  // page's own script world, so the script sees the page's globals.
  webkit_web_view_call_async_javascript_function(
      window_.web_view(), kScript, -1, nullptr, nullptr, nullptr, cancellable_, finish_pending,
      pending(this, cancellable_, &SmokeCheck::script_done));
}

void SmokeCheck::script_done(GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(window_.web_view(), result, &error);
  // There is no value when the script threw or its promise was rejected; the error then carries
  // the reason and the run ends with 1.
  if (!value) {
    say(fmt::format("Velquorn smoke script failed: {}", error ? error->message : "?"));
    g_clear_error(&error);
    end(1);
    return;
  }
  // The value is the JSON string the script built. It is printed but not judged here: a result
  // with evalBlocked false still counts as a completed script, so whoever reads the output has to
  // examine the fields.
  char* text = jsc_value_to_string(value);
  say(fmt::format("Velquorn smoke result {}", text ? text : ""));
  g_free(text);
  g_object_unref(value);
  if (snapshot_path_.empty()) {
    end(0);
    return;
  }
  take_snapshot();
}

void SmokeCheck::take_snapshot() {
  // Only the visible part of the page is captured, not what lies beyond the scroll position.
  webkit_web_view_get_snapshot(window_.web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_, finish_pending,
                               pending(this, cancellable_, &SmokeCheck::snapshot_done));
}

void SmokeCheck::snapshot_done(GAsyncResult* result) {
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(window_.web_view(), result, &error);
  if (!surface) {
    say(fmt::format("Velquorn smoke snapshot failed: {}", error ? error->message : "?"));
    g_clear_error(&error);
    end(1);
    return;
  }
  // A failed write still prints the line below, with cairo's reason in place of "written", and
  // then gives status 1.
  const cairo_status_t written = cairo_surface_write_to_png(surface, snapshot_path_.c_str());
  say(fmt::format("Velquorn smoke snapshot {}x{} {}", cairo_image_surface_get_width(surface),
                  cairo_image_surface_get_height(surface),
                  written == CAIRO_STATUS_SUCCESS ? "written" : cairo_status_to_string(written)));
  cairo_surface_destroy(surface);
  end(written == CAIRO_STATUS_SUCCESS ? 0 : 1);
}

void SmokeCheck::end(int status) {
  // The watchdog and a late step can both arrive here. If the timeout has already reported 3, a
  // script that finishes afterwards may still print its result, but its 0 is dropped and finish_
  // is not called again.
  if (ended_) return;
  ended_ = true;
  finish_(status);
}

}  // namespace velquorn::platform::gtk
