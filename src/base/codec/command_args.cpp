// Splitting argument text into its top-level members, and the wrapper messages.
#include "base/codec/command_args.h"

namespace korvane::codec {

CodecResult<CommandArgs> CommandArgs::parse(std::string_view text) {
  CommandArgs args;
  args.text_.assign(text);
  const std::string_view own = args.text_;
  JsonTextSource source(own);
  const Kind kind = KORVANE_TRY(source.peek());
  if (kind != Kind::Object) {
    KORVANE_TRY(source.skip());
  } else {
    JsonTextSource::Cursor cursor;
    KORVANE_TRY(source.enter(kAcceptObject, "a map", cursor));
    for (;;) {
      const auto key = KORVANE_TRY(source.next_key(cursor));
      if (!key) break;
      std::string name(*key);
      KORVANE_TRY(source.colon());
      const std::size_t begin = source.offset();
      KORVANE_TRY(source.skip());
      const std::size_t end = source.offset();
      bool replaced = false;
      for (auto& member : args.members_) {
        if (member.key == name) {
          member.begin = begin;
          member.end = end;
          replaced = true;
        }
      }
      if (!replaced) args.members_.push_back({std::move(name), begin, end});
    }
    KORVANE_TRY(source.leave_object(cursor));
  }
  KORVANE_TRY(source.finish());
  return args;
}

std::optional<std::string_view> CommandArgs::member(std::string_view key) const {
  for (const auto& m : members_) {
    if (m.key == key) return std::string_view(text_).substr(m.begin, m.end - m.begin);
  }
  return std::nullopt;
}

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

std::string missing_required_key(std::string_view key, std::string_view command) {
  std::string out = "command ";
  out += command;
  out += " missing required key ";
  out += key;
  return out;
}

}  // namespace detail
}  // namespace korvane::codec
