/*
 * Runs every rule against every row of one table, so a phrase that belongs to one rule is also
 * shown not to set off the others by accident. Rows are either API errors built by status_error
 * from a Status body or plain Error values with text alone.
 */
#include "kube/rest/server_messages.hpp"

#include <string>

#include <gtest/gtest.h>

#include "kube/rest/api_status.hpp"

namespace lumavane::kube {
namespace {

// The reason and message are pasted into the JSON as they are, with no escaping. Quotes inside a
// message must therefore be written as \" in a raw string, or the body would not parse as a
// Status.
Error status_error(unsigned code, const std::string& reason, const std::string& message) {
  return api_error(
      code, R"({"kind":"Status","status":"Failure","reason":")" + reason + R"(","message":")" + message + R"("})");
}

TEST(ServerMessages, EachRuleReadsOnlyTheAnswersItIsFor) {
  struct Case {
    const char* name;
    Error error;
    bool no_previous;
    bool previous_log_missing;
    bool binary_missing;
  };
  // The expected flags can overlap. "executable file not found" contains "not found", so that row
  // is true for the wide log rule as well as for the missing binary. The "dial failure" row has a
  // matching phrase but no status, so says_binary_missing stays false.
  const Case cases[] = {
      {"no previous instance",
       status_error(400, "BadRequest", R"(previous terminated container \"app\" in pod \"web-0\" not found)"), true,
       true, false},
      {"pod missing", status_error(404, "NotFound", R"(pods \"web-0\" not found)"), false, true, false},
      {"namespace missing", status_error(404, "NotFound", R"(namespaces \"shop\" not found)"), false, true, false},
      {"container waiting", status_error(400, "BadRequest", R"(container \"app\" is waiting to start)"), false, false,
       false},
      {"forbidden", status_error(403, "Forbidden", R"(pods \"web-0\" is forbidden: cannot get \"pods/log\")"), false,
       false, false},
      {"text alone, not the server's", Error("previous terminated container not found"), false, true, false},
      {"executable not in PATH",
       status_error(500, "InternalError", R"(exec: \"bash\": executable file not found in $PATH)"), false, true, true},
      {"OCI stat failure",
       status_error(500, "InternalError",
                    R"(OCI runtime exec failed: exec failed: unable to start container process: exec: )"
                    R"(\"/bin/bash\": stat /bin/bash: no such file or directory: unknown)"),
       false, false, true},
      {"letter case ignored", status_error(500, "", "No Such File Or Directory"), false, false, true},
      {"exec failed without stat", status_error(500, "", "OCI runtime exec failed: container not running"), false,
       false, false},
      {"shell ran and exited 127",
       status_error(500, "NonZeroExitCode",
                    "command terminated with non-zero exit code: sh: foo: not found, no such file or directory"),
       false, true, false},
      {"dial failure", Error("dial: no such file or directory"), false, false, false},
  };
  for (const auto& c : cases) {
    // The row's name is streamed into each check, since a failure would otherwise not tell which
    // row it came from.
    EXPECT_EQ(says_no_previous_container(c.error), c.no_previous) << c.name;
    EXPECT_EQ(says_previous_log_missing(c.error), c.previous_log_missing) << c.name;
    EXPECT_EQ(says_binary_missing(c.error), c.binary_missing) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::kube
