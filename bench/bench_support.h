// What the benchmark files share: the corpora, an exact count of heap bytes, and the names under which the
// ratio table finds each measurement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

class TqjJSONbase;

namespace bench {

// The three public benchmark files, by the short name the ratio table uses.
inline const std::vector<std::string>& CorpusNames() {
  static const std::vector<std::string> names = {"twitter", "citm_catalog", "canada"};
  return names;
}

// The bytes of corpus/<name>.json, read once and kept for the whole run. Throws when the file is missing.
const std::string& CorpusBytes(const std::string& name);

// Heap accounting through the replaced global operator new/delete: while a HeapScope is open, every block
// handed out or given back moves Live() by its usable size (what malloc really reserves for it, less its own
// header), so Live() at the end of a scope is what the scope left allocated.
class HeapScope {
 public:
  HeapScope();
  ~HeapScope();
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;
  // Bytes still allocated of those handed out since the scope opened.
  std::int64_t Live() const;
  // The most that Live() has been since the scope opened.
  std::int64_t Peak() const;
  // Blocks handed out since the scope opened.
  std::int64_t Blocks() const;
};

// Times TqjJSON::ParseText of `text`: a whole tree built and freed per iteration, counted as `bytes` bytes
// processed (the corpus's own size, so that per-byte figures compare with the peers'). With `indexAll` every
// object's name index is built too, as the first look-up by name in each object would build it.
void TimeParseText(benchmark::State& state, const std::u16string& text, std::size_t bytes, bool indexAll = false);

// Builds the name index of every object in the tree (a read object builds its own on first use).
void CompleteEveryIndex(const TqjJSONbase* value);

// An object of n fields, {"field17":17,...}, its names in a shuffled order as a text would give them, and 4096
// look-ups of names picked at random among `distinct` of its fields (all of them when distinct >= n), so the
// path through a tree changes with every call. Made once for each (n, distinct) and kept.
struct FieldObject {
  std::string text;
  std::vector<std::string> lookups;
};
const FieldObject& FieldObjectOf(std::uint32_t n, std::uint32_t distinct);

// Times TqjJSONobject::IndexOfName on the object read from `fields`, one look-up per iteration, the names in
// the order of `fields.lookups`; the index is built before the timing starts.
void TimeIndexOfName(benchmark::State& state, const FieldObject& fields);

}  // namespace bench
