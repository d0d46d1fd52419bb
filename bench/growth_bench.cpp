// How the reader and the name index scale: reading time per byte from 1 KB to 64 MB of text, and the time of
// one IndexOfName from 10 to 1,000,000 fields.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "json/uQjJSON.h"

namespace {

// A list of records shaped like the usual API payload (names, short texts, integers, fractions, literals,
// a small nested list), each record different, repeated until the text reaches `size` code units.
std::u16string GeneratedText(std::size_t size) {
  std::string text = "[";
  std::mt19937 random(42);
  for (std::uint32_t i = 0; text.size() < size; ++i) {
    if (i > 0) text += ',';
    text += "{\"id\":" + std::to_string(1000000 + i) + ",\"name\":\"user" + std::to_string(random() % 100000) +
            "\",\"score\":" + std::to_string(random() % 1000) + "." + std::to_string(random() % 100) +
            ",\"active\":" + (random() % 2 ? "true" : "false") + ",\"tags\":[\"a\",\"bc\",null],\"text\":\"" +
            std::string(8 + random() % 24, char('a' + i % 26)) + "\"}";
  }
  text += "]";
  return std::u16string(text.begin(), text.end());
}

void ReadGrowth(benchmark::State& state) {
  const std::u16string text = GeneratedText(std::size_t(state.range(0)));
  bench::TimeParseText(state, text, text.size());
  state.counters["bytes"] = double(text.size());
}

// The object of bench::FieldObjectOf read by the reader, as jx_parsobj makes its objects, and a look-up of its
// names. With few distinct names the paths stay in the caches: that variant shows the cost of the
// comparisons alone, the other what a look-up costs once the tree outgrows the caches.
void LookupGrowth(benchmark::State& state, std::uint32_t distinct) {
  bench::TimeIndexOfName(state, bench::FieldObjectOf(std::uint32_t(state.range(0)), distinct));
}

const bool registered = [] {
  benchmark::RegisterBenchmark("growth/read", ReadGrowth)->RangeMultiplier(4)->Range(1 << 10, 64 << 20);
  benchmark::RegisterBenchmark("growth/lookup", LookupGrowth, 0xFFFFFFFFu)->RangeMultiplier(10)->Range(10, 1000000);
  benchmark::RegisterBenchmark("growth/lookup_cached", LookupGrowth, 16u)->Arg(1000)->Arg(1000000);
  return true;
}();

}  // namespace
