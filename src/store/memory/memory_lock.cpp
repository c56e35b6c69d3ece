// The memory folder's keyed lock.
#include "store/memory/memory_lock.h"

#include "store/memory/memory_store.h"

namespace korvane::memory {

Result<MemoryLock> lock_memory(const std::filesystem::path& root) {
  // The folder stands for every file in it; it need not exist yet.
  state::KeyedFileLock held = KORVANE_TRY(state::lock_guarded_path(memory_folder(root)));
  return MemoryLock(root, std::move(held));
}

}  // namespace korvane::memory
