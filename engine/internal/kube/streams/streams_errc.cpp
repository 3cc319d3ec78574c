/*
 * Turns the stream failure codes into std::error_code values with fixed English texts.
 * make_error_code pairs a code's number with the category object that stream_category hands out,
 * and that category turns the number back into its text when a message is asked for.
 */
#include "kube/streams/streams_errc.hpp"

#include <string>

namespace lumavane::kube {

namespace {

class StreamCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "kube-stream"; }
  std::string message(int ev) const override {
    switch (static_cast<StreamErrc>(ev)) {
      case StreamErrc::protocol_not_negotiated:
        return "no stream protocol negotiated";
      case StreamErrc::malformed_frame:
        return "malformed stream frame";
      case StreamErrc::malformed_status:
        return "malformed exit status";
      case StreamErrc::no_exit_status:
        return "stream ended without an exit status";
      case StreamErrc::close_unsupported:
        return "closing one channel is not supported by the negotiated protocol";
      case StreamErrc::port_forward_failed:
        return "port forward failed";
      case StreamErrc::line_too_long:
        return "log line too long";
    }
    return "unknown stream error";
  }
};

}  // namespace

const std::error_category& stream_category() {
  // Categories compare by address, so every code must refer to this one object; it is built on
  // first use.
  static const StreamCategory category;
  return category;
}

std::error_code make_error_code(StreamErrc e) { return {static_cast<int>(e), stream_category()}; }

}  // namespace lumavane::kube
