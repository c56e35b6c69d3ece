// The window's web process extension: lets go of what the page's closed views left when the shell
// asks. An idle page allocates nothing, so the engine's own collector never runs on it and what
// closed views left lies uncollected for the window's life; only the shell knows the page has
// gone quiet after such a change, and only the web process can collect.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <string_view>

#include "platform/code_pages.h"
#include "platform/gtk/page_collection_message.h"
#include "platform/gtk/web_process/engine_calls.h"

namespace {

// The engine's calls are looked up when the extension loads (web_process/engine_calls.h): an
// engine built without one leaves its step out instead of ending the web process at its first call.
using FullCollection = void (*)(JSContextRef);
using FreedPagesRelease = void (*)();
using PressureHandler = void* (*)();
// A member function: the handler first, then WTF::Critical and WTF::Synchronous, both bool enums.
using PressureRelease = void (*)(void* handler, bool critical, bool synchronous);

FullCollection full_collection = nullptr;
FreedPagesRelease freed_pages_release = nullptr;
PressureHandler pressure_handler = nullptr;
PressureRelease pressure_release = nullptr;

template <typename Function>
Function engine_function(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != korvane::platform::kCollectPageGarbageMessage)
    return FALSE;
  // The engine's critical release, once per quiet spell: it empties the caches and drops the
  // compiled code the closed views' scripts left, which no collection takes (measured, some 8 MB of
  // the 22 MB idle held above the page's own floor). Held as a level, the same release runs at every poll
  // and doubled the idle processor time; once, its cost is the next view's recompiling.
  if (pressure_handler != nullptr && pressure_release != nullptr)
    pressure_release(pressure_handler(), /*critical=*/true, /*synchronous=*/true);
  // The page's heap, which its one frame's context shares. WebKit marks both calls as deprecated
  // but offers no other way from the page's object to its heap.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame != nullptr ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context != nullptr && full_collection != nullptr) full_collection(context);
  if (freed_pages_release != nullptr) freed_pages_release();
  // The toolkit's and the fonts' blocks that the closed views' drawing freed, too.
  malloc_trim(0);
  // The engine's and the libraries' code and constants that the closed views ran and drew with:
  // resident for the process's life once touched, though the quiet page runs none of it. A view
  // that needs them again takes them back from the file cache.
  korvane::platform::drop_every_clean_file_page();
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  namespace calls = korvane::platform::engine_calls;
  full_collection = engine_function<FullCollection>(calls::kFullCollection);
  freed_pages_release = engine_function<FreedPagesRelease>(calls::kFreedPagesRelease);
  pressure_handler = engine_function<PressureHandler>(calls::kPressureHandler);
  pressure_release = engine_function<PressureRelease>(calls::kPressureRelease);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
