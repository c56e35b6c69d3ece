// remove_leftover_temporaries over the link-safe tree walk.
#include "store/config/leftover_temporaries.h"

#include "base/atomic_file.h"
#include "platform/tree_ops.h"

namespace korvane::config {

// Hands the whole sweep to the platform tree walk and passes is_atomic_write_temporary as the name
// test, so no name pattern is kept here.
Result<std::size_t> remove_leftover_temporaries(const std::filesystem::path& korvane_dir,
                                                std::chrono::seconds older_than) {
  return platform::remove_old_files_no_follow(korvane_dir, is_atomic_write_temporary, older_than);
}

}  // namespace korvane::config
