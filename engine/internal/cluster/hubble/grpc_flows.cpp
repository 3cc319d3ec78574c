/*
 * Fetches recent flows from a Hubble relay without compiled-in types for its API. The relay is
 * first asked over gRPC server reflection for the descriptors of observer.Observer, which are
 * built into a descriptor pool. From that pool come a dynamic GetFlows request and a dynamic
 * reply, while the calls themselves carry raw byte buffers. Each flow received is rendered as JSON
 * and handed to summarizeHubbleFlow. The calls block, and one deadline covers both of them.
 */
#include "cluster/hubble/grpc_flows.hpp"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/json_util.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/impl/codegen/rpc_method.h>
#include <grpcpp/impl/codegen/sync_stream.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>

#include <boost/json/parse.hpp>

#include "cluster/hubble/flow_summary.hpp"
#include "reflection.pb.h"

namespace lumavane::cluster::hubble {

namespace pb = google::protobuf;
namespace refl = lumavane::reflection::v1alpha;
using grpc::internal::RpcMethod;

namespace {

// The path must carry the service's public package name. The message classes used with it live in
// another C++ namespace, which does not matter, as protobuf's wire format holds no package names.
constexpr const char* kReflectionMethod = "/grpc.reflection.v1alpha.ServerReflection/ServerReflectionInfo";
constexpr const char* kObserver = "observer.Observer";
constexpr const char* kGetFlowsMethod = "/observer.Observer/GetFlows";

// The table is indexed by the numeric status code, so its order must follow gRPC's numbering: 0 is
// OK, 14 is Unavailable, 16 is Unauthenticated. A code outside it, a negative one included, gives
// "Unknown".
const char* code_name(grpc::StatusCode code) {
  static const char* const names[] = {
      "OK",       "Canceled",       "Unknown",          "InvalidArgument",   "DeadlineExceeded",
      "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
      "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
      "DataLoss", "Unauthenticated"};
  const auto i = static_cast<std::size_t>(code);
  return i < std::size(names) ? names[i] : "Unknown";
}

// A call's end as the gRPC libraries word it; a clean end of the stream is "EOF".
std::string status_text(const grpc::Status& status) {
  if (status.ok()) return "EOF";
  return std::string("rpc error: code = ") + code_name(status.error_code()) + " desc = " + status.error_message();
}

Error failed(const std::string& what, const std::string& cause) { return Error(what + ": " + cause); }

// The slice copies the bytes and the buffer holds a reference to the slice, so callers may pass a
// temporary string.
grpc::ByteBuffer to_buffer(const std::string& bytes) {
  grpc::Slice slice(bytes);
  return grpc::ByteBuffer(&slice, 1);
}

// A received message may be spread over several slices, so they are joined first: ParseFromArray
// needs contiguous bytes.
bool parse_buffer(const grpc::ByteBuffer& buffer, pb::Message& message) {
  grpc::Slice joined;
  if (!buffer.DumpToSingleSlice(&joined).ok()) return false;
  return message.ParseFromArray(joined.begin(), static_cast<int>(joined.size()));
}

// Keeps the first problem the pool reports while it builds a file.
class FirstError : public pb::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const pb::Message*, ErrorLocation,
                const std::string& message) override {
    if (text.empty()) text = filename + ": " + element + ": " + message;
  }
  std::string text;
};

// Goes by the C++ storage type, so the signed, zigzag and fixed wire variants all count as
// integers. Enums have a storage type of their own and do not.
bool is_integer(const pb::FieldDescriptor& f) {
  switch (f.cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_UINT64:
    case pb::FieldDescriptor::CPPTYPE_INT64:
    case pb::FieldDescriptor::CPPTYPE_UINT32:
    case pb::FieldDescriptor::CPPTYPE_INT32:
      return true;
    default:
      return false;
  }
}

// Protobuf's reflection setters abort the process when the field has another type, so each type
// needs its own setter. The cases must stay in step with is_integer.
void set_number(pb::Message& m, const pb::FieldDescriptor* f, std::uint64_t n) {
  const auto* r = m.GetReflection();
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_UINT64:
      r->SetUInt64(&m, f, n);
      break;
    case pb::FieldDescriptor::CPPTYPE_INT64:
      r->SetInt64(&m, f, static_cast<std::int64_t>(n));
      break;
    case pb::FieldDescriptor::CPPTYPE_UINT32:
      r->SetUInt32(&m, f, static_cast<std::uint32_t>(n));
      break;
    case pb::FieldDescriptor::CPPTYPE_INT32:
      r->SetInt32(&m, f, static_cast<std::int32_t>(n));
      break;
    default:
      break;
  }
}

Error does_not_fit(const pb::Descriptor& message, const std::string& why) {
  return Error("the relay's " + message.full_name() + " does not fit: " + why);
}

}  // namespace

Result<std::unique_ptr<pb::Message>> makeFlowsRequest(pb::DynamicMessageFactory& factory,
                                                      const pb::MethodDescriptor& method, std::uint64_t n) {
  const auto& input = *method.input_type();
  const auto* number = input.FindFieldByName("number");
  // A request type without the field is accepted, but a field of the wrong shape is refused here,
  // before a setter could abort on it.
  if (number && (number->is_repeated() || !is_integer(*number))) {
    return does_not_fit(input, "its field number is not a single integer");
  }
  const auto* follow = input.FindFieldByName("follow");
  if (follow && (follow->is_repeated() || follow->cpp_type() != pb::FieldDescriptor::CPPTYPE_BOOL)) {
    return does_not_fit(input, "its field follow is not a single bool");
  }
  // Checked before any flow stream is opened; fetchHubbleFlows relies on this and uses the field
  // without a test of its own.
  const auto* flow = method.output_type()->FindFieldByName("flow");
  if (!flow || flow->is_repeated() || flow->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) {
    return does_not_fit(*method.output_type(), "it has no single message field flow");
  }
  // The prototype belongs to the factory, and the message made from it must be destroyed before
  // the factory is.
  std::unique_ptr<pb::Message> request(factory.GetPrototype(&input)->New());
  // When the relay's request has no such field the limit is not sent, and only the reading loop in
  // fetchHubbleFlows holds the count.
  if (number) set_number(*request, number, n);
  if (follow) request->GetReflection()->SetBool(request.get(), follow, false);
  return request;
}

// Asks one question on a bidirectional stream and reads one answer. The result owns both the
// descriptor database and the pool that reads from it, so descriptors found in the pool live as
// long as the result.
Result<std::unique_ptr<ReflectionFiles>> fetchReflectionFiles(Deadline deadline,
                                                              const std::shared_ptr<grpc::Channel>& channel,
                                                              const std::string& symbol) {
  grpc::ClientContext ctx;
  ctx.set_deadline(deadline);
  std::unique_ptr<grpc::ClientReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>> stream(
      grpc::internal::ClientReaderWriterFactory<grpc::ByteBuffer, grpc::ByteBuffer>::Create(
          channel.get(), RpcMethod(kReflectionMethod, RpcMethod::BIDI_STREAMING), &ctx));
  if (!stream) return Error("failed to open gRPC reflection stream: no stream");

  refl::ServerReflectionRequest request;
  request.set_file_containing_symbol(symbol);
  // A failed write only says that the stream is broken; the reason has to be fetched with Finish.
  if (!stream->Write(to_buffer(request.SerializeAsString()))) {
    return failed("failed to send reflection request", status_text(stream->Finish()));
  }
  stream->WritesDone();
  grpc::ByteBuffer reply_bytes;
  if (!stream->Read(&reply_bytes))
    return failed("failed to receive reflection response", status_text(stream->Finish()));
  refl::ServerReflectionResponse reply;
  // The outcome is kept and judged after the cancel, so the stream is ended on both paths.
  const bool readable = parse_buffer(reply_bytes, reply);
  ctx.TryCancel();  // nothing more is read from this stream
  if (!readable) return Error("failed to receive reflection response: the response cannot be read");

  // The reflection service reports an unknown symbol inside an ordinary reply, so a call that
  // worked can still carry an error.
  if (reply.has_error_response()) return Error("gRPC reflection error: " + reply.error_response().error_message());
  if (!reply.has_file_descriptor_response()) return Error("gRPC reflection returned no file descriptors");

  auto files = std::make_unique<ReflectionFiles>();
  std::vector<std::string> names;
  for (const auto& bytes : reply.file_descriptor_response().file_descriptor_proto()) {
    pb::FileDescriptorProto file;
    if (!file.ParseFromString(bytes))
      return Error("failed to parse reflection descriptor: the descriptor cannot be read");
    names.push_back(file.name());
    if (!files->database.Add(file)) {
      return Error("failed to build reflection descriptors: " + file.name() + " is given twice or conflicts");
    }
  }
  FirstError errors;
  // The pool keeps a pointer to the database. Both sit in the same heap object, so handing the
  // unique_ptr to the caller does not move them.
  files->pool = std::make_unique<pb::DescriptorPool>(&files->database, &errors);
  for (const auto& name : names) {
    // A pool over a database builds a file only when it is looked up. Asking for each one here
    // brings up a broken file, or one whose import the answer left out, before the descriptors are
    // used.
    if (!files->pool->FindFileByName(name)) {
      return Error("failed to build reflection descriptors: " + (errors.text.empty() ? name : errors.text));
    }
  }
  return files;
}

Result<std::vector<HubbleFlowSummary>> fetchHubbleFlows(Deadline deadline, std::uint16_t port, std::int64_t n) {
  // Creating a channel does not connect yet, so a relay that is not listening shows up as a
  // failure of the reflection call.
  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
  if (!channel) return Error("failed to create Hubble gRPC client: no channel");

  auto files = fetchReflectionFiles(deadline, channel, kObserver);
  if (!files) return std::move(files).error();
  const auto& pool = *(*files)->pool;
  const auto* service = pool.FindServiceByName(kObserver);
  if (!service) {
    // The service lookup also finds nothing when the name belongs to another kind of symbol; these
    // lookups only pick the more exact message.
    if (pool.FindMessageTypeByName(kObserver) || pool.FindEnumTypeByName(kObserver)) {
      return Error("reflection descriptor for observer.Observer is not a service");
    }
    return Error("observer.Observer was not found in reflection data: the answer does not define it");
  }
  const auto* method = service->FindMethodByName("GetFlows");
  if (!method) return Error("observer.Observer does not expose GetFlows");

  // Declared after `files` and before the request and the reply. Locals are destroyed in reverse
  // order, so the messages go first, then the factory, then the pool it uses.
  pb::DynamicMessageFactory factory(&pool);
  auto request = makeFlowsRequest(factory, *method, static_cast<std::uint64_t>(n));
  if (!request) return std::move(request).error();

  // A ClientContext serves a single call, hence a second one. The deadline is the same point in
  // time, so what reflection took is no longer left for the flows.
  grpc::ClientContext ctx;
  ctx.set_deadline(deadline);
  std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> stream(
      grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(
          channel.get(), RpcMethod(kGetFlowsMethod, RpcMethod::SERVER_STREAMING), &ctx,
          to_buffer((*request)->SerializeAsString())));
  if (!stream) return Error("failed to open Hubble flow stream: no stream");

  const auto* output = method->output_type();
  // Checked by makeFlowsRequest.
  const auto* flow_field = output->FindFieldByName("flow");
  std::vector<HubbleFlowSummary> flows;
  flows.reserve(static_cast<std::size_t>(n));
  std::unique_ptr<pb::Message> reply(factory.GetPrototype(output)->New());
  grpc::ByteBuffer bytes;
  // Counts the flows kept, not the messages read. With n = 2 and a second message that holds no
  // flow, three messages are read.
  while (static_cast<std::int64_t>(flows.size()) < n) {
    if (!stream->Read(&bytes)) {
      auto status = stream->Finish();
      // Flows already read are returned even when the stream ended with an error or at the
      // deadline. With none, even a clean end is a failure, whose text ends in "EOF".
      if (flows.empty()) return failed("failed to receive Hubble flows", status_text(status));
      return flows;
    }
    reply->Clear();
    if (!parse_buffer(bytes, *reply)) continue;
    // A reply may carry something other than a flow, and such a reply is passed over.
    if (!reply->GetReflection()->HasField(*reply, flow_field)) continue;
    const auto& flow = reply->GetReflection()->GetMessage(*reply, flow_field);
    std::string json;
    // The default options write field names in lowerCamelCase, such as podName, and
    // summarizeHubbleFlow looks them up in that form. Keeping the proto names would leave those
    // fields of the row empty.
    if (!pb::util::MessageToJsonString(flow, &json, pb::util::JsonPrintOptions()).ok()) continue;
    boost::system::error_code ec;
    auto decoded = boost::json::parse(json, ec);
    if (ec || !decoded.is_object()) continue;
    // The parsed value holds its own copy of the strings, so the JSON text can be moved into the
    // row.
    flows.push_back(summarizeHubbleFlow(decoded.get_object(), std::move(json)));
  }
  // Enough flows: the rest of the stream is not wanted.
  ctx.TryCancel();
  // Finish waits for the call to end, which the cancel before it brings about. Its status is
  // dropped, since a cancelled call is the expected outcome here.
  stream->Finish();
  return flows;
}

}  // namespace lumavane::cluster::hubble
