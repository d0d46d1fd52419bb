#include "plugin/action_table.h"

#include "plugin/Unit1.h"
#include "plugin/Unit2.h"
#include "plugin/action_numbers.h"
#include "plugin/mbox.h"
#include "plugin/object_field_action.h"
#include "plugin/script_engine_actions.h"

namespace {

using Operation = bool (*)(ParameterBlock);

struct ActionOperations {
  Operation edit;
  Operation exec;
};

// Indexed by action number minus one. An operation that is not there refuses the call like an unknown
// number would.
constexpr std::array<ActionOperations, 4> kOperations = {{
    {[](ParameterBlock) { return StartEngine(); }, [](ParameterBlock) { return StartEngine(); }},  // jx_init
    {[](ParameterBlock b) { return EditParseArray(&b[0], &b[1], &b[2], &b[3]); },
     [](ParameterBlock b) { return ExecParseArray(&b[0], &b[1], &b[2], &b[3]); }},  // jx_parse
    {[](ParameterBlock b) { return EditStringify(&b[0], &b[1]); },
     [](ParameterBlock b) { return ExecStringify(&b[0], &b[1]); }},  // jx_stringfy
    {[](ParameterBlock b) { return EditParseObject(&b[0], &b[1], &b[2]); },
     [](ParameterBlock b) { return ExecParseObject(&b[0], &b[1], &b[2]); }},  // jx_parsobj
}};

const ActionOperations* OperationsOf(std::int32_t number) {
  if (number < 1 || number > static_cast<std::int32_t>(kOperations.size())) return nullptr;
  return &kOperations[static_cast<std::size_t>(number - 1)];
}

}  // namespace

const std::array<ActionDescription, 4>& ActionTable() {
  static const std::array<ActionDescription, 4> table = {{
      {action::kInit, "jx_init", "This is Json System Initialize", {0}, 0, 0},
      {action::kParse, "jx_parse", "This is Json parse array plugin to get json value of Json content",
       {ParamText, ParamText, ParamNumber, ParamVariable}, 3, 4},
      {action::kStringify, "jx_stringfy", "This is Json stringfy plugin to stringfy json value of Json content",
       {ParamText, ParamVariable}, 1, 2},
      {action::kParseObject, "jx_parsobj", "This is Json parse object plugin to get json value of Json content",
       {ParamText, ParamText, ParamVariable}, 2, 3},
  }};
  return table;
}

bool EditAction(std::int32_t number, ParameterBlock block) {
  const ActionOperations* operations = OperationsOf(number);
  if (operations == nullptr || operations->edit == nullptr) return false;
  // Without a block there is nowhere to put what the author types.
  if (block == nullptr && ActionTable()[static_cast<std::size_t>(number - 1)].count > 0) return false;
  return operations->edit(block);
}

bool ExecAction(std::int32_t number, ParameterBlock block) {
  const ActionOperations* operations = OperationsOf(number);
  if (operations == nullptr || operations->exec == nullptr) return false;
  // Run operations only read their slots: a missing block reads as null slots, that is empty texts.
  static HostTextSlot noSlots[4] = {};
  return operations->exec(block != nullptr ? block : noSlots);
}
