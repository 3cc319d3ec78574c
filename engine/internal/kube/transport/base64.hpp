#pragma once
// Standard base64 with padding, for basic-auth style header values: the
// engine's one codec.

#include "kube/util/base64.hpp"
