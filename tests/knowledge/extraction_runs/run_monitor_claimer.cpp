// run_monitor_claimer <.korvane> <status folder> <session id> <claimed file> <release file>:
// another korvane window whose monitor watches an extraction run. It claims the
// run, writes <claimed file>, waits for <release file>, then ends the process
// without letting go, as a crash would.
// Exit 0 after the release, 1 when the claim failed (printed), 64 on bad usage.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "store/state/state.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: run_monitor_claimer <korvane> <folder> <session> <claimed file> <release file>\n", stderr);
    return 64;
  }
  const auto state = korvane::state::AppState::create();
  auto claim = korvane::extraction_runs::claim_run_monitor(*state, argv[1], argv[2], argv[3]);
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().c_str());
    return 1;
  }
  std::ofstream(argv[4]) << "claimed\n";
  while (!std::filesystem::exists(argv[5])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::_exit(0);
}
