// sync_lock_holder <folder> <ready file> <release file>: takes the project sync
// lock of <folder>, creates <ready file>, and holds the lock until <release
// file> appears (at most 30 seconds). Exit 0 after holding, 2 when the lock
// could not be had.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "git/worktree/sync_lock.h"

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  auto guard = korvane::worktree::acquire_sync_lock(argv[1]);
  if (!guard) {
    std::fprintf(stderr, "%s\n", guard.error().c_str());
    return 2;
  }
  std::ofstream(argv[2]).put('x');
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(argv[3]) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
