// Test stand-in for the launcher's hook path: the guards, and nothing else.
#include "guards/hook_dispatch.h"

int main(int argc, char** argv) {
  if (auto exit_code = korvane::guards::run_hook_guards(argc, argv)) return *exit_code;
  return 1;
}
