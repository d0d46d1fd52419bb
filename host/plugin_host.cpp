/*
 * Loads a plug-in, resolves its exports into entry_, and calls them with ParameterSlots as their
 * parameter blocks. The callbacks handed over by Register are static and reach their host through
 * g_registered. What the plug-in registers lands in that host's actions_, files_, variables_ and
 * log_. Once CaptureMessageBoxes is called, message boxes go to the MessageBoxCapture held in
 * capture_.
 */
#include "host/plugin_host.h"

#include "host/host_error.h"
#include "host/message_box_capture.h"
#include "host/native_path.h"
#include "host/plugin_library.h"

namespace {

// The one host whose callbacks are live; null before any Register and after the registered host is
// destroyed.
PluginHost* g_registered = nullptr;

template <typename Fn>
void Resolve(const platform::TSharedLibrary& library, const std::string& path, const char* name, Fn& target) {
  void* symbol = library.Symbol(name);
  if (symbol == nullptr) throw HostError("the plug-in " + path + " does not export " + name);
  target = reinterpret_cast<Fn>(symbol);
}

std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

PluginHost::PluginHost(const std::filesystem::path& pluginPath, LoadStyle style)
    : library_(LoadPluginLibrary(pluginPath, style)) {
  const std::string shown = ShownPath(pluginPath);
  Resolve(library_, shown, "nbInitPlugIn", entry_.initPlugIn);
  Resolve(library_, shown, "nbRegisterPlugIn", entry_.registerPlugIn);
  Resolve(library_, shown, "nbRegisterScriptProcessor", entry_.registerScriptProcessor);
  Resolve(library_, shown, "nbRegisterInterfaceAccess", entry_.registerInterfaceAccess);
  Resolve(library_, shown, "nbMessage", entry_.message);
  Resolve(library_, shown, "nbEditAction", entry_.editAction);
  Resolve(library_, shown, "nbExecAction", entry_.execAction);
  // Looked up without Resolve, so a missing jxLastActionNote leaves a null entry point, which
  // LastActionNote checks.
  entry_.lastActionNote = reinterpret_cast<jxLastActionNoteFn>(library_.Symbol("jxLastActionNote"));
}

PluginHost::~PluginHost() {
  // Ends the capture first, restoring the plug-in's handler while library_ is still loaded.
  capture_.reset();
  if (g_registered == this) g_registered = nullptr;
}

PlugInIntroduction PluginHost::Init(std::int32_t hostInitValue) {
  // Three null slots take the title, author and description; a slot the plug-in leaves null reads
  // as empty text.
  ParameterSlots slots({std::nullopt, std::nullopt, std::nullopt});
  entry_.initPlugIn(hostInitValue, &slots.Block()[0], &slots.Block()[1], &slots.Block()[2]);
  return {TextOrEmpty(slots.Raw(0)), TextOrEmpty(slots.Raw(1)), TextOrEmpty(slots.Raw(2))};
}

void PluginHost::Register() {
  g_registered = this;
  // Clears earlier registrations so a second Register does not list actions or files twice; log_
  // and variables_ are kept.
  actions_.clear();
  files_.clear();
  entry_.registerPlugIn(&OnRegisterAction, &OnRegisterFile, nullptr, &OnSetVariable);
}

bool PluginHost::Edit(std::int32_t number, ParameterSlots& slots) {
  return entry_.editAction(number, slots.Block()) != 0;
}

bool PluginHost::Exec(std::int32_t number, ParameterSlots& slots) {
  return entry_.execAction(number, slots.Block()) != 0;
}

std::string PluginHost::LastActionNote() {
  if (entry_.lastActionNote == nullptr) return {};
  ParameterSlots note({std::nullopt});
  // A zero result means no note was left; the slot's block is freed by note's destructor either
  // way.
  if (entry_.lastActionNote(&note.Block()[0]) == 0) return {};
  return TextOrEmpty(note.Raw(0));
}

const RegisteredAction* PluginHost::FindAction(const std::string& name) const {
  for (const RegisteredAction& action : actions_) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

void PluginHost::CaptureMessageBoxes(MessageBoxReply reply) {
  if (!capture_) capture_ = std::make_unique<MessageBoxCapture>(library_, reply);
}

std::vector<std::string> PluginHost::TakeMessages() { return capture_ ? capture_->Take() : std::vector<std::string>{}; }

void QUILLET_CALL PluginHost::OnRegisterAction(std::int32_t number, const char* name, const char* hint,
                                               const std::uint8_t* codes, std::int32_t highIndex,
                                               std::int32_t count) {
  if (g_registered == nullptr) return;
  RegisteredAction action;
  action.number = number;
  action.name = TextOrEmpty(name);
  action.hint = TextOrEmpty(hint);
  // The array lives only for this call, so it is copied now.
  if (codes != nullptr && highIndex >= 0) action.codes.assign(codes, codes + highIndex + 1);
  action.highIndex = highIndex;
  action.count = count;
  g_registered->actions_.push_back(action);
  g_registered->log_.push_back("action " + std::to_string(number));
}

void QUILLET_CALL PluginHost::OnRegisterFile(const char* name, std::uint8_t flag) {
  if (g_registered == nullptr) return;
  g_registered->files_.push_back({TextOrEmpty(name), flag != 0});
  g_registered->log_.push_back("file " + TextOrEmpty(name));
}

void QUILLET_CALL PluginHost::OnSetVariable(const char* name, const char* value) {
  if (g_registered == nullptr) return;
  // The value's storage is the plug-in's and goes away after this call: copy it.
  g_registered->variables_[TextOrEmpty(name)] = TextOrEmpty(value);
  g_registered->log_.push_back("set " + TextOrEmpty(name));
}
