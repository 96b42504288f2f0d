// The transaction start and its judgement of the device's answer.
#include "device/transaction.hpp"

#include <string>

#include "device/decode.hpp"
#include "device/json_walk.hpp"
#include "device/request.hpp"
#include "text/quote.hpp"

namespace device {

// Opens a transaction with one request and turns the answer into a client bound to its id.
// BeginTransaction forms the request, exchanges it and has CheckTransactionAnswer judge the status
// before the body is decoded, so an error answer is not read as a transaction record. The first
// step that fails ends the call.
Result<void> CheckTransactionAnswer(const Answer& answer) {
  if (answer.status < 400) return {};
  const std::string* type = answer.Header("Content-Type");
  if (type == nullptr || type->find("application/json") == std::string::npos) {
    return Fail(std::string(kHttpResponseError) + ": " + answer.status_text);
  }
  Result<ErrorRecord> record = DecodeErrorRecord(answer.body);
  if (!record) return std::unexpected(Wrap(kErrorBodyReadError, Wrap(kErrorBodyDecodeError, record.error())));
  return Fail(record->Text());
}

Result<DeviceClient> BeginTransaction(const DeviceClient& client) {
  // Held until the function returns, so it spans the decoding of an error record as well as that
  // of the transaction record.
  const json_walk::ParserInUse parser(client.parser());
  Result<Request> request = FormRequest(client, "POST", "/mgmt/tm/transaction", "{}");
  if (!request) return std::unexpected(Wrap(kTransactionStartError, request.error()));
  Result<Answer> answer = Exchange(client, *request);
  if (!answer) return std::unexpected(Wrap(kTransactionStartError, answer.error()));
  if (Result<void> checked = CheckTransactionAnswer(*answer); !checked) {
    return std::unexpected(Wrap(kTransactionStartError, checked.error()));
  }
  Result<TransactionRecord> record = DecodeTransactionRecord(answer->body);
  if (!record) return std::unexpected(Wrap(kTransactionReadError, record.error()));
  // A body that decodes is not enough: the comparison is exact, so "started" is refused too.
  if (record->state != kTransactionStarted) {
    return Fail("invalid transaction sate " + text::Quote(record->state) + "; want " +
                text::Quote(kTransactionStarted));
  }
  return client.BoundTo(std::to_string(record->transId));
}

}  // namespace device
