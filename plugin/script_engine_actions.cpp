#include "plugin/script_engine_actions.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "engine/byte_forms.h"
#include "engine/engine_library.h"
#include "engine/v8.h"
#include "platform/byte_order_mark.h"
#include "platform/message_box.h"
#include "plugin/action_note.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/kept_state.h"
#include "plugin/plugin_texts.h"

bool StartEngine() {
  EngineLibrary().v8_init();
  auto engine = std::make_unique<Tv8Engine>();
  TKeptState& kept = Kept();
  std::unique_ptr<Tv8Engine>& current = kept.engine;
  kept.parse.Restart();  // what was kept belongs to the engine that goes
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
  std::unique_ptr<Tv8Engine>& engine = Kept().engine;
  if (!engine) StartEngine();
  return *engine;
}

// The programs define a function of the text and end with it; the engine calls it with the text as a string
// value. So the text is data: nothing in it can change what the program does, and the engine does not compile
// it. The member and the index stay expressions the author writes: "a.b" reads a nested member, "'k'" a named
// one.
std::u16string ParseProgram(std::u16string_view field, std::u16string_view index) {
  std::u16string program = u"function test(txt){var obj =JSON.parse(txt);return obj.";
  program += field;
  program += u"[";
  program += index;
  program += u"];}test;";
  return program;
}

// Under a single-byte code page the host's bytes go to the engine as they are, with the UTF-8 form of each
// byte's character, and the engine library converts them once; a multi-byte page widens them through the
// system first. `skipMark` drops a leading UTF-8 byte-order mark.
std::u16string RunWithText(Tv8Engine& engine, std::u16string_view program, const HostTextSlot* slot, bool skipMark) {
  const TByteForms* forms = OneConversionEnabled() ? AnsiByteForms() : nullptr;
  if (forms != nullptr) {
    const std::string_view bytes(*slot);
    return engine.EvalCallBytes(program, skipMark ? platform::WithoutByteOrderMark(bytes) : bytes, *forms);
  }
  const KeptHostText text(slot);
  std::u16string_view units = text.View();
  if (skipMark) units.remove_prefix(platform::WidenedByteOrderMarkUnits(units));
  return engine.EvalCall(program, units);
}

}  // namespace

bool ExecParseArray(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* index,
                    const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(json)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const std::u16string fieldText = ReadHostText(field);
  const std::u16string indexText = ReadHostText(index);
  Tv8Engine& engine = RunningEngine();
  TKeptState& state = Kept();
  TKeptParse& kept = state.parse;
  if (!IsPlainMemberRead(fieldText, indexText)) {
    kept.StopKeeping();
  } else if (kept.Keeping() && ReuseEnabled() && OneConversionEnabled() && FitsKeptRead(fieldText, indexText)) {
    if (const TByteForms* forms = AnsiByteForms()) {
      const std::u16string result = kept.Read(engine, state.Budget(), *json, *forms, fieldText, indexText);
      if (result.empty()) NoteEmptyParseResult(engine, fieldText, indexText);
      SetHostVariable(resultVariable, result);
      return true;
    }
  }
  const std::u16string result = RunWithText(engine, ParseProgram(fieldText, indexText), json, true);
  if (result.empty()) NoteEmptyParseResult(engine, fieldText, indexText);
  SetHostVariable(resultVariable, result);
  return true;
}

bool ExecStringify(const HostTextSlot* text, const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(text)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  // The text is quoted as it stands, a leading byte-order mark too: it is not read as JSON.
  std::u16string result = RunWithText(
      RunningEngine(), u"function test2(txt){var myJSON = JSON.stringify(txt);return myJSON;}test2;", text, false);
  result.erase(std::remove(result.begin(), result.end(), u'\\'), result.end());
  if (!result.empty()) SetHostVariable(resultVariable, result);
  return true;
}
