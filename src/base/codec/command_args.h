// Command arguments: the front end sends one JSON object whose members are the arguments.
// command_arg<T> reads one of them with the record rules and wraps every failure as
// "invalid args `<key>` for command `<command>`: <reason>". A missing argument of a kind
// that is not optional gives the reason "command <command> missing required key <key>";
// std::optional arguments are absent when missing or null.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/codec/codec_error.h"
#include "base/codec/json_text_source.h"
#include "base/codec/record.h"

namespace korvane::codec {

// The argument object kept as text, so records inside it are read by the text reader and a
// key given twice inside a record is refused ("duplicate field"), which a parsed value tree
// could no longer tell. Messages otherwise follow the value-tree rules (no position).
class CommandArgs {
 public:
  // Checks that the text is one well-formed JSON value. A value other than an object has no
  // members; a top-level key given twice keeps its last value.
  static CodecResult<CommandArgs> parse(std::string_view text);

  // The text of the member's value, none when the key is missing.
  std::optional<std::string_view> member(std::string_view key) const;

 private:
  struct Member {
    std::string key;
    std::size_t begin;
    std::size_t end;
  };
  std::string text_;
  std::vector<Member> members_;
};

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_required_key(std::string_view key, std::string_view command);

template <class T>
struct IsOptionalArg : std::false_type {};
template <class T>
struct IsOptionalArg<std::optional<T>> : std::true_type {};

template <class T>
Result<T> command_arg_from(std::optional<std::string_view> text, std::string_view key, std::string_view command) {
  if (!text) {
    if constexpr (IsOptionalArg<T>::value) {
      return T{};
    } else {
      return fail(invalid_args(key, command, missing_required_key(key, command)));
    }
  }
  try {
    JsonTextSource source(*text, JsonTextSource::Options{.value_rules = true, .outer_depth = 1});
    T value{};
    auto read = Codec<T>::read(source, value);
    if (read) read = source.finish();
    if (!read) return fail(invalid_args(key, command, read.error().message));
    return value;
  } catch (const std::exception& e) {
    return fail(invalid_args(key, command, e.what()));
  }
}

}  // namespace detail

// One argument from argument text parsed by CommandArgs::parse.
template <class T>
Result<T> command_arg(const CommandArgs& args, std::string_view key, std::string_view command) {
  return detail::command_arg_from<T>(args.member(key), key, command);
}

// One argument from an already-parsed argument object.
template <class T>
Result<T> command_arg(const nlohmann::json& args, std::string_view key, std::string_view command) {
  const nlohmann::json* member = nullptr;
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end()) member = &*it;
  }
  if (member == nullptr) {
    if constexpr (detail::IsOptionalArg<T>::value) {
      return T{};
    } else {
      return fail(detail::invalid_args(key, command, detail::missing_required_key(key, command)));
    }
  }
  auto value = from_value<T>(*member);
  if (!value) return fail(detail::invalid_args(key, command, value.error().message));
  return std::move(*value);
}

}  // namespace korvane::codec
