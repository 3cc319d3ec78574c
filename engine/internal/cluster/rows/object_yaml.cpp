#include "cluster/rows/object_yaml.hpp"

#include <boost/json/object.hpp>

#include "kube/util/yaml_view.hpp"

namespace lumavane::cluster::rows {

namespace bj = boost::json;

std::string objectYaml(bj::value object, std::string_view kind, std::string_view api_version) {
  if (auto* obj = object.if_object()) {
    (*obj)["kind"] = kind;
    (*obj)["apiVersion"] = api_version;
    if (auto* metadata = obj->if_contains("metadata"); metadata && metadata->is_object()) {
      metadata->get_object().erase("managedFields");
    }
  }
  return kube::yaml_view(object);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const PodYamlResult& r) { out = bj::object{{"yaml", r.yaml}}; }

}  // namespace lumavane::cluster::rows
