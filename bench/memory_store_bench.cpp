// What the memory commands cost on a large store: 100,005 entries (about 68 MB
// of entries.jsonl, each entry with a body of about 500 characters), listed as
// the listing command does (the entries read, sorted and written as the
// reply's JSON text), one entry updated and one archived (each the changed
// lines replaced, the whole file written atomically and the entry's view
// rendered and written again). The first listing parses the file; the later
// calls use the entries kept from it, as a window does between calls. The
// first listing after an outside change (another program rewrote the file) is
// timed on its own: it reads and parses the whole store again. So is the
// process's very first listing, which also meets a heap not touched yet.
// Run: korvane-memory-store-bench; every command should stay well under a second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_writes.h"
#include "records/memory_entry/memory_entry.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

constexpr int kEntries = 100005;
constexpr const char* kCategories[] = {"tech-stack", "convention", "pattern", "preference",  "correction",
                                       "decision",   "workflow",   "mistake", "anti-pattern"};

std::string entry_id(int n) {
  std::string digits = std::to_string(n);
  return "01JBENCH" + std::string(18 - digits.size(), '0') + digits;
}

const fs::path& bench_root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "korvane-memory-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path made(pattern);
    fs::create_directories(made / ".korvane" / "memory");
    std::ofstream out(made / ".korvane" / "memory" / "entries.jsonl", std::ios::binary);
    const std::string body(480, 'x');
    for (int n = 0; n < kEntries; ++n) {
      records::MemoryEntry entry;
      entry.id = entry_id(n);
      entry.category = kCategories[n % 9];
      entry.summary = "Benchmark memory entry number " + std::to_string(n);
      entry.content = "Entry " + std::to_string(n) + " says: " + body;
      entry.importance = static_cast<float>(n % 11) / 10.0f;
      entry.source_task_id = "task-bench-" + std::to_string(n % 500);
      entry.created_at = "2026-01-01T00:00:" + std::to_string(10 + n % 50) + "Z";
      entry.updated_at = entry.created_at;
      entry.use_count = static_cast<std::uint32_t>(n % 7);
      out << records::serialize_memory_entry(entry) << '\n';
    }
    out.close();
    // The folder's name is kept where no destructor reaches it: the static path
    // below is destroyed before a handler registered during its making runs, and
    // each run would leave its store of many megabytes behind.
    static const std::string* const made_folder = new std::string(made.string());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*made_folder, ignored);
    });
    return made;
  }();
  return root;
}

// The one state's cache every benchmark here reads through, as the app's listings and edits do.
memory::MemoryEntriesCache& cache() {
  static memory::MemoryEntriesCache kept;
  return kept;
}

void BM_ListMemoryEntries(benchmark::State& state) {
  const fs::path& root = bench_root();
  for (auto _ : state) {
    auto listed = memory::memory_store_listing_text(cache(), root, false);
    if (!listed) state.SkipWithError(listed.error().c_str());
    benchmark::DoNotOptimize(listed->data());
  }
}

// The process's first listing: the store parsed into a heap the process has not
// touched yet, as the first memory command after the window opens does. It runs
// once, before any other benchmark has parsed the store.
void BM_ProcessFirstListing(benchmark::State& state) { BM_ListMemoryEntries(state); }

// Another program's rewrite before each listing: one entry's summary changed
// in place (same size, new bytes), so neither the stamp nor the bytes let the
// kept version stand and every listing parses all 100,005 lines.
void BM_FirstListAfterOutsideChange(benchmark::State& state) {
  const fs::path& root = bench_root();
  const fs::path file = root / ".korvane" / "memory" / "entries.jsonl";
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t marker = bytes.find("Benchmark memory entry number");
  if (marker == std::string::npos) std::abort();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bytes[marker] = (++round % 2) ? 'b' : 'B';
    const fs::path outside = file.string() + ".outside";
    {
      std::ofstream out(outside, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(outside, file);
    state.ResumeTiming();
    auto listed = memory::memory_store_listing_text(cache(), root, false);
    if (!listed) state.SkipWithError(listed.error().c_str());
    benchmark::DoNotOptimize(listed->data());
  }
  // What the kept version holds, against the cache's bound in bytes.
  if (auto kept = memory::load_shared_memory_entries(cache(), root))
    state.counters["held_MB"] = static_cast<double>(memory::memory_entries_footprint(**kept)) / 1e6;
}

void BM_UpdateMemoryEntry(benchmark::State& state) {
  const fs::path& root = bench_root();
  int round = 0;
  for (auto _ : state) {
    const memory::MemoryChange change{"Updated summary " + std::to_string(++round), std::nullopt, std::nullopt};
    auto stored = memory::memory_store_update(nullptr, cache(), root, entry_id(kEntries / 2), change);
    if (!stored) state.SkipWithError(stored.error().c_str());
  }
}

void BM_ArchiveMemoryEntry(benchmark::State& state) {
  const fs::path& root = bench_root();
  int round = 0;
  for (auto _ : state) {
    auto stored = memory::memory_store_archive(nullptr, cache(), root, entry_id(1000 + round++));
    if (!stored) state.SkipWithError(stored.error().c_str());
  }
}

BENCHMARK(BM_ProcessFirstListing)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_ListMemoryEntries)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FirstListAfterOutsideChange)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_UpdateMemoryEntry)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_ArchiveMemoryEntry)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
