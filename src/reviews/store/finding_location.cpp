// Finding locations held against the reviewed commit through git.
#include "reviews/store/finding_location.h"

#include <algorithm>
#include <chrono>

#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::reviews {
namespace {

// Brings reported paths into a form relative to the project root and checks reported locations
// against the commit a run is pinned to. The check reads git objects, not files on disk, so edits
// in a working tree do not affect it. It goes from commit to file size, content, line number and
// excerpt, each step relying on the one before. Text is the reason for a rejection; no value means
// that nothing was found to reject, or that the commit could not be looked up.
constexpr std::size_t kLargestCheckedFile = 2 * 1024 * 1024;
// Counted in characters after white space is collapsed. Lines such as "}" or "return;" (7) occur
// in too many files to prove anything.
constexpr std::size_t kShortestCheckedExcerpt = 8;
// git reads local objects only; the bound keeps a wedged child from holding the review store's lock.
constexpr std::chrono::seconds kGitLimit{30};

// The lower bound also guarantees the seven characters used as the short commit in messages. Hex
// digits alone rule out a leading dash, which git would read as an option.
bool is_commit_id(std::string_view commit) {
  if (commit.size() < 7 || commit.size() > 64) return false;
  return std::all_of(commit.begin(), commit.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// `text` with `prefix` and the slashes after it removed, when it starts there as a whole path.
std::optional<std::string> strip_folder(const std::string& text, std::string prefix) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (!text.starts_with(prefix)) return std::nullopt;
  std::size_t rest = prefix.size();
  // The match must end at a path border: "/p/app" is not a folder of "/p/apple/x.cpp".
  if (rest < text.size() && text[rest] != '/') return std::nullopt;
  while (rest < text.size() && text[rest] == '/') ++rest;
  return text.substr(rest);
}

// Callers test two things: that there is a result at all, and that the result is ok().
std::optional<worktree::GitOutput> git(const std::filesystem::path& root, std::vector<std::string> args) {
  std::vector<std::string> all = {"-C", root.string()};
  all.insert(all.end(), args.begin(), args.end());
  auto out =
      worktree::run_git_call({.args = std::move(all), .time_limit = kGitLimit, .limits = worktree::GitTimeLimits{}});
  if (!out) return std::nullopt;
  return *out;
}

}  // namespace

std::string resolve_review_base_path(const std::filesystem::path& root, std::string_view file) {
  std::string path(file);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string root_text = root.generic_string();
  std::replace(root_text.begin(), root_text.end(), '\\', '/');
  while (root_text.size() > 1 && root_text.back() == '/') root_text.pop_back();
  // Tried before the root itself, since this folder lies inside it. The other order would leave
  // ".korvane-worktrees/.review-base/" at the front of the path.
  if (auto inside = strip_folder(path, root_text + "/.korvane-worktrees/.review-base")) return *inside;
  if (auto inside = strip_folder(path, root_text)) return *inside;
  return path;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool gap = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto decoded = decode_utf8_char(text, pos);
    // A byte that does not decode is copied alone, so malformed text still moves forward and is
    // kept.
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded && is_white_space(decoded->code_point)) {
      gap = true;
    } else {
      // The space is written when the next visible character arrives, so leading and trailing
      // white space vanish: "  if (x)\t\t{ " becomes "if (x) {".
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::optional<std::string> verify_finding_excerpt(const std::filesystem::path& root, std::string_view commit,
                                                  const records::Locator& locator) {
  if (!is_commit_id(commit)) return std::nullopt;
  // The suffix makes git accept the id just when it leads to a commit, not to a bare tree or blob.
  auto present = git(root, {"cat-file", "-e", std::string(commit) + "^{commit}"});
  if (!present || !present->ok()) return std::nullopt;
  const std::string short_commit(commit.substr(0, 7));
  const std::string missing = "Finding rejected: `" + locator.file + "` does not exist at " + short_commit +
                              ", the commit this review run is pinned to. Every finding must anchor to code in the "
                              "reviewed checkout. Re-read the file from your working directory and report against a "
                              "path that exists there, or drop the finding — do not report on code outside the "
                              "checkout.";
  const std::string object = std::string(commit) + ":" + locator.file;
  // The size first, so an oversized blob is never read into memory.
  auto size = git(root, {"cat-file", "-s", object});
  // The leading "0" lets empty output parse as zero instead of throwing, and leaves other sizes
  // unchanged.
  if (!size || !size->ok() || std::stoull("0" + size->out()) > kLargestCheckedFile) return missing;
  auto shown = git(root, {"show", object});
  if (!shown || !shown->ok()) return missing;
  const std::string& content = shown->out_bytes();
  if (content.size() > kLargestCheckedFile || !is_valid_utf8(content)) return missing;

  std::vector<std::string_view> lines;
  // A final newline opens no extra line: "a\nb\n" and "a\nb" both give two. An empty file gives
  // none, so any line number is then rejected. The views point into content, which must outlive
  // them.
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (locator.line == 0 || locator.line > lines.size()) {
    return "Finding rejected: `" + locator.file + "` has " + std::to_string(lines.size()) + " lines at " +
           short_commit + ", the commit this review run is pinned to, so line " + std::to_string(locator.line) +
           " does not exist there. Re-read the file from your working directory and anchor the finding to a line "
           "that exists at that commit.";
  }

  std::optional<std::string> probe;
  // The <= gives an empty excerpt one pass with an empty line; after the last line, start is size
  // + 1 and the loop ends.
  for (std::size_t start = 0; start <= locator.excerpt.size();) {
    std::size_t end = locator.excerpt.find('\n', start);
    if (end == std::string::npos) end = locator.excerpt.size();
    std::string collapsed = collapse_white_space(std::string_view(locator.excerpt).substr(start, end - start));
    // Takes the first line that is long enough: of "}", "return;" and "return value;" it is the
    // third.
    if (decode_utf8(collapsed).value_or(std::u32string()).size() >= kShortestCheckedExcerpt) {
      probe = std::move(collapsed);
      break;
    }
    start = end + 1;
  }
  // No excerpt line was long enough, so the existing file and line number suffice.
  if (!probe) return std::nullopt;
  // Searches the whole file and accepts part of a line, so an excerpt a few lines away from the
  // reported number still passes.
  for (std::string_view line : lines)
    if (collapse_white_space(line).find(*probe) != std::string::npos) return std::nullopt;
  return "Finding rejected: the excerpt you recorded appears nowhere in `" + locator.file + "` at " + short_commit +
         ", the commit this review run is pinned to (looked for `" + *probe +
         "`). The code you read is not the code this run reviews — it is most likely another worktree or the "
         "builder's live tree. Re-read the file from your working directory and re-report with an excerpt copied "
         "from it, or drop the finding.";
}

}  // namespace korvane::reviews
