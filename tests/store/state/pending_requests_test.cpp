// The three request maps of the application state, run through the same
// cases: each differs only in its value type and its texts.
#include <string>

#include <gtest/gtest.h>

#include "store/state/poison_lock.h"
#include "store/state/state.h"

namespace korvane::state {
namespace {

using korvane::testing::poison_lock;
using namespace std::chrono_literals;

// Each of these structs gives the typed tests one map under common names: the value type, the
// expected texts and the calls. Approvals has no withdraw(), so listing it among the withdrawable
// types would not compile.
struct Approvals {
  using Value = ApprovalAnswer;
  static constexpr std::string_view kLock =
      "Failed to lock pending_approvals: poisoned lock: another task failed inside";
  // A prefix only: the tests append the id they asked for. The lock and receiver texts are
  // compared whole.
  static constexpr std::string_view kNoEntry = "No pending approval for request_id: ";
  static constexpr std::string_view kReceiverGone = "Approval receiver was dropped";
  static Value sample() { return {true, "looks right"}; }
  // Compares field by field, so the tests need no operator== on the answer type.
  static bool same(const Value& a, const Value& b) { return a.approved == b.approved && a.reason == b.reason; }
  static auto& map(AppState& s) { return s.pending_approvals; }
  // The underscore is there because register is a reserved word in C++.
  static auto register_(AppState& s, std::string id) { return s.register_pending_approval(id); }
  static auto resolve(AppState& s, std::string_view id, Value v) {
    return s.resolve_pending_approval(id, std::move(v));
  }
};

struct Proposals {
  using Value = ProposalAnswer;
  static constexpr std::string_view kLock =
      "Failed to lock pending_proposals: poisoned lock: another task failed inside";
  static constexpr std::string_view kNoEntry = "No pending proposal for request_id: ";
  static constexpr std::string_view kReceiverGone = "Proposal receiver was dropped";
  // One entry with an id and one without, so both forms of the optional make the trip through the
  // channel.
  static Value sample() { return {{"created", "bli-1"}, {"dismissed", std::nullopt}}; }
  static bool same(const Value& a, const Value& b) {
    // The loop indexes both lists by the length of the first, so unequal lengths must be ruled out
    // before it. With sizes 2 and 1 it would read past the end of the second.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].status != b[i].status || a[i].id != b[i].id) return false;
    return true;
  }
  static auto& map(AppState& s) { return s.pending_proposals; }
  static auto register_(AppState& s, std::string id) { return s.register_pending_proposal(id); }
  static auto resolve(AppState& s, std::string_view id, Value v) {
    return s.resolve_pending_proposal(id, std::move(v));
  }
  // Returns nothing, so a test can see a withdrawal only by what happens to the waiter and to
  // later answers.
  static void withdraw(AppState& s, std::string_view id) { s.cancel_pending_proposal(id); }
};

struct MermaidValidations {
  using Value = MermaidValidationAnswer;
  static constexpr std::string_view kLock =
      "Failed to lock pending_mermaid_validations: poisoned lock: another task failed inside";
  static constexpr std::string_view kNoEntry = "No pending mermaid validation for request_id: ";
  static constexpr std::string_view kReceiverGone = "Mermaid validation receiver was dropped";
  // A negative verdict is still an ordinary answer: resolving with it succeeds, and the waiter
  // receives it as a value and not as an error.
  static Value sample() { return {false, "Parse error on line 2"}; }
  static bool same(const Value& a, const Value& b) { return a.ok == b.ok && a.error == b.error; }
  static auto& map(AppState& s) { return s.pending_mermaid_validations; }
  static auto register_(AppState& s, std::string id) { return s.register_pending_mermaid_validation(id); }
  static auto resolve(AppState& s, std::string_view id, Value v) {
    return s.resolve_pending_mermaid_validation(id, std::move(v));
  }
  static void withdraw(AppState& s, std::string_view id) { s.cancel_pending_mermaid_validation(id); }
};

// The fixture is a template, so test bodies must reach its members through this->. Each test gets
// a fresh application state, which is why ids can repeat between tests.
template <typename Map>
class PendingRequestsTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppState> state = AppState::create();
  // Bound to the object created on the line above, so the declaration order matters, and giving
  // state a new object would leave this reference dangling.
  AppState& s = *state;
  // The guard is a temporary, so the count is read under the map's lock and the lock is free again
  // on return.
  std::size_t entries() { return Map::map(s).lock()->size(); }
};

using RequestMaps = ::testing::Types<Approvals, Proposals, MermaidValidations>;
// Runs each test of this suite once per listed type: five tests over three maps make fifteen runs.
TYPED_TEST_SUITE(PendingRequestsTest, RequestMaps);

TYPED_TEST(PendingRequestsTest, AnswerReachesTheWaiterOnAnotherThread) {
  // Registered before the thread starts, so the answer is sure to find the entry whichever thread
  // runs first.
  auto receiver = TypeParam::register_(this->s, "01j0req");
  ASSERT_TRUE(receiver.has_value());
  std::thread answering([&] {
    auto resolved = TypeParam::resolve(this->s, "01j0req", TypeParam::sample());
    EXPECT_TRUE(resolved.has_value()) << resolved.error();
  });
  auto got = receiver->wait();
  answering.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(TypeParam::same(*got, TypeParam::sample()));
  // Answering takes the entry out of the map, so the map does not grow with finished requests.
  EXPECT_EQ(this->entries(), 0u);
}

TYPED_TEST(PendingRequestsTest, UnknownOrAlreadyAnsweredIdFails) {
  auto never = TypeParam::resolve(this->s, "never-registered", TypeParam::sample());
  ASSERT_FALSE(never.has_value());
  EXPECT_EQ(never.error(), std::string(TypeParam::kNoEntry) + "never-registered");

  auto receiver = TypeParam::register_(this->s, "r1");
  // The entry goes as soon as the answer is sent, even though the receiver has not read it yet.
  // That makes the second resolve fail like an unknown id.
  ASSERT_TRUE(TypeParam::resolve(this->s, "r1", TypeParam::sample()).has_value());
  auto second = TypeParam::resolve(this->s, "r1", TypeParam::sample());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), std::string(TypeParam::kNoEntry) + "r1");
  // The failed second answer did not disturb the first, which is still there to be taken.
  EXPECT_TRUE(receiver->wait().has_value());
}

TYPED_TEST(PendingRequestsTest, SecondRegistrationClosesTheFirstWaiter) {
  auto first = TypeParam::register_(this->s, "same");
  auto second = TypeParam::register_(this->s, "same");
  ASSERT_TRUE(first.has_value() && second.has_value());
  // The zero limit tells the cases apart: a channel that was still open would give timed_out.
  // Closed means that the first sender was destroyed when the second registration replaced it.
  EXPECT_EQ(first->wait_for(0ms).error(), oneshot::RecvError::closed);
  ASSERT_TRUE(TypeParam::resolve(this->s, "same", TypeParam::sample()).has_value());
  auto got = second->wait_for(0ms);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(TypeParam::same(*got, TypeParam::sample()));
}

TYPED_TEST(PendingRequestsTest, WaiterThatGaveUpMakesResolveFailAndEntryGoes) {
  { auto gave_up = TypeParam::register_(this->s, "late"); }
  // The receiver died in the block above, but its entry stays in the map until an answer is tried.
  auto resolved = TypeParam::resolve(this->s, "late", TypeParam::sample());
  ASSERT_FALSE(resolved.has_value());
  // This text differs from the one for an unknown id, so the entry was found and the send itself
  // failed. The check after it shows that the entry is removed even then.
  EXPECT_EQ(resolved.error(), TypeParam::kReceiverGone);
  EXPECT_EQ(this->entries(), 0u);
}

TYPED_TEST(PendingRequestsTest, PoisonedMapFailsRegisterAndResolveAndIgnoresWithdraw) {
  // Must be registered before the poisoning, since registering fails from then on.
  auto parked = TypeParam::register_(this->s, "before");
  poison_lock(TypeParam::map(this->s));

  auto registered = TypeParam::register_(this->s, "after");
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), TypeParam::kLock);

  auto resolved = TypeParam::resolve(this->s, "before", TypeParam::sample());
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), TypeParam::kLock);

  // Nothing was answered: the parked waiter still waits.
  EXPECT_EQ(parked->wait_for(0ms).error(), oneshot::RecvError::timed_out);
}

// Approvals have no withdrawal; the other two maps do.
template <typename Map>
class WithdrawableRequestsTest : public PendingRequestsTest<Map> {};
using WithdrawableMaps = ::testing::Types<Proposals, MermaidValidations>;
// The derived fixture reuses the state and helpers of its base but not the base's tests; only the
// two tests below run here, once per map.
TYPED_TEST_SUITE(WithdrawableRequestsTest, WithdrawableMaps);

TYPED_TEST(WithdrawableRequestsTest, WithdrawClosesTheWaiterAndLaterAnswersFindNothing) {
  auto receiver = TypeParam::register_(this->s, "w1");
  TypeParam::withdraw(this->s, "w1");
  EXPECT_EQ(receiver->wait_for(0ms).error(), oneshot::RecvError::closed);
  auto late = TypeParam::resolve(this->s, "w1", TypeParam::sample());
  ASSERT_FALSE(late.has_value());
  // The receiver is still alive, so the failure comes from the missing entry: a withdrawal removes
  // the entry and does more than close the channel.
  EXPECT_EQ(late.error(), std::string(TypeParam::kNoEntry) + "w1");
  TypeParam::withdraw(this->s, "w1");  // nothing left: a no-op
}

TYPED_TEST(WithdrawableRequestsTest, WithdrawOnPoisonedMapDoesNothing) {
  auto parked = TypeParam::register_(this->s, "kept");
  poison_lock(TypeParam::map(this->s));
  TypeParam::withdraw(this->s, "kept");
  // Timed_out and not closed: the sender is still parked in the map, so the withdrawal left the
  // entry alone.
  EXPECT_EQ(parked->wait_for(0ms).error(), oneshot::RecvError::timed_out);
}

}  // namespace
}  // namespace korvane::state
