// Runs one function on a thread with a chosen stack size and waits for it.
#pragma once

#include <cstddef>
#include <functional>

namespace korvane::startup {

enum class ThreadOutcome { Finished, CouldNotStart, EndedAbnormally };

// The function ends abnormally when it throws; the exception is swallowed here.
ThreadOutcome run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

}  // namespace korvane::startup
