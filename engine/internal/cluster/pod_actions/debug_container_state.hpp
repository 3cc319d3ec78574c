#pragma once
// What one look at a debug container's status says about its launch.

#include <boost/json/value.hpp>
#include <string>

namespace lumavane::pod_actions {

enum class DebugLaunch {
  starting,  // not there yet, or waiting for a reason that may pass
  ready,     // running
  failed,    // terminated, crash-looping, or its image cannot be pulled
};

struct DebugLaunchState {
  DebugLaunch state = DebugLaunch::starting;
  std::string reason;  // for failed: "<reason>: <message>" or what is known
};

// `pod`: the pod object as read; `name`: the debug container's name.
DebugLaunchState debug_launch_state(const boost::json::value& pod, const std::string& name);

}  // namespace lumavane::pod_actions
