/*
 * Collects message box texts under a mutex, and counts in an atomic the boxes whose text could not
 * be kept, so that Take can report both.
 */
#include "host/message_box_capture.h"

#include "unicode/utf8.h"

std::vector<std::string> MessageBoxCapture::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(messages_);
  const std::size_t unrecorded = unrecorded_.load();
  taken.insert(taken.end(), unrecorded, kUnrecordedText);
  // Subtracts the count it read rather than storing zero, so a box counted after the load is kept
  // for the next Take.
  unrecorded_.fetch_sub(unrecorded);
  return taken;
}

void MessageBoxCapture::Record(std::u16string_view text) noexcept {
  try {
    std::string kept = unicode::Utf16ToUtf8(text);
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(kept));
  } catch (...) {  // std::bad_alloc, or a lock the system could not take
    RecordUnrecorded();
  }
}

void MessageBoxCapture::RecordUnrecorded() noexcept { unrecorded_.fetch_add(1); }
