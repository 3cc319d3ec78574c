#pragma once
// The params and results of the actions on single pods.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::pod_actions {

struct DeletePodParams {
  std::string contextName;
  std::string ns;
  std::string podName;
  // None leaves the server's default; 0 deletes at once.
  std::optional<std::int64_t> gracePeriodSeconds;

  template <class V>
  static void members(V& v, DeletePodParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("podName", p.podName);
    v("gracePeriodSeconds", p.gracePeriodSeconds);
  }
  template <class C>
  static void checks(C& c, const DeletePodParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("podName", p.podName);
    if (p.gracePeriodSeconds && *p.gracePeriodSeconds < 0) c.fail("gracePeriodSeconds must be zero or greater");
  }
};

struct RestartPodParams {
  std::string contextName;
  std::string ns;
  std::string podName;

  template <class V>
  static void members(V& v, RestartPodParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("podName", p.podName);
  }
  template <class C>
  static void checks(C& c, const RestartPodParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("podName", p.podName);
  }
};

struct ExecPodParams {
  std::string contextName;
  std::string ns;
  std::string podName;
  std::string container;             // "" means the pod's first container
  std::vector<std::string> command;  // empty means the default command

  template <class V>
  static void members(V& v, ExecPodParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("podName", p.podName);
    v("container", p.container);
    v("command", p.command);
  }
  template <class C>
  static void checks(C& c, const ExecPodParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("podName", p.podName);
    c.optional_name("container", p.container, c.dns1123_label);
  }
};

struct ExecPodResult {
  std::string stdout_text;
  std::string stderr_text;
  int exitCode = 0;
};

struct LaunchDebugContainerParams {
  std::string contextName;
  std::string ns;
  std::string podName;
  std::string targetContainer;  // "" shares no container's processes
  std::string image;            // "" means the default image

  template <class V>
  static void members(V& v, LaunchDebugContainerParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("podName", p.podName);
    v("targetContainer", p.targetContainer);
    v("image", p.image);
  }
  template <class C>
  static void checks(C& c, const LaunchDebugContainerParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("podName", p.podName);
    c.optional_name("targetContainer", p.targetContainer, c.dns1123_label);
    c.bounded("image", p.image);
  }
};

struct LaunchDebugContainerResult {
  std::string containerName;
  std::string message;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ExecPodResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const LaunchDebugContainerResult& r);

}  // namespace lumavane::pod_actions
