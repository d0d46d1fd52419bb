#include "plugin/script_engine_actions.h"

#include <algorithm>

#include "engine/v8.h"
#include "ondrix/ondrix.h"
#include "platform/message_box.h"
#include "plugin/Quillet.h"
#include "plugin/host_text.h"

std::unique_ptr<Tv8Engine>& GlobalEngine() {
  static std::unique_ptr<Tv8Engine> engine;
  return engine;
}

bool StartEngine() {
  v8_init();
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

void AppendSingleQuotedLiteralBody(std::u16string& program, std::u16string_view text) {
  for (const char16_t unit : text) {
    switch (unit) {
      case u'\\': program += u"\\\\"; break;
      case u'\'': program += u"\\'"; break;
      case u'\n': program += u"\\n"; break;
      case u'\r': program += u"\\r"; break;
      case u'\0': program += u"\\u0000"; break;
      case 0x2028: program += u"\\u2028"; break;
      case 0x2029: program += u"\\u2029"; break;
      default: program += unit;
    }
  }
}

bool ExecParseArray(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* index,
                    const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(json)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const std::u16string text = ReadHostText(json);
  const std::u16string member = ReadHostText(field);
  const std::u16string position = ReadHostText(index);
  std::u16string program;
  program.reserve(text.size() + text.size() / 8 + member.size() + position.size() + 96);
  program += u"function test(){var txt ='";
  AppendSingleQuotedLiteralBody(program, text);
  // The member and the index stay expressions the author writes: "a.b" reads a nested member, "'k'" a named one.
  program += u"';var obj =JSON.parse(txt);return obj.";
  program += member;
  program += u"[";
  program += position;
  program += u"];}test();";
  SetHostVariable(resultVariable, RunningEngine().eval(program));
  return true;
}

bool ExecStringify(const HostTextSlot* text, const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(text)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  std::u16string program = u"function test2(){var txt ='";
  AppendSingleQuotedLiteralBody(program, ReadHostText(text));
  program += u"';var myJSON = JSON.stringify(txt);return myJSON;}test2();";
  std::u16string result = RunningEngine().eval(program);
  result.erase(std::remove(result.begin(), result.end(), u'\\'), result.end());
  if (!result.empty()) SetHostVariable(resultVariable, result);
  return true;
}
