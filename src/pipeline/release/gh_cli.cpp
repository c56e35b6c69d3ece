// `gh` as a child process, and the two pull-request operations on top of it.
#include "pipeline/release/gh_cli.h"

#include <nlohmann/json.hpp>

#include "base/ascii_case.h"
#include "base/utf8.h"
#include "base/codec/json_parse.h"
#include "platform/process.h"

namespace korvane::release {
namespace {

// A gh killed by a signal reads as a shell would report it, 128 + the signal's
// number, as every other child's status does in this program.
std::string exit_status_text(const platform::ProcessResult& result) {
  if (result.exited()) return "exit code: " + std::to_string(result.exit_code);
  if (result.ending == platform::ProcessResult::Ending::signalled) {
    return "exit code: " + std::to_string(128 + result.signal_number);
  }
  return "timed out";
}

// "`gh pr view` timed out after 30s": the call named by its first two words.
std::string timeout_text(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::string call = "gh";
  for (std::size_t i = 0; i < args.size() && i < 2; ++i) call += " " + sanitize_utf8(args[i]);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "`" + call + "` timed out after " + std::to_string(seconds) + "s";
}

// gh reports a pull request it cannot find as a failure with one of these.
bool says_no_pull_request(const std::string& error) {
  const std::string lower = ascii_lower(error);
  for (std::string_view phrase :
       {"no pull requests found", "no open pull requests", "could not resolve to a pullrequest"}) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Result<std::string> run_gh(const std::filesystem::path& folder, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit) {
  platform::ProcessCommand command{.program = "gh", .args = args, .working_dir = folder};
  // gh must never wait on a prompt: it has no terminal to ask on.
  command.env_set = {{"GH_PROMPT_DISABLED", "1"}, {"GIT_TERMINAL_PROMPT", "0"}};
  // A stalled network must not hold the release (or a lock its caller holds) for ever.
  command.time_limit = limit;
  // It may start git and credential helpers of its own.
  command.contained = true;
  auto result = platform::run_process(command);
  if (!result) return fail("`gh` not found or failed to execute: " + result.error());
  if (result->ending == platform::ProcessResult::Ending::timed_out) return fail(timeout_text(args, limit));
  if (!result->success()) {
    return fail("`gh` failed (exit " + exit_status_text(*result) +
                "): " + std::string(trim_white_space(sanitize_utf8(result->err))));
  }
  return sanitize_utf8(result->out);
}

std::optional<HeadPullRequest> to_open_pull_request(std::string_view login, const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  auto url = item.find("url");
  if (url == item.end() || !url->is_string()) return std::nullopt;
  bool mine = false;
  auto author = item.find("author");
  if (!login.empty() && author != item.end() && author->is_object()) {
    auto author_login = author->find("login");
    mine = author_login != author->end() && author_login->is_string() &&
           author_login->get_ref<const std::string&>() == login;
  }
  return HeadPullRequest{url->get<std::string>(), mine};
}

Result<std::vector<HeadPullRequest>> parse_head_pull_requests(std::string_view json_text, std::string_view login) {
  auto parsed = codec::parse_json(json_text);
  if (!parsed) return fail("`gh pr list` returned unparseable JSON: " + parsed.error().message);
  if (!parsed->is_array()) return fail("`gh pr list` returned unparseable JSON: expected an array");
  std::vector<HeadPullRequest> list;
  for (const nlohmann::json& element : *parsed) {
    if (auto pr = to_open_pull_request(login, element)) list.push_back(std::move(*pr));
  }
  return list;
}

Result<std::optional<ViewedPullRequest>> view_pull_request(const std::filesystem::path& folder, std::string_view ref) {
  auto output = run_gh(folder, {"pr", "view", std::string(ref), "--json", std::string(kViewedPullRequestFields)});
  if (!output) {
    if (says_no_pull_request(output.error())) return std::optional<ViewedPullRequest>();
    return fail(output.error());
  }
  auto parsed = codec::parse_json(*output);
  if (!parsed) return fail("`gh pr view` returned unparseable JSON: " + parsed.error().message);
  auto text = [&](const char* key) -> std::string {
    if (!parsed->is_object()) return {};
    auto found = parsed->find(key);
    return found != parsed->end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  ViewedPullRequest viewed{.state = text("state"), .url = std::nullopt, .head_branch = text("headRefName")};
  if (std::string url = text("url"); !url.empty()) viewed.url = std::move(url);
  return std::optional<ViewedPullRequest>(std::move(viewed));
}

std::string last_nonblank_line(std::string_view output) {
  std::size_t end = output.size();
  while (end > 0) {
    std::size_t start = output.rfind('\n', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = trim_white_space(output.substr(start, end - start));
    if (!line.empty()) return std::string(line);
    if (start == 0) break;
    end = start - 1;
  }
  return {};
}

// Values go as --flag=value, so a branch, title or body that begins with "-"
// cannot be read as an option.
Result<std::vector<HeadPullRequest>> GhPullRequestCli::list_pull_requests_for_head(std::string_view head) {
  std::string login = KORVANE_TRY(run_gh(root_, {"api", "user", "--jq", ".login"}));
  std::string listed =
      KORVANE_TRY(run_gh(root_, {"pr", "list", "--head=" + std::string(head), "--state=open", "--json=url,author"}));
  return parse_head_pull_requests(listed, trim_white_space(login));
}

Result<std::string> GhPullRequestCli::create_pull_request(std::string_view head, const std::optional<std::string>& base,
                                                          std::string_view title, std::string_view body) {
  std::vector<std::string> args = {"pr", "create", "--head=" + std::string(head), "--title=" + std::string(title),
                                   "--body=" + std::string(body)};
  if (base) args.push_back("--base=" + *base);
  std::string printed = KORVANE_TRY(run_gh(root_, args));
  return last_nonblank_line(printed);
}

Result<std::optional<ViewedPullRequest>> GhPullRequestCli::view(std::string_view ref) {
  return view_pull_request(root_, ref);
}

}  // namespace korvane::release
