// Refused pushes sorted by what git and the hosting side say, first match winning.
#include "git/readiness/push_rejection.h"

#include <gtest/gtest.h>

namespace korvane::readiness {
namespace {

TEST(PushRejection, FirstMatchWins) {
  struct Case {
    const char* text;
    PushRejection kind;
  };
  const Case cases[] = {
      {"remote: error: GH006: Protected branch update failed\nChanges must be made through a pull request.",
       PushRejection::pull_request_required},
      // The pull-request words are tried before the refusals, in any letter case.
      {"remote: error: PROTECTED BRANCH update failed for refs/heads/main.\n"
       "remote: error: changes MUST be made through a Pull Request.",
       PushRejection::pull_request_required},
      {"error: Changes must be made through a pull request.", PushRejection::pull_request_required},
      {"! [remote rejected] main -> main (protected branch hook declined)", PushRejection::denied},
      {"Permission to acme/app.git denied to someone. fatal: Authentication failed", PushRejection::denied},
      {"remote: You are not allowed to push code to this project.", PushRejection::denied},
      {"ERROR: This repository is READ-ONLY", PushRejection::denied},
      {"fatal: could not read Username for 'https://github.com': terminal prompts disabled",
       PushRejection::auth_missing},
      {"git@github.com: Permission denied (publickey).", PushRejection::auth_missing},
      {"remote: Invalid credentials", PushRejection::auth_missing},
      {"The requested URL returned error: 403", PushRejection::auth_missing},
      {"The requested URL returned error: 401", PushRejection::auth_missing},
      {"sh: 1: gh: command not found", PushRejection::auth_missing},
      {"! [rejected] main -> main (fetch first)", PushRejection::unknown},
      {"", PushRejection::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_push_rejection(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace korvane::readiness
