// Letting go of what the window no longer uses: once the page's start-up is over, and once the
// page has gone quiet after its views changed. The web process's extension collects and drops
// its part (web_process/page_collector.cpp), the shell its own; the shell says when.
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/logging/log.h"
#include "platform/code_pages.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/page_collection_message.h"

namespace korvane::platform {
namespace {

// Past the page's start-up: its first commands answered and drawn, on a loaded machine too.
constexpr guint kStartUpSettleMs = 20000;

// Runs `step` on the shell after `wait_ms` on the main loop, unless the shell is gone by then.
void after_on_shell(GtkShell& shell, guint wait_ms, void (GtkShell::*step)()) {
  struct Pending {
    std::weak_ptr<GtkShell> shell;
    void (GtkShell::*step)();
  };
  auto* pending = new Pending{std::static_pointer_cast<GtkShell>(shell.handle()), step};
  g_timeout_add_full(
      G_PRIORITY_LOW, wait_ms,
      [](gpointer data) -> gboolean {
        auto* due = static_cast<Pending*>(data);
        if (auto self = due->shell.lock()) ((*self).*(due->step))();
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace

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

void GtkShell::schedule_start_up_release() {
  after_on_shell(*this, kStartUpSettleMs, &GtkShell::release_unused_memory);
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
  after_on_shell(*this, static_cast<guint>(std::max<long long>(0, wait.count())), &GtkShell::on_page_collection_timer);
}

void GtkShell::on_page_collection_timer() {
  page_collection_timer_pending_ = false;
  // A change since the timer was set moved the spell's end: wait for the new end.
  if (!page_quiet_.take_due(QuietSpell::Clock::now())) return schedule_page_collection();
  release_unused_memory();
}

void GtkShell::release_unused_memory() {
  if (view_ == nullptr) return;
  if (page_collector_loaded_)
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kCollectPageGarbageMessage, nullptr), nullptr,
                                         nullptr, nullptr);
  // The shell's own blocks of the views' replies and listings, freed by now; and the code and
  // constants of every library that only start-up or the closed views ran (ours, the toolkit's,
  // the graphics stack's) and the read-only files they read: the quiet window brings back from
  // the files only what it runs.
  malloc_trim(0);
  std::size_t dropped_kib = drop_every_clean_file_page();
  logging::log_info("korvane_lib::shell", "[shell] let go of what the quiet window does not use",
                    {{"code_kib", std::to_string(dropped_kib)}, {"page_asked", page_collector_loaded_ ? "yes" : "no"}});
}

}  // namespace korvane::platform
