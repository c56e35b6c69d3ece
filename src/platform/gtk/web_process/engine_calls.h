// The web engine's calls the page collector looks up when it loads: exported by the engine but
// not published, so only their linker names reach them (web_process/page_collector.cpp).
#pragma once

namespace korvane::platform::engine_calls {

// JSC's full collection, run now: the public call only hints that a graph was abandoned, which
// an idle page, allocating nothing, would never act on.
inline constexpr const char* kFullCollection = "JSSynchronousGarbageCollectForDebugging";
// WTF::releaseFastMallocFreeMemory(): the engine's allocator keeps the pages a collection freed
// for reuse and hands them back only under memory pressure.
inline constexpr const char* kFreedPagesRelease = "_ZN3WTF27releaseFastMallocFreeMemoryEv";
// WTF::MemoryPressureHandler::singleton() and its releaseMemory(Critical, Synchronous): what the
// engine runs when the machine runs short (caches, compiled code, a collection).
inline constexpr const char* kPressureHandler = "_ZN3WTF21MemoryPressureHandler9singletonEv";
inline constexpr const char* kPressureRelease =
    "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE";

}  // namespace korvane::platform::engine_calls
