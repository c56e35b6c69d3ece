// Reads /proc/self/smaps for the mappings of one file and lets go of the clean ones.
#include "platform/code_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace korvane::platform {
namespace {

struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool writable = false;
  bool shared = false;
  std::size_t rss_kib = 0;
  // The pages this process wrote (private copies): a page dirty in the file's cache but
  // never written here counts as Private_Dirty too, so only this count tells them apart.
  std::size_t anonymous_kib = 0;
};

std::size_t field_kib(const std::string& line) {
  std::istringstream fields(line.substr(line.find(':') + 1));
  std::size_t kib = 0;
  fields >> kib;
  return kib;
}

// A regular file's mapping, by the kernel's name for it: no device, shared memory or file since deleted.
bool names_a_file(const std::string& name) {
  return name.starts_with('/') && !name.starts_with("/dev/") && !name.starts_with("/memfd:") &&
         !name.starts_with("/SYSV") && !name.ends_with(" (deleted)");
}

template <typename Wanted>
std::vector<Mapping> mappings_where(Wanted wanted) {
  std::vector<Mapping> found;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool ours = false;
  while (std::getline(smaps, line)) {
    auto dash = line.find('-');
    auto space = line.find(' ');
    bool header = dash != std::string::npos && space != std::string::npos && dash < space &&
                  line.find(':') > space;  // "start-end perms offset dev inode path"
    if (header) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, name;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields >> std::ws, name);
      ours = wanted(name);
      if (!ours) continue;
      Mapping mapping;
      mapping.start = std::strtoull(range.c_str(), nullptr, 16);
      mapping.end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
      mapping.writable = perms.size() > 1 && perms[1] == 'w';
      mapping.shared = perms.size() > 3 && perms[3] == 's';
      found.push_back(mapping);
      continue;
    }
    if (!ours || found.empty()) continue;
    if (line.starts_with("Rss:")) found.back().rss_kib = field_kib(line);
    if (line.starts_with("Anonymous:")) found.back().anonymous_kib = field_kib(line);
  }
  return found;
}

std::size_t drop_clean(const std::vector<Mapping>& mappings) {
  std::size_t dropped = 0;
  for (const Mapping& mapping : mappings) {
    if (mapping.writable || mapping.shared || mapping.anonymous_kib > 0 || mapping.rss_kib == 0) continue;
    if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0)
      dropped += mapping.rss_kib;
  }
  return dropped;
}

}  // namespace

std::size_t drop_clean_file_pages(const std::string& path) {
  return drop_clean(mappings_where([&](const std::string& name) { return name == path; }));
}

std::size_t drop_every_clean_file_page() { return drop_clean(mappings_where(names_a_file)); }

}  // namespace korvane::platform
