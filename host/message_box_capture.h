// Records a plug-in's message boxes and, unless told otherwise, answers them at once, so that tests and
// unattended runs never wait for a person nor need a display. Linux asks the plug-in's headless stand-in through
// its test hook. Windows puts a recorder in place of the message box functions the plug-in imports: answering,
// it opens no window; left to the person, it shows the real box after recording it.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TSharedLibrary;
}

// Whether a captured box is answered at once, with no window, or shown for the person to close (Windows;
// Linux's boxes never wait).
enum class MessageBoxReply { Answer, LeaveToPerson };

class MessageBoxCapture {
 public:
  // Several captures of one plug-in may live at once, ending in any order: the newest receives the boxes, and
  // the plug-in's calls stay redirected until the last of them ends. Throws HostError when they cannot be
  // redirected, leaving the plug-in as it was.
  MessageBoxCapture(const platform::TSharedLibrary& plugin, MessageBoxReply reply);
  ~MessageBoxCapture();
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

  // The texts recorded since the last call, in order (UTF-8), followed by one kUnrecordedText for each box whose
  // text could not be kept.
  std::vector<std::string> Take();

  // Both are called from the plug-in's frames, which no exception may cross (a mingw module unwinds with a
  // runtime of its own, and an exception that reaches its frames ends the process): a box whose text cannot be
  // kept, memory having run out, is counted instead.
  void Record(std::u16string_view text) noexcept;
  void RecordUnrecorded() noexcept;

  // What Take gives for a box whose text could not be kept.
  static constexpr const char* kUnrecordedText = "(a message box whose text could not be recorded: out of memory)";

 private:
  const platform::TSharedLibrary& plugin_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::atomic<std::size_t> unrecorded_{0};
};
