// What chat and build records have in common after their own id: the front
// end's tab, the title and whether the builder named it, and the agent
// conversation the tab resumes. One key table, so both files keep one spelling.
#pragma once

#include <tuple>

#include "base/codec/record.h"

namespace korvane::chats {

// The shared fields of record type R, in the order both files hold them.
template <class R>
auto tab_record_fields() {
  return std::tuple{
      codec::req("tabId", &R::tab_id),
      codec::req("title", &R::title),
      codec::req("createdAt", &R::created_at),
      codec::dflt("userRenamed", &R::user_renamed, false),
      codec::opt("lastSessionId", &R::last_session_id).may_end_array(),
      codec::opt("claudeSessionId", &R::claude_session_id).may_end_array(),
  };
}

}  // namespace korvane::chats
