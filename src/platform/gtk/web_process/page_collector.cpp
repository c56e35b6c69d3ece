// The window's web process extension: collects the page's JavaScript heap when the shell asks.
// An idle page allocates nothing, so the engine's own collector never runs on it and what
// closed views left lies uncollected for the window's life; only the shell knows the page has
// gone quiet after such a change, and only the web process can collect.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <string_view>

#include "platform/gtk/page_collection_message.h"

namespace {

// Both calls are the engine's exported but unpublished ones, so they are looked up when the
// extension loads: an engine built without them leaves the collection out instead of ending
// the web process at its first call.
// The engine's full collection, run now: the public call only hints that a graph was
// abandoned, which an idle page, allocating nothing, would never act on.
using FullCollection = void (*)(JSContextRef);
// The engine's allocator keeps the pages a collection freed for reuse and hands them back only
// under memory pressure; this is the call its own pressure handler makes
// (WTF::releaseFastMallocFreeMemory()).
using FreedPagesRelease = void (*)();

FullCollection full_collection = nullptr;
FreedPagesRelease freed_pages_release = nullptr;

template <typename Function>
Function engine_function(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != korvane::platform::kCollectPageGarbageMessage)
    return FALSE;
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
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  full_collection = engine_function<FullCollection>("JSSynchronousGarbageCollectForDebugging");
  freed_pages_release = engine_function<FreedPagesRelease>("_ZN3WTF27releaseFastMallocFreeMemoryEv");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
