#pragma once
// A module wired onto a line server over pipes, in a home of the test's own:
// the fixture of the modules' start-up tests.

#include <string>

#include <gtest/gtest.h>

#include "cluster/testing/store_fixture.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::bootstrap::testing {

class ModuleTest : public cluster::testing::TempHome {
 protected:
  void TearDown() override {
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
    TempHome::TearDown();
  }
  // One request line and the line that answers it.
  std::string call(const std::string& line) {
    ps_.send(line + "\n");
    return ps_.next_line().value_or("no reply");
  }
  ipc::testing::PipeServer ps_;
};

}  // namespace lumavane::bootstrap::testing
