// The kubeconfig import dialog in the real desktop window, with the real
// engine on an empty data directory: from the onboarding panel, paste a
// kubeconfig with the keyboard and import it; the engine then holds a new
// store file. Keys go to the window through the X server of xvfb-run.
//   import_dialog_window_test <lumavane> <lumavane-engine> <screenshot-folder>

#include "desktop_probe.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace lumavane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string program, engine, shots;

int xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

void screenshot(const std::string& name) {
  std::system(("import -window root '" + (fs::path(shots) / name).string() + "' >/dev/null 2>&1").c_str());
}

std::size_t store_files(const fs::path& clusters) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(clusters, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// Typed as it stands; the server is never contacted by an import.
const char* const kKubeconfig =
    "apiVersion: v1\nkind: Config\nclusters:\n- name: smoke\n  cluster:\n    server: https://127.0.0.1:1\n"
    "contexts:\n- name: smoke\n  context:\n    cluster: smoke\n    user: smoke\ncurrent-context: smoke\n"
    "users:\n- name: smoke\n  user:\n    token: smoke\n";

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(ImportDialogWindow, ImportsPastedKubeconfig) {
  const fs::path home = fs::temp_directory_path() / ("lumavane-import-window-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const fs::path clusters = home / ".lumavane" / "clusters";
  fs::create_directories(clusters);
  // The program's log (the engine's lines included) tells when the page is
  // ready: the onboarding panel and the dialog each ask the engine to detect
  // kubeconfig files when they appear, and the engine logs each detection.
  const fs::path log = home / "desktop.log";
  const fs::path wrapper = home / "lumavane-logged";
  std::ofstream(wrapper) << "#!/bin/sh\nexec '" << program << "' 2>'" << log.string() << "'\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  const std::string detection = "System config detection found";
  const auto detections = [&] { return occurrences(read_file(log), detection); };

  const pid_t pid = start_program(wrapper.string(), {{"LUMAVANE_ENGINE_BIN", engine},
                                                     {"LUMAVANE_LOG", "info"},
                                                     {"HOME", home.string()},
                                                     {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                     {"XDG_DATA_HOME", (home / "data").string()},
                                                     {"XDG_CACHE_HOME", (home / "cache").string()}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_window("Lumavane", 15s)) << "no window titled Lumavane appeared";
  // Without a window manager nothing gives the window the keyboard focus.
  ASSERT_EQ(xdotool("search --sync --onlyvisible --name '^Lumavane$' windowfocus"), 0);
  ASSERT_TRUE(eventually([&] { return detections() >= 1; }, 30s)) << "the onboarding panel never showed:\n"
                                                                  << read_file(log);
  screenshot("onboarding.png");

  // Escape dismisses the first start's splash. Then a click on the panel's
  // "Paste YAML": the frame's top bar and sidebar come first in the tab order,
  // so counting tabs would follow every change of the sidebar; the button's
  // place in the 1280x800 window changes only with the panel (below the page
  // guide a fresh profile shows).
  xdotool("key --delay 400 Escape");
  xdotool("search --onlyvisible --name '^Lumavane$' mousemove --window %1 837 442 click 1");
  ASSERT_TRUE(eventually([&] { return detections() >= 2; }, 30s)) << "the import dialog never opened";
  // The dialog focuses its close button; four tabs follow, then the text area.
  xdotool("key --delay 100 Tab Tab Tab Tab Tab");
  // Line by line: xdotool types no line feed. X delivers the keys in order,
  // so the keys that follow find the text in place.
  std::istringstream lines(kKubeconfig);
  for (std::string line; std::getline(lines, line);) {
    xdotool("type --delay 10 -- '" + line + "'");
    xdotool("key Return");
  }
  // Then the alias field, "Cancel" and the main button.
  xdotool("key --delay 100 Tab Tab Tab Return");
  const bool imported = eventually([&] { return store_files(clusters) > 0; }, 30s);
  screenshot("after-import.png");
  EXPECT_TRUE(imported) << "the import wrote no kubeconfig into the engine's data directory:\n" << read_file(log);

  EXPECT_EQ(stop_program(pid, 10s), 0);
  fs::remove_all(home);
}

}  // namespace
}  // namespace lumavane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: import_dialog_window_test <lumavane> <lumavane-engine> <screenshot-folder>\n");
    return 2;
  }
  lumavane::testing::program = argv[1];
  lumavane::testing::engine = argv[2];
  lumavane::testing::shots = argv[3];
  return RUN_ALL_TESTS();
}
