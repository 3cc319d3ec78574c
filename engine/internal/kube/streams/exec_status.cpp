/*
 * Decodes the status channel's JSON into an ExitStatus. The payload is parsed, mapped onto private
 * records, and then sorted by its status and reason into an exit code or an error. Each path sets
 * exactly one of the two. Text that is no usable Status becomes malformed_status, while a genuine
 * failure keeps the server's fields as an ApiStatus.
 */
#include "kube/streams/exec_status.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "json/decode.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {

namespace {

struct CauseRecord {
  std::string reason;
  std::string message;
  std::string field;
  // Pairs each JSON key with the field it fills; json::decode drives it with a visitor of its own.
  template <class V>
  static void members(V& v, CauseRecord& r) {
    v("reason", r.reason);
    v("message", r.message);
    v("field", r.field);
  }
};

struct DetailsRecord {
  std::vector<CauseRecord> causes;
  template <class V>
  static void members(V& v, DetailsRecord& r) {
    v("causes", r.causes);
  }
};

struct StatusRecord {
  std::string status;
  std::string message;
  std::string reason;
  int code = 0;
  std::optional<DetailsRecord> details;
  template <class V>
  static void members(V& v, StatusRecord& r) {
    v("status", r.status);
    v("message", r.message);
    v("reason", r.reason);
    v("code", r.code);
    v("details", r.details);
  }
};

// Finds the first cause with reason "ExitCode" whose whole message is a number. Causes with other
// reasons, or with unreadable messages, are passed over.
std::optional<int> exit_code_cause(const StatusRecord& rec) {
  if (!rec.details) return std::nullopt;
  for (const auto& cause : rec.details->causes) {
    if (cause.reason != "ExitCode") continue;
    int code = 0;
    const auto& m = cause.message;
    auto [end, ec] = std::from_chars(m.data(), m.data() + m.size(), code);
    // Comparing end with the end of the text rejects trailing characters: "137" gives 137, while
    // "3x" stops after the 3 and is refused.
    if (ec == std::errc() && end == m.data() + m.size() && !m.empty()) return code;
  }
  return std::nullopt;
}

ExitStatus failed(Error e) {
  ExitStatus out;
  out.error = std::move(e);
  return out;
}

}  // namespace

ExitStatus decode_exec_status(std::string_view payload) {
  auto value = json::parse(payload);
  // Valid JSON such as [1,2] is still no Status, so the object check comes before decoding.
  if (!value || !value->is_object()) {
    return failed(Error::from_code(StreamErrc::malformed_status, "malformed exit status from the server"));
  }
  auto rec = json::decode<StatusRecord>(*value);
  if (!rec) {
    return failed(Error::wrap(Error::from_code(StreamErrc::malformed_status, rec.error().text()),
                              "malformed exit status from the server"));
  }
  if (rec->status == "Success") {
    ExitStatus out;
    out.exit_code = 0;
    return out;
  }
  if (rec->status != "Failure") {
    return failed(Error::from_code(StreamErrc::malformed_status,
                                   "exit status neither Success nor Failure: \"" + rec->status + "\""));
  }
  if (rec->reason == "NonZeroExitCode") {
    // Without a readable code this falls through to the general failure below, so the command is
    // never reported with an invented exit code.
    if (auto code = exit_code_cause(*rec)) {
      ExitStatus out;
      out.exit_code = *code;
      return out;
    }
  }
  ApiStatus st;
  st.code = rec->code;
  st.reason = rec->reason;
  st.message = rec->message;
  if (rec->details) {
    for (auto& c : rec->details->causes) st.causes.push_back(StatusCause{c.reason, c.message, c.field});
  }
  // The text prefers the message, then the reason, then a fixed sentence, so the error is never
  // blank. With only the reason NonZeroExitCode it reads "the command failed: NonZeroExitCode".
  std::string text = !rec->message.empty()  ? rec->message
                     : !rec->reason.empty() ? "the command failed: " + rec->reason
                                            : std::string("the command failed without a message");
  return failed(Error::with_detail(std::move(st), std::move(text)));
}

}  // namespace lumavane::kube
