// The window's bridge self-test against a page whose bridge starts late: run in Node with the
// shell's own injected object and reply batches, the page taking over `receive` only once the
// self-test has made its first call (as a busy machine can order them).
#include "platform/gtk/self_test_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/bridge_protocol.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace korvane::platform {
namespace {

// The self-test numbers its calls from here on; its first is the window's title.
constexpr long long kFirstSelfTestCall = 1000000001;

// A page of just enough DOM for the self-test to reach its calls: a view that is not the
// onboarding's, no main view, no workspace frame. The page's bridge starts at the self-test's
// first call (the gate), then the shell answers that call with one batch that also carries a
// reply for the page. Exit 0 once the self-test makes its next call; the event loop running dry
// without one (the self-test never saw its reply) ends with exit 1, with no limit to race.
constexpr const char* kHarness = R"JS(
'use strict';
const vm = require('node:vm');
const calls = [];
const pageSaw = [];
process.exitCode = 1;
const view = { getAttribute: () => 'view-elsewhere', textContent: '' };
const page = {
  location: { protocol: 'korvane:', host: 'localhost', origin: 'korvane://localhost', href: 'korvane://localhost/' },
  isSecureContext: true,
  crypto: { randomUUID: () => 'id' },
  document: {
    querySelector: (selector) => (selector.startsWith('[data-testid^="view-"]') ? view : null),
    querySelectorAll: () => [],
    getElementById: () => null,
  },
  console: { log: () => {}, error: (...parts) => console.error(...parts) },
  setTimeout,
  clearTimeout,
  webkit: { messageHandlers: { korvane: { postMessage: (message) => posted(message) } } },
};
page.window = page;
page.top = page;
vm.createContext(page);
vm.runInContext(@INJECTED@, page);
function posted(message) {
  calls.push(message);
  if (calls.length === 1) {
    if (message.id !== @FIRST_CALL@) { console.error('first call', JSON.stringify(message)); process.exit(2); }
    // The page's bridge starts now, as its native transport does.
    const injected = page.__KORVANE_BRIDGE__;
    const early = injected.pending.splice(0);
    injected.receive = (items) => pageSaw.push(...items);
    pageSaw.push(...early);
    // As the shell hands a batch: the one receiving function, given the batch's JSON text.
    vm.runInContext('(async function(' + @ARGUMENT@ + '){' + @BODY@ + '})', page)(@ANSWER@);
    return;
  }
  const pageGotItsOwn = pageSaw.some((item) => item.id === 1) && !pageSaw.some((item) => item.id === calls[0].id);
  console.log('second call ' + message.cmd + (pageGotItsOwn ? '' : ', but the page saw ' + JSON.stringify(pageSaw)));
  process.exit(pageGotItsOwn ? 0 : 3);
}
vm.runInContext(@SELF_TEST@, page);
)JS";

// The harness with each @NAME@ replaced by its text.
std::string harness(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string script = kHarness;
  for (const auto& [name, text] : texts) script.replace(script.find(name), name.size(), text);
  return script;
}

TEST(BridgeSelfTest, SeesItsRepliesWhenThePageBridgeStartsAfterItsFirstCall) {
  support::TempFolder folder;
  const std::string injected = bridge::bridge_script("token", {"korvane://localhost"});
  const std::string answer = bridge::batch_json(
      {bridge::reply_item(kFirstSelfTestCall, true, "\"korvane\""), bridge::reply_item(1, true, "null")});
  const auto script = folder.path() / "self_test_harness.js";
  // Each script goes in as a JSON string, which reads the same in JavaScript.
  std::ofstream(script) << harness({{"@INJECTED@", nlohmann::json(injected).dump()},
                                    {"@FIRST_CALL@", std::to_string(kFirstSelfTestCall)},
                                    {"@ARGUMENT@", nlohmann::json(std::string(bridge::kBatchArgument)).dump()},
                                    {"@BODY@", nlohmann::json(bridge::receive_batch_body()).dump()},
                                    {"@ANSWER@", nlohmann::json(answer).dump()},
                                    {"@SELF_TEST@", nlohmann::json(std::string(kBridgeSelfTestScript)).dump()}});
  auto ran = run_process({.program = "node", .args = {script.string()}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ran->success()) << "exit " << ran->exit_code << "\n" << ran->out << ran->err;
  EXPECT_NE(ran->out.find("second call plugin:event|listen"), std::string::npos) << ran->out << ran->err;
}

}  // namespace
}  // namespace korvane::platform
