#pragma once

#include <stdexcept>

// Anything the host cannot do: a plug-in that will not load, a script it cannot run.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
