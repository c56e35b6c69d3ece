// The busy team: set-up, random work, sync rounds and the final comparison.
#include "git/sync_team/team_scenario.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "base/read_text_file.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "store/config/project_scaffold.h"
#include "records/actions/actions_json.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_handle.h"
#include "git/sync/orchestrator_loop.h"
#include "git/worktree/git_runner.h"

namespace korvane::sync_team {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A wait that only ends a stuck run; no step depends on it passing quickly.
constexpr auto kStuckLimit = 300s;

// Builds a team on one bare remote, drives it with seeded random work and compares the outcome
// with what was recorded on the way. set_up makes the origin, the lead's first commit and one
// clone with a running orchestrator per builder. The work steps note the ids they create in tasks_
// and notes_, and differences later looks for those ids in each checkout and in a fresh clone of
// the origin. Syncs are requests to an orchestrator, followed by a wait until it has handled them.
// Steps answer nullopt on success and otherwise a text saying what failed, which callers pass
// upwards.
std::optional<std::string> git(const fs::path& folder, std::vector<std::string> args) {
  const std::string shown = args.empty() ? std::string() : args.front();
  auto output =
      worktree::run_git_call({.folder = folder, .args = std::move(args), .limits = worktree::GitTimeLimits{}});
  if (!output) return "git " + shown + " could not start: " + output.error();
  if (!output->ok()) return "git " + shown + " failed in " + folder.string() + ": " + output->err();
  return std::nullopt;
}

// Creates the missing parent folders and replaces an existing file.
std::optional<std::string> write_file(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return "cannot create " + path.parent_path().string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot write " + path.string();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the condition so that the file is closed after a short write too. Its
  // result counts because buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && written ? std::nullopt : std::optional<std::string>("cannot write " + path.string());
}

// Both timers are set to a day, far beyond a test run, so syncs happen when a test asks for them
// and not in the middle of its steps. The empty sleep lets commit retries follow one another
// without a pause.
sync::SyncOrchestratorConfig on_request_only() {
  sync::SyncOrchestratorConfig config{
      .timing = {.remote_limit = 120s, .lock_wait = 30s, .local_limits = worktree::GitTimeLimits{}}};
  config.poll_interval = std::chrono::hours(24);
  config.artifact_commit_max_delay = std::chrono::hours(24);
  config.auto_push_enabled = std::make_shared<std::atomic<bool>>(true);
  config.commit_retry_sleep = [](std::chrono::milliseconds) {};
  return config;
}

// Sends a marker behind the requests already queued and waits until it is answered, so the caller
// may then look at their results. The promise is shared because the orchestrator may still hold
// the request after this wait has given up. A marker that is never answered ends as the "stuck"
// text after 300 s instead of a hang.
std::optional<std::string> drained(sync::SyncOrchestratorHandle& handle, const std::string& who) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> handled = done->get_future();
  if (!handle.sender().send(sync::Drained{done})) return who + ": the orchestrator refused a request";
  if (handled.wait_for(kStuckLimit) != std::future_status::ready) return who + ": the orchestrator is stuck";
  return std::nullopt;
}

// Lists the ids of folders that hold a task.md; a missing tasks folder gives an empty list. The
// sort matters because directory order is unspecified and add_note picks from this list by
// position.
std::vector<std::string> task_folders(const fs::path& tasks) {
  std::vector<std::string> ids;
  std::error_code error;
  for (fs::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory() && fs::exists(it->path() / "task.md")) ids.push_back(it->path().filename().string());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// The order is fixed: the origin must exist before the lead pushes, and main must be on it before
// a builder can clone it. On a failure the builders finished so far stay in the team, and its
// destructor shuts them down.
std::optional<std::string> Team::set_up(Team& team, const fs::path& root, int builders) {
  team.root_ = root;
  team.origin_ = root / "origin.git";
  if (auto failed = git(root, {"init", "-q", "--bare", team.origin_.string()})) return failed;
  // Points the bare repository at main before that branch exists, so the clones check out main
  // whatever default branch name git has here.
  if (auto failed = git(team.origin_, {"symbolic-ref", "HEAD", "refs/heads/main"})) return failed;

  // The team lead shares the project folder: it is not in the root ignore file.
  const fs::path lead = root / "lead";
  fs::create_directories(lead);
  for (std::vector<std::string> step :
       std::vector<std::vector<std::string>>{{"init", "-q", "-b", "main"},
                                             {"config", "user.name", "Team Lead"},
                                             {"config", "user.email", "lead@korvane.invalid"},
                                             {"config", "commit.gpgsign", "false"}}) {
    if (auto failed = git(lead, step)) return failed;
  }
  if (auto failed = write_file(lead / "README.md", "the product\n")) return failed;
  if (auto failed = write_file(lead / ".korvane/config.yaml", "defaults:\n  base_branch: main\n")) return failed;
  if (auto scaffolded = config::scaffold_korvane_dir(lead / ".korvane"); !scaffolded) return scaffolded.error();
  // Commits the project folder together with the product's files; the push is what creates main on
  // the origin.
  for (std::vector<std::string> step :
       std::vector<std::vector<std::string>>{{"add", "-A"},
                                             {"commit", "-q", "-m", "share the project folder"},
                                             {"remote", "add", "origin", team.origin_.string()},
                                             {"push", "-q", "origin", "main"}}) {
    if (auto failed = git(lead, step)) return failed;
  }

  // Names count from 1 and indexes from 0: builders()[1] is "builder-2", with "home-2" as its home
  // folder.
  for (int i = 0; i < builders; ++i) {
    Builder builder;
    builder.name = "builder-" + std::to_string(i + 1);
    builder.checkout = root / builder.name;
    builder.home = root / ("home-" + std::to_string(i + 1));
    fs::create_directories(builder.home);
    if (auto failed = git(root, {"clone", "-q", team.origin_.string(), builder.checkout.string()})) return failed;
    // Each clone gets an identity of its own in its local configuration, so commits can be told
    // apart by builder and do not depend on the machine's git settings.
    for (std::vector<std::string> step :
         std::vector<std::vector<std::string>>{{"config", "user.name", "Builder " + std::to_string(i + 1)},
                                               {"config", "user.email", builder.name + "@korvane.invalid"},
                                               {"config", "commit.gpgsign", "false"}}) {
      if (auto failed = git(builder.checkout, step)) return failed;
    }
    // What each checkout's start-up set-up job writes for itself.
    if (auto failed = write_file(builder.checkout / ".korvane/project-profile/status.json",
                                 "{\"status\":\"failed\",\"startedAt\":\"2026-01-0" + std::to_string(i + 1) +
                                     "T00:00:00Z\",\"error\":\"signin_unconfirmed:timeout\"}\n")) {
      return failed;
    }
    builder.state = state::AppState::create();
    if (auto opened = builder.state->set_repo_path(builder.checkout); !opened) return opened.error();
    // The handle is kept in two places: in the builder, for the syncs asked for here, and in the
    // app state, which is all that create_task passes on when it requests a commit.
    builder.orchestrator =
        sync::spawn_sync_orchestrator(builder.checkout, std::string("main"), on_request_only(), nullptr, {});
    *builder.state->sync_orchestrator.lock() = builder.orchestrator;
    // The start-up pull has run once this is answered.
    if (auto failed = drained(*builder.orchestrator, builder.name)) return failed;
    // A builder joins the team only after its orchestrator has answered, so the steps that follow
    // never meet one still busy with its start-up pull.
    team.builders_.push_back(std::move(builder));
  }
  return std::nullopt;
}

// Ends the orchestrators one after the other, waiting up to 300 s for each. The results are
// dropped because a destructor has nobody to report to. The loops work inside the checkouts, so
// the team has to go before its folder is removed.
Team::~Team() {
  for (Builder& builder : builders_) {
    if (!builder.orchestrator) continue;
    (void)builder.orchestrator->sender().send(sync::Shutdown{});
    (void)builder.orchestrator->wait_ended(kStuckLimit);
  }
}

// The pull is queued before the push, so that the other builders' commits are merged first and the
// push is not turned away for lacking them. If the pull is refused, the push is not sent. The
// marker from drained comes last and so covers both.
std::optional<std::string> Team::sync_now(Builder& builder) {
  // What the trigger_sync command queues.
  if (!builder.orchestrator->sender().send(sync::PullRequest{"trigger_sync"}) ||
      !builder.orchestrator->sender().send(sync::PushRequest{"trigger_sync"})) {
    return builder.name + ": the orchestrator refused trigger_sync";
  }
  return drained(*builder.orchestrator, builder.name);
}

// Writes the task's files before asking for the commit, so the request finds something to commit.
// The number only goes into the title; the id comes from the created task and is recorded for the
// final comparison.
std::optional<std::string> Team::create_task(Builder& builder, int number) {
  creation::NewTaskInput input{.title = "Task " + std::to_string(number) + " of " + builder.name,
                               .type = "task",
                               .priority = "normal",
                               .source = "manual"};
  auto created = creation::write_new_task_files(*builder.state, builder.checkout / ".korvane" / "tasks", input);
  if (!created) return builder.name + ": " + created.error();
  // insert reports false for an id already in the set, which turns a repeated id into a failure
  // here rather than a puzzling count later.
  if (!tasks_.insert(created->id).second) return "task id " + created->id + " was made twice";
  // As the create_task command does.
  sync::request_task_artifact_commit(*builder.state, created->id, "create");
  last_created_ = created->id;
  return std::nullopt;
}

// The title number is one more than the tasks made so far by the whole team: after two tasks the
// next is "Task 3 of ...". index must be below the number of builders. On a failure id keeps its
// old value.
std::optional<std::string> Team::new_task(std::size_t index, std::string& id) {
  if (auto failed = create_task(builders_[index], static_cast<int>(tasks_.size()) + 1)) return failed;
  id = last_created_;
  return std::nullopt;
}

// Adds a note to a random task that this checkout can see, which includes other builders' tasks
// once they have been pulled. With no task there yet, it creates one instead, so the step still
// does some work.
std::optional<std::string> Team::add_note(Builder& builder, std::mt19937& random, int number) {
  const std::vector<std::string> visible = task_folders(builder.checkout / ".korvane" / "tasks");
  if (visible.empty()) return create_task(builder, number);
  const std::string& task = visible[random() % visible.size()];
  auto note = stage_pipeline::append_discussion(builder.checkout / ".korvane" / "tasks" / task,
                                                {.task_id = task,
                                                 .artifact_path = "task.md",
                                                 .section_id = "overview",
                                                 .parent_id = std::nullopt,
                                                 .author_id = builder.name,
                                                 .author_name = builder.name,
                                                 .body = "note " + std::to_string(number) + " by " + builder.name});
  if (!note) return builder.name + ": " + note.error();
  // No request: only the scan of a triggered sync finds a note.
  if (!notes_[task].insert(note->id).second) return "note id " + note->id + " was made twice";
  return std::nullopt;
}

// Brings the collaborator's clone to the origin's current tip, creating and configuring it on
// first use. The hard reset drops whatever the clone had on its own branch, so a later rewrite or
// commit starts from what the builders last pushed.
std::optional<std::string> Team::collaborator_at_origin() {
  const fs::path clone = root_ / "collaborator";
  if (!fs::exists(clone)) {
    if (auto failed = git(root_, {"clone", "-q", origin_.string(), clone.string()})) return failed;
    for (std::vector<std::string> step :
         std::vector<std::vector<std::string>>{{"config", "user.name", "Collaborator"},
                                               {"config", "user.email", "collaborator@korvane.invalid"},
                                               {"config", "commit.gpgsign", "false"}}) {
      if (auto failed = git(clone, step)) return failed;
    }
  }
  if (auto failed = git(clone, {"fetch", "-q", "origin"})) return failed;
  return git(clone, {"reset", "-q", "--hard", "origin/main"});
}

// Replaces the origin's tip, which may be a builder's commit, with an amended one that also
// changes src/app.txt. Builders that already have the old tip then hold a commit the remote no
// longer has.
std::optional<std::string> Team::collaborator_rewrites(int number) {
  if (auto failed = collaborator_at_origin()) return failed;
  const fs::path clone = root_ / "collaborator";
  if (auto failed = write_file(clone / "src/app.txt", "amended at step " + std::to_string(number) + "\n")) {
    return failed;
  }
  if (auto failed = git(clone, {"add", "--", "src/app.txt"})) return failed;
  if (auto failed = git(clone, {"commit", "-q", "--amend", "--no-edit"})) return failed;
  // The amended commit does not descend from the old tip, so the origin would reject this push
  // without -f.
  return git(clone, {"push", "-q", "-f", "origin", "main"});
}

// Commits files that belong to a single checkout, as an ordinary commit on top of the tip, so the
// push needs no force. status.json is the sharpest case: set_up gave each builder its own text for
// that path, and the next pull meets the collaborator's.
std::optional<std::string> Team::collaborator_force_adds(int number) {
  if (auto failed = collaborator_at_origin()) return failed;
  const fs::path clone = root_ / "collaborator";
  for (const char* run_file :
       {".korvane/.mcp-port", ".korvane/sync-log.json", ".korvane/project-profile/status.json"}) {
    if (auto failed = write_file(clone / run_file, "1\ncollaborator-token\n")) return failed;
    // The -f takes the file in even where an ignore rule covers it; a plain add would refuse such
    // a path.
    if (auto failed = git(clone, {"add", "-f", "--", run_file})) return failed;
  }
  if (auto failed = git(clone, {"commit", "-q", "-m", "run files, step " + std::to_string(number)})) return failed;
  return git(clone, {"push", "-q", "origin", "main"});
}

// The generator's sequence is fixed by the C++ standard, so one seed gives the same draws on each
// platform. Adding, removing or reordering a draw changes everything after it. sync_every must not
// be zero, as it is a divisor below.
std::optional<std::string> Team::work(const WorkMix& mix) {
  std::mt19937 random(mix.seed);
  const auto listed = [](const std::vector<int>& steps, int step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  };
  for (int step = 1; step <= mix.steps; ++step) {
    Builder& builder = builders_[random() % builders_.size()];
    // The draw lies in 0 to 99, so a create_percent of 35 makes a task for 0 to 34 and adds a note
    // for the rest.
    const bool create = static_cast<int>(random() % 100) < mix.create_percent;
    if (auto failed = create ? create_task(builder, step) : add_note(builder, random, step)) return failed;
    // Steps count from 1, and the collaborator acts after the step's own work but before its sync.
    // With rewrites after 22 and 44 and a sync every 5 steps, the first syncs to meet them are at
    // 25 and 45.
    if (listed(mix.rewrite_after, step)) {
      if (auto failed = collaborator_rewrites(step)) return "the collaborator's rewrite: " + *failed;
    }
    if (listed(mix.force_add_after, step)) {
      if (auto failed = collaborator_force_adds(step)) return "the collaborator's force-add: " + *failed;
    }
    if (step % mix.sync_every == 0) {
      // The syncing builder is drawn anew, so it need not be the one that just worked, and
      // unsynced work can pile up in the others.
      if (auto failed = sync_now(builders_[random() % builders_.size()])) return failed;
    }
  }
  return std::nullopt;
}

// The builders sync one after another, so one round is not enough: the first has pulled before the
// last pushes, and sees that work in the next round.
std::optional<std::string> Team::sync_round() {
  for (Builder& builder : builders_) {
    if (auto failed = sync_now(builder)) return failed;
  }
  return std::nullopt;
}

std::size_t Team::note_count() const {
  std::size_t count = 0;
  for (const auto& [task, ids] : notes_) count += ids.size();
  return count;
}

// Checks in one direction: what the team recorded must be in the folder, while extra tasks or
// notes found there are not reported.
std::vector<std::string> Team::differences_in(const fs::path& korvane, const std::string& where) const {
  std::vector<std::string> found;
  for (const std::string& task : tasks_) {
    if (!fs::exists(korvane / "tasks" / task / "task.md")) found.push_back(where + " lacks task " + task);
  }
  for (const auto& [task, ids] : notes_) {
    // An unreadable notes file gives one line for the task, instead of one line for each note it
    // should hold.
    auto actions = stage_pipeline::read_actions_json(korvane / "tasks" / task);
    if (!actions) {
      found.push_back(where + ": " + task + ": " + actions.error());
      continue;
    }
    std::map<std::string, int> held;
    // Counts per id, because a merge could keep both sides' copy of a note; merely finding the id
    // would not show that.
    for (const auto& note : actions->discussions) ++held[note.id];
    for (const std::string& id : ids) {
      // Indexing the map adds a zero for an unknown id, so a lost note reads as 0 here and as not
      // doubled on the next line.
      if (held[id] == 0) found.push_back(where + " lacks note " + id + " of " + task);
      if (held[id] > 1) found.push_back(where + " holds note " + id + " of " + task + " twice");
    }
  }
  return found;
}

// Meant to be called once the syncs have been answered, as it reads the checkouts while the
// orchestrators still exist. An empty list means that no difference was found.
std::vector<std::string> Team::differences() const {
  std::vector<std::string> found;
  for (const Builder& builder : builders_) {
    const auto more = differences_in(builder.checkout / ".korvane", builder.name);
    found.insert(found.end(), more.begin(), more.end());
    const auto status = sync::sync_status_snapshot(*builder.orchestrator->status());
    // last_sync may be unset, and its type must be checked before std::get, which throws on
    // another alternative.
    if (status && status->last_sync && std::holds_alternative<records::outcome::Conflict>(*status->last_sync)) {
      const auto& conflict = std::get<records::outcome::Conflict>(*status->last_sync);
      found.push_back(builder.name + " holds a conflict: " + conflict.message);
    }
    if (status && status->diverged) found.push_back(builder.name + " is diverged from the remote");
  }
  // The origin is bare and has no files to look at, so a fresh clone shows what it holds. An
  // earlier copy is removed first, because git will not clone into a folder that is not empty.
  const fs::path remote_copy = root_ / "remote-copy";
  std::error_code ignored;
  fs::remove_all(remote_copy, ignored);
  if (auto failed = git(root_, {"clone", "-q", origin_.string(), remote_copy.string()})) {
    found.push_back(*failed);
    // Without the clone the remote cannot be compared, but the builders' differences found so far
    // are still returned.
    return found;
  }
  const auto more = differences_in(remote_copy / ".korvane", "the remote");
  found.insert(found.end(), more.begin(), more.end());
  // These are the paths collaborator_force_adds commits, so after such a step the syncs must have
  // taken them off the remote again. Without one, the check shows that no builder shared its own
  // copy.
  for (const char* run_file :
       {".korvane/project-profile/status.json", ".korvane/.mcp-port", ".korvane/sync-log.json"}) {
    if (fs::exists(remote_copy / run_file))
      found.push_back(std::string("the remote holds a checkout's own ") + run_file);
  }
  return found;
}

}  // namespace korvane::sync_team
