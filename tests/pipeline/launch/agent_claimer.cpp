// agent_claimer <owner> <kind> <claimed file>: another korvane window that
// claims an agent owner. It claims, writes <claimed file>, and holds the claim
// until its standard input closes.
// Exit 0 after holding it, 1 when another process holds it, 2 when the claim
// failed (printed), 64 on bad usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "store/state/agent_claim.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: agent_claimer <owner> <kind> <claimed file>\n", stderr);
    return 64;
  }
  auto claim = korvane::state::claim_agent({argv[1], argv[2]});
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().c_str());
    return 2;
  }
  if (!*claim) return 1;
  std::ofstream(argv[3]) << "claimed\n";
  std::string ignored;
  while (std::getline(std::cin, ignored)) {}
  return 0;
}
