#pragma once
// Texts the kubeconfig store works with: store file names, trimmed and
// case-folded context names.

#include <string>
#include <string_view>

namespace lumavane::cluster {

// White space (as the JSON and YAML readers know it) removed at both ends.
std::string trim(std::string_view s);

// Every code point that is not an ASCII letter, digit, "-" or "_" becomes
// "_"; an invalid UTF-8 byte counts as one code point.
std::string sanitizeConfigName(std::string_view name);

// The base of a store file's name: the given name, else the kubeconfig's
// current-context, else "cluster"; sanitised.
std::string file_name_base(std::string_view given, std::string_view current_context);

// The tag a detected import renames a clashing context with: the file's base
// name without its extension, "cluster" when nothing is left.
std::string detected_import_tag(std::string_view path);

// Equal under Unicode simple case folding (UTF-8 texts).
bool equal_fold(std::string_view a, std::string_view b);

}  // namespace lumavane::cluster
