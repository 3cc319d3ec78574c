#pragma once
// The one rule by which a Secret leaves the engine without its values: every
// value under `data` and `stringData`, and kubectl's last-applied copy of the
// whole object (values included), read "<redacted>". Only the secret editor's
// own view answers with values.

#include <string_view>

#include <boost/json/value.hpp>

namespace lumavane::cluster::rows {

inline constexpr std::string_view redacted_value = "<redacted>";

// kubectl apply keeps the whole applied object, values included, here.
inline constexpr std::string_view last_applied_annotation = "kubectl.kubernetes.io/last-applied-configuration";

// A core v1 Secret by its apiVersion and kind.
bool is_secret(const boost::json::value& object);

// Redacts `object` in place by the rule above; a value of another kind is
// left alone.
void redact_secret(boost::json::value& object);

// The rule applied to an object of the core "secrets" resource whose kind a
// list item may leave out.
void redact_secret_values(boost::json::value& secret);

}  // namespace lumavane::cluster::rows
