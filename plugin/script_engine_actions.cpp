#include "plugin/script_engine_actions.h"

#include <algorithm>

#include "engine/engine_library.h"
#include "engine/v8.h"
#include "platform/message_box.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/plugin_texts.h"

std::unique_ptr<Tv8Engine>& GlobalEngine() {
  static std::unique_ptr<Tv8Engine> engine;
  return engine;
}

bool StartEngine() {
  EngineLibrary().v8_init();
  auto engine = std::make_unique<Tv8Engine>();
  std::unique_ptr<Tv8Engine>& current = GlobalEngine();
  if (current) {
    // Nothing runs in the replaced engine again; leaving it first keeps the thread's entries balanced.
    current->leave();
    current.reset();
  }
  current = std::move(engine);
  current->enter();
  return true;
}

namespace {

Tv8Engine& RunningEngine() {
  if (!GlobalEngine()) StartEngine();
  return *GlobalEngine();
}

}  // namespace

// The programs define a function of the text and end with it; the engine calls it with the text as a string
// value. So the text is data: nothing in it can change what the program does, and the engine does not compile
// it. The member and the index stay expressions the author writes: "a.b" reads a nested member, "'k'" a named
// one.

bool ExecParseArray(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* index,
                    const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(json)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const KeptHostText text(json);
  std::u16string program = u"function test(txt){var obj =JSON.parse(txt);return obj.";
  program += ReadHostText(field);
  program += u"[";
  program += ReadHostText(index);
  program += u"];}test;";
  SetHostVariable(resultVariable, RunningEngine().EvalCall(program, text.View()));
  return true;
}

bool ExecStringify(const HostTextSlot* text, const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(text)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  std::u16string result = RunningEngine().EvalCall(
      u"function test2(txt){var myJSON = JSON.stringify(txt);return myJSON;}test2;", ReadHostText(text));
  result.erase(std::remove(result.begin(), result.end(), u'\\'), result.end());
  if (!result.empty()) SetHostVariable(resultVariable, result);
  return true;
}
