// The window's web process extension: collects the page's JavaScript heap when the shell asks.
// An idle page allocates nothing, so the engine's own collector never runs on it and what
// closed views left lies uncollected for the window's life; only the shell knows the page has
// gone quiet after such a change, and only the web process can collect.
#include <JavaScriptCore/JSBase.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <string_view>

#include "platform/gtk/page_collection_message.h"

// The engine's full collection, run now: the public call only hints that a graph was
// abandoned, which an idle page, allocating nothing, would never act on.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

// The engine's allocator keeps the pages a collection freed for reuse and hands them back only
// under memory pressure; this is the call its own pressure handler makes.
namespace WTF {
void releaseFastMallocFreeMemory();
}

namespace {

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != korvane::platform::kCollectPageGarbageMessage)
    return FALSE;
  // The page's heap, which its one frame's context shares. WebKit marks both calls as deprecated
  // but offers no other way from the page's object to its heap.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame != nullptr ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context != nullptr) JSSynchronousGarbageCollectForDebugging(context);
  WTF::releaseFastMallocFreeMemory();
  // The toolkit's and the fonts' blocks that the closed views' drawing freed, too.
  malloc_trim(0);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
