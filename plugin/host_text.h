// Host texts: the 8-bit, zero-terminated texts in host memory through which every parameter arrives and
// every result leaves.
#pragma once

#include <string>
#include <string_view>

#include "plugin/host_api.h"

// Narrows the text to the ANSI code page and puts it into the slot in a fresh host block, releasing the
// block the slot held. The new block belongs to the host. No slot at all (null) takes nothing.
void AssignHostText(HostTextSlot* slot, std::u16string_view text);

// The slot's bytes as the host wrote them; a null slot, or a slot holding null, reads as empty.
const char* HostTextBytes(const HostTextSlot* slot) noexcept;

// The length of a zero-terminated host text, sixteen bytes at a time: the C runtime's own strlen goes byte by
// byte in some Windows runtimes (wine's), and every first read of a large text needs its length.
std::size_t HostTextLength(const char* text) noexcept;

// The slot's text widened to UTF-16; a null slot, or a slot holding null, reads as empty.
std::u16string ReadHostText(const HostTextSlot* slot);

// A slot's text widened into a block that the plug-in keeps for the next action, up to kKeptUnits units: a
// publication reads field after field of one large JSON text, and a fresh block of that size costs the pages
// the system maps for it on every call. The host runs actions on one thread (the engine assumes so too); a
// second KeptHostText while one lives widens into a block of its own.
class KeptHostText {
 public:
  explicit KeptHostText(const HostTextSlot* slot);
  ~KeptHostText();
  KeptHostText(const KeptHostText&) = delete;
  KeptHostText& operator=(const KeptHostText&) = delete;

  std::u16string_view View() const noexcept { return *text_; }

  static constexpr std::size_t kKeptUnits = std::size_t(1) << 20;  // 2 MB

  // Bytes of the block kept for the next action, counted against the bound on what is kept.
  static std::size_t KeptBlockBytes() noexcept;
  // Gives the block kept for the next action back (none is in use between actions).
  static void ReleaseKeptBlock() noexcept;

 private:
  std::u16string own_;
  std::u16string* text_;
};

// True when the slot is null, holds null or holds an empty text.
bool HostTextIsEmpty(const HostTextSlot* slot) noexcept;
