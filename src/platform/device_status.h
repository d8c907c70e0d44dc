// What a call into a device answers: success, or a failure of some kind with
// the system's own reason for it ("Permission denied", SDL's or DirectSound's
// message). A value returned by the call that failed, never kept by the
// device as its latest failure, so that a caller knows which call failed and
// why without asking anything afterwards.
//
// DeviceResult<T> is a value of T on success and a failed DeviceStatus
// otherwise; it tests true exactly when it holds a value.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace warblet {

enum class DeviceFailure {
  kNone,
  kNotFound,     // nothing by that name
  kDenied,       // the system refuses the access
  kBusy,         // another holder has it
  kUnsupported,  // the device cannot take this (a format it cannot play)
  kUnavailable,  // no usable device, or one that stopped answering
  kClosed,       // closed, or not opened yet
  kFailed,       // anything else: a read or write failed, memory ran out
};

class DeviceStatus {
 public:
  // Success.
  DeviceStatus() = default;
  // A failure: `kind` is never kNone.
  static DeviceStatus failure(DeviceFailure kind, std::string reason) {
    DeviceStatus status;
    status.kind_ = kind == DeviceFailure::kNone ? DeviceFailure::kFailed : kind;
    status.reason_ = std::move(reason);
    return status;
  }

  bool ok() const { return kind_ == DeviceFailure::kNone; }
  explicit operator bool() const { return ok(); }
  DeviceFailure kind() const { return kind_; }
  // The system's words for the failure; empty on success.
  const std::string& reason() const { return reason_; }

 private:
  DeviceFailure kind_ = DeviceFailure::kNone;
  std::string reason_;
};

template <typename T>
class DeviceResult {
 public:
  // Implicit both: a call returns its value or its failure as it is.
  DeviceResult(T value) : value_(std::move(value)) {}
  // `failure` must not be ok(); one that is counts as kFailed.
  DeviceResult(DeviceStatus failure) : status_(std::move(failure)) {
    if (status_.ok()) {
      status_ = DeviceStatus::failure(DeviceFailure::kFailed, "");
    }
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Success while the result holds a value, else the failure.
  const DeviceStatus& status() const { return status_; }

 private:
  std::optional<T> value_;
  DeviceStatus status_;
};

}  // namespace warblet
