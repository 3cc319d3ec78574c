#pragma once
// The compiled-in application configuration: identity, the one window, and
// the content-security policy of the embedded pages.

#include <span>
#include <string>
#include <string_view>

namespace lumavane::shell {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Lumavane";
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  bool resizable = true;
  bool file_drop = true;
};

struct AppConfig {
  std::string_view product_name = "Lumavane";
  std::string_view version = "0.1.1";
  std::string_view identifier = "dev.lumavane.desktop";
  std::string_view description = "Next-generation Kubernetes desktop IDE and operations platform";
  WindowConfig window;
  bool development_build = false;
  std::string_view start_url;
};

const AppConfig& app_context();

// The policy sent with every embedded HTML page; `page_hashes` are the hash
// sources of that page's inline scripts (with hashes present, browsers ignore
// 'unsafe-inline' for scripts, so only those scripts run).
std::string production_csp(std::span<const std::string_view> page_hashes);

}  // namespace lumavane::shell
