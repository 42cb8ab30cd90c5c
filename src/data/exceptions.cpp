// SPDX-License-Identifier: MIT
#include "data/exceptions.h"

#include <utility>

namespace userdesk::data {

// Not inlined, so the return address is the code that raised the error.
__attribute__((noinline)) Exception::Exception(Text message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

Exception::~Exception() = default;

EAbort::EAbort() : Exception(QByteArrayLiteral("Operation aborted")) {}

EAbort::EAbort(Text message) : Exception(std::move(message)) {}

EResNotFound::EResNotFound(const Text& resourceName)
    : Exception("Resource " + resourceName + " not found") {}

ECodeSetError::ECodeSetError(const QByteArray& from, const QByteArray& to)
    : Exception("no conversion from " + from + " to " + to) {}

}  // namespace userdesk::data
