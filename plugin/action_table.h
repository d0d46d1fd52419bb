// The four actions the plug-in adds to the host's script language, and how edit and run calls reach them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "plugin/host_api.h"

// An edit or run operation: the action's parameter block in, the answer to the host out.
using ActionOperation = bool (*)(ParameterBlock);

// Everything about one action: what the host registers, and the operations its edit and run calls reach.
struct ActionDescription {
  std::int32_t number;
  const char* name;
  const char* hint;
  // The type codes as registered; action 1 has none but registers one code 0 with a count of 0.
  std::array<std::uint8_t, 4> codes;
  std::int32_t highIndex;
  std::int32_t count;
  ActionOperation run;
  ActionOperation edit;
};

// Every action, in registration order.
std::span<const ActionDescription> ActionTable();

// Route an edit or run call by action number; a number the table does not hold gives false and does nothing.
bool EditAction(std::int32_t number, ParameterBlock block);
bool ExecAction(std::int32_t number, ParameterBlock block);
