// review_checkout_preparer <project root> <base branch> <start file>: a second
// korvane window's review start for the checkout tests. It waits for <start
// file> (so the windows start at once), then prepares the review checkout and
// prints the commit it was pinned to.
// Exit 0 on success, 1 with the error printed, 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "reviews/store/review_checkout.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: review_checkout_preparer <root> <branch> <start file>\n", stderr);
    return 64;
  }
  while (!std::filesystem::exists(argv[3])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto prepared = korvane::reviews::prepare_review_checkout(argv[1], argv[2], std::nullopt, {});
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    return 1;
  }
  std::printf("%s\n", prepared->commit.c_str());
  return 0;
}
