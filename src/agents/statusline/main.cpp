// korvane-statusline: stores the agent CLI's session report for the context
// gauge. Prints nothing and exits 0 on every path, so the status line stays empty.
#include <cstdlib>

#include <unistd.h>

#include "agents/statusline/context_report.h"
#include "agents/statusline/report_input.h"
#include "agents/statusline/statusline_run.h"

int main() {
  using namespace korvane::statusline;
  try {
    const auto input = read_report_input(STDIN_FILENO);
    run_statusline(input, std::getenv("KORVANE_CONTEXT_DIR"), &clock_unix_seconds);
  } catch (...) {
    // Out of memory on a huge report: end quietly like every other failure.
  }
  return 0;
}
