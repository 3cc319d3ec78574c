// Paste and download in the real program's window, built with a test page
// that pastes and downloads as the interface does: the paste chord and the
// context menu's Paste bring in text another program put on the clipboard,
// a download saved through the save dialog writes the page's text and
// reports its outcome to the page, and a cancelled one reports the cancel.
//   webview_input_test <lumavane_input> <fake_engine>

#include "desktop_probe.hpp"
#include "loopback_server.hpp"
#include "x_input.hpp"

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lumavane::testing {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

std::string program, engine;

std::string field(const json::object& report, const char* key) {
  const auto* value = report.if_contains(key);
  if (!value) return "(missing)";
  return value->is_string() ? std::string(value->get_string()) : json::serialize(*value);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WebviewInput, PasteFromAnotherProgramAndSaveADownload) {
  const std::string copied = "echo from-another-program";
  ClipboardOwner clipboard(copied);
  ASSERT_TRUE(clipboard.owning());
  LoopbackServer server;
  const fs::path home = fs::temp_directory_path() / ("lumavane-input-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "downloads");
  const pid_t pid = start_program(program, {{"LUMAVANE_ENGINE_BIN", engine},
                                            {"FAKE_ENGINE_STREAM_PORT", std::to_string(server.port())},
                                            {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                            {"GTK_USE_PORTAL", "0"},
                                            {"HOME", home.string()},
                                            {"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_CACHE_HOME", (home / "cache").string()}});
  ASSERT_GT(pid, 0);
  XInput input;
  const auto stage = [&](const char* name) -> std::optional<json::object> {
    auto report = server.wait_for_report(60s);
    if (report && field(*report, "stage") != name) {
      ADD_FAILURE() << "expected stage " << name << ", got " << json::serialize(*report);
      return std::nullopt;
    }
    if (!report) ADD_FAILURE() << "no report for stage " << name;
    return report;
  };
  const auto finish = [&] {
    EXPECT_EQ(stop_program(pid, 30s), 0);
    fs::remove_all(home);
  };

  ASSERT_TRUE(wait_for_window("Lumavane", 60s));
  if (!stage("ready")) return finish();
  if (!input.focus("Lumavane")) {
    ADD_FAILURE() << "the window could not be given the focus";
    return finish();
  }

  input.key("ctrl+shift+v");
  const auto chord = stage("chord");
  if (!chord) return finish();
  SCOPED_TRACE(json::serialize(*chord));
  // Read by the script or, refused that, delivered by the paste command.
  const std::string read = field(*chord, "readText");
  if (read.starts_with("refused")) {
    EXPECT_EQ(field(*chord, "pasteCommand"), "true");
    EXPECT_EQ(field(*chord, "pasteEvents"), json::serialize(json::array{json::string(copied)}));
  } else {
    EXPECT_EQ(read, copied);
  }

  // The context menu of the text area, then its Paste by its mnemonic.
  input.click(120, 100, 3);
  if (!wait_for_popup(60s)) {
    ADD_FAILURE() << "no context menu";
    return finish();
  }
  input.key("p");
  const auto menu = stage("menu");
  if (!menu) return finish();
  EXPECT_EQ(field(*menu, "pasteEvents"), json::serialize(json::array{json::string(copied)})) << json::serialize(*menu);

  // The save dialog takes a whole path in its name field.
  const fs::path target = home / "downloads" / "saved.yaml";
  ASSERT_TRUE(wait_for_window("Save File", 60s)) << "no save dialog";
  ASSERT_TRUE(input.focus("Save File"));
  input.key("ctrl+a");
  input.type(target.string());
  input.key("Return");
  const auto saved = stage("download");
  if (saved) {
    SCOPED_TRACE(json::serialize(*saved));
    EXPECT_EQ(field(*saved, "outcome"), "finished");
    EXPECT_EQ(read_file(target), "kind: ConfigMap\nmetadata:\n  name: saved\n");
  }

  // A second one, cancelled in its save dialog, is reported as cancelled.
  if (wait_for_window("Save File", 60s) && input.focus("Save File")) {
    input.key("Escape");
  } else {
    ADD_FAILURE() << "no second save dialog";
  }
  if (const auto cancelled = stage("cancel")) {
    SCOPED_TRACE(json::serialize(*cancelled));
    EXPECT_EQ(field(*cancelled, "outcome"), "failed");
    const auto* payload = cancelled->if_contains("payload");
    ASSERT_TRUE(payload && payload->is_object());
    EXPECT_EQ(field(payload->get_object(), "cancelled"), "true");
  }
  finish();
}

}  // namespace
}  // namespace lumavane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: webview_input_test <lumavane_input> <fake_engine>\n");
    return 2;
  }
  lumavane::testing::program = argv[1];
  lumavane::testing::engine = argv[2];
  return RUN_ALL_TESTS();
}
