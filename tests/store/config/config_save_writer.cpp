// config_save_writer <korvane folder> <assets|focus> <count> <start file>: a second
// korvane process for the settings test. It waits for <start file> (so both processes
// save at once), then makes <count> saves as the Settings page does: it reads the
// configuration, adds "<list>-<i>" to one list (assets: defaults.worktree_assets,
// focus: agents.architect.focus_areas) and stores the result with the configuration it
// read as what the page showed. Exit 0 when all succeeded, 1 at the first failure
// (printed), 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/config/config_file.h"
#include "store/config/config_write.h"

namespace {

using namespace korvane::config;

void add_to(KorvaneConfig& config, const std::string& list, const std::string& item) {
  if (list == "assets") {
    if (!config.defaults) config.defaults = DefaultsConfig{};
    if (!config.defaults->worktree_assets) config.defaults->worktree_assets = TextList{};
    config.defaults->worktree_assets->push_back(item);
    return;
  }
  if (!config.agents) config.agents = AgentsConfig{};
  if (!config.agents->architect) config.agents->architect = ArchitectAgentConfig{};
  if (!config.agents->architect->focus_areas) config.agents->architect->focus_areas = TextList{};
  config.agents->architect->focus_areas->push_back(item);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string list = argc == 5 ? argv[2] : "";
  if (list != "assets" && list != "focus") {
    std::fputs("usage: config_save_writer <korvane folder> <assets|focus> <count> <start file>\n", stderr);
    return 64;
  }
  const std::filesystem::path korvane_dir = argv[1];
  const int count = std::stoi(argv[3]);
  while (!std::filesystem::exists(argv[4])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < count; ++i) {
    auto loaded = load_config(korvane_dir);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().c_str());
      return 1;
    }
    KorvaneConfig edited = *loaded;
    add_to(edited, list, list + "-" + std::to_string(i));
    if (auto saved = store_config_input(korvane_dir, edited, *loaded); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().c_str());
      return 1;
    }
  }
  return 0;
}
