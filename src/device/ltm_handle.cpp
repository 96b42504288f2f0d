// The LTM listings and their judgement of the device's answers.
#include "device/ltm_handle.hpp"

#include <string>

#include "device/decode.hpp"
#include "device/json_walk.hpp"
#include "device/request.hpp"
#include "device/transaction.hpp"
#include "device/url.hpp"

namespace device {
namespace {

// One GET; the body of an answer below 400, or the error that the answer stands for.
Result<os::Buffer> GetBody(const LtmHandle& handle, const std::string& path) {
  Result<Request> request = FormRequest(handle.client(), "GET", path, std::nullopt);
  if (!request) return std::unexpected(request.error());
  Result<Answer> answer = Exchange(handle.client(), *request);
  if (!answer) return std::unexpected(answer.error());
  // Unlike the transaction start, a listing reads every error body as the device's error
  // record, whatever its Content-Type says.
  if (answer->status >= 400) {
    Result<ErrorRecord> record = DecodeErrorRecord(answer->body);
    if (!record) return std::unexpected(Wrap(kErrorBodyDecodeError, record.error()));
    return Fail(record->Text());
  }
  return std::move(answer->body);
}

constexpr std::string_view kVirtualPath = "mgmt/tm/ltm/virtual/";

Result<VirtualServerList> ListVirtualServersAt(const LtmHandle& handle, const std::string& path) {
  const json_walk::ParserInUse parser(handle.client().parser());
  Result<os::Buffer> body = GetBody(handle, path);
  if (!body) return std::unexpected(body.error());
  return DecodeVirtualServerList(*body);
}

}  // namespace

Result<VirtualServerList> ListVirtualServers(const LtmHandle& handle) {
  return ListVirtualServersAt(handle, std::string(kVirtualPath));
}

Result<VirtualServerList> ListExpandedVirtualServers(const LtmHandle& handle) {
  return ListVirtualServersAt(handle, std::string(kVirtualPath) + "?expandSubcollections=true");
}

Result<PoolMemberList> ListPoolMembers(const LtmHandle& handle, std::string_view pool_path) {
  const json_walk::ParserInUse parser(handle.client().parser());
  Result<os::Buffer> body = GetBody(handle, "mgmt/tm/ltm/pool/" + PathSegment(pool_path) + "/members/");
  if (!body) return std::unexpected(body.error());
  return DecodePoolMemberList(*body);
}

}  // namespace device
