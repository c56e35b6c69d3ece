// GTK 3 + WebKitGTK shell: the main window, the embedded front end over the
// korvane:// scheme with its content security policy, navigation rules, and the
// command and event bridge with its one ordered queue towards the page.
#include "platform/gtk/shell_gtk.h"

#include <glib-unix.h>
#include <malloc.h>
#include <libsoup/soup.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/app_context/embedded_assets.h"
#include "base/token_compare.h"
#include "base/codec/json_emit.h"
#include "base/logging/log.h"
#include "platform/dirs.h"
#include "platform/gtk/bridge_protocol.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/page_call.h"
#include "platform/gtk/self_test_input.h"
#include "platform/gtk/self_test_script.h"
#include "platform/gtk/webview_setup.h"

namespace korvane::platform {
namespace {

// Builds one GTK window around one WebKit view and runs it until the window is destroyed.
// build_gtk_application prepares the environment, constructs the shell and calls build(); run()
// then fires the run events around the main loop. Page messages enter through on_script_message,
// pass the checks in handle_page_message and go on to route_page_call. Replies and events leave
// through queue_for_page, which collects them under queue_mutex_ until drain_page_queue hands them
// to the page as one batch on the main loop. The window and view pointers become null on
// destruction, so code that can run later tests them first.
constexpr std::string_view kShellLogTarget = "korvane_lib::shell";

// The window smoke test's run: the page's console goes to the log and the self-test runs in the page.
bool bridge_self_test_on() {
  // Only the exact value "1" turns the self-test on; an unset variable, an empty one or "true"
  // leaves it off.
  const char* self_test = std::getenv("KORVANE_BRIDGE_SELFTEST");
  return self_test != nullptr && std::string_view(self_test) == "1";
}

// The modules of the shell itself; the plug-ins come from the set-up.
constexpr const char* kCoreModules[] = {"app",       "event", "image",   "menu",  "path",
                                        "resources", "tray",  "webview", "window"};

// WebKitGTK 2.42 and later can draw a blank window with the DMA-BUF renderer on
// the proprietary NVIDIA driver. Only there, and only when the user has not
// chosen, fall back to the older renderer. Remove once the driver issue is gone.
void apply_dmabuf_workaround() {
  // Set to an empty string still counts as the user's choice, because only a missing variable
  // gives null here.
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  // Version 2.40 returns here and 2.42 goes on to the driver check.
  if (webkit_get_major_version() == 2 && webkit_get_minor_version() < 42) return;
  // The proprietary driver publishes this file, so its presence tells that driver from the open
  // one without loading any graphics library.
  if (access("/proc/driver/nvidia/version", F_OK) != 0) return;
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace

// Subtracts the kernel's start time for this process from the time since boot. Returns -1 when the
// stat text cannot be read or is cut short.
long long ms_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // the search runs from the end; splitting the whole line on spaces would miscount the fields.
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips the parenthesis and the space after it, so the first word read is field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22 is the start time; fields 3 onwards follow the command name.
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index != 22) continue;
    long ticks = sysconf(_SC_CLK_TCK);
    // The field counts clock ticks since boot: at 100 ticks a second, 12345 becomes 123450 ms. 100
    // also stands in when sysconf gives no usable rate.
    long long started_ms = std::stoll(field) * 1000 / (ticks > 0 ? ticks : 100);
    timespec now{};
    // Boot time, unlike the monotonic clock, includes time spent suspended, as the start field
    // does; mixing the two would skew the result after a sleep.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - started_ms;
  }
  return -1;
}

// Records the constructing thread as the main thread, so the shell must be constructed on the
// thread that will run the GTK loop. The window token is made once here and stays the same across
// page loads.
GtkShell::GtkShell(ShellSetup setup, app_context::AppContext context)
    : setup_(std::move(setup)),
      context_(std::move(context)),
      main_thread_(std::this_thread::get_id()),
      workers_(worker_thread_count()),
      token_(bridge::new_window_token()) {
  // Core and plug-in modules land in one set, which route_page_call receives with each command.
  for (const char* module : kCoreModules) plugin_modules_.insert(module);
  for (const auto& plugin : setup_.plugins) plugin_modules_.insert(plugin);
}

// The one list of origins that count as the app: the bridge script, the navigation verdict and the
// check on incoming messages all use it. The development server's origin joins only when a dev URL
// is configured.
std::vector<std::string> GtkShell::app_origins() const {
  std::vector<std::string> origins{app_context::kAppOrigin};
  if (!context_.dev_url.empty()) origins.push_back(uri_origin(context_.dev_url));
  return origins;
}

// Assembles the web context, the bridge, the view and the window, in that order, and starts the
// first load last, when the scheme, the script and the signal handlers are in place. Call it once,
// after GTK is initialised.
Result<void> GtkShell::build() {
  // Website data (the front end's local storage) persists in the app-data folder.
  WebKitWebContext* web_context = new_app_web_context(app_data_dir());
  load_page_collector(web_context);
  // Passes the bare pointer with no destroy notify, so the shell must outlive any request the
  // context can still make.
  webkit_web_context_register_uri_scheme(web_context, "korvane", serve_asset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Secure, so the page is a secure context (random UUIDs, the clipboard).
  webkit_security_manager_register_uri_scheme_as_secure(security, "korvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvane");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected into the top frame at document start, so the bridge exists before the page's own
  // scripts run, and embedded frames are not given the script or its token.
  std::string script = bridge::bridge_script(token_, app_origins());
  WebKitUserScript* bridge_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge_script);
  webkit_user_script_unref(bridge_script);
  std::string signal = std::string("script-message-received::") + bridge::kHandlerName;
  // Connected before the handler is registered, so no message can arrive while nobody listens.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content, bridge::kHandlerName))
    return fail("the web runtime refused the command bridge");

  view_ = new_app_web_view(web_context, content, !context_.dev_url.empty());
  // The view keeps its own reference to the content manager, so the one from its creation is
  // dropped whether or not the view was made.
  g_object_unref(content);
  if (view_ == nullptr) {
    g_object_unref(web_context);
    return fail("the web runtime could not create a web view");
  }
  GtkWidget* view_widget = GTK_WIDGET(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  g_object_unref(web_context);  // the view holds it from here
  // The window smoke test reads the page's console beside the shell's log.
  if (bridge_self_test_on()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  input_order_.attach(GTK_WIDGET(view_));

  const auto& config = context_.main_window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  // Only the minimum-size flag is passed, so GTK ignores the other, zeroed fields of the geometry.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  GBytes* icon_bytes = g_bytes_new(context_.window_icon.data(), context_.window_icon.size());
  // The icon must be raw RGBA, 16 by 16 pixels at 8 bits a channel: 64 bytes a row, 1024 bytes in
  // all. The pixbuf is built straight over these bytes, without decoding or a size check.
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);
  g_bytes_unref(icon_bytes);
  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
  layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed from the end and set to expand, so a widget packed at the start of the box sits above
  // the view and takes only the height it needs.
  gtk_box_pack_end(GTK_BOX(layout_), view_widget, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), layout_);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroyed), this);
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window_));

  webkit_web_view_load_uri(view_, config.url.c_str());
  gtk_widget_show_all(window_);
  return {};
}

// ---- AppHandle ----

bool GtkShell::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Defers the task to the loop even when the caller is already on the main thread, so it never runs
// inside this call. Success means queued, not done. Once the loop has ended the task is refused,
// since nothing would run it.
Result<void> GtkShell::run_on_main_thread(std::function<void()> task) {
  if (loop_ended_.load()) return fail("the event loop has ended");
  // The idle source carries a plain pointer, so the task moves to the heap; the destroy notify
  // deletes it once the source is removed, whether or not it ran.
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

Result<void> GtkShell::run_on_worker(std::function<void()> task) {
  workers_.post(std::move(task));
  return {};
}

// An event nobody on the page listens to is dropped and still counts as success, which spares the
// queue and the page the work. An invalid name is an error even then.
Result<void> GtkShell::emit_to_all(const std::string& event, const std::string& payload_json) {
  if (!is_valid_event_name(event)) return fail("invalid event name: " + event);
  {
    // The lock covers the lookup alone and ends with the block, because queue_for_page takes the
    // same mutex.
    std::lock_guard held(queue_mutex_);
    auto found = page_listeners_.find(event);
    if (found == page_listeners_.end() || found->second.empty()) return {};
  }
  queue_for_page(bridge::event_item(event, payload_json));
  return {};
}

void GtkShell::focus_main_window() {
  if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
}

bool GtkShell::main_window_focused() const { return window_ != nullptr && gtk_window_is_active(GTK_WINDOW(window_)); }

// Asks for a close as the window's own button would; the teardown follows later, in
// on_window_destroyed.
void GtkShell::close_main_window() {
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

// ---- ShellApplication ----

AppHandlePtr GtkShell::handle() const { return std::const_pointer_cast<GtkShell>(shared_from_this()); }

// Runs the set-up hook, then Ready, then the loop, then Exit. A failed hook returns 1 before the
// loop starts, so neither Ready nor Exit is sent.
int GtkShell::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // GLib calls this from the main loop and not from the signal handler itself, so GTK calls are
  // allowed. With a window open it takes the ordinary close path, so ExitRequested is still sent;
  // without one it ends the loop directly.
  auto quit = [](gpointer self_raw) -> gboolean {
    auto* self = static_cast<GtkShell*>(self_raw);
    if (self->window_ != nullptr) {
      gtk_window_close(GTK_WINDOW(self->window_));
    } else {
      gtk_main_quit();
    }
    // Keeps the source installed, so a second signal comes here too and does not meet the default
    // action.
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, quit, this);
  g_unix_signal_add(SIGINT, quit, this);
  AppHandlePtr self = handle();
  if (setup_.setup_hook) {
    auto outcome = setup_.setup_hook(self);
    if (!outcome) {
      std::fprintf(stderr, "setup failed: %s\n", outcome.error().c_str());
      return 1;
    }
  }
  if (on_run_event_) on_run_event_(self, RunEvent::Ready);
  gtk_main();
  // Set before Exit is sent, so a main-thread task posted by an exit handler gets an error and is
  // not left waiting for a loop that has stopped.
  loop_ended_.store(true);
  if (on_run_event_) on_run_event_(self, RunEvent::Exit);
  return 0;
}

void GtkShell::on_window_destroyed(GtkWidget*, gpointer self_raw) {
  auto* self = static_cast<GtkShell*>(self_raw);
  // Sent while window_ and view_ are still set; they are cleared straight afterwards, so later
  // calls to focus, close or drain find null and do nothing.
  if (self->on_run_event_) self->on_run_event_(self->handle(), RunEvent::ExitRequested);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->menu_bar_ = nullptr;
  self->submenus_.clear();
  gtk_main_quit();
}

// ---- The app protocol ----

void GtkShell::serve_asset(WebKitURISchemeRequest* request, gpointer self_raw) {
  auto* self = static_cast<GtkShell*>(self_raw);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = app_context::answer_app_request(path ? path : "", self->context_.content_security_policy);
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = asset->bytes.size();
  GBytes* bytes = g_bytes_new(asset->bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can go before WebKit has read
  // them.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
  if (!asset->content_security_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- Navigation ----

void GtkShell::open_in_browser(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    logging::log_warn(kShellLogTarget, "[shell] could not open the link in the browser",
                      {{"uri", uri}, {"error", error ? error->message : "unknown"}});
    if (error) g_error_free(error);
  }
}

// Returning FALSE leaves the decision to WebKit, which happens for response decisions; TRUE means
// it was settled here. Whatever is not allowed is ignored in the view, even when it opens in the
// browser.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self_raw) {
  auto* self = static_cast<GtkShell*>(self_raw);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw_uri ? raw_uri : "";
  NavigationVerdict verdict = decide_navigation(uri, self->app_origins());
  // For example, a link to one of the app's own pages that asks for a new window gets Allow from
  // decide_navigation, turns into Refuse here and goes nowhere.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && verdict == NavigationVerdict::Allow)
    verdict = NavigationVerdict::Refuse;  // one window per process
  switch (verdict) {
    case NavigationVerdict::Allow: webkit_policy_decision_use(decision); return TRUE;
    case NavigationVerdict::OpenInBrowser:
      // Needs a click or key press behind it, so a script on the page cannot launch the browser by
      // itself; without one the navigation is only logged and dropped.
      if (webkit_navigation_action_is_user_gesture(action)) self->open_in_browser(uri);
      break;
    case NavigationVerdict::Refuse: break;
  }
  logging::log_info(kShellLogTarget, "[shell] refused navigation", {{"uri", uri}});
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Null tells WebKit that no view was made, so a request that gets as far as this signal still
// opens no second window.
GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_raw) {
  auto* self = static_cast<GtkShell*>(self_raw);
  // The next page counts its keys afresh, once its bridge says so.
  if (event == WEBKIT_LOAD_STARTED) self->input_order_.page_leaves();
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::fprintf(stderr, "[shell] front end loaded: %s\n", webkit_web_view_get_uri(view));
  // Start-up's temporary blocks (served scripts, parsed listings) are free by now: hand their pages back.
  malloc_trim(0);
  // And, once the page's own start-up (opening the project, the first listings) has run too, what
  // only start-up used, in both processes (page_collection.cpp).
  self->schedule_start_up_release();
  if (bridge_self_test_on()) self->run_self_test();
  self->run_page_script();
}

// Runs at most once per process, so a reload does not repeat the script. The flag is set before
// the file is read, so a failed read is not tried again either.
void GtkShell::run_page_script() {
  static bool ran = false;
  const char* path = std::getenv("KORVANE_PAGE_SCRIPT");
  if (ran || path == nullptr || *path == '\0' || view_ == nullptr) return;
  ran = true;
  std::ifstream file(path);
  std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The buffer iterators do not touch the stream's state, so the first test catches a file that
  // did not open and the second one that held nothing.
  if (!file || script.empty()) {
    logging::log_warn(kShellLogTarget, "[shell] the page script could not be read", {{"path", path}});
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Also once per process. The list of queries is assigned ahead of the test script in the same
// evaluation, so the test finds it when it starts.
void GtkShell::run_self_test() {
  static bool ran = false;
  if (ran || view_ == nullptr) return;
  ran = true;
  // The granted queries of the read-only modules, so the test sees every one answered.
  nlohmann::json queries = nlohmann::json::array();
  for (const auto& [key, grants] : context_.permissions.allowed) {
    auto plugin = bridge::split_plugin_command(key);
    // Keys that are not plug-in commands are left out, and so are the internal_toggle commands,
    // which would change something and not just answer.
    if (!plugin || plugin->command.starts_with("internal_toggle")) continue;
    if (plugin->module == "window" || plugin->module == "webview" || plugin->module == "app" ||
        plugin->module == "path")
      queries.push_back(key);
  }
  std::string script =
      "window.__KORVANE_SELFTEST_QUERIES__ = " + codec::to_compact_json(queries) + ";\n" + kBridgeSelfTestScript;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// ---- The bridge ----

bool GtkShell::page_is_app_content() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  std::string origin = uri_origin(uri ? uri : "");
  for (const auto& allowed : app_origins())
    if (origin == allowed) return true;
  return false;
}

void GtkShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_raw) {
  auto* self = static_cast<GtkShell*>(self_raw);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = nullptr;
  // A string is taken as JSON text already; any other value is turned into JSON first. Converting
  // a string as well would wrap it in a second pair of quotes.
  if (jsc_value_is_string(value)) {
    json = jsc_value_to_string(value);
  } else {
    json = jsc_value_to_json(value, 0);
  }
  std::string text = json ? json : "";
  g_free(json);
  self->handle_page_message(text);
}

// Runs the checks in order: well formed, right token, page of the app. A message that fails one is
// logged and gets no reply, and it must pass all three before it can change state or reach a
// command.
void GtkShell::handle_page_message(const std::string& json_text) {
  auto message = bridge::parse_page_message(json_text);
  if (!message) {
    logging::log_warn(kShellLogTarget, "[shell] refused a bridge message", {{"error", message.error()}});
    return;
  }
  if (!tokens_equal(message->token, token_)) {
    logging::log_warn(kShellLogTarget, "[shell] refused a bridge message without the window's token",
                      {{"command", message->command}});
    return;
  }
  // The token alone is not enough, since the injected script belongs to whatever top-level page
  // the view loads; the current address must be the app's too.
  if (!page_is_app_content()) {
    logging::log_warn(kShellLogTarget, "[shell] refused a bridge message from outside the app",
                      {{"command", message->command}});
    return;
  }
  if (!booted_) {
    booted_ = true;
    logging::log_info(
        kShellLogTarget, "[shell] page booted",
        {{"first_command", message->command}, {"ms_since_start", std::to_string(ms_since_process_start())}});
  }
  const nlohmann::json id = message->id;
  // The page's count of the keys it received: told at every key, so it goes unanswered.
  if (message->command == "korvane_keys_received") {
    const auto count = message->args.find("count");
    // A missing, negative or fractional count is ignored without a log line.
    if (count == message->args.end() || !count->is_number_unsigned()) return;
    const auto received = count->get<std::uint64_t>();
    // Zero announces that a new page has begun counting, which pairs with page_leaves at the start
    // of a load; a larger number is the running total.
    if (received == 0) {
      input_order_.page_counts_keys();
    } else {
      input_order_.page_received_keys(received);
    }
    return;
  }
  // Only the self-test plays input: its clicks and keys must be the builder's, which no page script can make.
  if (message->command == "korvane_self_test_input" && bridge_self_test_on()) {
    auto played = play_input_into_web_view(view_, message->args);
    // The reply body must be JSON, so success sends the literal null and an error text is quoted
    // and escaped.
    reply(id, played.has_value(), played ? "null" : codec::to_compact_json(nlohmann::json(played.error())));
    return;
  }
  // A command may answer late and from a worker; the weak pointer lets that answer lapse if the
  // shell is gone and does not keep the shell alive for it.
  std::weak_ptr<GtkShell> weak = std::static_pointer_cast<GtkShell>(handle());
  InvokeReply answer = [weak, id](bool ok, std::string json) {
    if (auto live = weak.lock()) live->reply(id, ok, std::move(json));
  };
  route_page_call(handle(), {context_.permissions, context_.main_window.label, plugin_modules_}, message->command,
                  message->args, setup_.invoke_handler, std::move(answer),
                  [this, &id](const bridge::PluginCall& plugin, const nlohmann::json& args, InvokeReply&) {
                    // The shell's own commands answer through its queue, by id.
                    handle_plugin_command(plugin.module, plugin.command, args, id);
                  });
}

void GtkShell::reply(const nlohmann::json& id, bool ok, std::string json_value) {
  queue_for_page(bridge::reply_item(id, ok, json_value));
}

// Callable from any thread. Items keep the order in which they took the lock, whether replies or
// events. Only the first item after a drain schedules another: three items queued before the idle
// runs reach the page as one batch of three.
void GtkShell::queue_for_page(std::string item) {
  std::lock_guard held(queue_mutex_);
  queue_.push_back(std::move(item));
  if (drain_scheduled_ || loop_ended_.load()) return;
  drain_scheduled_ = true;
  auto* weak = new std::weak_ptr<GtkShell>(std::static_pointer_cast<GtkShell>(handle()));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<GtkShell>*>(data)->lock()) self->drain_page_queue();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<GtkShell>*>(data); });
}

// Must run on the main thread, as it touches the view. Items taken after the window is gone are
// discarded.
void GtkShell::drain_page_queue() {
  std::vector<std::string> items;
  {
    std::lock_guard held(queue_mutex_);
    items.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    // Cleared under the same lock that empties the queue, so an item added a moment later
    // schedules its own drain; clearing it outside could leave that item stranded.
    drain_scheduled_ = false;
  }
  if (items.empty() || view_ == nullptr) return;
  const std::string batch = bridge::batch_json(items);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // The batch travels as an argument, not pasted into the script source, so its content needs no
  // escaping as code. The variant takes ownership of the copied string.
  g_variant_dict_insert_value(&arguments, bridge::kBatchArgument,
                              g_variant_new_take_string(g_strndup(batch.data(), batch.size())));
  static const std::string body = bridge::receive_batch_body();
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()),
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

Result<std::shared_ptr<ShellApplication>> build_gtk_application(ShellSetup setup, app_context::AppContext context) {
  // Comes first because the web processes inherit the environment as it is when they start, and
  // because changing it is risky once the shell's worker threads are running.
  apply_dmabuf_workaround();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display for the window");
  auto shell = std::make_shared<GtkShell>(std::move(setup), std::move(context));
  KORVANE_TRY(shell->build());
  return std::shared_ptr<ShellApplication>(shell);
}

}  // namespace korvane::platform
