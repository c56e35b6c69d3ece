// Agent claims: one hold per key in this process, counted, whose lock file is
// taken by the first claim and let go by the last, both under one mutex, so a
// claim here never meets a lock file of this process on its way out.
#include "store/state/agent_claim.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::state {

namespace fs = std::filesystem;

namespace {

// The claim's lock file, removed before it is let go (as HeldLockFile does),
// so a claimer that opened the file meanwhile finds it gone and tries anew.
struct ClaimFile {
  platform::FileLock lock;
  fs::path path;
  ClaimFile(platform::FileLock held, fs::path named) : lock(std::move(held)), path(std::move(named)) {}
  ClaimFile(ClaimFile&& other) noexcept : lock(std::move(other.lock)), path(std::exchange(other.path, {})) {}
  ClaimFile& operator=(ClaimFile&&) = delete;
  ~ClaimFile() {
    if (path.empty()) return;
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

// One attempt without waiting; none while another holder has the file.
Result<std::optional<ClaimFile>> try_claim_file(const fs::path& path) {
  while (true) {
    auto lock = KORVANE_TRY(platform::FileLock::open(path, nullptr, 0600));
    if (KORVANE_TRY(lock.try_lock_exclusive()) == platform::FileLock::Attempt::held_elsewhere)
      return std::optional<ClaimFile>();
    if (lock.still_named_by(path)) return std::optional<ClaimFile>(ClaimFile(std::move(lock), path));
  }
}

struct HeldClaim {
  std::size_t holders = 0;
  std::optional<ClaimFile> file;  // none without a per-user lock folder
};

struct ClaimTable {
  std::mutex mutex;
  std::map<std::string, HeldClaim, std::less<>> held;
};

ClaimTable& claim_table() {
  // Never destroyed: a session may let go of its claim while the process ends.
  static auto* table = new ClaimTable;
  return *table;
}

// One spelling per owner, whatever way the caller reached it, so that two
// processes meet on one lock file.
std::string key_text(const AgentClaimKey& key) {
  std::error_code error;
  fs::path owner = fs::weakly_canonical(key.owner, error);
  if (error) owner = fs::absolute(key.owner, error).lexically_normal();
  return owner.string() + ".agent-" + key.kind;
}

std::optional<fs::path> claim_file(const std::string& text) {
  const auto folder = platform::user_lock_dir();
  if (!folder) return std::nullopt;
  return *folder / lock_file_name(fs::path(text));
}

}  // namespace

struct AgentClaim::Hold {
  std::string key;
  explicit Hold(std::string held_key) : key(std::move(held_key)) {}
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() {
    ClaimTable& table = claim_table();
    std::lock_guard lock(table.mutex);
    auto found = table.held.find(key);
    if (found == table.held.end() || --found->second.holders > 0) return;
    // The file goes while the table is held: a claim of this process waits for
    // the table, then finds the lock free.
    table.held.erase(found);
  }
};

Result<std::optional<AgentClaim>> claim_agent(const AgentClaimKey& key) {
  std::string text = key_text(key);
  ClaimTable& table = claim_table();
  std::lock_guard lock(table.mutex);
  auto found = table.held.find(text);
  if (found == table.held.end()) {
    HeldClaim claim;
    if (const auto file = claim_file(text)) {
      auto taken = try_claim_file(*file);
      if (!taken) return fail("Failed to claim the agent: " + taken.error());
      if (!*taken) return std::optional<AgentClaim>();
      claim.file.emplace(std::move(**taken));
    }
    found = table.held.emplace(text, std::move(claim)).first;
  }
  ++found->second.holders;
  return std::optional<AgentClaim>(AgentClaim(std::make_shared<AgentClaim::Hold>(std::move(text))));
}

bool agent_claimed_elsewhere(const AgentClaimKey& key) {
  const std::string text = key_text(key);
  ClaimTable& table = claim_table();
  std::lock_guard lock(table.mutex);
  if (table.held.contains(text)) return false;
  const auto file = claim_file(text);
  if (!file) return false;
  std::error_code error;
  if (!fs::exists(*file, error) && !error) return false;
  // Taken and let go at once: the file of a holder that died goes with it.
  auto taken = try_claim_file(*file);
  return !taken || !*taken;
}

}  // namespace korvane::state
