// The run-time errors that library code raises and callers may catch. Each carries a fixed message that
// authors see in message boxes and callers may compare as text.
#pragma once

#include <stdexcept>
#include <string>

namespace runtime {

enum class VarType : unsigned char;

// A value is not of the class an operation needs (a typed getter on an element of another kind).
class EInvalidCast : public std::runtime_error {
 public:
  EInvalidCast() : std::runtime_error("Invalid class typecast") {}
};

// An integer result does not fit the integer type it is wanted in.
class ERangeError : public std::runtime_error {
 public:
  ERangeError() : std::runtime_error("Range check error") {}
};

// A variant has no reading of the wanted kind (null as a number, "abc" as a number).
class EVariantTypeCastError : public std::runtime_error {
 public:
  EVariantTypeCastError(VarType from, VarType to);

  VarType From() const noexcept { return from_; }
  VarType To() const noexcept { return to_; }

 private:
  VarType from_;
  VarType to_;
};

}  // namespace runtime
