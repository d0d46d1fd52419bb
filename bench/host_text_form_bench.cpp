// What deciding how to read a host text costs under a multi-byte code page: one pass over its bytes to see
// whether they are UTF-8. Code page 65001, selected through the Linux build's test hook, stands for every such
// page (the decision is the same pass under 932 or 936); under a single-byte page it looks at no byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_support.h"
#include "json/host_text_form.h"
#include "platform/ansi_codepage.h"

namespace {

void DecideUnderAMultiBytePage(benchmark::State& state, const std::string& name) {
  const std::string& bytes = bench::CorpusBytes(name);
  platform::SelectAnsiCodePageForTesting(65001);
  for (auto _ : state) benchmark::DoNotOptimize(HostTextForm(bytes));
  platform::SelectAnsiCodePageForTesting(1252);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
  state.counters["bytes"] = double(bytes.size());
}

const bool registered = [] {
  for (const std::string& name : bench::CorpusNames()) {
    benchmark::RegisterBenchmark(("hosttext/" + name + "/decide").c_str(), DecideUnderAMultiBytePage, name);
  }
  return true;
}();

}  // namespace
