// The error the host library throws when it cannot go on. Its message names what failed and why, for the
// person at the screen: quillet-host prints it after "quillet-host: " and exits with status 1.
#pragma once

#include <stdexcept>

// Anything the host cannot do: a plug-in that will not load, a script it cannot run.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
