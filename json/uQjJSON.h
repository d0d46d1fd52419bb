// Unit uQjJSON: a JSON document held as a tree of value objects (values.h), the name index that objects
// keep (balanced_tree.h), a lenient reader that builds trees from text and a compact writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "json/balanced_tree.h"
#include "json/values.h"

// Threads. Different trees are independent: each may be used on its own thread, and a tree made on one
// thread may be freed on another. On one tree, any number of threads may run the operations that only read at
// the same time: the look-ups (Count, Child, Field, Value, IndexOfName, OldGetField, GetNameOf,
// GetFieldByIndex, IndexOf, IndexOfObject, the typed getters, GetHashTable, ForEach with a callback that only
// reads) and GenerateText, also while a read object's name index is still to be built (the first look-up
// builds it under a lock, and the others wait for it). Everything else changes the tree: adding, deleting,
// SetChild, OldSetField, SetFieldByIndex, assigning a Value, renaming a pair. A change needs the tree to
// itself: nothing else, not even a look-up, may run on that tree while it does.
//
// Memory. Every change either completes or, when memory runs out, throws std::bad_alloc and leaves the tree
// answering, counting and writing exactly as before; a value handed in by pointer then stays the caller's.
// A look-up that runs out of memory while building the name index throws and leaves it to the next use.

class TqjJSON {
 public:
  TqjJSON() = delete;

  // Reads one JSON value from txt and hands the tree to the caller, or null when the text is not accepted.
  // Lenient: a leading "+" and leading zeros on numbers, missing and trailing commas, raw control
  // characters in strings, the escape \' and any text after the value are all taken. String contents are
  // read as UTF-8: the text's own units are narrowed to the ANSI code page (which gives back the host's
  // bytes) and decoded, while a \u escape gives its character as such, whatever the code page (an escaped
  // surrogate pair one character). A leading UTF-8 byte-order mark, as the code page widens it, is skipped.
  // Objects are built with their name index on.
  // Nothing escapes: any error while reading (a bad \u escape, a number beyond the extended range, lists
  // or objects nested deeper than kMaxNesting, memory running out) frees what was built and yields null.
  static std::unique_ptr<TqjJSONbase> ParseText(std::u16string_view txt) noexcept;

  // ParseText, except that running out of memory (or a string or name of 2^31 units or more) throws
  // (std::bad_alloc, std::length_error) instead of yielding null, having freed what was built: a caller can
  // then tell a text that is not JSON from one that could not be read this time.
  static std::unique_ptr<TqjJSONbase> ReadText(std::u16string_view txt);

  // The host text `ansi` in the ANSI code page, read in the form json/host_text_form.h decides. Under a code
  // page whose bytes stand for their widened units exactly (platform::AnsiBytesRoundTrip: 1252, 1251 and the
  // other single-byte pages) that is what ReadText gives for the text widened (platform::WidenAnsi): the same
  // tree, null or exception, with no UTF-16 copy of the text. Under any other page (932, 936, 949, 950,
  // 65001) a well-formed UTF-8 text is read from its bytes the same way, its strings and names decoded as
  // UTF-8, as under 1252; any other text is widened and read by ReadText. A leading UTF-8 byte-order mark is
  // skipped either way.
  static std::unique_ptr<TqjJSONbase> ReadAnsiText(std::string_view ansi);

  // The compact JSON text of obj (no white space anywhere); empty text for null. Strings are written with
  // the escapes \" \\ \/ \b \t \n \f \r and \u00XX for the other control units, unpaired surrogates as
  // U+FFFD, everything else unchanged; numbers as the general number text with ".".
  static std::u16string GenerateText(const TqjJSONbase* obj);

  // Lists and objects nested deeper than this are not accepted. The reader, the destructors and the writer
  // recurse once per level; at this depth their frames stay far inside a 1 MB thread stack in every build.
  static constexpr int kMaxNesting = 512;

 private:
  // Both fill and read the containers' members directly (they are friends of the value classes).
  template <typename Unit>
  class Reader;
  // The value at text[markLength...size), by the reader of that kind of unit; null when there is none.
  template <typename Unit>
  static std::unique_ptr<TqjJSONbase> ReadUnits(const Unit* text, std::size_t size, std::size_t markLength);
  class Writer;
};

// The UTF-8 bytes of a code point below 0x200000 (surrogates are encoded like any other code point).
std::string CodePointToUTF8(std::uint32_t c);
