// GTK 3 + WebKitGTK shell: main window, embedded assets over the korvane://
// scheme, the command bridge and events into the page.
#include "platform/gtk/shell_gtk.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "app_context/embedded_assets.h"

namespace korvane::platform {
namespace {

// Bridge script injected before the page's own scripts: `window.korvane.invoke`
// sends a command, `window.korvane.listen` receives events.
constexpr const char* kBridgeScript = R"JS(
(function () {
  let next = 1;
  const waiting = new Map();
  const listeners = new Map();
  window.__korvane_reply = function (id, ok, value) {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    ok ? entry.resolve(value) : entry.reject(value);
  };
  window.__korvane_emit = function (event, payload) {
    for (const fn of listeners.get(event) || []) fn({ event, payload });
  };
  window.korvane = {
    invoke(cmd, args) {
      const id = next++;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        window.webkit.messageHandlers.korvane.postMessage(
          { id, cmd, args: JSON.stringify(args === undefined ? {} : args) });
      });
    },
    listen(event, fn) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(fn);
      return () => listeners.set(event, listeners.get(event).filter((f) => f !== fn));
    },
  };
})();
)JS";

std::string js_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

class GtkAppHandle : public AppHandle {
 public:
  GtkAppHandle(std::shared_ptr<void> state) : state_(std::move(state)), main_thread_(std::this_thread::get_id()) {}

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  Result<void> run_on_main_thread(std::function<void()> task) override {
    if (closed_.load()) return fail("the event loop has ended");
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return {};
  }

  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override {
    if (!is_valid_event_name(event)) return fail("invalid event name: " + event);
    if (view_ == nullptr) return {};
    std::string script = "window.__korvane_emit && window.__korvane_emit(" + js_string(event) +
                         ", " + payload_json + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return {};
  }

  void focus_main_window() override {
    if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
  }

  std::shared_ptr<void> managed_state() const override { return state_; }

  void attach(GtkWidget* window, WebKitWebView* view) {
    window_ = window;
    view_ = view;
  }
  void detach() {
    window_ = nullptr;
    view_ = nullptr;
  }
  void close() { closed_.store(true); }

  void reply(int64_t id, bool ok, const std::string& json) {
    if (view_ == nullptr) return;
    std::string script = "window.__korvane_reply(" + std::to_string(id) + ", " +
                         (ok ? "true" : "false") + ", " + json + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

 private:
  std::shared_ptr<void> state_;
  std::thread::id main_thread_;
  std::atomic<bool> closed_{false};
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

void serve_embedded_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const app_context::EmbeddedAsset* asset = app_context::find_asset(path ? path : "/");
  if (asset == nullptr) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset->size), asset->mime_type);
  g_object_unref(stream);
}

class GtkShellApplication : public ShellApplication {
 public:
  GtkShellApplication(ShellSetup setup, std::shared_ptr<GtkAppHandle> handle)
      : setup_(std::move(setup)), handle_(std::move(handle)) {}

  AppHandlePtr handle() const override { return handle_; }

  Result<void> build(const app_context::AppContext& context) {
    WebKitWebContext* web_context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(web_context, "korvane", serve_embedded_asset, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(web_context), "korvane");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* bridge = webkit_user_script_new(
        kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(content, "script-message-received::korvane", G_CALLBACK(on_script_message), this);
    if (!webkit_user_content_manager_register_script_message_handler(content, "korvane"))
      return fail("the web runtime refused the command bridge");

    GtkWidget* view_widget = webkit_web_view_new_with_user_content_manager(content);
    if (view_widget == nullptr) return fail("the web runtime could not create a web view");
    auto* view = WEBKIT_WEB_VIEW(view_widget);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), context.main_window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), context.main_window.width, context.main_window.height);
    gtk_container_add(GTK_CONTAINER(window), view_widget);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
    handle_->attach(window, view);

    webkit_web_view_load_uri(view, context.main_window.url.c_str());
    gtk_widget_show_all(window);
    return {};
  }

  int run(RunEventHandler on_run_event) override {
    on_run_event_ = std::move(on_run_event);
    g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
    g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
    if (setup_.setup_hook) {
      auto outcome = setup_.setup_hook(handle_);
      if (!outcome) {
        std::fprintf(stderr, "setup failed: %s\n", outcome.error().c_str());
        return 1;
      }
    }
    if (on_run_event_) on_run_event_(handle_, RunEvent::Ready);
    gtk_main();
    handle_->close();
    if (on_run_event_) on_run_event_(handle_, RunEvent::Exit);
    return exit_code_;
  }

 private:
  static gboolean quit_on_signal(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  }

  static void on_window_destroyed(GtkWidget*, gpointer self_raw) {
    auto* self = static_cast<GtkShellApplication*>(self_raw);
    if (self->on_run_event_) self->on_run_event_(self->handle_, RunEvent::ExitRequested);
    self->handle_->detach();
    gtk_main_quit();
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED)
      std::fprintf(stderr, "[shell] front end loaded: %s\n", webkit_web_view_get_uri(view));
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_raw) {
    auto* self = static_cast<GtkShellApplication*>(self_raw);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(message)) return;
    JSCValue* id_value = jsc_value_object_get_property(message, "id");
    JSCValue* cmd_value = jsc_value_object_get_property(message, "cmd");
    JSCValue* args_value = jsc_value_object_get_property(message, "args");
    int64_t id = static_cast<int64_t>(jsc_value_to_double(id_value));
    char* cmd = jsc_value_to_string(cmd_value);
    char* args = jsc_value_is_string(args_value) ? jsc_value_to_string(args_value) : g_strdup("{}");
    InvokeRequest request{cmd ? cmd : "", args ? args : "{}"};
    g_free(cmd);
    g_free(args);
    g_object_unref(id_value);
    g_object_unref(cmd_value);
    g_object_unref(args_value);

    std::weak_ptr<GtkAppHandle> weak = self->handle_;
    InvokeReply reply = [weak, id](bool ok, std::string json) {
      auto handle = weak.lock();
      if (!handle) return;
      auto deliver = [weak, id, ok, json = std::move(json)] {
        if (auto live = weak.lock()) live->reply(id, ok, json);
      };
      if (handle->is_main_thread()) {
        deliver();
      } else {
        (void)handle->run_on_main_thread(std::move(deliver));
      }
    };
    bool handled = self->setup_.invoke_handler &&
                   self->setup_.invoke_handler(self->handle_, request, reply);
    if (!handled) reply(false, js_string("Command " + request.command + " not found"));
  }

  ShellSetup setup_;
  std::shared_ptr<GtkAppHandle> handle_;
  RunEventHandler on_run_event_;
  int exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<ShellApplication>> build_gtk_application(
    ShellSetup setup, const app_context::AppContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display for the window");
  auto handle = std::make_shared<GtkAppHandle>(setup.state);
  auto application = std::make_unique<GtkShellApplication>(std::move(setup), handle);
  KORVANE_TRY(application->build(context));
  return std::unique_ptr<ShellApplication>(std::move(application));
}

}  // namespace korvane::platform
