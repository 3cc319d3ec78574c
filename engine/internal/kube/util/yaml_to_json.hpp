#pragma once
// Reading YAML as the JSON data it holds, the way Kubernetes tools do before
// decoding an object: mappings become objects, sequences arrays, plain
// scalars what they resolve to (see yaml_scalar.hpp) and quoted scalars
// strings.

#include <functional>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "errors/result.hpp"

namespace lumavane::kube {

// Reads the first document of `text`; an empty document reads as null.
// A mapping key is the text of what it resolves to, as YAML 1.1 reads it
// ("on" is "true", "0x10" is "16"); a "<<" key merges mappings in. Fails on
// a syntax error (the text names line and column), a non-scalar, null or
// too large key, or a document whose aliases would expand it beyond a sane
// size.
// Reading takes time in proportion to the text.
Result<boost::json::value> yaml_to_json(std::string_view text);
// The same, asking `keep_going` now and then while it reads; when that says
// no, reading stops with an error.
Result<boost::json::value> yaml_to_json(std::string_view text, const std::function<bool()>& keep_going);
// Every document of `text` by the same rules, in order, the empty ones left
// out as kubectl leaves them out; one node budget holds for the whole text.
Result<std::vector<boost::json::value>> yaml_documents_to_json(std::string_view text);

}  // namespace lumavane::kube
