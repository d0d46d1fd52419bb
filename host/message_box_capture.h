// Records a plug-in's message boxes and, unless told otherwise, answers them at once, so that tests and
// unattended runs never wait for a person nor need a display. Linux asks the plug-in's headless stand-in through
// its test hook. Windows puts a recorder in place of the message box functions the plug-in imports: answering,
// it opens no window; left to the person, it shows the real box after recording it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class TSharedLibrary;
}

// Whether a captured box is answered at once, with no window, or shown for the person to close (Windows;
// Linux's boxes never wait).
enum class MessageBoxReply { Answer, LeaveToPerson };

class MessageBoxCapture {
 public:
  MessageBoxCapture(const platform::TSharedLibrary& plugin, MessageBoxReply reply);
  ~MessageBoxCapture();
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

  std::vector<std::string> Take();
  void Record(std::string text);

 private:
  struct PlatformState;
  const platform::TSharedLibrary& plugin_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::unique_ptr<PlatformState> platform_;
};
