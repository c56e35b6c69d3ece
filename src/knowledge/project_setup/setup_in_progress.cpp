// A count per project under one mutex.
#include "knowledge/project_setup/setup_in_progress.h"

#include <map>
#include <mutex>

namespace korvane::project_setup {
namespace {

std::mutex setups_mutex;
std::map<std::string, int, std::less<>> setups_under_way;

std::string setup_key(const std::filesystem::path& root) {
  std::error_code ignored;
  return std::filesystem::weakly_canonical(root, ignored).string();
}

}  // namespace

SetupInProgress::SetupInProgress(const std::filesystem::path& root) : key_(setup_key(root)) {
  std::lock_guard held(setups_mutex);
  ++setups_under_way[key_];
}

SetupInProgress::~SetupInProgress() {
  std::lock_guard held(setups_mutex);
  auto found = setups_under_way.find(key_);
  if (found != setups_under_way.end() && --found->second <= 0) setups_under_way.erase(found);
}

bool setup_in_progress(const std::filesystem::path& root) {
  std::lock_guard held(setups_mutex);
  return setups_under_way.contains(setup_key(root));
}

}  // namespace korvane::project_setup
