// Dropping a file's clean pages: the pages leave the process and come back from the file, and
// a mapping with written pages keeps what was written.
#include "platform/code_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using korvane::support::TempFolder;

constexpr std::size_t kPages = 64;

// The mapping's resident pages, from its Rss (mincore would report the page cache instead).
std::size_t resident_pages(const void* start) {
  std::ifstream smaps("/proc/self/smaps");
  char header[32];
  std::snprintf(header, sizeof header, "%lx-", reinterpret_cast<unsigned long>(start));
  std::string line;
  bool ours = false;
  while (std::getline(smaps, line)) {
    if (line.find('-') != std::string::npos && line.find(' ') > line.find('-') && line.find(':') > line.find(' '))
      ours = line.starts_with(header);
    else if (ours && line.starts_with("Rss:"))
      return std::stoul(line.substr(4)) * 1024 / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  }
  return 0;
}

struct MappedFile {
  std::string path;
  std::size_t length;
  char* clean = nullptr;    // read-only, only read
  char* written = nullptr;  // written through a private copy, then made read-only
};

MappedFile map_twice(const fs::path& folder) {
  MappedFile file{(folder / "code.bin").string(), kPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))};
  {
    std::ofstream out(file.path, std::ios::binary);
    std::string bytes(file.length, 'f');
    out << bytes;
  }
  int fd = open(file.path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  file.clean = static_cast<char*>(mmap(nullptr, file.length, PROT_READ, MAP_PRIVATE, fd, 0));
  file.written = static_cast<char*>(mmap(nullptr, file.length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
  close(fd);
  EXPECT_NE(file.clean, MAP_FAILED);
  EXPECT_NE(file.written, MAP_FAILED);
  volatile char sum = 0;
  for (std::size_t at = 0; at < file.length; at += 4096) sum = sum + file.clean[at] + file.written[at];
  file.written[0] = 'w';  // as the loader writes relocations, then seals the page read-only
  mprotect(file.written, file.length, PROT_READ);
  return file;
}

TEST(CodePages, DropsCleanMappingsAndKeepsWrittenOnes) {
  TempFolder folder;
  MappedFile file = map_twice(folder.path());
  ASSERT_EQ(resident_pages(file.clean), kPages);

  std::size_t dropped_kib = drop_clean_file_pages(file.path);

  EXPECT_EQ(resident_pages(file.clean), 0u);
  EXPECT_EQ(dropped_kib, file.length / 1024);
  // The written mapping is whole: its written byte and the pages around it stay.
  EXPECT_EQ(file.written[0], 'w');
  EXPECT_EQ(resident_pages(file.written), kPages);
  // The dropped pages come back from the file on the next read.
  EXPECT_EQ(file.clean[0], 'f');
  EXPECT_EQ(file.clean[file.length - 1], 'f');
  munmap(file.clean, file.length);
  munmap(file.written, file.length);
  EXPECT_EQ(drop_clean_file_pages("/no/such/file"), 0u);
}

TEST(CodePages, EveryFileIsDroppedButWrittenAndDeletedOnes) {
  TempFolder folder;
  MappedFile file = map_twice(folder.path());
  // A file removed since it was mapped: its pages could not come back from a path.
  fs::create_directories(folder.path() / "gone");
  MappedFile gone = map_twice(folder.path() / "gone");
  fs::remove(gone.path);
  ASSERT_EQ(resident_pages(file.clean), kPages);
  ASSERT_EQ(resident_pages(gone.clean), kPages);

  EXPECT_GE(drop_every_clean_file_page(), file.length / 1024);

  EXPECT_EQ(resident_pages(file.clean), 0u);
  EXPECT_EQ(resident_pages(file.written), kPages);
  EXPECT_EQ(resident_pages(gone.clean), kPages);
  EXPECT_EQ(file.clean[file.length - 1], 'f');
  EXPECT_EQ(file.written[0], 'w');
  for (char* mapping : {file.clean, file.written, gone.clean, gone.written}) munmap(mapping, file.length);
}

}  // namespace
}  // namespace korvane::platform
