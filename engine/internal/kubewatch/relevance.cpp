#include "kubewatch/relevance.hpp"

namespace lumavane::kubewatch {

bool is_relevant(std::string_view name, const std::optional<std::string>& watched_name) {
  if (watched_name) return name == *watched_name;
  if (name.find(".bak") != std::string_view::npos || name.find(".backup") != std::string_view::npos) return false;
  return name == "config" || name.ends_with(".yaml") || name.ends_with(".yml");
}

}  // namespace lumavane::kubewatch
