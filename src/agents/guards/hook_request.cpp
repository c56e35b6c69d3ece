// Reading the hook request from standard input.
#include "agents/guards/hook_request.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/codec/json_text_source.h"

namespace korvane::guards {

namespace {

using codec::JsonTextSource;

// The text members of one object, every other member checked and skipped whatever
// its nesting; `inner` names the one member read as such an object in turn.
CodecResult<nlohmann::json> read_text_members(JsonTextSource& source, std::optional<std::string_view> inner) {
  // A failed KORVANE_TRY leaves the function with the error, so a half-read object never reaches
  // the caller.
  JsonTextSource::Cursor cursor;
  KORVANE_TRY(source.enter(codec::kAcceptObject, "hook request", cursor));
  nlohmann::json members = nlohmann::json::object();
  while (auto key = KORVANE_TRY(source.next_key(cursor))) {
    std::string name(*key);  // the key's bytes last only until the next read
    KORVANE_TRY(source.colon());
    const codec::Kind kind = KORVANE_TRY(source.peek());
    if (kind == codec::Kind::String) {
      std::string text;
      KORVANE_TRY(source.read_string(text, name));
      // Assigning by name lets a later text replace an earlier one under the same key.
      members[name] = std::move(text);
    } else if (kind == codec::Kind::Object && inner && name == *inner) {
      // The inner read gets no name of its own, so recursion ends one level down: in
      // {"tool_input":{"a":{"b":"c"}}} the member "a" is skipped, not descended into.
      members[name] = KORVANE_TRY(read_text_members(source, std::nullopt));
    } else {
      KORVANE_TRY(source.skip());
      members.erase(name);  // a repeated key keeps its last value, even one not read
    }
  }
  KORVANE_TRY(source.leave_object(cursor));
  return members;
}

// A value that is not an object is skipped, and the request stays null, which text_member later
// answers with no member.
CodecResult<nlohmann::json> read_request(std::string_view text) {
  JsonTextSource source(text);
  nlohmann::json request;
  if (KORVANE_TRY(source.peek()) == codec::Kind::Object) {
    request = KORVANE_TRY(read_text_members(source, "tool_input"));
  } else {
    KORVANE_TRY(source.skip());
  }
  // Runs after either branch, because reading one value does not by itself show that the text ends
  // there.
  KORVANE_TRY(source.finish());
  return request;
}

}  // namespace

// The buffer starts at 16 KiB and doubles when full, with `used` counting the bytes really read.
// Empty input gives an empty string, which is not the same as none.
std::optional<std::string> read_standard_input() {
  std::string text;
  text.resize(16 * 1024);
  std::size_t used = 0;
  for (;;) {
    // Growing before the read keeps the requested length above zero; a read of zero bytes would
    // return 0 and pass for the end of input.
    if (used == text.size()) text.resize(text.size() * 2);
    const ssize_t got = ::read(STDIN_FILENO, text.data() + used, text.size() - used);
    if (got == 0) break;
    if (got < 0) {
      // An interrupted read delivered nothing and `used` is unchanged, so the retry fills the same
      // place.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    used += static_cast<std::size_t>(got);
  }
  text.resize(used);
  return text;
}

std::optional<nlohmann::json> parse_hook_request(std::string_view text) {
  auto request = read_request(text);
  if (!request) return std::nullopt;
  return std::move(*request);
}

// The pointer refers to the string held inside `object`, so it is good only while that member
// stays alive and unchanged.
const std::string* text_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Gives the path exactly as the tool call spelled it; resolving it is left to the callers.
std::optional<std::string> hook_write_path(const nlohmann::json& request) {
  const std::string* tool_name = text_member(request, "tool_name");
  if (tool_name == nullptr) return std::nullopt;
  std::string_view member;
  if (*tool_name == "Write" || *tool_name == "Edit" || *tool_name == "MultiEdit") {
    member = "file_path";
  } else if (*tool_name == "NotebookEdit") {
    member = "notebook_path";
  } else {
    return std::nullopt;
  }
  // Finding tool_name above has already shown that the request is an object. A tool_input of
  // another type is handled by text_member below.
  auto tool_input = request.find("tool_input");
  if (tool_input == request.end()) return std::nullopt;
  const std::string* path = text_member(*tool_input, member);
  if (path == nullptr || path->empty()) return std::nullopt;
  return *path;
}

}  // namespace korvane::guards
