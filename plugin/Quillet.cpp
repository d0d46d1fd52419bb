// The seven entry points the host calls. None lets an exception out: the host is not C++.
#include "plugin/Quillet.h"

#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/engine_library.h"
#include "platform/ansi_codepage.h"
#include "platform/give_back_memory.h"
#include "platform/message_box.h"
#include "plugin/action_note.h"
#include "plugin/action_table.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/kept_state.h"
#include "plugin/plugin_texts.h"

#if defined(_WIN32)
#define QUILLET_EXPORT
#else
#define QUILLET_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// A run call that fails tells the person at the screen, as run calls report everything, and still answers
// true to the host. Editing jx_init reports a missing engine library the same way.
void ReportFailure(const std::exception* error) {
  try {
    // A size that the standard containers cannot hold (std::length_error) is memory that cannot be had, as
    // are the sizes our own code finds too large to count (runtime/checked_size.h).
    if (dynamic_cast<const std::bad_alloc*>(error) != nullptr ||
        dynamic_cast<const std::length_error*>(error) != nullptr) {
      platform::ShowMessageBox(u"not enough memory to run this action");
    } else if (const auto* missing = dynamic_cast<const EEngineLibraryUnavailable*>(error)) {
      platform::ShowMessageBox(missing->Message());
    } else if (error != nullptr) {
      platform::ShowMessageBox(platform::WidenAnsi(error->what()));
    } else {
      platform::ShowMessageBox(u"the action failed with an unexpected error");
    }
  } catch (...) {
    // Nothing more can be told; the host must still get its answer.
  }
}

// What is kept never makes an action fail: when one runs out of memory, everything kept goes, with the memory
// kept for reuse, and the action runs once more; only then is the failure reported. (An author's expression
// that ran out of memory the first time then runs again.)
bool ExecActionWithRoom(std::int32_t number, ParameterBlock block, TKeptState& kept) {
  try {
    return ExecAction(number, block);
  } catch (const std::bad_alloc&) {
    if (!kept.Budget().DropEverything()) throw;
  }
  platform::GiveBackFreedMemory();
  return ExecAction(number, block);
}

}  // namespace

extern "C" {

QUILLET_EXPORT void QUILLET_CALL nbInitPlugIn(std::int32_t hostInitValue, HostTextSlot* title, HostTextSlot* author,
                                              HostTextSlot* hint) {
  try {
    Host().hostInitValue = hostInitValue;
    AssignHostText(title, kPlugInTitle);
    AssignHostText(author, kAuthorCredit);
    AssignHostText(hint, kPlugInDescription);
  } catch (...) {
  }
}

QUILLET_EXPORT void QUILLET_CALL nbRegisterPlugIn(RegisterActionProc registerAction, RegisterFileProc registerFile,
                                                  ReservedHostProc reserved, SetVariableProc setVariable) {
  try {
    HostCallbacks& host = Host();
    host.registerAction = registerAction;
    host.registerFile = registerFile;
    host.reserved = reserved;
    host.setVariable = setVariable;
    if (registerAction != nullptr) {
      for (const ActionDescription& action : ActionTable()) {
        registerAction(action.number, action.name, action.hint, action.codes.data(), action.highIndex, action.count);
      }
    }
    if (registerFile != nullptr) registerFile(kEngineLibraryFile, 1);
  } catch (...) {
  }
}

QUILLET_EXPORT void QUILLET_CALL nbRegisterScriptProcessor(void* scriptProcessor) {
  Host().scriptProcessor = scriptProcessor;
}

QUILLET_EXPORT void QUILLET_CALL nbRegisterInterfaceAccess(void* interfaceAccess) {
  Host().interfaceAccess = interfaceAccess;
}

QUILLET_EXPORT void QUILLET_CALL nbMessage(std::int32_t, std::int32_t) {}

QUILLET_EXPORT std::uint8_t QUILLET_CALL nbEditAction(std::int32_t number, ParameterBlock block) {
  try {
    return EditAction(number, block) ? 1 : 0;
  } catch (const EEngineLibraryUnavailable& missing) {
    // Only editing jx_init starts the engine. The author learns why it did not start, and the action stays in
    // the script, as editing jx_init always answers.
    ReportFailure(&missing);
    return 1;
  } catch (...) {
    return 0;
  }
}

QUILLET_EXPORT std::uint8_t QUILLET_CALL nbExecAction(std::int32_t number, ParameterBlock block) {
  // Whatever the action kept, and however it ended, what the plug-in holds until the next one stays within
  // the bound.
  TKeptState& kept = Kept();
  const std::size_t heldBefore = kept.Budget().HeldBytes();
  std::uint8_t result = 1;
  ClearActionNote();
  try {
    result = ExecActionWithRoom(number, block, kept) ? 1 : 0;
  } catch (const std::exception& error) {
    ReportFailure(&error);
  } catch (...) {
    ReportFailure(nullptr);
  }
  kept.EndAction(heldBefore);
  return result;
}

QUILLET_EXPORT std::uint8_t QUILLET_CALL jxLastActionNote(HostTextSlot* note) {
  try {
    const std::u16string& text = ActionNote();
    if (note == nullptr || text.empty()) return 0;
    AssignHostText(note, text);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
