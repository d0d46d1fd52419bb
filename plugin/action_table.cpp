/*
 * Holds the four actions in one constexpr table: each row carries what nbRegisterPlugIn registers
 * and the run and edit operations. EditAction and ExecAction find a row by its number with a
 * linear search and call its operation on the host's parameter block. A static_assert checks at
 * compile time that the rows agree with how the host reads count and high index.
 */
#include "plugin/action_table.h"

#include <algorithm>
#include <iterator>

#include "plugin/Unit1.h"
#include "plugin/Unit2.h"
#include "plugin/action_numbers.h"
#include "plugin/mbox.h"
#include "plugin/object_field_action.h"
#include "plugin/script_engine_actions.h"

namespace {

// jx_init takes no slots and calls StartEngine for both edit and run; the other rows' lambdas hand
// their operation pointers to slots 0 to count-1, in the order of their codes.
constexpr ActionDescription kActions[] = {
    {action::kInit, "jx_init", "This is Json System Initialize", {0}, 0, 0,
     [](ParameterBlock) { return StartEngine(); },
     [](ParameterBlock) { return StartEngine(); }},
    {action::kParse, "jx_parse", "This is Json parse array plugin to get json value of Json content",
     {ParamText, ParamText, ParamNumber, ParamVariable}, 3, 4,
     [](ParameterBlock b) { return ExecParseArray(&b[0], &b[1], &b[2], &b[3]); },
     [](ParameterBlock b) { return EditParseArray(&b[0], &b[1], &b[2], &b[3]); }},
    {action::kStringify, "jx_stringfy", "This is Json stringfy plugin to stringfy json value of Json content",
     {ParamText, ParamVariable}, 1, 2,
     [](ParameterBlock b) { return ExecStringify(&b[0], &b[1]); },
     [](ParameterBlock b) { return EditStringify(&b[0], &b[1]); }},
    {action::kParseObject, "jx_parsobj", "This is Json parse object plugin to get json value of Json content",
     {ParamText, ParamText, ParamVariable}, 2, 3,
     [](ParameterBlock b) { return ExecParseObject(&b[0], &b[1], &b[2]); },
     [](ParameterBlock b) { return EditParseObject(&b[0], &b[1], &b[2]); }},
};

// The host finds an action by its number and reads as many slots as its count says, from 0 to the high index.
constexpr bool RowsAreConsistent() {
  for (const ActionDescription& row : kActions) {
    if (row.count < 0 || static_cast<std::size_t>(row.count) > row.codes.size()) return false;
    // For example, jx_parse has count 4, so its highIndex must be 3; a count of 0, as jx_init's,
    // pairs with highIndex 0, not -1.
    if (row.highIndex != std::max(row.count - 1, 0)) return false;
    if (row.run == nullptr || row.edit == nullptr) return false;
    for (const ActionDescription& other : kActions) {
      // A duplicate number would leave FindAction able to reach only the first of the two rows.
      if (&other != &row && other.number == row.number) return false;
    }
  }
  return true;
}
static_assert(RowsAreConsistent(), "each action needs a number of its own, operations, and codes for its count");

constexpr std::size_t MostParameters() {
  std::int32_t most = 0;
  // With these rows the result is 4 (jx_parse): the size of the null-slot array that ExecAction
  // hands to a run call that came without a block.
  for (const ActionDescription& row : kActions) most = std::max(most, row.count);
  return static_cast<std::size_t>(most);
}

const ActionDescription* FindAction(std::int32_t number) {
  const auto* row = std::find_if(std::begin(kActions), std::end(kActions),
                                 [number](const ActionDescription& action) { return action.number == number; });
  return row != std::end(kActions) ? row : nullptr;
}

}  // namespace

std::span<const ActionDescription> ActionTable() { return kActions; }

bool EditAction(std::int32_t number, ParameterBlock block) {
  const ActionDescription* action = FindAction(number);
  if (action == nullptr) return false;
  // Without a block there is nowhere to put what the author types.
  if (block == nullptr && action->count > 0) return false;
  // A null block gets this far only when count is 0, that is jx_init, whose edit ignores its
  // block.
  return action->edit(block);
}

bool ExecAction(std::int32_t number, ParameterBlock block) {
  const ActionDescription* action = FindAction(number);
  if (action == nullptr) return false;
  // Run operations only read their slots: a missing block reads as null slots, that is empty texts.
  static HostTextSlot noSlots[MostParameters()] = {};
  return action->run(block != nullptr ? block : noSlots);
}
