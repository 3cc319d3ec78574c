// Reading the status channel's Status into how the command ended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kube/rest/api_status.hpp"
#include "kube/streams/exec_status.hpp"
#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {
namespace {

// Covers the payloads that yield an exit code: plain success, a code in the only cause, and a code
// that follows an unrelated cause, which shows that the search goes past the first entry.
TEST(ExecStatus, SuccessAndExitCodes) {
  struct Case {
    const char* payload;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {R"({"metadata":{},"status":"Success"})", 0},
      {R"({"metadata":{},"status":"Failure","message":"command terminated with non-zero exit code: exit status 3",)"
       R"("reason":"NonZeroExitCode","details":{"causes":[{"reason":"ExitCode","message":"3"}]}})",
       3},
      {R"({"status":"Failure","reason":"NonZeroExitCode","details":{"causes":[{"reason":"Other","message":"x"},)"
       R"({"reason":"ExitCode","message":"137"}]}})",
       137},
  };
  for (const auto& c : cases) {
    auto st = decode_exec_status(c.payload);
    // Must stop the test here, since the next check dereferences the code; the error's text is
    // printed to show why none was found.
    ASSERT_TRUE(st.exit_code.has_value()) << c.payload << ": " << (st.error ? st.error->text() : "");
    EXPECT_EQ(*st.exit_code, c.exit_code);
    EXPECT_FALSE(st.error.has_value());
    // A non-zero code still counts as having run to the end, so there is no error, yet succeeded()
    // is false.
    EXPECT_EQ(st.succeeded(), c.exit_code == 0);
  }
}

// Covers failures that give no exit code. The error's text may be composed by the decoder, but the
// attached ApiStatus must hold only what the payload said, with an absent reason as "" and an
// absent code as 0.
TEST(ExecStatus, OtherFailuresKeepTheServersStatus) {
  struct Case {
    const char* payload;
    std::string text;
    std::string reason;
    int code;
  };
  const std::vector<Case> cases = {
      {R"({"metadata":{},"status":"Failure","message":"exec: \"nope\": executable file not found in $PATH",)"
       R"("reason":"InternalError","details":{"causes":[{"message":"exec: \"nope\": executable file not found in $PATH"}]},"code":500})",
       "exec: \"nope\": executable file not found in $PATH", "InternalError", 500},
      // A non-zero exit whose code cannot be read is reported as it stands.
      {R"({"status":"Failure","message":"command terminated","reason":"NonZeroExitCode",)"
       R"("details":{"causes":[{"reason":"ExitCode","message":"three"}]}})",
       "command terminated", "NonZeroExitCode", 0},
      {R"({"status":"Failure","reason":"NonZeroExitCode"})", "the command failed: NonZeroExitCode", "NonZeroExitCode",
       0},
      {R"({"status":"Failure"})", "the command failed without a message", "", 0},
  };
  for (const auto& c : cases) {
    auto st = decode_exec_status(c.payload);
    EXPECT_FALSE(st.exit_code.has_value()) << c.payload;
    ASSERT_TRUE(st.error.has_value()) << c.payload;
    EXPECT_EQ(st.error->text(), c.text);
    // Gets back the ApiStatus that the decoder attached as the error's detail.
    const ApiStatus* api = api_status_of(*st.error);
    ASSERT_NE(api, nullptr) << c.payload;
    EXPECT_EQ(api->reason, c.reason);
    EXPECT_EQ(api->code, c.code);
    // The last two rows have no message in their payload; their text was made up by the decoder
    // and must not leak into the ApiStatus, so an empty message is expected there.
    EXPECT_EQ(api->message,
              c.text == "the command failed without a message" || c.text == "the command failed: NonZeroExitCode"
                  ? ""
                  : c.text);
  }
}

// Each payload fails at a different point or in a different way: empty text and "exit 3" are not
// JSON, [1,2] is not an object, "Running" is neither of the two known outcomes, and 7 is not a
// string. All must end in the same error code.
TEST(ExecStatus, WhatIsNoStatusIsMalformed) {
  for (const char* payload : {"", "exit 3", "[1,2]", R"({"status":"Running"})", R"({"status":7})"}) {
    auto st = decode_exec_status(payload);
    EXPECT_FALSE(st.exit_code.has_value()) << payload;
    ASSERT_TRUE(st.error.has_value()) << payload;
    EXPECT_TRUE(st.error->is(StreamErrc::malformed_status)) << payload << ": " << st.error->text();
  }
}

}  // namespace
}  // namespace lumavane::kube
