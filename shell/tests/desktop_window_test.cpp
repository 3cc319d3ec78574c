// Starts the real desktop program (with the fake engine) under the X server of
// xvfb-run, waits for its window and saves a screenshot.
//   desktop_window_test <lumavane> <fake_engine> <screenshot.png>

#include "desktop_probe.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace lumavane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string program, engine, screenshot;

TEST(DesktopWindow, OpensAtItsSizeAndEndsOnTerminate) {
  const fs::path home = fs::temp_directory_path() / ("lumavane-window-" + std::to_string(::getpid()));
  const pid_t pid = start_program(program, {{"LUMAVANE_ENGINE_BIN", engine},
                                            {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                            {"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_CACHE_HOME", (home / "cache").string()}});
  ASSERT_GT(pid, 0);
  const auto window = wait_for_window("Lumavane", 60s);
  ASSERT_TRUE(window) << "no window titled Lumavane appeared";
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 800);

  // A screen of one colour compresses to under 1,000 bytes; the page has
  // painted once the screenshot holds more than that.
  const std::string command = "import -window root '" + screenshot + "'";
  const auto painted = [&] {
    fs::remove(screenshot);
    return std::system(command.c_str()) == 0 && fs::exists(screenshot) && fs::file_size(screenshot) > 1000u;
  };
  const bool shown = eventually(painted, 60s);
  EXPECT_TRUE(shown) << "the window never painted more than one colour";

  EXPECT_EQ(stop_program(pid, 30s), 0);
  fs::remove_all(home);
}

}  // namespace
}  // namespace lumavane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: desktop_window_test <lumavane> <fake_engine> <screenshot.png>\n");
    return 2;
  }
  lumavane::testing::program = argv[1];
  lumavane::testing::engine = argv[2];
  lumavane::testing::screenshot = argv[3];
  return RUN_ALL_TESTS();
}
