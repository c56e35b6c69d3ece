// Large reserved texts with the advice for large pages.
#include "base/large_text.h"

#include <cstdint>

#include <sys/mman.h>

namespace korvane {
namespace {

// Below a few large pages the advice would cover nothing worth a system call.
constexpr std::size_t kWorthAdvising = std::size_t{8} << 20;

}  // namespace

void reserve_large_text(std::string& text, std::size_t room) {
  text.reserve(room);
#ifdef MADV_HUGEPAGE
  if (text.capacity() < kWorthAdvising) return;
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t end = begin + text.capacity();
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = end & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace korvane
