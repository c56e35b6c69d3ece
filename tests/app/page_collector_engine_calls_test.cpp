// The page collector reaches the engine through unpublished calls by their linker names: a name
// that does not resolve leaves its step out silently, so each is checked against the engine here.
#include "platform/gtk/web_process/engine_calls.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

TEST(PageCollectorEngineCalls, EveryCallTheCollectorLooksUpIsInTheInstalledEngine) {
  // The script engine's library holds them all (WTF is built into it); the web process has it loaded.
  void* engine = dlopen("libjavascriptcoregtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << dlerror();
  for (const char* name : {engine_calls::kFullCollection, engine_calls::kFreedPagesRelease,
                           engine_calls::kPressureHandler, engine_calls::kPressureRelease})
    EXPECT_NE(dlsym(engine, name), nullptr) << name;
  dlclose(engine);
}

}  // namespace
}  // namespace korvane::platform
