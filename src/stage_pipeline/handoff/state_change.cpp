// update_state_if on top of the store's locked read-modify-write.
#include "stage_pipeline/handoff/state_change.h"

#include <string_view>

#include "task_store/state_file.h"

namespace korvane::stage_pipeline {
namespace {

// Carries "write nothing" out of the change; never shown to anyone.
constexpr std::string_view kUnchanged = "\x01unchanged";

}  // namespace

Result<bool> update_state_if(const std::filesystem::path& task_folder,
                             const std::function<Result<bool>(records::StateJson&)>& change) {
  auto written = task_store::update_state_json(task_folder, [&](records::StateJson& state) -> Result<void> {
    auto changed = KORVANE_TRY(change(state));
    if (!changed) return fail(std::string(kUnchanged));
    return {};
  });
  if (written) return true;
  if (written.error() == kUnchanged) return false;
  return fail(written.error());
}

}  // namespace korvane::stage_pipeline
