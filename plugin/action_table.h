// The four actions the plug-in adds to the host's script language, and how edit and run calls reach them.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/host_api.h"

struct ActionDescription {
  std::int32_t number;
  const char* name;
  const char* hint;
  // The type codes as registered; action 1 has none but registers one code 0 with a count of 0.
  std::array<std::uint8_t, 4> codes;
  std::int32_t highIndex;
  std::int32_t count;
};

// Actions 1 to 4, in registration order.
const std::array<ActionDescription, 4>& ActionTable();

// Route an edit or run call by action number; numbers outside 1 to 4 give false and do nothing.
bool EditAction(std::int32_t number, ParameterBlock block);
bool ExecAction(std::int32_t number, ParameterBlock block);
