// A dispatcher for tests that lists the real catalogue for its caller and answers
// every call and read as the dispatcher without tools does.
#pragma once

#include "mcp/catalogue/tool_listing.h"
#include "mcp/rpc/empty_dispatcher.h"

namespace korvane::mcp::testing {

class ListingDispatcher : public EmptyDispatcher {
 public:
  std::vector<McpToolDefinition> list_tools(const Caller& caller) override { return list_tools_for(caller); }
};

// The same, with the listing texts the application keeps instead of writing them anew.
class KeptListingDispatcher : public ListingDispatcher {
 public:
  std::shared_ptr<const std::string> tools_list_text(const Caller& caller) override {
    return kept_tools_list_text(caller);
  }
};

}  // namespace korvane::mcp::testing
