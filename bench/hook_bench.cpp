// Whole-process timing of the hook path and the status-line helper, run as the
// agent CLI runs them: the command line through /bin/sh -c, the request on
// stdin, stdout read to its end. Baselines /bin/true and a do-nothing C++
// program are measured in the same interleaved loop.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One command the agent CLI would run.
struct Command {
  std::string line;                      // given to /bin/sh -c
  std::string request;                   // written to stdin
  std::vector<std::string> environment;  // extra NAME=value entries
};

// The status is the raw value from waitpid, to be read through the W macros. The output is
// collected whole, because the answer is checked after the clock has stopped.
struct Outcome {
  int wait_status = -1;
  std::string out;
};

// A running process and the parent's ends of its two pipes, where -1 means closed. The command is
// borrowed, so it must outlive the child's time in pump.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::size_t written = 0;
  const Command* command = nullptr;
  Outcome outcome;
  bool done() const { return in < 0 && out < 0; }
};

// The returned pointers lead into storage, which the caller must keep alive and unchanged until
// the process has been spawned.
std::vector<char*> merged_environment(const Command& command, std::vector<std::string>& storage) {
  storage.clear();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The name keeps its '=', so an extra TMPDIR=/x replaces TMPDIR but leaves a variable called
    // TMPDIR2 alone.
    const auto name = text.substr(0, text.find('=') + 1);
    const bool replaced = std::any_of(command.environment.begin(), command.environment.end(),
                                      [&](const std::string& extra) { return extra.starts_with(name); });
    if (!replaced) storage.emplace_back(text);
  }
  storage.insert(storage.end(), command.environment.begin(), command.environment.end());
  std::vector<char*> pointers;
  // Pointers are taken once storage is complete, since a growing vector moves its strings and
  // short ones carry their text inside them.
  for (auto& entry : storage) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

Child start(const Command& command) {
  Child child;
  child.command = &command;
  int in[2], out[2];
  // Close-on-exec matters when 16 children start together: a sibling that inherited the write end
  // of another's stdin would hold it open, and that child would never see the end of its request.
  // The copies made by dup2 below do not carry the flag, so the child keeps its own 0 and 1.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Error text is discarded, so it neither mixes with the table nor fills a pipe that nobody
  // reads.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv takes pointers to writable characters, hence the local copies.
  std::string shell = "/bin/sh", dash_c = "-c", line = command.line;
  char* argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};
  std::vector<std::string> storage;
  auto envp = merged_environment(command, storage);
  // posix_spawn returns the error number instead of setting errno, which is why the message below
  // is made from the result.
  const int failed = ::posix_spawn(&child.pid, "/bin/sh", &actions, nullptr, argv, envp.data());
  // The parent then gives up the child's two ends. If it kept the write end of stdout, reading
  // would never come to an end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (failed != 0) {
    std::fprintf(stderr, "cannot start /bin/sh: %s\n", std::strerror(failed));
    std::exit(2);
  }
  // The stdin end is then made non-blocking, because a write larger than the pipe's free space
  // would otherwise hold up the loop that also serves the other children and reads their output.
  child.in = in[1];
  child.out = out[0];
  ::fcntl(child.in, F_SETFL, O_NONBLOCK);
  // Without a request, stdin is closed at once: the child sees the end of its input, and pump has
  // nothing to write for it.
  if (command.request.empty()) {
    ::close(child.in);
    child.in = -1;
  }
  return child;
}

// Feeds every child its request and reads its stdout to the end, all at once.
void pump(std::vector<Child>& children) {
  char buffer[65536];
  for (;;) {
    // Built anew on each turn, as pipes close at different times. The two lists share their index,
    // which leads from a poll result back to its child and direction.
    std::vector<pollfd> fds;
    std::vector<std::pair<Child*, bool>> owners;  // child, is stdin
    for (auto& child : children) {
      if (child.in >= 0) {
        fds.push_back({child.in, POLLOUT, 0});
        owners.emplace_back(&child, true);
      }
      if (child.out >= 0) {
        fds.push_back({child.out, POLLIN, 0});
        owners.emplace_back(&child, false);
      }
    }
    // The loop ends when both pipes of all children are closed, so a child that keeps its stdout
    // open keeps the batch waiting.
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("poll");
      std::exit(2);
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Hang-ups and errors are reported here even though they were not asked for. They need no
      // branch of their own, because the write or read below then fails or returns 0 and closes
      // the pipe.
      if (fds[i].revents == 0) continue;
      auto [child, is_stdin] = owners[i];
      if (is_stdin) {
        const std::string& request = child->command->request;
        // Continues where the last write stopped, as a pipe may take just part of it: a 10 MB
        // request goes through in many pieces.
        const ssize_t put = ::write(child->in, request.data() + child->written, request.size() - child->written);
        if (put > 0) child->written += static_cast<std::size_t>(put);
        // The pipe is full or the call was interrupted, so the child stays in the list for the
        // next turn.
        if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Closing tells the child that its request is complete. A child that stops reading early
        // makes the write fail, which ends the feeding here without counting as a fault; its
        // output and exit status decide that.
        if (put <= 0 || child->written == request.size()) {
          ::close(child->in);
          child->in = -1;
        }
      } else {
        // One read a turn for each ready child, so a talkative one cannot starve the others.
        const ssize_t got = ::read(child->out, buffer, sizeof buffer);
        if (got > 0) {
          child->outcome.out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          ::close(child->out);
          child->out = -1;
        }
      }
    }
  }
  // The end of stdout does not prove that a process has exited. Waiting here puts the exit into
  // the measured time, leaves no zombies between runs and fills in the status that outcome_ok
  // needs.
  for (auto& child : children) {
    while (::waitpid(child.pid, &child.outcome.wait_status, 0) < 0 && errno == EINTR) {}
  }
}

// Runs the commands at the same time; gives the wall time of the whole batch.
double run_batch(const std::vector<const Command*>& commands, std::vector<Outcome>& outcomes) {
  // The clock starts before the first spawn, so the cost of starting the shells is part of the
  // figure.
  const auto begin = Clock::now();
  std::vector<Child> children;
  // Keeps the vector from reallocating within the timed stretch.
  children.reserve(commands.size());
  for (const auto* command : commands) children.push_back(start(*command));
  pump(children);
  // Taken before the outcomes are moved out, so that collecting them is not timed. They come out
  // in the order of the commands.
  const auto end = Clock::now();
  outcomes.clear();
  for (auto& child : children) outcomes.push_back(std::move(child.outcome));
  return std::chrono::duration<double, std::milli>(end - begin).count();
}

// What a case's answer must look like, so a broken build is not timed as a fast one.
enum class Expect { Nothing, Deny, Stored };

// One row of the table. A wrong answer still adds its time and raises faults as well, so the row
// shows the figure together with the warning.
struct Case {
  std::string name;
  Command command;
  Expect expect = Expect::Nothing;
  fs::path stored_file;  // for Expect::Stored
  std::vector<double> times;
  int faults = 0;
};

bool outcome_ok(const Case& c, const Outcome& outcome) {
  // Exit status 0 is demanded of refusals too: they are recognised by the decision in the JSON on
  // stdout, not by the exit code.
  if (!WIFEXITED(outcome.wait_status) || WEXITSTATUS(outcome.wait_status) != 0) return false;
  switch (c.expect) {
    case Expect::Nothing: return outcome.out.empty();
    case Expect::Deny: return outcome.out.find("\"permissionDecision\":\"deny\"") != std::string::npos;
    // The mark is exactly eight characters long, the number read here. A missing file or one
    // shorter than that fails the stream test, and an untouched one still begins with the mark.
    case Expect::Stored: {
      std::ifstream in(c.stored_file, std::ios::binary);
      std::string first(8, '\0');
      in.read(first.data(), 8);
      return outcome.out.empty() && in && first != "stale...";
    }
  }
  return false;
}

void measure_once(Case& c) {
  std::vector<Outcome> outcomes;
  // The helper replaces an existing file, as it does after every turn; mark the old one.
  if (c.expect == Expect::Stored) std::ofstream(c.stored_file, std::ios::binary) << "stale...";
  // The mark was written and its stream closed before this call, so neither is in the time. The
  // answer is checked afterwards for the same reason.
  c.times.push_back(run_batch({&c.command}, outcomes));
  if (!outcome_ok(c, outcomes.front())) ++c.faults;
}

// Takes the nearest rank without interpolating: for 300 values and q = 0.95 the rank is 285, so
// index 284 of the sorted copy. With few values the high percentiles meet: 30 rounds give rank 30,
// the slowest, for p99. The lower clamp keeps q = 0 from reaching index -1.
double percentile(std::vector<double> values, double q) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void print_header() {
  std::printf("%-34s %5s %8s %8s %8s %7s %7s %7s %s\n", "case", "runs", "p50 ms", "p95 ms", "p99 ms", "p50 x", "p95 x",
              "p99 x", "");
}

// The factors divide each percentile by the do-nothing program's median, so a p95 of 3 ms against
// a median of 1.5 ms is shown as 2.00.
void print_row(const Case& c, double noop_median) {
  const double p50 = percentile(c.times, 0.50), p95 = percentile(c.times, 0.95), p99 = percentile(c.times, 0.99);
  std::printf("%-34s %5zu %8.3f %8.3f %8.3f %7.2f %7.2f %7.2f %s\n", c.name.c_str(), c.times.size(), p50, p95, p99,
              p50 / noop_median, p95 / noop_median, p99 / noop_median,
              c.faults ? ("  " + std::to_string(c.faults) + " WRONG ANSWERS").c_str() : "");
}

// Makes one word for /bin/sh. A single quote cannot be escaped inside single quotes, so the string
// is closed, an escaped quote added and the string reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// Escapes quotes and backslashes alone, so the text must hold no control characters such as
// newlines, which JSON does not allow raw.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

// A PreToolUse request for a Write of path with content of about content_bytes.
std::string write_request(const fs::path& cwd, const fs::path& path, std::size_t content_bytes) {
  std::string content;
  // This line is already escaped for JSON, so it is placed between the quotes as it stands;
  // json_string would escape it a second time. Whole lines are added, so the content exceeds the
  // wanted size by less than one line.
  const std::string line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit \\\"quoted\\\" text.\\n";
  while (content.size() < content_bytes) content += line;
  return R"({"session_id":"0f8fad5b-d9cb-469f-a165-70867728950e","transcript_path":)" +
         json_string((cwd / "transcript.jsonl").string()) + R"(,"cwd":)" + json_string(cwd.string()) +
         R"(,"permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Write","tool_input":{"file_path":)" +
         json_string(path.string()) + R"(,"content":")" + content + R"("}})";
}

std::string status_request(const fs::path& cwd) {
  // The session id must match the file name main expects the helper to store, which is this id
  // followed by .json.
  return R"({"hook_event_name":"Status","session_id":"0f8fad5b-d9cb-469f-a165-70867728950e","transcript_path":)" +
         json_string((cwd / "transcript.jsonl").string()) + R"(,"cwd":)" + json_string(cwd.string()) +
         R"(,"model":{"id":"claude-opus-4-1","display_name":"Opus"},"workspace":{"current_dir":)" +
         json_string(cwd.string()) + R"(,"project_dir":)" + json_string(cwd.string()) +
         R"(},"version":"2.1.347","output_style":{"name":"default"},)"
         R"("cost":{"total_cost_usd":0.01234,"total_duration_ms":45000,"total_api_duration_ms":2300,)"
         R"("total_lines_added":156,"total_lines_removed":23},)"
         R"("context_window":{"used_percentage":41.5,"remaining_percentage":58.5,"context_window_size":200000,)"
         R"("total_input_tokens":81234,"total_output_tokens":1766},"exceeds_200k_tokens":false})";
}

// Checks that every line of a violations.log is one whole refusal line.
bool intact_log_line(std::string_view line, std::string_view path) {
  const auto first = line.find('\t');
  if (first == std::string_view::npos) return false;
  const auto time = line.substr(0, first);
  // 2026-01-02T03:04:05+00:00 has 25 characters, and a longer stamp with a fraction passes as
  // well. The rest is compared whole, so two lines written into each other or one cut short do not
  // count.
  return time.size() >= 25 && time.starts_with("20") && time.ends_with("+00:00") &&
         line.substr(first) == std::string("\tblocked\t") + std::string(path);
}

std::optional<fs::path> find_log(const fs::path& root, const std::string& guard_folder, const std::string& key) {
  // Finds <guard folder>/<key>/violations.log at whatever depth below root and takes the first. An
  // error during the walk ends it as if nothing had been found.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const auto& path = it->path();
    if (path.filename() == "violations.log" && path.parent_path().filename() == key &&
        path.parent_path().parent_path().filename() == guard_folder)
      return path;
  }
  return std::nullopt;
}

fs::path own_folder() {
  std::error_code error;
  // The link leads to the running program itself, so the default paths hold whatever the current
  // folder is. If it cannot be read, the current folder is used.
  const auto self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : self.parent_path();
}

int usage() {
  std::fprintf(stderr,
               "usage: korvane-hook-bench [--korvane PATH] [--statusline PATH] [--noop PATH]\n"
               "                          [--runs N] [--big-runs N] [--rounds N]\n"
               "Paths default to the programs beside this one; hook cases are skipped when\n"
               "the korvane launcher is missing.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path here = own_folder();
  fs::path korvane = here / "korvane", statusline = here / "korvane-statusline", noop = here / "bench-noop";
  int runs = 300, big_runs = 40, rounds = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Each option takes a value, so a last argument standing alone, even a known option, leads to
    // the usage text.
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--korvane")
      korvane = value;
    else if (arg == "--statusline")
      statusline = value;
    else if (arg == "--noop")
      noop = value;
    else if (arg == "--runs")
      runs = std::atoi(value);
    else if (arg == "--big-runs")
      big_runs = std::atoi(value);
    else if (arg == "--rounds")
      rounds = std::atoi(value);
    else
      return usage();
  }
  // This program is required because the ratios are divided by its median; the other two may be
  // missing, and their cases are then left out.
  if (!fs::exists(noop)) {
    std::fprintf(stderr, "missing %s\n", noop.c_str());
    return usage();
  }
  const bool have_hooks = fs::exists(korvane);
  const bool have_statusline = fs::exists(statusline);
  // Without this, writing to a child that has closed its stdin would kill the benchmark instead of
  // giving pump an error to handle. An ignored signal stays ignored across exec, so the children
  // start with this setting too.
  std::signal(SIGPIPE, SIG_IGN);

  std::string scratch_pattern = (fs::temp_directory_path() / "korvane-hook-bench-XXXXXX").string();
  if (::mkdtemp(scratch_pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path scratch = scratch_pattern;
  const fs::path project = scratch / "project";
  const fs::path task_dir = project / ".korvane" / "tasks" / "t1";
  fs::create_directories(task_dir);
  { std::ofstream(task_dir / "task.md") << "---\nid: t1\n---\n"; }
  // The crowd gets a temporary folder of its own, so the log counted at the end holds no refusals
  // from the single runs.
  const fs::path guard_tmp = scratch / "tmp", crowd_tmp = scratch / "tmp-crowd";
  fs::create_directories(guard_tmp);
  fs::create_directories(crowd_tmp);
  const fs::path context_dir = scratch / "context";
  fs::create_directories(context_dir);
  const fs::path home = scratch / "home";
  fs::create_directories(home / ".claude" / "projects");

  // The command line passes through a shell, so each path in it is quoted. The task id matches the
  // folder name t1.
  const std::string taskmd_guard =
      quoted(korvane.string()) + " __taskmd-write-guard --task-dir " + quoted(task_dir.string()) + " --task-id t1";
  const std::string memory_guard = quoted(korvane.string()) + " __memory-write-guard --deny-dir " +
                                   quoted((home / ".claude" / "projects").string()) + " --task-id t1";
  const std::vector<std::string> guard_env{"TMPDIR=" + guard_tmp.string()};

  std::vector<Case> quick;
  // Stays empty unless the folder in /dev/shm is made, and the clean-up at the end tests for that.
  fs::path shm_context;
  quick.push_back({"/bin/true", {"/bin/true", "", {}}, Expect::Nothing});
  // Must stay the second entry: the median used for the ratios is read from quick[1].
  quick.push_back({"do-nothing C++ program", {quoted(noop.string()), "", {}}, Expect::Nothing});
  // The linker drops libstdc++ from the plain do-nothing program; ours all load it.
  const fs::path noop_cxx = noop.parent_path() / "bench-noop-cxx";
  if (fs::exists(noop_cxx))
    quick.push_back({"do-nothing, C++ runtime loaded", {quoted(noop_cxx.string()), "", {}}, Expect::Nothing});
  if (have_hooks) {
    // The file lies beside task.md in the guarded folder, so this covers a write that is close to
    // a refusal and still allowed. The refusing case below differs in the file name alone.
    quick.push_back({"hook allows (task record guard)",
                     {taskmd_guard, write_request(project, task_dir / "notes.md", 200), guard_env},
                     Expect::Nothing});
    quick.push_back({"hook allows (memory guard)",
                     {memory_guard, write_request(project, project / "src" / "main.cpp", 200), guard_env},
                     Expect::Nothing});
    quick.push_back({"hook refuses (task record guard)",
                     {taskmd_guard, write_request(project, task_dir / "task.md", 200), guard_env},
                     Expect::Deny});
  }
  if (have_statusline) {
    Case status{"status-line run",
                {quoted(statusline.string()), status_request(project), {"KORVANE_CONTEXT_DIR=" + context_dir.string()}},
                Expect::Stored};
    // The file is named by the session id in the request, and measure_once puts its mark there
    // before each run.
    status.stored_file = context_dir / "0f8fad5b-d9cb-469f-a165-70867728950e.json";
    quick.push_back(status);

    // The split of its cost: program start alone (the id is refused before any file
    // work), and the same run with the replace-by-rename on a memory file system.
    std::string refused = status_request(project);
    // The first match is the session id, which stands ahead of the paths in the request. Eight
    // characters replace eight, so the request keeps its size and the two cases differ just in
    // what the helper does with it.
    refused.replace(refused.find("0f8fad5b"), 8, "0f8f.d5b");
    quick.push_back({"status-line, id refused (no file)",
                     {quoted(statusline.string()), refused, {"KORVANE_CONTEXT_DIR=" + context_dir.string()}},
                     Expect::Nothing});
    std::string shm_pattern = "/dev/shm/korvane-hook-bench-XXXXXX";
    if (fs::is_directory("/dev/shm") && ::mkdtemp(shm_pattern.data()) != nullptr) {
      shm_context = shm_pattern;
      // A copy that changes the name, the folder and the expected file together; if the last two
      // disagreed, each run would count as a wrong answer.
      Case in_memory = status;
      in_memory.name = "status-line run, folder on tmpfs";
      in_memory.command.environment = {"KORVANE_CONTEXT_DIR=" + shm_context.string()};
      in_memory.stored_file = shm_context / status.stored_file.filename();
      quick.push_back(in_memory);
    }
  }

  // Warm the page cache and the dynamic loader's caches first.
  for (auto& c : quick)
    for (int i = 0; i < 5; ++i) {
      // Goes through the same path as a counted run, marking included; the time and the fault it
      // may leave are then dropped.
      measure_once(c);
      c.times.clear();
      c.faults = 0;
    }
  // Interleaved, so drift of the machine's load hits every case alike.
  for (int i = 0; i < runs; ++i)
    for (auto& c : quick) measure_once(c);
  // Taken once from the small runs and used as the unit for the later tables too, so all rows can
  // be compared.
  const double noop_median = percentile(quick[1].times, 0.5);

  std::printf("korvane hook bench: %d runs per case, ratios against the do-nothing program's median (%.3f ms)\n", runs,
              noop_median);
  std::printf("  korvane:            %s%s\n  korvane-statusline: %s%s\n\n", korvane.c_str(),
              have_hooks ? "" : "  (missing: hook cases skipped)", statusline.c_str(),
              have_statusline ? "" : "  (missing: skipped)");
  print_header();
  for (const auto& c : quick) print_row(c, noop_median);

  if (have_hooks) {
    std::vector<Case> big;
    // What moving the request through the pipe costs by itself.
    big.push_back({"10 MB Write request into cat",
                   {"cat >/dev/null", write_request(project, task_dir / "notes.md", 10'000'000), {}},
                   Expect::Nothing});
    big.push_back({"hook allows, 1 MB Write request",
                   {taskmd_guard, write_request(project, task_dir / "notes.md", 1'000'000), guard_env},
                   Expect::Nothing});
    big.push_back({"hook allows, 10 MB Write request",
                   {taskmd_guard, write_request(project, task_dir / "notes.md", 10'000'000), guard_env},
                   Expect::Nothing});
    big.push_back({"hook refuses, 10 MB Write request",
                   {taskmd_guard, write_request(project, task_dir / "task.md", 10'000'000), guard_env},
                   Expect::Deny});
    // Interleaved as above, so the plain cat case meets the same load as the hooks whose pipe cost
    // it stands for.
    for (int i = 0; i < big_runs; ++i)
      for (auto& c : big) measure_once(c);
    for (const auto& c : big) print_row(c, noop_median);

    // 16 refusals at once, all appending to the same violations.log.
    const std::string refused = (task_dir / "task.md").string();
    Case crowd{"16 refusals at once (batch)",
               {taskmd_guard, write_request(project, refused, 200), {"TMPDIR=" + crowd_tmp.string()}},
               Expect::Deny};
    Case crowd_noop{"16 do-nothing programs at once", {quoted(noop.string()), "", {}}, Expect::Nothing};
    for (int round = 0; round < rounds; ++round) {
      for (Case* c : {&crowd, &crowd_noop}) {
        std::vector<Outcome> outcomes;
        // Sixteen pointers to one command, which is shared since it is just read. A round adds one
        // time for the whole batch but checks 16 answers, so 30 rounds give 30 times and could
        // count up to 480 faults.
        c->times.push_back(run_batch(std::vector<const Command*>(16, &c->command), outcomes));
        for (const auto& outcome : outcomes)
          if (!outcome_ok(*c, outcome)) ++c->faults;
      }
    }
    print_row(crowd_noop, noop_median);
    print_row(crowd, noop_median);

    std::size_t lines = 0, intact = 0;
    if (const auto log = find_log(crowd_tmp, "korvane-taskmd-guard", "t1")) {
      std::ifstream in(*log, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::size_t begin = 0;
      while (begin < text.size()) {
        auto end = text.find('\n', begin);
        // Text after the last newline still counts as a line, but the test on end below keeps it
        // from being intact, since a whole entry ends with its newline.
        if (end == std::string::npos) end = text.size();
        ++lines;
        if (intact_log_line(std::string_view(text).substr(begin, end - begin), refused) && end < text.size()) ++intact;
        begin = end + 1;
      }
      std::printf("\nviolations.log (%s): %zu lines, %zu intact, %d expected\n", log->c_str(), lines, intact,
                  16 * rounds);
    } else {
      std::printf("\nviolations.log: not found under %s\n", crowd_tmp.c_str());
    }
    // With the default 30 rounds, 480 whole lines must be there: fewer means lost entries, and a
    // line that is not intact means mixed ones. A log that was not found leaves both counts at 0
    // and is reported here too. The exit status does not change.
    if (intact != lines || lines != static_cast<std::size_t>(16 * rounds)) std::printf("LOG CHECK FAILED\n");
  }

  std::error_code ignored;
  // The error code keeps a folder that cannot be removed from throwing after the figures have been
  // printed.
  fs::remove_all(scratch, ignored);
  // This folder lies outside scratch, so it needs a removal of its own.
  if (!shm_context.empty()) fs::remove_all(shm_context, ignored);
  return 0;
}
