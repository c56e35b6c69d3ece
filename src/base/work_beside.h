// Work started on a thread of its own beside the caller's, whose outcome the caller asks for
// later; where the process can start no more threads, the work runs on the caller's thread when
// the outcome is asked for, so a full process is slower rather than failed.
#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace korvane {

template <typename Work>
std::future<std::invoke_result_t<std::decay_t<Work>&>> start_beside(Work&& work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::forward<Work>(work));
  }
}

}  // namespace korvane
