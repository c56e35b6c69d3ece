// Every store reader of a project against what a repository can commit in place of its
// file: a link to /dev/zero, a FIFO, a folder, a file past the kind's limit. Each read
// ends with a clear error behind the store's own prefix (a listing skips the entry), and
// none reads without end, waits for a writer or holds the oversize file in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "base/read_text_file.h"
#include "pipeline/chats/build_record.h"
#include "pipeline/chats/chat_record.h"
#include "pipeline/chats/record_file.h"
#include "store/config/config_file.h"
#include "store/memory/memory_store.h"
#include "reviews/store/review_store.h"
#include "agents/session_ledger/session_ledger.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"
#include "support/temp_folder.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The error of one read, or "" when it succeeded.
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? std::string() : result.error();
}

struct StoreFile {
  const char* kind;
  fs::path relative;  // below the project root
  std::uint64_t limit;
  std::string prefix;  // before the cause
  std::function<std::string(const fs::path& root)> read;
  // What a link in the file's place gives: the shared reader's refusal, unless the
  // store sees the link first.
  enum class OnLink { reader_refuses, store_names_it, store_skips_it, no_such_task };
  OnLink on_link = OnLink::reader_refuses;
};

enum class Form { link_to_zero, fifo, folder, oversize };

std::string cause(Form form, const std::string& name, std::uint64_t limit) {
  switch (form) {
    case Form::link_to_zero: return "Too many levels of symbolic links (os error 40)";
    case Form::fifo: return name + " is not a regular file";
    case Form::folder: return "Is a directory (os error 21)";
    case Form::oversize: return name + " is larger than " + byte_size_text(limit);
  }
  return {};
}

void place(Form form, const fs::path& at, std::uint64_t limit) {
  fs::create_directories(at.parent_path());
  switch (form) {
    case Form::link_to_zero: fs::create_symlink("/dev/zero", at); break;
    case Form::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    case Form::folder: fs::create_directory(at); break;
    case Form::oversize:
      std::ofstream(at, std::ios::binary).put('x');
      fs::resize_file(at, limit + 1);  // sparse, so the test writes nothing
      break;
  }
}

long max_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const fs::path kTask = fs::path(".korvane") / "tasks" / "tsk-1";

std::vector<StoreFile> store_files() {
  const auto chat = fs::path(".korvane") / "chats" / "c1.json";
  const auto build = fs::path(".korvane") / "builds" / "b1.json";
  return {
      {"config.yaml", ".korvane/config.yaml", file_limits::config, "Failed to read config.yaml: ",
       [](const fs::path& root) { return error_of(config::load_config(root / ".korvane")); }},
      {"a chat record", chat, file_limits::document, "",
       [chat](const fs::path& root) { return error_of(chats::read_record<chats::ChatRecord>(root / chat)); },
       StoreFile::OnLink::store_names_it},
      {"a build record", build, file_limits::document, "",
       [build](const fs::path& root) { return error_of(chats::read_record<chats::BuildRecord>(root / build)); },
       StoreFile::OnLink::store_names_it},
      {"the memory entries", ".korvane/memory/entries.jsonl", file_limits::log, "Failed to read entries.jsonl: ",
       [](const fs::path& root) { return error_of(memory::load_memory_entries(root)); },
       StoreFile::OnLink::store_skips_it},
      {"the finding ledger", ".korvane/reviews/findings.jsonl", file_limits::log, "Failed to read findings.jsonl: ",
       [](const fs::path& root) { return error_of(reviews::load_findings(root)); }, StoreFile::OnLink::store_skips_it},
      {"the session ledger", ".korvane/sessions/ledger.jsonl", file_limits::log, "Failed to read ledger.jsonl: ",
       [](const fs::path& root) { return error_of(session_ledger::load_session_ledger(root)); },
       StoreFile::OnLink::store_skips_it},
      {"actions.json", kTask / "actions.json", file_limits::document, "Failed to read actions.json: ",
       [](const fs::path& root) { return error_of(stage_pipeline::read_actions_json(root / kTask)); }},
      {"task.md", kTask / "task.md", file_limits::document, "Failed to read task.md: ",
       [](const fs::path& root) { return error_of(task_store::read_task_md(root / kTask)); },
       StoreFile::OnLink::no_such_task},
      {"state.json", kTask / "state.json", file_limits::document, "Failed to read state.json: ",
       [](const fs::path& root) { return error_of(task_store::read_state_json(root / kTask)); }},
  };
}

TEST(HostileStoreFiles, EachStoreRefusesWhatIsNoFileOfItsKindWithAClearError) {
  const long before = max_resident_kib();
  for (const auto& store : store_files()) {
    for (Form form : {Form::link_to_zero, Form::fifo, Form::folder, Form::oversize}) {
      SCOPED_TRACE(std::string(store.kind) + ", form " + std::to_string(static_cast<int>(form)));
      support::TempFolder project;
      const fs::path file = project.path() / store.relative;
      place(form, file, store.limit);
      // Chat and build records name their file by its whole path.
      const std::string prefix = store.prefix.empty() ? "Failed to read " + file.string() + ": " : store.prefix;
      std::string expected = prefix + cause(form, file.filename().string(), store.limit);
      if (form == Form::link_to_zero) {
        switch (store.on_link) {
          case StoreFile::OnLink::reader_refuses: break;
          case StoreFile::OnLink::store_names_it: expected = prefix + file.string() + " is a symbolic link"; break;
          // A log read through a link is skipped with a warning and reads as empty.
          case StoreFile::OnLink::store_skips_it: expected = ""; break;
          case StoreFile::OnLink::no_such_task:
            expected = "Task not found: " + file.string() + " is a symbolic link";
            break;
        }
      }
      EXPECT_EQ(store.read(project.path()), expected);
    }
  }
  EXPECT_LT(max_resident_kib() - before, 64 * 1024) << "a refused file was read into memory";
}

// The listing of records skips a broken entry with one line and keeps the others.
TEST(HostileStoreFiles, TheRecordListingSkipsWhatIsNoRecordFile) {
  support::TempFolder project;
  const fs::path folder = project.path() / ".korvane" / "chats";
  for (Form form : {Form::link_to_zero, Form::fifo, Form::folder, Form::oversize}) {
    place(form, folder / ("c" + std::to_string(static_cast<int>(form)) + ".json"), file_limits::document);
  }
  testing::internal::CaptureStderr();
  auto listed = chats::list_records<chats::ChatRecord>(project.path(), chats::RecordKind::chat);
  const std::string skipped = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->empty());
  // The link is left out by the store's own check before any read (its warning goes to the log).
  EXPECT_EQ(skipped.find("c0.json"), std::string::npos) << skipped;
  EXPECT_NE(skipped.find("c1.json is not a regular file"), std::string::npos) << skipped;
  EXPECT_NE(skipped.find("c3.json is larger than 16 MiB"), std::string::npos) << skipped;
}

}  // namespace
}  // namespace korvane
