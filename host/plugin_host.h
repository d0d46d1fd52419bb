// A host application in miniature: it loads a plug-in by path, drives it through its seven exports only,
// offers the callbacks and keeps what the plug-in registers and the variables it sets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/message_box_capture.h"
#include "host/parameter_slots.h"
#include "platform/shared_library.h"
#include "plugin/host_api.h"

// The ways host applications load their plug-ins.
using platform::LoadStyle;

struct RegisteredAction {
  std::int32_t number = 0;
  std::string name;
  std::string hint;
  std::vector<std::uint8_t> codes;  // highIndex + 1 entries, as passed
  std::int32_t highIndex = 0;
  std::int32_t count = 0;
};

struct RegisteredFile {
  std::string name;
  bool flag = false;
};

struct PlugInIntroduction {
  std::string title;
  std::string author;
  std::string description;
};

struct PlugInEntryPoints {
  nbInitPlugInFn initPlugIn = nullptr;
  nbRegisterPlugInFn registerPlugIn = nullptr;
  nbRegisterScriptProcessorFn registerScriptProcessor = nullptr;
  nbRegisterInterfaceAccessFn registerInterfaceAccess = nullptr;
  nbMessageFn message = nullptr;
  nbEditActionFn editAction = nullptr;
  nbExecActionFn execAction = nullptr;
  jxLastActionNoteFn lastActionNote = nullptr;  // optional: a plug-in need not offer it
};

class PluginHost {
 public:
  // Loads the plug-in and resolves its seven entry points; throws HostError naming what is missing.
  explicit PluginHost(const std::filesystem::path& pluginPath, LoadStyle style = LoadStyle::BesideItsImports);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  PlugInIntroduction Init(std::int32_t hostInitValue = 0);
  // Hands over the callbacks. Only one host at a time can be registered: the callbacks carry no context.
  void Register();
  bool Edit(std::int32_t number, ParameterSlots& slots);
  bool Exec(std::int32_t number, ParameterSlots& slots);

  // Why the last Exec gave nothing, when the plug-in offers a note (jxLastActionNote) and that call left one;
  // empty otherwise. In the code page, as the plug-in's texts are.
  std::string LastActionNote();

  const PlugInEntryPoints& EntryPoints() const { return entry_; }
  const platform::TSharedLibrary& Library() const { return library_; }
  const std::vector<RegisteredAction>& Actions() const { return actions_; }
  const std::vector<RegisteredFile>& Files() const { return files_; }
  // Every callback as it arrived: "action <n>", "file <name>", "set <name>".
  const std::vector<std::string>& CallbackLog() const { return log_; }
  const RegisteredAction* FindAction(const std::string& name) const;

  const std::map<std::string, std::string>& Variables() const { return variables_; }
  // The value is moved in: a large one is not copied again.
  void SetVariable(const std::string& name, std::string value) { variables_[name] = std::move(value); }
  bool HasVariable(const std::string& name) const { return variables_.count(name) != 0; }

  // From now on the plug-in's message boxes are recorded and, with Answer, dismissed instead of waiting for a
  // person.
  void CaptureMessageBoxes(MessageBoxReply reply = MessageBoxReply::Answer);
  // The texts of the message boxes seen since the last call, in order (UTF-8).
  std::vector<std::string> TakeMessages();

 private:
  static void QUILLET_CALL OnRegisterAction(std::int32_t number, const char* name, const char* hint,
                                            const std::uint8_t* codes, std::int32_t highIndex, std::int32_t count);
  static void QUILLET_CALL OnRegisterFile(const char* name, std::uint8_t flag);
  static void QUILLET_CALL OnSetVariable(const char* name, const char* value);

  platform::TSharedLibrary library_;
  PlugInEntryPoints entry_;
  std::vector<RegisteredAction> actions_;
  std::vector<RegisteredFile> files_;
  std::vector<std::string> log_;
  std::map<std::string, std::string> variables_;
  std::unique_ptr<MessageBoxCapture> capture_;
};
