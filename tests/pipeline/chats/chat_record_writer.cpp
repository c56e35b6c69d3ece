// chat_record_writer <project root> <chat id> <count> <tag> <start file>: a second
// korvane process for the chat record tests. It waits for <start file> (so both
// processes write at once), then appends <count> insights with the ids
// <tag>-0 … to the chat, each a read-modify-write of its record file.
// Exit 0 when every append succeeded, 1 at the first failure (printed), 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "pipeline/chats/chat_store.h"
#include "store/state/state.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: chat_record_writer <root> <chat id> <count> <tag> <start file>\n", stderr);
    return 64;
  }
  const std::filesystem::path root = argv[1];
  const std::string chat_id = argv[2];
  const int count = std::stoi(argv[3]);
  const std::string tag = argv[4];
  while (!std::filesystem::exists(argv[5])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto state = korvane::state::AppState::create();
  for (int i = 0; i < count; ++i) {
    korvane::chats::ChatInsight insight{.id = tag + "-" + std::to_string(i),
                                        .kind = "bug",
                                        .title = tag,
                                        .summary = "from another process",
                                        .recorded_at = "2026-02-01T00:00:00Z"};
    if (auto added = korvane::chats::append_chat_insight(*state, root, chat_id, insight); !added) {
      std::fprintf(stderr, "%s\n", added.error().c_str());
      return 1;
    }
  }
  return 0;
}
