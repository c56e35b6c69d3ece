// The whole command surface against golden/commands.txt: every command is
// answered by the dispatcher, and a missing or ill-typed argument is refused
// with the decoding texts before any body runs. No project is open and HOME is
// a temporary folder, so a body that ran by mistake touches nothing real.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/table/command_table.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

// Reads the golden list into records and sends a call for each listed command through
// dispatch_any_command. The list's parameter kinds drive the ill-typed calls: accepted_value fills
// the arguments already passed, refused_value supplies the bad one, and invalid_args builds the
// text the answer must carry. The order of parameters in the list matters, because a refusal names
// the first argument that fails. The fixture sets up the environment before the application state
// and waits for the shell's workers before it is taken apart.
struct Param {
  std::string key;
  std::string kind;
  bool optional = false;
};

struct Command {
  std::string name;
  std::string mode;
  std::vector<Param> params;
};

std::vector<Command> golden_commands() {
  // A file that cannot be opened gives an empty list, over which the looping tests pass without
  // making a call. The count in GoldenListHoldsEachCommandOnce is what reports that.
  std::ifstream in(support::source_dir() + "/tests/commands/surface/golden/commands.txt");
  std::vector<Command> commands;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Command command;
    words >> command.name >> command.mode;
    std::string word;
    while (words >> word) {
      Param param;
      // A word is a key and a kind around the first colon: `limit:u32?` becomes key `limit`, kind
      // `u32`, optional. The question mark has to come off the kind, since the two value tables
      // compare kinds by exact text.
      auto colon = word.find(':');
      param.key = word.substr(0, colon);
      param.kind = word.substr(colon + 1);
      if (param.kind.ends_with('?')) {
        param.optional = true;
        param.kind.pop_back();
      }
      command.params.push_back(param);
    }
    commands.push_back(command);
  }
  return commands;
}

// A value every decoder of the kind accepts, for the arguments before the one under test.
nlohmann::json accepted_value(const std::string& kind) {
  if (kind == "string") return "t1";
  if (kind == "bool") return false;
  if (kind == "u16" || kind == "u32" || kind == "u64") return 1;
  if (kind == "f32") return 0.5;
  // An empty list suits a list of any element kind, as there is no element to decode.
  if (kind.ends_with("[]")) return nlohmann::json::array();
  if (kind == "map") return nlohmann::json::object();
  // Null stands for a kind with no ready value here, such as a named record, and the ill-typed
  // test stops at it.
  return nullptr;
}

// The reason a refused value of the kind gets, or empty when only the
// leading words are fixed (named records, which word their own expectation).
struct Refusal {
  nlohmann::json value;
  std::string reason;
};

// The exact names are compared first, so `u16[]` does not match `u16` and falls through to the
// list case. For kind `u16` the reason reads: invalid type: string "3", expected u16. Nothing is
// returned for `any`, because no value is ill-typed for it.
std::optional<Refusal> refused_value(const std::string& kind) {
  if (kind == "any") return std::nullopt;
  if (kind == "string") return Refusal{5, "invalid type: integer `5`, expected a string"};
  if (kind == "bool") return Refusal{1, "invalid type: integer `1`, expected a boolean"};
  if (kind == "u16" || kind == "u32" || kind == "u64" || kind == "f32")
    return Refusal{"3", "invalid type: string \"3\", expected " + kind};
  if (kind.ends_with("[]")) return Refusal{5, "invalid type: integer `5`, expected a sequence"};
  if (kind == "map") return Refusal{5, "invalid type: integer `5`, expected a map"};
  return Refusal{true, ""};
}

// With an empty reason the result ends right after the colon and space, which lets the ill-typed
// test use it as a prefix for record kinds.
std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

class CommandSurface : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared. The folder comes first because the
  // variables hold its path, and the variables come before the state and the shell so that both
  // are created under the temporary HOME.
  support::TempFolder home_;
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
  support::ScopedEnv data_env_{"XDG_DATA_HOME", (home_.path() / "data").string()};
  support::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  support::ScopedEnv path_env_{"PATH", support::source_dir() + "/tests/tools:/usr/bin:/bin"};
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
  platform::AppHandlePtr app_ = shell_;

  support::CommandAnswer call(const std::string& name, const nlohmann::json& args) {
    return support::call_command(dispatch_any_command, app_, name, args.dump());
  }

  // TearDown runs before the members are destroyed, so the workers finish while the folder and the
  // variables are still there.
  void TearDown() override { shell_->wait_for_workers(); }
};

TEST_F(CommandSurface, GoldenListHoldsEachCommandOnce) {
  auto commands = golden_commands();
  std::set<std::string> names;
  for (const auto& command : commands) {
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    EXPECT_GE(command.name.size(), 5u) << command.name;
    EXPECT_LE(command.name.size(), 31u) << command.name;
  }
  // Adding a command to the golden list or taking one away means changing this count as well.
  EXPECT_EQ(commands.size(), 184u);
}

TEST_F(CommandSurface, MissingRequiredArgumentIsRefusedByName) {
  for (const auto& command : golden_commands()) {
    auto first_required =
        std::find_if(command.params.begin(), command.params.end(), [](const Param& p) { return !p.optional; });
    // Commands with no required parameter are left to CommandsWithoutRequiredArgumentsAreAnswered.
    if (first_required == command.params.end()) continue;
    // An empty array lacks the key just as an empty object does, and must be refused with the same
    // text.
    for (const nlohmann::json& body : {nlohmann::json::object(), nlohmann::json::array()}) {
      auto answer = call(command.name, body);
      if (!answer.handled) {
        ADD_FAILURE() << command.name << " is not registered";
        // Leaves the loop over the two bodies, so an unregistered command is reported once.
        break;
      }
      EXPECT_FALSE(answer.ok) << command.name;
      // For parameters `a:string? b:u32 c:bool` the text must name `b`: an absent optional is
      // passed over, and decoding stops at the first required key.
      EXPECT_EQ(answer.value(),
                invalid_args(first_required->key, command.name,
                             "command " + command.name + " missing required key " + first_required->key))
          << command.name << " with " << body;
    }
  }
}

TEST_F(CommandSurface, IllTypedArgumentIsRefusedBeforeTheBody) {
  for (const auto& command : golden_commands()) {
    nlohmann::json args = nlohmann::json::object();
    for (const auto& param : command.params) {
      auto refusal = refused_value(param.kind);
      if (refusal) {
        // The bad value goes into a copy. `args` keeps the accepted values alone, so the next
        // parameter is reached with all required ones before it in order.
        nlohmann::json bad = args;
        bad[param.key] = refusal->value;
        auto answer = call(command.name, bad);
        if (!answer.handled) {
          ADD_FAILURE() << command.name << " is not registered";
          break;
        }
        EXPECT_FALSE(answer.ok) << command.name << " " << param.key;
        std::string prefix = invalid_args(param.key, command.name, refusal->reason);
        // An answer that is not a string is compared as raw JSON, so the mismatch prints it and
        // does not throw.
        std::string text = answer.value().is_string() ? answer.value().get<std::string>() : answer.json;
        if (refusal->reason.empty()) {
          EXPECT_TRUE(text.starts_with(prefix + "invalid type: boolean `true`, expected "))
              << command.name << " " << param.key << ": " << text;
        } else {
          EXPECT_EQ(text, prefix) << command.name << " " << param.key;
        }
      }
      // Optional arguments stay absent so a later required one is reached.
      if (!param.optional) args[param.key] = accepted_value(param.kind);
      // The optional check has to come first: indexing an absent key of a JSON object inserts a
      // null there, and an optional argument would then be sent after all.
      if (!param.optional && args[param.key].is_null()) break;  // a record: cannot go on cheaply
    }
  }
}

TEST_F(CommandSurface, CommandsWithoutRequiredArgumentsAreAnswered) {
  for (const auto& command : golden_commands()) {
    bool any_required =
        std::any_of(command.params.begin(), command.params.end(), [](const Param& p) { return !p.optional; });
    if (any_required) continue;
    auto answer = call(command.name, nlohmann::json::object());
    // Being handled is all that is asked; with no project open a command may well answer with an
    // error.
    EXPECT_TRUE(answer.handled) << command.name << " is not registered";
  }
}

TEST_F(CommandSurface, UnknownAndNearNamesAreNotHandled) {
  // Names are matched exactly, so a capital letter or a trailing space makes a different name.
  for (const char* name : {"Read_task", "read_task ", "", "no_such_command"}) {
    platform::InvokeRequest request{name, "{}"};
    // A request that is turned down must leave the reply uncalled, as whoever tries the next
    // handler still needs it.
    platform::InvokeReply never = [name](bool, std::string) { ADD_FAILURE() << "answered " << name; };
    EXPECT_FALSE(dispatch_any_command(app_, request, never)) << name;
  }
}

}  // namespace
}  // namespace korvane::commands
