// A busy team on one bare remote, for the convergence test and its benchmark:
// several back ends, each with its own clone, home folder, git identity,
// application state and sync orchestrator, doing random work from a fixed seed
// (creating tasks, adding notes to their own and each other's tasks) and
// syncing only when told to, as "Sync now" does. Nothing runs on a timer: a
// sync round ends when the loop says it has handled the requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace korvane::state {
class AppState;
}

namespace korvane::sync {
class SyncOrchestratorHandle;
}

namespace korvane::sync_team {

struct Builder {
  std::string name;
  std::filesystem::path checkout;
  std::filesystem::path home;
  std::shared_ptr<state::AppState> state;
  std::shared_ptr<sync::SyncOrchestratorHandle> orchestrator;
};

struct WorkMix {
  std::uint32_t seed = 56;
  int steps = 60;           // tasks and notes in all
  int sync_every = 6;       // a random builder syncs after this many steps
  int create_percent = 35;  // the rest of the steps add a note
  // Steps after which a collaborator using plain git amends origin's tip
  // (`git commit --amend && git push -f` with a source change), and after
  // which they force-add run files of their own (`git add -f`) and push.
  std::vector<int> rewrite_after;
  std::vector<int> force_add_after;
};

class Team {
 public:
  // Makes the remote, the lead's first commit with a shared project folder,
  // and `builders` clones with their back ends. An error text when git fails.
  static std::optional<std::string> set_up(Team& team, const std::filesystem::path& root, int builders);
  ~Team();

  // The random work, syncs in between included. An error text on the first failure.
  std::optional<std::string> work(const WorkMix& mix);
  // One "Sync now" by each builder in turn, each waited for.
  std::optional<std::string> sync_round();
  // One "Sync now" by the builder at `index`, waited for.
  std::optional<std::string> sync_now(std::size_t index) { return sync_now(builders_[index]); }
  // A task made by the builder at `index` as the create_task command does; its
  // id in `id`. An error text when it cannot be made.
  std::optional<std::string> new_task(std::size_t index, std::string& id);
  // Empty when every builder and the remote hold every task and note once,
  // no builder holds a conflict or is diverged and the remote holds no
  // checkout's run files; else what is wrong, one line each.
  std::vector<std::string> differences() const;

  const std::vector<Builder>& builders() const { return builders_; }
  const std::filesystem::path& origin() const { return origin_; }
  std::size_t task_count() const { return tasks_.size(); }
  std::size_t note_count() const;

 private:
  std::optional<std::string> sync_now(Builder& builder);
  std::optional<std::string> create_task(Builder& builder, int number);
  std::optional<std::string> add_note(Builder& builder, std::mt19937& random, int number);
  // The collaborator's clone brought to origin's tip, made on first use.
  std::optional<std::string> collaborator_at_origin();
  std::optional<std::string> collaborator_rewrites(int number);
  std::optional<std::string> collaborator_force_adds(int number);
  std::vector<std::string> differences_in(const std::filesystem::path& korvane, const std::string& where) const;

  std::filesystem::path root_;
  std::filesystem::path origin_;
  std::vector<Builder> builders_;
  std::set<std::string> tasks_;                         // every id created
  std::string last_created_;                            // the id create_task made last
  std::map<std::string, std::set<std::string>> notes_;  // task id -> note ids
};

}  // namespace korvane::sync_team
