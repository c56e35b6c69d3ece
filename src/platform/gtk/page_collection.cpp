// Collecting the page's garbage once it has gone quiet after its views changed: the web
// process's extension collects (web_process/page_collector.cpp), the shell says when.
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/logging/log.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/page_collection_message.h"

namespace korvane::platform {

void GtkShell::load_page_collector(WebKitWebContext* context) {
  std::filesystem::path folder = executable_.parent_path() / "web-extensions";
  std::error_code error;
  if (!std::filesystem::exists(folder / "libkorvane-page-collector.so", error)) {
    logging::log_warn("korvane_lib::shell",
                      "[shell] no page collector beside the program: idle keeps closed views' garbage",
                      {{"folder", folder.string()}});
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  page_collector_loaded_ = true;
}

void GtkShell::note_view_change() {
  if (!page_collector_loaded_) return;
  page_quiet_.changed(QuietSpell::Clock::now());
  if (!page_collection_timer_pending_) schedule_page_collection();
}

void GtkShell::schedule_page_collection() {
  auto due = page_quiet_.due_at();
  if (!due) return;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - QuietSpell::Clock::now());
  page_collection_timer_pending_ = true;
  auto* weak = new std::weak_ptr<GtkShell>(std::static_pointer_cast<GtkShell>(handle()));
  g_timeout_add_full(
      G_PRIORITY_LOW, static_cast<guint>(std::max<long long>(0, wait.count())),
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<GtkShell>*>(data)->lock()) self->on_page_collection_timer();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<GtkShell>*>(data); });
}

void GtkShell::on_page_collection_timer() {
  page_collection_timer_pending_ = false;
  // A change since the timer was set moved the spell's end: wait for the new end.
  if (!page_quiet_.take_due(QuietSpell::Clock::now())) return schedule_page_collection();
  if (view_ == nullptr) return;
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kCollectPageGarbageMessage, nullptr), nullptr,
                                       nullptr, nullptr);
  // The shell's own blocks of the views' replies and listings, freed by now.
  malloc_trim(0);
  logging::log_info("korvane_lib::shell", "[shell] asked the web process to collect the page's garbage");
}

}  // namespace korvane::platform
