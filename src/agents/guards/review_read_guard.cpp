// Review-run read guard: file tools stay in the checkout; shell commands may not
// name repository paths outside it. Lens agents have a shell, so a command whose
// paths the guard cannot read off its words (a "~" home folder, a "$" variable
// or substitution, a backtick substitution) is refused as a whole.
#include "agents/guards/review_read_guard.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "agents/guards/hook_answer.h"
#include "agents/guards/hook_paths.h"
#include "agents/guards/hook_request.h"
#include "agents/guards/shell_path_tokens.h"
#include "agents/guards/violation_log.h"
#include "base/messages/subagent_fields.h"

namespace korvane::guards {

// Both sides must be compared in the same kind of form, so if either fails to resolve, both fall
// back to the lexical one. There /co/../x becomes /x, which is not within /co.
bool review_dir_contains(std::string_view path, std::string_view folder) {
  auto targets = resolve_targets(path);
  auto resolved_folder = canonical_form(folder);
  // The lexical fallback is taken for an empty target list too, where all_within would just answer
  // false.
  if (!targets.empty() && resolved_folder) return all_within(targets, *resolved_folder);
  return path_within(normalize_lexically(path), normalize_lexically(folder));
}

bool looks_absolute(std::string_view text) { return text.starts_with('/'); }

// A relative text is taken from the checkout, not from the guard's own working folder: "../x" with
// /co becomes /co/../x, and the ".." is left for review_dir_contains to work out.
std::string review_candidate(std::string_view text, std::string_view checkout) {
  if (looks_absolute(text)) return std::string(text);
  return join_path(checkout, text);
}

std::string review_read_message(std::string_view tool_name, std::string_view candidate, std::string_view checkout) {
  std::string message = "korvane blocked ";
  message += tool_name;
  message += " on ";
  message += candidate;
  message +=
      " \u2014 it is outside this review run's checkout. This run is pinned to a read-only "
      "checkout of the base branch at ";
  message += checkout;
  message +=
      ", and every finding must anchor to code that exists at the reviewed commit. Code "
      "elsewhere on disk (the builder's live tree, another task's worktree) belongs to a "
      "different commit, so a finding written from it points at code this run never reviewed. "
      "Read only from your working directory.";
  return message;
}

// Used only for a word that lies in the repository but not in the checkout; file tools get
// review_read_message instead.
std::string shell_reach_message(std::string_view candidate, std::string_view checkout) {
  std::string message = "korvane blocked a shell command reaching ";
  message += candidate;
  message +=
      " \u2014 it is inside the repository but outside this review run's checkout. This run is "
      "pinned to a read-only checkout of the base branch at ";
  message += checkout;
  message +=
      "; the live tree and the other worktrees under .korvane-worktrees/ hold code at "
      "different commits, and a finding written from them points at code this run never "
      "reviewed. Run your commands against your working directory instead.";
  return message;
}

// Here the candidate is the piece of the command found by shell_expansion, not a path joined to
// the checkout.
std::string shell_expansion_message(std::string_view candidate, std::string_view checkout) {
  std::string message = "korvane blocked a shell command using ";
  message += candidate;
  message +=
      " \u2014 a home-folder path (~), a variable ($) or a command substitution ($(...) or backticks) can "
      "lead to files outside this review run's checkout, and the guard cannot tell where. This run is pinned "
      "to a read-only checkout of the base branch at ";
  message += checkout;
  message +=
      ", and every finding must anchor to code in it. Write the paths out, inside your working directory; "
      "for patterns that need \"$\", use the Grep tool.";
  return message;
}

namespace {

// The message goes into the deny answer, while the candidate alone goes to the violation log.
struct ReviewRefusal {
  std::string message;
  std::string candidate;
};

// The member of tool_input each file tool names its target with.
std::optional<std::string_view> file_tool_member(std::string_view tool_name) {
  // The names are matched exactly, and a tool not listed gives none, which judge_request treats as
  // nothing to refuse.
  if (tool_name == "NotebookRead") return "notebook_path";
  if (tool_name == "Read") return "file_path";
  if (tool_name == "Grep" || tool_name == "Glob") return "path";
  return std::nullopt;
}

// None means the call is not refused. Shell commands and file tools follow different rules: a
// command is refused for an expansion or for reaching the repository outside the checkout, a file
// tool for any target outside the checkout.
std::optional<ReviewRefusal> judge_request(const nlohmann::json& request, std::string_view checkout,
                                           std::optional<std::string_view> repo_dir) {
  const std::string* tool_name = text_member(request, "tool_name");
  if (tool_name == nullptr) return std::nullopt;
  auto tool_input = request.find("tool_input");
  if (tool_input == request.end()) return std::nullopt;

  if (*tool_name == "Bash") {
    const std::string* command = text_member(*tool_input, "command");
    if (command == nullptr) return std::nullopt;
    // Must come before the word loop: "$HOME/x" neither begins with "/" nor has a ".." segment, so
    // shell_path_tokens would drop it and the loop would never see it.
    if (auto expansion = shell_expansion(*command)) {
      return ReviewRefusal{shell_expansion_message(*expansion, checkout), std::string(*expansion)};
    }
    for (std::string_view word : shell_path_tokens(*command)) {
      std::string candidate = review_candidate(word, checkout);
      // The checkout is tested first because it may lie inside the repository. With repository /r
      // and checkout /r/co, /r/co/a.c passes here, /r/src/a.c is refused below, and /usr/include
      // is in neither and passes. Without a repository folder no word is refused.
      if (review_dir_contains(candidate, checkout)) continue;
      if (repo_dir && review_dir_contains(candidate, *repo_dir)) {
        // Braced initialisers are evaluated left to right, so the message has read the candidate
        // before it is moved from. Swapping the members of ReviewRefusal would break this.
        return ReviewRefusal{shell_reach_message(candidate, checkout), std::move(candidate)};
      }
    }
    return std::nullopt;
  }

  auto member = file_tool_member(*tool_name);
  if (!member) return std::nullopt;
  const std::string* value = text_member(*tool_input, *member);
  if (value == nullptr) return std::nullopt;
  // Trimming comes first so that leading white space cannot hide a "/" or "~" from the tests on
  // the first character. The view points into the request's own string.
  std::string_view target = trim_white_space(*value);
  if (target.empty()) return std::nullopt;
  // A tool that expands "~" would read the home folder, never the checkout.
  if (target.starts_with('~')) {
    // Returns before the join, since "~/x" joined to /co would give /co/~/x, which counts as
    // inside the checkout.
    return ReviewRefusal{review_read_message(*tool_name, target, checkout), std::string(target)};
  }
  std::string candidate = review_candidate(target, checkout);
  if (review_dir_contains(candidate, checkout)) return std::nullopt;
  // Unlike the shell branch, this does not ask whether the path is in the repository. The message
  // is again built before the move.
  return ReviewRefusal{review_read_message(*tool_name, candidate, checkout), std::move(candidate)};
}

}  // namespace

// As in the write guards, the claim comes before standard input is read. After it, missing input,
// a missing --allow-dir or a request that does not parse ends with 0 and no answer.
std::optional<int> run_review_read_guard(CommandLine args) {
  if (!claims_call(args, kReviewReadGuardWord)) return std::nullopt;
  const GuardOptions options(args, {"--repo-dir", "--allow-dir", "--review-id"});
  auto input = read_standard_input();
  if (!input) return 0;
  auto checkout = options.get("--allow-dir");
  if (!checkout) return 0;
  auto request = parse_hook_request(*input);
  if (!request) return 0;
  // --repo-dir may be absent; it matters only to the shell branch.
  auto refusal = judge_request(*request, *checkout, options.get("--repo-dir"));
  if (!refusal) return 0;

  if (auto review_id = options.get("--review-id")) {
    // The log entry names the subagent when the request yields its fields, else the main agent's
    // label.
    auto subagent = messages::format_subagent_fields(*request);
    const std::string who = subagent ? *subagent : messages::main_agent_label();
    log_violation("korvane-review-guard", *review_id, {who, refusal->candidate});
  }
  // Outside the --review-id test, so a refusal that is not logged is still answered.
  print_deny_answer(refusal->message);
  return 0;
}

}  // namespace korvane::guards
