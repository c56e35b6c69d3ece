// The shell's own commands ("plugin:<module>|<command>"), on the main thread:
// events, the window and webview queries, paths, folder and message dialogs,
// opening links, restart, and the updater (its work on a worker thread).
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/app_context/permission_set.h"
#include "base/codec/json_emit.h"
#include "base/logging/log.h"
#include "platform/gtk/bridge_protocol.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/path_commands.h"
#include "platform/self_process.h"

namespace korvane::platform {
namespace {

std::string json_text(const nlohmann::json& value) { return codec::to_compact_json(value); }

std::string string_arg(const nlohmann::json& args, const char* key) {
  auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

struct DialogReply {
  std::weak_ptr<GtkShell> shell;
  nlohmann::json id;
};

}  // namespace

void GtkShell::handle_plugin_command(const std::string& module, const std::string& command, const nlohmann::json& args,
                                     const nlohmann::json& id) {
  auto ok = [&](const nlohmann::json& value) { reply(id, true, json_text(value)); };
  auto reject = [&](const std::string& text) { reply(id, false, json_text(nlohmann::json(text))); };
  auto answer = [&](const Result<nlohmann::json>& result) {
    if (result)
      ok(*result);
    else
      reject(result.error());
  };
  const std::string full = "plugin:" + module + "|" + command;

  if (module == "event") {
    std::string event = string_arg(args, "event");
    if (command == "listen") {
      if (!is_valid_event_name(event)) return reject("invalid event name: " + event);
      long long listener;
      {
        std::lock_guard held(queue_mutex_);
        listener = next_listener_id_++;
        page_listeners_[event].insert(listener);
      }
      note_view_change();
      return ok(listener);
    }
    if (command == "unlisten") {
      auto event_id = args.find("eventId");
      std::lock_guard held(queue_mutex_);
      if (event_id != args.end() && event_id->is_number_integer()) {
        auto found = page_listeners_.find(event);
        if (found != page_listeners_.end()) found->second.erase(event_id->get<long long>());
      }
      // Replied after the lock: the reply takes it too.
    }
    if (command == "unlisten") {
      note_view_change();
      return ok(nullptr);
    }
    if (command == "emit" || command == "emit_to") {
      // Page events loop back to page listeners only, never to native ones.
      if (!is_valid_event_name(event)) return reject("invalid event name: " + event);
      auto payload = args.find("payload");
      (void)emit_to_all(event, payload == args.end() ? "null" : json_text(*payload));
      return ok(nullptr);
    }
  } else if (module == "window") {
    if (command == "set_title") {
      std::string label = string_arg(args, "label");
      if (window_ == nullptr || (!label.empty() && label != context_.main_window.label))
        return reject("window not found");
      gtk_window_set_title(GTK_WINDOW(window_), string_arg(args, "value").c_str());
      return ok(nullptr);
    }
    if (auto query = window_query(command, args)) return answer(*query);
  } else if (module == "webview") {
    if (auto query = webview_query(command, args)) return answer(*query);
  } else if (module == "path") {
    std::error_code ignored;
    auto cwd = std::filesystem::current_path(ignored);
    return answer(run_path_command(command, args, desktop_standard_folders(), cwd.string()));
  } else if (module == "image" || module == "menu" || module == "tray") {
    // The native menu is built by the back end; the page has no tray or image resources here.
    return reject("Command " + full + " is not supported by this shell");
  } else if (module == "app") {
    if (command == "version") return ok(context_.version);
    if (command == "name") return ok(context_.product_name);
    if (command == "identifier") return ok(context_.identifier);
    if (command == "shell_version") {
      return ok(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
                std::to_string(webkit_get_micro_version()));
    }
    if (command == "supports_multiple_windows") return ok(false);
    if (command == "bundle_type") return ok(nullptr);  // not installed from a package the shell knows
    if (command == "register_listener" || command == "remove_listener")
      return reject("Command " + full + " is not supported on this platform");
  } else if (module == "resources") {
    if (command == "close") {
      // The updater's offers and downloads are the only resources the page holds.
      auto rid = args.find("rid");
      if (updater_ && rid != args.end() && rid->is_number_integer()) updater_->close_resource(rid->get<long long>());
      return ok(nullptr);
    }
  } else if (module == "dialog") {
    if (command == "open" || command == "save") {
      nlohmann::json options =
          args.contains("options") && args["options"].is_object() ? args["options"] : nlohmann::json::object();
      bool directory = options.value("directory", false);
      bool multiple = options.value("multiple", false);
      std::string title = options.contains("title") && options["title"].is_string()
                              ? options["title"].get<std::string>()
                              : std::string();
      GtkFileChooserAction action = command == "save" ? GTK_FILE_CHOOSER_ACTION_SAVE
                                    : directory       ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
      GtkFileChooserNative* chooser =
          gtk_file_chooser_native_new(title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr, action, nullptr, nullptr);
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple && command == "open");
      auto* pending = new DialogReply{std::static_pointer_cast<GtkShell>(handle()), id};
      g_object_set_data_full(G_OBJECT(chooser), "korvane-multiple", GINT_TO_POINTER(multiple ? 1 : 0), nullptr);
      g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         std::unique_ptr<DialogReply> pending(static_cast<DialogReply*>(data));
                         nlohmann::json result = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                           bool many = g_object_get_data(G_OBJECT(dialog), "korvane-multiple") != nullptr;
                           GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                           nlohmann::json paths = nlohmann::json::array();
                           for (GSList* at = files; at; at = at->next) {
                             paths.push_back(static_cast<char*>(at->data));
                             g_free(at->data);
                           }
                           g_slist_free(files);
                           if (many)
                             result = paths;
                           else if (!paths.empty())
                             result = paths[0];
                         }
                         if (auto shell = pending->shell.lock()) shell->reply(pending->id, true, json_text(result));
                         g_object_unref(dialog);
                       }),
                       pending);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
      return;
    }
    if (command == "message") {
      std::string text = string_arg(args, "message");
      std::string title = string_arg(args, "title");
      GtkWidget* box = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                              GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
      gtk_window_set_title(GTK_WINDOW(box), title.empty() ? context_.product_name.c_str() : title.c_str());
      auto* pending = new DialogReply{std::static_pointer_cast<GtkShell>(handle()), id};
      g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer data) {
                         std::unique_ptr<DialogReply> pending(static_cast<DialogReply*>(data));
                         if (auto shell = pending->shell.lock()) shell->reply(pending->id, true, "true");
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                       }),
                       pending);
      gtk_widget_show(box);  // not modal: the page goes on at once
      return;
    }
  } else if (module == "shell") {
    if (command == "open") {
      std::string target = string_arg(args, "path");
      if (args.contains("with") && !args["with"].is_null())
        return reject("Not allowed to open with a program: " + target);
      if (!app_context::shell_open_target_allowed(target)) return reject("Not allowed to open path " + target);
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return reject("Failed to open " + target + ": " + why);
      }
      return ok(nullptr);
    }
  } else if (module == "process") {
    if (command == "restart") restart();
  } else if (module == "updater") {
    auto plugin = updater_plugin();
    if (!plugin) return reject(updater::kUpdatesOff);
    std::weak_ptr<GtkShell> weak = std::static_pointer_cast<GtkShell>(handle());
    updater::ChannelSink on_event;
    if (auto channel = bridge::channel_arg(args.value("onEvent", nlohmann::json()))) {
      on_event = [weak, channel = *channel](const nlohmann::json& message) {
        if (auto self = weak.lock()) self->queue_for_page(bridge::channel_item(channel, json_text(message)));
      };
    }
    // Network and disk: never on the event loop.
    (void)run_on_worker([weak, plugin, command, args, id, on_event] {
      Result<nlohmann::json> result = fail("The updater did not finish");
      try {
        result = plugin->run(command, args, on_event);
      } catch (const std::exception& error) {  // a worker thread must not end the program
        result = fail(std::string("The updater failed: ") + error.what());
      }
      auto self = weak.lock();
      if (!self) return;
      if (result)
        self->reply(id, true, json_text(*result));
      else
        self->reply(id, false, json_text(nlohmann::json(result.error())));
    });
    return;
  }
  reject("Command " + full + " not found");
}

std::filesystem::path running_executable_path() {
  auto path = current_executable();
  return path ? *path : std::filesystem::path("/proc/self/exe");
}

std::shared_ptr<updater::UpdaterPlugin> GtkShell::updater_plugin() {
  if (updater_) return updater_;
  if (context_.updater.endpoints.empty() || context_.updater.public_key.empty()) return nullptr;
  updater::UpdaterSettings settings;
  settings.endpoint = context_.updater.endpoints.front();
  settings.public_key = context_.updater.public_key;
  settings.running_version = context_.version;
  settings.executable = executable_;
  settings.user_agent = context_.product_name + "-desktop/" + context_.version;
  updater_ = std::make_shared<updater::UpdaterPlugin>(std::move(settings));
  return updater_;
}

void GtkShell::restart() {
  // The exit steps first, as at any other end of the application.
  loop_ended_.store(true);
  if (on_run_event_) on_run_event_(handle(), RunEvent::Exit);
  std::vector<char*> argv;
  for (auto& argument : setup_.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  execv(executable_.c_str(), argv.data());
  std::perror("korvane: restart failed");
  _exit(1);
}

}  // namespace korvane::platform
