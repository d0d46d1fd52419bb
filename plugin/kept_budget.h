// One bound on everything the plug-in holds between actions. It runs inside the host's process, whose
// address space (2 GB for a 32-bit host) belongs to the host first: what jx_parsobj and jx_parse keep for the
// next action (the copies of their texts, jx_parsobj's tree, the engine's parsed value) and the memory kept
// for reuse (the widened text's block, spare blocks and chunks) stay under kKeptBytesBound together, whatever
// the order and mix of actions and texts. Past it, older kept things go first, and a text whose own keeping
// would pass it is answered and not kept.
#pragma once

#include <cstddef>

// The bound, in bytes: under a tenth of a 32-bit host's address space. A text of about 50 MB like
// twitter.json, with its copy and its document (2.5 times the text on the Linux build, less on the 32-bit
// product), fits, so that an author reading field after field of one such text reads it once.
inline constexpr std::size_t kKeptBytesBound = std::size_t(192) << 20;

// The bound in force: kKeptBytesBound, unless a test set another.
std::size_t KeptBytesBound() noexcept;
// Tests use a lower bound to try it on small texts; 0 restores kKeptBytesBound.
void SetKeptBytesBoundForTesting(std::size_t bytes) noexcept;

// The actions that keep things, each for its next call.
enum class TKeeper { Document, Parse };

// Bytes held between actions now: the kept texts' blocks (a shared one once), the trees' memory, the
// engine's heap and the widened text's block.
std::size_t KeptBytesHeld() noexcept;

// Before `keeper` reads a text of `textBytes` bytes, which it will keep if it can, having dropped what it
// kept before: the memory kept for reuse, then the other action's kept things, go when they and what the
// new text's keeping may take (as much, for its size, as the keeper's last keeping took) would pass the
// bound, so that the old and the new are not held together.
void MakeRoomToKeep(TKeeper keeper, std::size_t textBytes) noexcept;

// Whether what `keeper` has read from a text of `textBytes` bytes fits the bound alone: what has been added
// to the held bytes since they were `heldBefore`, with the text's copy still to be made. One that does not is
// answered and not kept, and the older kept things stay. What it took is the measure of the keeper's next
// MakeRoomToKeep.
bool FitsAlone(TKeeper keeper, std::size_t heldBefore, std::size_t textBytes) noexcept;

// Records that `keeper` has just kept something new: of the kept things it is then the newest, the last to go.
void NoteKept(TKeeper keeper) noexcept;

// After every action: drops, until what is held is within the bound, the memory kept for reuse, then the kept
// things oldest first.
void SettleKeptBytes() noexcept;
