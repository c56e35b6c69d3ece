// Labels of the auto-heal commit scopes.
#include "store/state/sync_commit_scope.h"

namespace korvane::state {

std::string sync_commit_scope_label(const SyncCommitScope& scope) {
  switch (scope.kind) {
    case SyncCommitScope::Kind::backlog: return "backlog";
    case SyncCommitScope::Kind::task: return "task " + scope.task_id;
    case SyncCommitScope::Kind::scaffold: return "scaffold";
    case SyncCommitScope::Kind::mixed: return "mixed";
  }
  // Every enumerator returns above, so this is reached only by a kind holding some other value,
  // and such a scope still gets a usable label.
  return "mixed";
}

}  // namespace korvane::state
