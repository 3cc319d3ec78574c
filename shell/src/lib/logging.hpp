#pragma once
// One process-wide logger on standard error: time, level, target, message.
// LUMAVANE_LOG holds the filter ("info", "warn,lumavane_lib::supervisor=info");
// unset, only errors are written. LUMAVANE_LOG_STYLE is "auto", "always" or
// "never" (colours).

#include <spdlog/common.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumavane::shell {

inline constexpr const char* log_target = "lumavane_lib";
inline constexpr const char* log_filter_variable = "LUMAVANE_LOG";
inline constexpr const char* log_style_variable = "LUMAVANE_LOG_STYLE";

struct LogFilter {
  spdlog::level::level_enum global = spdlog::level::err;
  std::map<std::string, spdlog::level::level_enum, std::less<>> targets;

  // The directive of the longest target that is `target` or a parent of it
  // ("a" covers "a::b"), else the global level.
  spdlog::level::level_enum level_for(std::string_view target) const;
};

// Comma-separated directives: a level, or target=level. Unknown words are ignored.
LogFilter parse_log_filter(std::string_view directives);

// Installs the loggers of both targets, unless they are installed already.
void install_logging();

}  // namespace lumavane::shell
