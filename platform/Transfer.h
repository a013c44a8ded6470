// An asynchronous HTTP GET that reports its progress as states on the user-interface thread (the
// update window's download).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Services.h"

namespace platform {

enum TransferState : int {
  kTransferResolvingHost = 1,
  kTransferHostResolved = 2,
  kTransferConnecting = 3,
  kTransferConnected = 4,
  kTransferRequesting = 5,
  kTransferRequestSent = 6,
  kTransferReceivingResponse = 7,
  kTransferResponseReceived = 8,
  kTransferDisconnecting = 9,
  kTransferDisconnected = 10,
  kTransferError = 11,              // responseCode() and responseInfo() say what went wrong
  kTransferResponseCompleted = 12,  // the body can be read with getChunk()
};

class Transfer {
 public:
  virtual ~Transfer() = default;

  // Starts a GET of the address and returns at once; false when it could not be started.
  virtual bool execute(const std::string& url) = 0;
  // The next part of the response body, at most maxBytes; empty when nothing is left.
  virtual Bytes getChunk(std::size_t maxBytes) = 0;
  // A response header's value; empty when there is none.
  virtual std::string header(std::string_view name) = 0;
  virtual int responseCode() const = 0;
  virtual std::string responseInfo() const = 0;

  // Each state, in order, as the transfer goes through it.
  std::function<void(int state)> onStateChanged;
};

}  // namespace platform
