// What the front end hears about terminal sessions: the payloads of "pty:output",
// "pty:retrying" and "pty:exit", the session list of `list_pty_sessions`, and how a
// session ended. Written only, as compact JSON with every key present in declared
// order (an absent value as null).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec/record.h"

namespace korvane::records {

enum class SessionEndStatus { completed, aborted, timed_out, crashed };

std::string_view session_end_status_text(SessionEndStatus status);

// One read from a session's terminal; `data` is the base64 of its raw bytes.
struct PtyOutputEvent {
  std::string session_id;
  std::string data;
};

struct PtyRetryingEvent {
  std::string session_id;
  std::string task_id;
  std::uint32_t retry_count = 0;
  std::string previous_session_id;
  // How the previous session ended and how many retries the chain may use:
  // the page says "stopped (exit N) · retrying (k of n)".
  std::uint32_t exit_code = 0;
  std::uint32_t max_retries = 0;
  std::string stage;
};

struct PtyExitEvent {
  std::string session_id;
  std::uint32_t exit_code = 0;
  std::string task_id;
  std::string stage;
  SessionEndStatus reason = SessionEndStatus::completed;
};

struct PtySessionInfo {
  std::string session_id;
  std::string task_id;
  std::string status;  // "running", "completed" or "failed"
  std::string stage;
  std::optional<std::string> command;
  std::optional<std::string> claude_session_uuid;
  bool operator==(const PtySessionInfo&) const = default;
};

// The "pty:output" payload of raw terminal bytes, built without an intermediate record.
std::string pty_output_event_json(std::string_view session_id, std::string_view bytes);

std::string serialize_pty_exit_event(const PtyExitEvent& event);
std::string serialize_pty_retrying_event(const PtyRetryingEvent& event);
// "[" records "," ... "]"; "[]" for none.
std::string serialize_pty_session_list(const std::vector<PtySessionInfo>& sessions);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::SessionEndStatus> {
  static constexpr std::array<std::string_view, 4> names{"completed", "aborted", "timedOut", "crashed"};
};

template <>
struct Spec<records::PtyOutputEvent> {
  using S = records::PtyOutputEvent;
  static constexpr std::string_view name = "PtyOutputEvent";
  static inline const auto fields = std::tuple{req("sessionId", &S::session_id), req("data", &S::data)};
};

template <>
struct Spec<records::PtyRetryingEvent> {
  using S = records::PtyRetryingEvent;
  static constexpr std::string_view name = "PtyRetryingEvent";
  static inline const auto fields = std::tuple{req("sessionId", &S::session_id),
                                               req("taskId", &S::task_id),
                                               req("retryCount", &S::retry_count),
                                               req("previousSessionId", &S::previous_session_id),
                                               req("exitCode", &S::exit_code),
                                               req("maxRetries", &S::max_retries),
                                               req("stage", &S::stage)};
};

template <>
struct Spec<records::PtyExitEvent> {
  using S = records::PtyExitEvent;
  static constexpr std::string_view name = "PtyExitEvent";
  static inline const auto fields =
      std::tuple{req("sessionId", &S::session_id), req("exitCode", &S::exit_code), req("taskId", &S::task_id),
                 req("stage", &S::stage), req("reason", &S::reason)};
};

template <>
struct Spec<records::PtySessionInfo> {
  using S = records::PtySessionInfo;
  static constexpr std::string_view name = "PtySessionInfo";
  static inline const auto fields = std::tuple{
      req("sessionId", &S::session_id),
      req("taskId", &S::task_id),
      req("status", &S::status),
      req("stage", &S::stage),
      opt("command", &S::command, Write::NullIfAbsent),
      opt("claudeSessionUuid", &S::claude_session_uuid, Write::NullIfAbsent),
  };
};

}  // namespace korvane::codec
