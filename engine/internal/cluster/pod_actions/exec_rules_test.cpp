#include <gtest/gtest.h>

#include "cluster/pod_actions/exec_fallback.hpp"
#include "cluster/pod_actions/minimal_image_help.hpp"

namespace lumavane::pod_actions {
namespace {

TEST(ShellFallback, OnlyShellCommandsWithAScriptMayFallBack) {
  struct Case {
    Command command;
    bool allowed;
  };
  const Case cases[] = {
      {{"/bin/bash", "-c", "ls"}, true},
      {{"zsh", "-c", "ls", "extra"}, true},
      {{"ash", "-x", "ls"}, true},
      {{"sh", "-c"}, false},
      {{"ls", "/a", "/b"}, false},
      {{"/usr/bin/bash", "-c", "ls"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allows_shell_fallback(c.command), c.allowed) << ::testing::PrintToString(c.command);
  }
}

TEST(ShellFallback, CandidatesSkipTheCommandsOwnShellAndBlankScripts) {
  struct Case {
    Command command;
    std::vector<Command> candidates;
  };
  const Case cases[] = {
      {{"/bin/bash", "-c", "ls -l  /tmp"},
       {{"/bin/sh", "-c", "ls -l  /tmp"},
        {"bash", "-c", "ls -l  /tmp"},
        {"/bin/ash", "-c", "ls -l  /tmp"},
        {"ash", "-c", "ls -l  /tmp"},
        {"sh", "-c", "ls -l  /tmp"},
        {"ls", "-l", "/tmp"}}},
      // The flag is not looked at and elements after the script are dropped.
      {{"zsh", "-x", "id", "more"},
       {{"/bin/sh", "-c", "id"},
        {"/bin/bash", "-c", "id"},
        {"bash", "-c", "id"},
        {"/bin/ash", "-c", "id"},
        {"ash", "-c", "id"},
        {"sh", "-c", "id"},
        {"id"}}},
      {{"sh", "-c", "   "},
       {{"/bin/sh", "-c", "   "},
        {"/bin/bash", "-c", "   "},
        {"bash", "-c", "   "},
        {"/bin/ash", "-c", "   "},
        {"ash", "-c", "   "}}},
      // A script whose first word is the failing shell is not run bare.
      {{"sh", "-c", "sh"},
       {{"/bin/sh", "-c", "sh"},
        {"/bin/bash", "-c", "sh"},
        {"bash", "-c", "sh"},
        {"/bin/ash", "-c", "sh"},
        {"ash", "-c", "sh"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell_fallback_candidates(c.command), c.candidates) << ::testing::PrintToString(c.command);
  }
}

TEST(ShellFallback, DefaultCommandIsAShellScript) {
  EXPECT_EQ(default_exec_command(),
            (Command{"/bin/sh", "-c", "echo 'Lumavane shell session active'; uname -a; uptime"}));
  EXPECT_TRUE(allows_shell_fallback(default_exec_command()));
}

TEST(MinimalImageHelp, NamesOtherContainersOnlyWhenThereAreSome) {
  EXPECT_EQ(minimal_image_help("app", "shop", "web-1", {"sidecar", "proxy"}),
            "Distroless or minimal container: No shell environment (/bin/sh, /bin/bash, /bin/ash) found in "
            "container 'app'.\n"
            "\n"
            "\u2022 Container 'app' only includes compiled application binaries without standard shell tools "
            "(ls, ps).\n"
            "\u2022 Alternative container(s) in this pod: sidecar, proxy (try selecting from container dropdown "
            "above)\n"
            "\u2022 To run full diagnostic tools, attach an ephemeral debug container:\n"
            "  kubectl debug -it -n shop web-1 --image=busybox --target=app\n");
  EXPECT_EQ(minimal_image_help("app", "shop", "web-1", {}),
            "Distroless or minimal container: No shell environment (/bin/sh, /bin/bash, /bin/ash) found in "
            "container 'app'.\n"
            "\n"
            "\u2022 Container 'app' only includes compiled application binaries without standard shell tools "
            "(ls, ps).\n"
            "\u2022 To run full diagnostic tools, attach an ephemeral debug container:\n"
            "  kubectl debug -it -n shop web-1 --image=busybox --target=app\n");
}

}  // namespace
}  // namespace lumavane::pod_actions
