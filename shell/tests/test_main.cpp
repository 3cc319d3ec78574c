// The supervisor's lines go to a ring buffer that tests read back.
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  lumavane::testing::install_log_capture();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
