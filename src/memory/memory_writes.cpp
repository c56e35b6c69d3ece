// Seams of the memory store's writing operations until the store lands.
#include "memory/memory_writes.h"

#include "memory/memory_service.h"

namespace korvane::memory {

Result<StoredMemory> memory_store_insert(const platform::AppHandlePtr&, const std::filesystem::path&,
                                         std::string_view, const MemoryText&, std::string_view) {
  return fail(std::string(kMemoryNotAvailable));
}

Result<StoredMemory> memory_store_update(const platform::AppHandlePtr&, const std::filesystem::path&,
                                         std::string_view, const MemoryText&) {
  return fail(std::string(kMemoryNotAvailable));
}

Result<StoredMemory> memory_store_supersede(const platform::AppHandlePtr&, const std::filesystem::path&,
                                            std::string_view, const MemoryText&, std::string_view) {
  return fail(std::string(kMemoryNotAvailable));
}

Result<StoredMemory> memory_store_archive(const platform::AppHandlePtr&, const std::filesystem::path&,
                                          std::string_view) {
  return fail(std::string(kMemoryNotAvailable));
}

}  // namespace korvane::memory
