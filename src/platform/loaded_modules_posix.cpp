// The loaded modules through dl_iterate_phdr and their ELF build-id notes.
#include "platform/loaded_modules.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace korvane::platform {
namespace {

// Rounds up to the next multiple of four, the padding of a note's name and descriptor: 5 gives 8,
// while 4 stays 4.
constexpr std::size_t align4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The descriptor of the NT_GNU_BUILD_ID note in one PT_NOTE segment.
std::string build_id_in(const char* notes, std::size_t size) {
  std::size_t at = 0;
  while (at + sizeof(ElfW(Nhdr)) <= size) {
    const auto* header = reinterpret_cast<const ElfW(Nhdr)*>(notes + at);
    const std::size_t name_at = at + sizeof(ElfW(Nhdr));
    const std::size_t desc_at = name_at + align4(header->n_namesz);
    const std::size_t next = desc_at + align4(header->n_descsz);
    // A note whose stated lengths run past the segment ends the walk before its name or descriptor
    // is read.
    if (next > size) break;
    // The name length of 4 counts the closing NUL, so just three letters are compared.
    if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4 && std::string_view(notes + name_at, 3) == "GNU") {
      return std::string(notes + desc_at, header->n_descsz);
    }
    at = next;
  }
  return {};
}

// Called by dl_iterate_phdr for each module; returning 0 keeps the iteration going, also for a
// module that is skipped.
int add_module(dl_phdr_info* info, std::size_t, void* data) {
  auto& modules = *static_cast<std::vector<LoadedModule>*>(data);
  // Inverted start values: without a PT_LOAD segment `low` stays above `high`, and the module is
  // left out.
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  std::string build_id;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD) {
      low = std::min<std::uintptr_t>(low, info->dlpi_addr + segment.p_vaddr);
      high = std::max<std::uintptr_t>(high, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    } else if (segment.p_type == PT_NOTE && build_id.empty()) {
      build_id = build_id_in(reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
    }
  }
  if (low >= high) return 0;
  std::string path = info->dlpi_name ? info->dlpi_name : "";
  // The loader gives the program an empty name, so the first entry takes its path from /proc; a
  // failed read leaves it empty.
  if (path.empty() && modules.empty()) {
    std::error_code error;
    path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  }
  // The size spans gaps between segments: 0x1000-0x2000 and 0x5000-0x6000 give 0x5000.
  modules.push_back(LoadedModule{std::move(path), low, high - low, std::move(build_id)});
  return 0;
}

}  // namespace

std::vector<LoadedModule> loaded_modules() {
  std::vector<LoadedModule> modules;
  ::dl_iterate_phdr(add_module, &modules);
  return modules;
}

}  // namespace korvane::platform
