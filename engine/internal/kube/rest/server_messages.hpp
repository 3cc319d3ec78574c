#pragma once
// The rules that read what an API server or a container runtime said in
// the text of a refusal. Kubernetes gives these cases no reason code of
// their own, so the message text is all there is; every such rule lives
// here, beside its table test.

#include "errors/error.hpp"

namespace lumavane::kube {

// A log request for the previous instance of a container that has none: the
// server's 400 naming the previous terminated container. A missing pod or
// namespace is not this.
bool says_no_previous_container(const Error& e);

// The wider rule of the one-shot log read: that refusal, or any text saying
// "not found" (the pod or container went away), answers as an empty log.
bool says_previous_log_missing(const Error& e);

// An exec whose program could not be found or started, as the runtime said
// on the status channel; a command that ran and exited non-zero is not this,
// whatever it printed.
bool says_binary_missing(const Error& e);

}  // namespace lumavane::kube
