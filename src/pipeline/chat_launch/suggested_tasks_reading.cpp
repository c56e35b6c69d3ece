// Reading and cleaning the suggester's proposals file.
#include "pipeline/chat_launch/suggested_tasks_reading.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/read_text_file.h"
#include "base/utf8.h"

namespace korvane::chat_launch {
namespace {

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

std::optional<std::string> trimmed_unless_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string kept = trimmed(*text);
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace

std::filesystem::path suggested_tasks_file(const std::filesystem::path& korvane_dir) {
  return korvane_dir / "project-profile" / "suggested-tasks.json";
}

bool path_in_korvane_dir(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view piece =
        trim_white_space(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!piece.empty() && piece != ".") return piece == ".korvane";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

std::vector<records::SuggestedTaskSpec> read_suggested_tasks(const std::filesystem::path& korvane_dir) {
  const std::filesystem::path file = suggested_tasks_file(korvane_dir);
  auto bytes = read_file_bytes(file);
  if (!bytes) return {};
  // Consumed once read, even when it holds nothing usable, so a later run
  // never reports this run's leftovers.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);

  std::vector<records::SuggestedTaskSpec> kept;
  if (!is_valid_utf8(*bytes)) return kept;
  auto specs = records::read_suggested_tasks_file(*bytes);
  if (!specs) return kept;
  for (const auto& spec : *specs) {
    if (kept.size() == kMaxSuggestedTasks) break;
    if (spec.area && path_in_korvane_dir(*spec.area)) continue;
    std::string title = trimmed(spec.title);
    if (title.empty()) continue;
    kept.push_back({.title = std::move(title),
                    .brief = trimmed(spec.brief),
                    .type = trimmed_unless_blank(spec.type).value_or("task"),
                    .area = trimmed_unless_blank(spec.area)});
  }
  return kept;
}

}  // namespace korvane::chat_launch
