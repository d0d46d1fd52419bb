// Look-up by name in a large object, ours against nlohmann/json: the same object of 1,000,000 fields read
// from the same text by each library, and the same existing names looked up in the same order. The object
// is read once, outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "json/uQjJSON.h"

namespace {

constexpr std::uint32_t kFields = 1000000;

void LookupQuillet(benchmark::State& state) {
  bench::TimeIndexOfName(state, bench::FieldObjectOf(kFields, kFields));
}

void LookupNlohmann(benchmark::State& state) {
  const bench::FieldObject& fields = bench::FieldObjectOf(kFields, kFields);
  const nlohmann::json object = nlohmann::json::parse(fields.text);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(object.find(fields.lookups[k]) != object.end());
    k = (k + 1) % fields.lookups.size();
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark("lookup/1M/quillet", LookupQuillet);
  benchmark::RegisterBenchmark("lookup/1M/nlohmann", LookupNlohmann);
  return true;
}();

}  // namespace
