// Result<T>: the value of a fallible operation or the product's error text.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace korvane {

template <typename T>
using Result = std::expected<T, std::string>;

// Builds the error side of a Result from a message.
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace korvane

// TRY(expr): evaluates a Result-returning expression and returns its error from
// the enclosing function; yields the value otherwise (GNU statement expression).
#define KORVANE_TRY(expr)                                                                     \
  ({                                                                                          \
    auto&& korvane_try_result_ = (expr);                                                      \
    if (!korvane_try_result_) return std::unexpected(std::move(korvane_try_result_).error()); \
    std::move(korvane_try_result_).value();                                                   \
  })
