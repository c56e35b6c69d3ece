// The five checks, one after another, each run only when the one before passed,
// and the log events that tell how the run went.
#include "git/readiness/readiness_checks.h"

#include <optional>
#include <string>
#include <utility>

#include "base/ascii_case.h"
#include "base/time_text.h"
#include "store/config/config_file.h"
#include "base/logging/log.h"
#include "git/worktree/git_version.h"
#include "git/readiness/push_rejection.h"
#include "git/readiness/timed_run.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/url_redaction.h"

namespace korvane::readiness {
namespace {

namespace verdict = records::readiness;
namespace blocker = records::blocker;
using records::ReadinessCheck;
using Kind = TimedRunOutcome::Kind;
using worktree::format_git_version;
using worktree::git_version_output;
using worktree::GitVersion;
using worktree::parse_git_version;
using worktree::predates;

// Asks git and gh a series of questions as child processes and turns their answers into one
// ReadinessReport. run_readiness_checks holds the chain: the verdict just stored decides whether
// the next git check runs or is filled in as Skipped, while check_gh_ready picks its own reason to
// skip. Git's error text takes two paths: it is matched as a whole to choose the blocker, and cut
// to one redacted line before the builder sees it. The report is complete, time and overall
// verdict included, before log_report reads it back.
constexpr std::string_view kReadinessTarget = "korvane_lib::readiness";
constexpr std::string_view kCategory = "onboarding";

// Below this the check fails; below the next constant it only adds an advisory. Just major and
// minor are handed to predates, so the third number serves only the message text.
constexpr GitVersion kMinimumGit{2, 20, 0};
constexpr GitVersion kJunctionSafeGit{2, 54, 0};
constexpr std::string_view kGitDownloadPage = "https://git-scm.com/downloads";

bool passed(const ReadinessCheck& check) { return std::holds_alternative<verdict::Pass>(check); }

ReadinessCheck skipped(std::string because) { return verdict::Skipped{std::move(because)}; }

ReadinessCheck failed(records::ReadinessBlocker reason, std::string remediation,
                      std::optional<std::string> detail = std::nullopt) {
  return verdict::Fail{std::move(reason), std::move(remediation), std::move(detail)};
}

// The first line of a trimmed error text, or `fallback` when it has none;
// credentials in a remote URL are removed either way, since the line goes to
// the builder and into logs.
std::string first_error_line(std::string_view text, std::string_view fallback) {
  if (text.empty()) return worktree::redact_url_credentials(fallback);
  // Needs text without leading blank lines, or the result would be empty. For "fatal: x\r\nmore"
  // the cut at the newline leaves "fatal: x\r" and the carriage return is dropped next; with no
  // newline, find gives npos and the whole text is kept.
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return worktree::redact_url_credentials(line);
}

struct GitPresence {
  ReadinessCheck check;
  std::optional<std::string> advisory;
};

// Reads one version output against two thresholds. Git 2.19 gets the advisory and a Fail, 2.30 the
// advisory and a Pass, 2.54 a plain Pass.
GitPresence check_git_present() {
  const std::optional<std::string> output = git_version_output();
  if (!output) {
    return {failed(blocker::GitNotInstalled{}, "Install Git for Windows from " + std::string(kGitDownloadPage)), {}};
  }
  const std::optional<GitVersion> version = parse_git_version(*output);
  // Git did answer, so it is installed; an unreadable version is given neither a blocker nor an
  // advisory.
  if (!version) return {verdict::Pass{}, {}};

  GitPresence presence{verdict::Pass{}, {}};
  const std::string found = format_git_version(version);
  if (predates(*version, kJunctionSafeGit.major, kJunctionSafeGit.minor)) {
    presence.advisory = "git " + found +
                        " can delete this project's shared korvane store when a task finishes. korvane already "
                        "strips the link that bug follows, so completing tasks is safe \u2014 update to git " +
                        format_git_version(kJunctionSafeGit) + " or newer to remove the risk at its source.";
    logging::log_warn(
        kReadinessTarget, "git predates the junction-safe release; korvane strips the link itself",
        {{"category", kCategory}, {"step", "git_present"}, {"outcome", "git_junction_unsafe"}, {"git_version", found}});
  }
  // There is no early return above, so a git below both thresholds keeps its advisory; only the
  // check is replaced here.
  if (predates(*version, kMinimumGit.major, kMinimumGit.minor)) {
    const std::string minimum = format_git_version(kMinimumGit);
    presence.check = failed(
        blocker::GitVersionTooOld{found, minimum},
        "Update git to at least " + minimum + " \u2014 your shell reports a version below the supported minimum.");
  }
  return presence;
}

ReadinessCheck check_remote_configured(const std::filesystem::path& repo_root, const worktree::GitTimeLimits& limits) {
  // Reads the local configuration and contacts no one, hence the caller's git limits and not the
  // network limit.
  auto out =
      worktree::run_git_call({.args = {"-C", repo_root.string(), "remote", "get-url", "origin"}, .limits = limits});
  if (!out || !out->ok()) {
    return failed(blocker::NoRemoteConfigured{},
                  "This project has no `origin` remote configured. Connect it to a remote repository (GitHub, "
                  "GitLab, Bitbucket, self-hosted, etc.), or continue offline to work locally.");
  }
  if (out->out().empty()) {
    return failed(blocker::NoRemoteConfigured{},
                  "Add an `origin` remote so korvane can sync. Connect this project to a remote repository "
                  "(GitHub, GitLab, Bitbucket, self-hosted, etc.) or run `git remote add origin <url>` from the "
                  "project root.");
  }
  return verdict::Pass{};
}

// Chooses between two remediation texts only; the blocker is AuthMissing whichever way this
// answers. The needles must be lower-case, since the text is lowered first.
bool names_missing_credentials(std::string_view error_text) {
  const std::string lowered = ascii_lower(error_text);
  for (std::string_view needle :
       {"authentication failed", "could not read username", "403", "401", "invalid credentials"}) {
    if (lowered.find(needle) != std::string::npos) return true;
  }
  return false;
}

// Listing the remote's branches needs both a connection and read access, and changes nothing on
// either side. Every ending but a child that did not start maps to Pass or AuthMissing.
ReadinessCheck check_auth_available(const std::filesystem::path& repo_root, const ReadinessTiming& timing) {
  const TimedRunOutcome run =
      run_git_with_timeout({.args = {"-C", repo_root.string(), "ls-remote", "--heads", "origin"},
                            .limits = worktree::GitTimeLimits{},  // unread: the network limit is named
                            .limit_clock = timing.limit_clock},
                           timing.network_limit);
  switch (run.kind) {
    case Kind::succeeded: return verdict::Pass{};
    case Kind::failed:
      if (names_missing_credentials(run.error_text)) {
        return failed(blocker::AuthMissing{},
                      "korvane could not authenticate to the remote. Sign in through your git host (host CLI, "
                      "browser, or keychain \u2014 e.g. `gh auth login`, `glab auth login`) and re-run the "
                      "readiness check.");
      }
      // Other failures, a host name that does not resolve for instance, quote git's own first
      // line, so the builder sees the cause.
      return failed(blocker::AuthMissing{},
                    "korvane could not reach the remote: " + first_error_line(run.error_text, "(no detail captured)") +
                        ". Check your network or auth setup.");
    case Kind::timed_out:
      return failed(blocker::AuthMissing{},
                    "korvane could not reach the remote within 5 seconds. Check your network connection or "
                    "continue offline.");
    case Kind::not_started: break;
  }
  return failed(blocker::Unknown{}, "Could not run `git ls-remote`. Check git is on PATH.");
}

// The base branch comes from a shared file; one that git could read as an
// option or as another ref must never reach the push command line.
bool usable_base_branch(const std::filesystem::path& repo_root, std::string_view base_branch,
                        const worktree::GitTimeLimits& limits) {
  // An empty name is the agreed sign that no base is known, so it is turned away without a
  // validation or a warning in the log.
  if (base_branch.empty()) return false;
  const Result<void> valid = worktree::validate_base_branch(repo_root, base_branch, limits);
  if (valid) return true;
  const std::string error = worktree::redact_url_credentials(valid.error());
  logging::log_warn(
      kReadinessTarget, "readiness push check refused the base branch",
      {{"category", kCategory}, {"step", "push_allowed"}, {"outcome", "invalid_base_branch"}, {"error", error}});
  return false;
}

// Any recognised refusal wins over the history marks: a text that says both stays a refusal.
// "(non-fast-forward)" and "(fetch first)" are the marks git puts beside a rejected ref, the
// second when the remote has commits this clone lacks.
bool refused_for_history_only(std::string_view error_text) {
  if (classify_push_rejection(error_text) != PushRejection::unknown) return false;
  return error_text.find("(non-fast-forward)") != std::string_view::npos ||
         error_text.find("(fetch first)") != std::string_view::npos;
}

// Only a refusal that classify_push_rejection recognises becomes a Fail. A timeout, a push that
// did not start and an unrecognised error become Skipped, since they prove nothing about push
// rights; the overall verdict still needs a Pass here.
ReadinessCheck check_push_allowed(const std::filesystem::path& repo_root, std::string_view base_branch,
                                  const worktree::GitTimeLimits& limits, const ReadinessTiming& timing) {
  if (!usable_base_branch(repo_root, base_branch, limits)) return skipped("no base branch known");
  // Spelled out in full on both sides, so a tag of the same name cannot be meant: "main" is pushed
  // as refs/heads/main:refs/heads/main.
  const std::string ref = "refs/heads/" + std::string(base_branch);
  // The dry run goes through connection and sign-in but updates no ref, and --no-verify keeps the
  // project's pre-push hook from running during a mere check.
  const TimedRunOutcome run = run_git_with_timeout(
      {.args = {"-C", repo_root.string(), "push", "--no-verify", "--dry-run", "origin", ref + ":" + ref},
       .limits = limits,
       .limit_clock = timing.limit_clock},
      timing.network_limit);
  switch (run.kind) {
    case Kind::succeeded: return verdict::Pass{};
    case Kind::timed_out: return skipped("push --dry-run timed out");
    case Kind::not_started: return skipped("git push --dry-run could not be spawned");
    case Kind::failed: break;
  }
  // Refused only for its history (the base is behind or has diverged from
  // origin's): the remote took who we are and would take an up-to-date push.
  // The sync shows the divergence; counting it here said "Needs attention"
  // with no check failing.
  if (refused_for_history_only(run.error_text)) return verdict::Pass{};
  std::string detail = first_error_line(run.error_text, "push dry-run failed");
  switch (classify_push_rejection(run.error_text)) {
    case PushRejection::denied:
      return failed(blocker::PushDenied{},
                    "You can read the remote but pushes are denied. Ask a repository admin for write access, or "
                    "point korvane at a repository where you have push permission.",
                    std::move(detail));
    case PushRejection::pull_request_required:
      return failed(blocker::PushDenied{},
                    "This branch requires changes to go through a pull request, so a direct push is refused. "
                    "korvane opens a pull request for finished work instead of pushing to the branch directly.",
                    std::move(detail));
    case PushRejection::auth_missing:
      return failed(blocker::PushAuthMissing{},
                    "korvane can't publish to GitHub yet \u2014 no usable credentials were found. Set up any one "
                    "of: sign in to the GitHub CLI (`gh auth login`), add an SSH key for this remote, or configure "
                    "a credential helper or token. Then re-run the checks.",
                    std::move(detail));
    case PushRejection::unknown: break;
  }
  return skipped(std::move(detail));
}

ReadinessCheck check_gh_ready(const std::filesystem::path& repo_root, const ReadinessCheck& push_allowed,
                              const ReadinessTiming& timing) {
  // Asked before the push verdict, so a project that does not use pull requests gets this reason
  // even when its push failed, and gh is not started for it. The skip leaves overall_ok alone,
  // which only a Fail here can turn off.
  if (config::configured_completion_mode(repo_root / ".korvane") != "pull_request") {
    return skipped("project does not complete via pull requests");
  }
  if (!passed(push_allowed)) return skipped("an upstream readiness check did not pass");
  platform::ProcessCommand gh{.program = "gh", .args = {"auth", "status"}};
  gh.env_set = {{"GH_PROMPT_DISABLED", "1"}};
  gh.contained = true;
  gh.limit_clock = timing.limit_clock;
  // A missing gh, a failed sign-in check and a timeout all end in the one verdict below, and gh's
  // error text is not passed on.
  if (run_process_with_timeout(std::move(gh), timing.network_limit).kind == Kind::succeeded) return verdict::Pass{};
  return failed(blocker::GhCliUnavailable{},
                "korvane merges pull requests with the GitHub CLI. Install the GitHub CLI (gh), then sign in "
                "with `gh auth login`, and re-run the checks.");
}

std::string_view outcome_name(const ReadinessCheck& check) {
  if (passed(check)) return "pass";
  return std::holds_alternative<verdict::Fail>(check) ? "fail" : "skipped";
}

// Takes the outcome as text because the final event reuses it with "ready" and "not_ready", which
// no single check yields. A skip is logged as Info, so one failing check does not raise a warning
// for each one behind it.
void log_probe_activity(std::string_view step, std::string_view outcome) {
  const logging::Level level =
      outcome == "fail" || outcome == "not_ready" ? logging::Level::Warn : logging::Level::Info;
  logging::log(level, kReadinessTarget, "readiness probe activity",
               {{"category", kCategory}, {"step", step}, {"outcome", outcome}});
}

void log_report(const records::ReadinessReport& report) {
  log_probe_activity("git_present", outcome_name(report.git_present));
  log_probe_activity("remote_configured", outcome_name(report.remote_configured));
  log_probe_activity("auth_available", outcome_name(report.auth_available));
  log_probe_activity("push_allowed", outcome_name(report.push_allowed));
  log_probe_activity("gh_ready", outcome_name(report.gh_ready));
  log_probe_activity("verdict", report.overall_ok ? "ready" : "not_ready");
}

}  // namespace

records::ReadinessReport run_readiness_checks(const std::filesystem::path& repo_root, std::string_view base_branch,
                                              const worktree::GitTimeLimits& limits, const ReadinessTiming& timing) {
  logging::log_info(kReadinessTarget, "readiness probes started", {{"category", kCategory}, {"step", "readiness"}});
  records::ReadinessReport report;

  GitPresence git = check_git_present();
  report.git_present = std::move(git.check);
  report.git_advisory = std::move(git.advisory);

  // Each condition reads a field filled just above, so the order of these statements matters.
  // Without an origin, remote_configured is Fail, auth_available is Skipped with "no remote
  // configured", and push_allowed is Skipped with "auth not available".
  report.remote_configured =
      passed(report.git_present) ? check_remote_configured(repo_root, limits) : skipped("git not available");
  report.auth_available =
      passed(report.remote_configured) ? check_auth_available(repo_root, timing) : skipped("no remote configured");
  report.push_allowed = passed(report.auth_available) ? check_push_allowed(repo_root, base_branch, limits, timing)
                                                      : skipped("auth not available");
  report.gh_ready = check_gh_ready(repo_root, report.push_allowed, timing);

  // Taken after the last probe, so it marks the end of the run, which may be several time limits
  // after its start.
  report.checked_at = now_iso8601();
  // A project that completes through pull requests needs the GitHub CLI as much
  // as the push: with it failing, every finished task would fail at release.
  report.overall_ok = passed(report.push_allowed) && !std::holds_alternative<verdict::Fail>(report.gh_ready);
  log_report(report);
  return report;
}

records::ReadinessReport initial_readiness_report() { return records::not_yet_probed_report(); }

}  // namespace korvane::readiness
