#include "cluster/pod_actions/pod_action_params.hpp"

#include <boost/json/object.hpp>

namespace lumavane::pod_actions {

namespace bj = boost::json;

void tag_invoke(bj::value_from_tag, bj::value& out, const ExecPodResult& r) {
  out = bj::object{{"stdout", r.stdout_text}, {"stderr", r.stderr_text}, {"exitCode", r.exitCode}};
}

void tag_invoke(bj::value_from_tag, bj::value& out, const LaunchDebugContainerResult& r) {
  out = bj::object{{"containerName", r.containerName}, {"success", true}, {"message", r.message}};
}

}  // namespace lumavane::pod_actions
