// The seconds each group of browser scenarios took in a measured run, which the shards are
// balanced by (shards.mjs): two runners side by side on 8 cores, busy with builds beside them.
// The first group counts the build of the terminal harness its runner makes. Only the
// proportions matter. A runner prints its part of this record at its end ("group seconds:");
// a group missing here weighs its scenarios at the mean of the others.
export const groupSecondsMeasured = {
  "start-up and road": 278,
  "architecture.e2e.mjs": 29,
  "backlog.e2e.mjs": 43,
  "collaboration.e2e.mjs": 19,
  "design.e2e.mjs": 16,
  "firstTask.e2e.mjs": 36,
  "implementation.e2e.mjs": 20,
  "keyboardFocus.e2e.mjs": 28,
  "memory.e2e.mjs": 15,
  "motion.e2e.mjs": 37,
  "onboarding.e2e.mjs": 73,
  "pullRequests.e2e.mjs": 32,
  "readiness.e2e.mjs": 51,
  "release.e2e.mjs": 38,
  "review.e2e.mjs": 18,
  "reviews.e2e.mjs": 24,
  "reviewsCounting.e2e.mjs": 23,
  "reviewsWizard.e2e.mjs": 43,
  "runState.e2e.mjs": 16,
  "runTerminal.e2e.mjs": 10,
  "scope.e2e.mjs": 18,
  "sessions.e2e.mjs": 48,
  "settings.e2e.mjs": 19,
  "speed.e2e.mjs": 10,
  "taskEdges.e2e.mjs": 45,
  "terminalFace.e2e.mjs": 40,
  "views.e2e.mjs": 28,
  "wholeRoad.e2e.mjs": 20,
  "worktreeAssetNotes.e2e.mjs": 13,
  sync: 32,
};
