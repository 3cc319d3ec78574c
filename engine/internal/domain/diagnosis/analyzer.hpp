#pragma once
// The pod diagnosis: from one snapshot, the pod's primary problem (the first
// rule that matches decides), the evidence looked at, and commands and fixes
// to suggest. Pure: the same snapshot and time give the same result.

#include <chrono>
#include <string>
#include <vector>

#include "domain/diagnosis/evidence.hpp"

namespace lumavane::domain::diagnosis {

struct Evidence {
  std::string ID;
  std::string Label;
  std::string Status;  // "pass", "warning" or "fail"
  std::string Summary;
  std::vector<std::string> Details;
  bool operator==(const Evidence&) const = default;
};

struct Command {
  std::string Label;
  std::string Command;
  std::string Description;
  bool operator==(const diagnosis::Command&) const = default;
};

struct Fix {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string Severity;  // "critical", "warning" or "info"
  bool operator==(const Fix&) const = default;
};

struct Result {
  std::string ContextName;
  std::string Namespace;
  std::string PodName;
  std::chrono::system_clock::time_point GeneratedAt;
  std::string Severity;  // "critical", "warning" or "healthy"
  std::string IssueType;
  bool Healthy = false;
  std::string Title;
  std::string Summary;
  std::string RootCause;
  std::string OwnerKind;
  std::string OwnerName;
  std::string NodeName;
  std::vector<Condition> Conditions;
  std::vector<Container> Containers;
  std::vector<Event> Events;  // newest first, at most 12
  std::vector<diagnosis::Evidence> Evidence;
  std::vector<Command> SuggestedCommands;
  std::vector<Fix> SuggestedFixes;
};

// `now` is the result's GeneratedAt.
Result Analyze(const Snapshot& snapshot, std::chrono::system_clock::time_point now);

namespace detail {

// The primary problem; `container` is empty for a pod-level one.
struct Finding {
  std::string issueType;
  std::string severity;
  std::string title;
  std::string summary;
  std::string rootCause;
  std::string container;
};

// The events by time stamp text, greatest first (ties keep their order),
// at most 12.
std::vector<Event> sortedEvents(const std::vector<Event>& events);
Finding detectFinding(const std::vector<Container>& containers, const std::vector<Event>& events,
                      const PodSnapshot& pod);
// "The <source> logs contain "<phrase>"." for the first known phrase in the
// first container log holding one; empty when none does.
std::string logSignal(const std::vector<Container>& containers);
std::vector<Evidence> buildEvidence(const std::vector<Container>& containers, const std::vector<Event>& events,
                                    bool metricsAvailable, const PodSnapshot& pod, const Finding& finding);

std::string titleCase(const std::string& s);
// The last `n` lines of the trimmed text.
std::vector<std::string> lastLines(const std::string& text, std::size_t n);
std::string humanBytes(std::int64_t n);
const Container* containerByName(const std::vector<Container>& containers, const std::string& name);

}  // namespace detail

}  // namespace lumavane::domain::diagnosis
