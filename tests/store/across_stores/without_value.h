// A change's result without the value it answers, for tables of changes that
// answer different things.
#pragma once

#include "base/result.h"

namespace korvane::testing {

template <class T>
Result<void> without_value(Result<T> result) {
  if (!result) return fail(std::move(result).error());
  return {};
}

}  // namespace korvane::testing
