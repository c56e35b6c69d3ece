// Tagged unions: a std::variant whose alternatives are records, written as one object
// with the tag under "kind" first and the alternative's own keys after it. On reading the
// tag may stand anywhere: the other keys are held (as well-formed values) until the whole
// object is read, then those the named alternative declares are read by its field table;
// keys it does not declare are dropped unseen. The array form [tag, fields…] is read too.
//
//   template <> struct codec::TaggedSpec<Outcome> {
//     static constexpr std::string_view name = "Outcome";
//     static constexpr std::array<std::string_view, 2> tags{"pushed", "pushFailed"};
//   };
//
// Alternatives without fields derive from UnitVariant and need no Spec of their own.
// KindTaggedEnum<E> gives an enumeration the object form {"kind":"<name>"}; its EnumSpec
// then also declares the `name` of the union.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"

namespace korvane::codec {

inline constexpr std::string_view kTagKey = "kind";

// name (for "internally tagged enum <name>") and tags (one per alternative, in order).
template <class V>
struct TaggedSpec;

template <class V>
concept HasTaggedSpec = requires {
  TaggedSpec<V>::name;
  TaggedSpec<V>::tags;
};

// Base of the alternatives that carry nothing but their tag.
struct UnitVariant {
  bool operator==(const UnitVariant&) const = default;
};

template <class T>
requires std::derived_from<T, UnitVariant>
struct Spec<T> {
  static constexpr std::string_view name = "unit variant";
  static inline const auto fields = std::tuple{};
};

// The position of alternative A in variant V, e.g. to take its tag from a shared table.
template <class A, class V>
struct VariantIndex;
template <class A, class... Ts>
struct VariantIndex<A, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    (void)((std::is_same_v<A, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
  static_assert(value < sizeof...(Ts), "not an alternative of the variant");
};
template <class A, class V>
inline constexpr std::size_t variant_index_v = VariantIndex<A, V>::value;

namespace detail {

inline std::string tagged_words(std::string_view name) {
  std::string out = "internally tagged enum ";
  out += name;
  return out;
}

template <RecordSource S, std::size_t N>
CodecResult<std::size_t> read_tag(S& s, const std::array<std::string_view, N>& tags) {
  std::string name;
  KORVANE_TRY(s.read_string(name, "variant identifier"));
  for (std::size_t i = 0; i < N; ++i) {
    if (tags[i] == name) return i;
  }
  return codec_fail(s.error(unknown_variant(name, std::span<const std::string_view>(tags.data(), N))));
}

}  // namespace detail

template <class... Ts>
requires HasTaggedSpec<std::variant<Ts...>>
struct Codec<std::variant<Ts...>> {
  using V = std::variant<Ts...>;
  static constexpr std::size_t kCount = sizeof...(Ts);
  static_assert(TaggedSpec<V>::tags.size() == kCount, "one tag per alternative");

  static const std::string& what() {
    static const std::string words = detail::tagged_words(TaggedSpec<V>::name);
    return words;
  }

  using Held = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

  // The held keys that alternative A declares, each once, read by A's table; the
  // others kept in their order when A keeps unknown members.
  template <class A, RecordSource S>
  static CodecResult<void> read_held(S& s, Held& held, V& out) {
    nlohmann::json object = nlohmann::json::object();
    UnknownMembers unknown;
    std::uint64_t seen = 0;
    std::size_t last_declared = UnknownMembers::kFirst;
    for (auto& [key, value] : held) {
      const std::size_t index = Codec<A>::field_index(key);
      if (index == Codec<A>::kNone) {
        if constexpr (KeepsUnknownMembers<A>)
          unknown.keep(key, std::move(value), s.keeps_key_order() ? last_declared : UnknownMembers::kLast);
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) return codec_fail(s.error(duplicate_field(Codec<A>::key_at(index))));
      seen |= bit;
      last_declared = index;
      object[key] = nlohmann::json(value);
    }
    JsonValueSource fields(object);
    A alternative{};
    if (auto r = Codec<A>::read(fields, alternative); !r) {
      CodecError error = s.error(std::move(r.error().message));
      error.path = std::move(r.error().path);
      return codec_fail(std::move(error));
    }
    if constexpr (KeepsUnknownMembers<A>) alternative.*Spec<A>::unknown = std::move(unknown);
    out = std::move(alternative);
    return {};
  }

  template <RecordSource S>
  static CodecResult<void> read_object(S& s, typename S::Cursor& cursor, V& out) {
    std::optional<std::size_t> tag;
    Held held;
    for (;;) {
      const auto key = KORVANE_TRY(s.next_key(cursor));
      if (!key) break;
      if (*key == kTagKey) {
        if (tag) return codec_fail(s.object_error(cursor, duplicate_field(kTagKey)));
        KORVANE_TRY(s.colon());
        tag = KORVANE_TRY(detail::read_tag(s, TaggedSpec<V>::tags));
        continue;
      }
      std::string name(*key);
      KORVANE_TRY(s.colon());
      held.emplace_back(std::move(name), KORVANE_TRY(s.read_unknown()));
    }
    if (!tag) return codec_fail(s.object_error(cursor, missing_field(kTagKey)));
    KORVANE_TRY(s.leave_object(cursor));
    CodecResult<void> result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((*tag == I ? (void)(result = read_held<std::variant_alternative_t<I, V>>(s, held, out)) : void()), ...);
    }
    (std::make_index_sequence<kCount>{});
    return result;
  }

  template <RecordSource S>
  static CodecResult<void> read_array(S& s, typename S::Cursor& cursor, V& out) {
    if (!KORVANE_TRY(s.next_element(cursor))) return codec_fail(s.array_error(cursor, missing_field(kTagKey)));
    const std::size_t tag = KORVANE_TRY(detail::read_tag(s, TaggedSpec<V>::tags));
    CodecResult<void> result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (tag != I) return;
            using A = std::variant_alternative_t<I, V>;
            A alternative{};
            result = Codec<A>::read_array(s, cursor, alternative);
            if (result) out = std::move(alternative);
          }(),
          ...);
    }
    (std::make_index_sequence<kCount>{});
    return result;
  }

  template <RecordSource S>
  static CodecResult<void> read(S& s, V& out) {
    typename S::Cursor cursor;
    const Kind kind = KORVANE_TRY(s.enter(kAcceptObject | kAcceptArray, what(), cursor));
    if (kind == Kind::Object) return read_object(s, cursor, out);
    return read_array(s, cursor, out);
  }

  template <class Out>
  static void write(Out& out, const V& v) {
    std::visit(
        [&]<class A>(const A& alternative) {
          out.begin_object();
          out.key(kTagKey);
          out.string(TaggedSpec<V>::tags[v.index()]);
          Codec<A>::write_fields(out, alternative);
          out.end_object();
        },
        v);
  }
};

// An enumeration written as {"kind":"<name>"}; read from that object (other keys skipped)
// or from the array form [name].
template <HasEnumSpec E>
requires requires { EnumSpec<E>::name; }
struct KindTaggedEnum {
  static const std::string& what() {
    static const std::string words = detail::tagged_words(EnumSpec<E>::name);
    return words;
  }

  template <RecordSource S>
  static CodecResult<void> read(S& s, E& out) {
    typename S::Cursor cursor;
    const Kind kind = KORVANE_TRY(s.enter(kAcceptObject | kAcceptArray, what(), cursor));
    std::optional<std::size_t> tag;
    if (kind == Kind::Object) {
      for (;;) {
        const auto key = KORVANE_TRY(s.next_key(cursor));
        if (!key) break;
        const bool is_tag = *key == kTagKey;
        KORVANE_TRY(s.colon());
        if (!is_tag) {
          KORVANE_TRY(s.skip());
          continue;
        }
        if (tag) return codec_fail(s.object_error(cursor, duplicate_field(kTagKey)));
        tag = KORVANE_TRY(detail::read_tag(s, EnumSpec<E>::names));
      }
      if (!tag) return codec_fail(s.object_error(cursor, missing_field(kTagKey)));
      KORVANE_TRY(s.leave_object(cursor));
    } else {
      if (!KORVANE_TRY(s.next_element(cursor))) return codec_fail(s.array_error(cursor, missing_field(kTagKey)));
      tag = KORVANE_TRY(detail::read_tag(s, EnumSpec<E>::names));
      KORVANE_TRY(s.leave_record_array(cursor));
    }
    out = static_cast<E>(*tag);
    return {};
  }

  template <class Out>
  static void write(Out& out, E v) {
    out.begin_object();
    out.key(kTagKey);
    out.string(enum_name(v));
    out.end_object();
  }
};

}  // namespace korvane::codec
