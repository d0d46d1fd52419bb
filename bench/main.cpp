// Runs every benchmark (repeated, medians kept) and ends with the ratio table, one "ratio KEY VALUE" line per
// goal. Above 1 always means that we do better than what we are compared with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

struct Measured {
  double seconds = 0;  // CPU time per iteration
  std::map<std::string, double> counters;
};

// The console output as usual, and the median of each benchmark (or its only run) kept for the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      // The name without the iteration and repetition settings: "growth/read/1048576".
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (!median && measured_.count(name) != 0 && medians_.count(name) != 0) continue;
      Measured& m = measured_[name];
      m.seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [key, counter] : run.counters) m.counters[key] = counter.value;
      if (median) medians_[name] = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const Measured* Find(const std::string& name) const {
    const auto found = measured_.find(name);
    return found == measured_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Measured> measured_;
  std::map<std::string, bool> medians_;
};

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

void PrintRatio(const std::string& key, double value) {
  if (std::isfinite(value) && value > 0) {
    std::printf("ratio %s %.3f\n", key.c_str(), value);
  } else {
    std::printf("ratio %s n/a\n", key.c_str());
  }
}

// A figure shown for information, not a goal.
void PrintInfo(const std::string& key, double value) {
  if (std::isfinite(value)) std::printf("info %s %.3f\n", key.c_str(), value);
}

// Their time over ours: the same work, so this is our throughput over theirs.
double TimeRatio(const RatioReporter& r, const std::string& theirs, const std::string& ours) {
  const Measured* t = r.Find(theirs);
  const Measured* o = r.Find(ours);
  return t != nullptr && o != nullptr ? t->seconds / o->seconds : NAN;
}

double Counter(const RatioReporter& r, const std::string& name, const std::string& counter) {
  const Measured* m = r.Find(name);
  if (m == nullptr) return NAN;
  const auto found = m->counters.find(counter);
  return found == m->counters.end() ? NAN : found->second;
}

}  // namespace

int main(int argc, char** argv) {
  // Five repetitions with only their summaries shown, unless the command line says otherwise. The
  // repetitions of all benchmarks run in a random interleaving, so that a stretch of load from elsewhere on
  // the machine spreads over ours and theirs alike instead of skewing one ratio.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  bool interleavingGiven = false;
  for (int i = 1; i < argc; ++i) {
    repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    interleavingGiven |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  }
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  if (!repetitionsGiven) {
    args.push_back(repetitions);
    args.push_back(aggregatesOnly);
  }
  if (!interleavingGiven) args.push_back(interleaving);
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nmachine: %s, %u cores, %s %s\n", CpuModel().c_str(), std::thread::hardware_concurrency(),
#if defined(__clang__)
              "clang",
#else
              "g++",
#endif
              __VERSION__);
  for (const std::string& corpus : bench::CorpusNames()) {
    for (const char* peer : {"nlohmann", "rapidjson"}) {
      PrintRatio("read/" + corpus + "/" + peer,
                 TimeRatio(reporter, "read/" + corpus + "/" + peer, "read/" + corpus + "/quillet"));
    }
  }
  for (const std::string& corpus : bench::CorpusNames()) {
    for (const char* peer : {"nlohmann", "rapidjson"}) {
      PrintRatio("write/" + corpus + "/" + peer,
                 TimeRatio(reporter, "write/" + corpus + "/" + peer, "write/" + corpus + "/quillet"));
    }
  }
  for (const std::string& corpus : bench::CorpusNames()) {
    PrintRatio("memory/" + corpus + "/nlohmann",
               Counter(reporter, "memory/" + corpus + "/nlohmann", "bytes_per_value") /
                   Counter(reporter, "memory/" + corpus + "/quillet", "bytes_per_value"));
  }
  // A read object builds its name index on the first look-up by name in it: the read and the tree as they are
  // once every object has had one, for information.
  // The reader over the host's own bytes, as jx_parsobj reads a text under a single-byte code page (and a
  // UTF-8 text under any page), for information: the goals' reader is the one over widened text.
  for (const std::string& corpus : bench::CorpusNames()) {
    PrintInfo("read_bytes/" + corpus + "/rapidjson",
              TimeRatio(reporter, "read/" + corpus + "/rapidjson", "read/" + corpus + "/quillet_bytes"));
  }
  // Against RapidJSON's parse that gives every number's nearest double, as ours gives the nearest 80-bit value.
  for (const std::string& corpus : bench::CorpusNames()) {
    PrintInfo("read/" + corpus + "/rapidjson_full_precision",
              TimeRatio(reporter, "read/" + corpus + "/rapidjson_full_precision", "read/" + corpus + "/quillet"));
  }
  for (const std::string& corpus : bench::CorpusNames()) {
    PrintInfo("read_indexed/" + corpus + "/rapidjson",
              TimeRatio(reporter, "read/" + corpus + "/rapidjson", "read/" + corpus + "/quillet_indexed"));
    PrintInfo("memory_indexed/" + corpus + "/nlohmann",
              Counter(reporter, "memory/" + corpus + "/nlohmann", "bytes_per_value") /
                  Counter(reporter, "memory/" + corpus + "/quillet", "indexed_bytes_per_value"));
  }
  // What the whole jx_parsobj action adds to the bare read of the same text: the read's time over the action's.
  PrintRatio("action/twitter/jx_parsobj-vs-read",
             TimeRatio(reporter, "read/twitter/quillet", "parsobj/twitter/jx_parsobj"));
  // A first jx_parsobj of each corpus over a repeated one that asks the kept text for another field.
  for (const std::string& corpus : bench::CorpusNames()) {
    PrintRatio("repeat/" + corpus + "/jx_parsobj",
               TimeRatio(reporter, "parsobj/" + corpus + "/jx_parsobj", "parsobj/" + corpus + "/jx_parsobj_repeated"));
  }
  // The text's size over the most heap that one first jx_parsobj of it holds.
  for (const std::string& corpus : bench::CorpusNames()) {
    PrintRatio("peak/" + corpus + "/jx_parsobj", Counter(reporter, "peak/" + corpus + "/jx_parsobj", "text_bytes") /
                                                    Counter(reporter, "peak/" + corpus + "/jx_parsobj", "peak_bytes"));
  }
  PrintRatio("lookup/1M/nlohmann", TimeRatio(reporter, "lookup/1M/nlohmann", "lookup/1M/quillet"));
  // Not a goal of ours: the engine work that jx_parse does is what makes this ratio.
  const double parseVsParsobj = TimeRatio(reporter, "parsobj/twitter/jx_parse", "parsobj/twitter/jx_parsobj");
  PrintInfo("parsobj/twitter/jx_parse", parseVsParsobj);
  PrintRatio("engine/twitter/json.parse", TimeRatio(reporter, "engine/twitter/json.parse", "parsobj/twitter/jx_parse"));
  // A first jx_parse over one of the text the jx_parse before it parsed.
  PrintRatio("repeat/twitter/jx_parse", TimeRatio(reporter, "parsobj/twitter/jx_parse", "repeat/twitter/jx_parse"));
  // The text's size over the most memory one jx_parse of it takes beyond the host's copy.
  for (const std::string& corpus : bench::CorpusNames()) {
    const std::string name = "peak/" + corpus + "/jx_parse";
    PrintRatio(name, Counter(reporter, name, "text_bytes") / Counter(reporter, name, "peak_bytes"));
  }
  // Time per byte at 1 MB over time per byte at 64 MB.
  PrintRatio("growth/read/64MB-vs-1MB", TimeRatio(reporter, "growth/read/1048576", "growth/read/67108864") *
                                            Counter(reporter, "growth/read/67108864", "bytes") /
                                            Counter(reporter, "growth/read/1048576", "bytes"));
  // Look-up time at 1,000 fields over look-up time at 1,000,000, scaled by the logarithms' ratio: 1 when a
  // look-up costs in proportion to the tree's height. With 16 distinct names looked up, the paths stay in the
  // caches and the ratio shows the comparisons alone; with names picked among all, it is bound by memory
  // latency, not our code, and is shown for information.
  // Under a multi-byte code page, the pass that decides whether a host text is read as UTF-8: its time per MB,
  // and its time over the read's (none of it under a single-byte page).
  for (const std::string& corpus : bench::CorpusNames()) {
    const std::string name = "hosttext/" + corpus + "/decide";
    const Measured* decide = reporter.Find(name);
    if (decide == nullptr) continue;
    PrintInfo(name + "/ms_per_MB", decide->seconds * 1e3 / (Counter(reporter, name, "bytes") / 1e6));
    PrintInfo(name + "/of_read", TimeRatio(reporter, name, "read/" + corpus + "/quillet"));
  }
  const double logs = std::log2(1e6) / std::log2(1e3);
  PrintRatio("growth/lookup_cached/1M-vs-1K",
             TimeRatio(reporter, "growth/lookup_cached/1000", "growth/lookup_cached/1000000") * logs);
  const double random = TimeRatio(reporter, "growth/lookup/1000", "growth/lookup/1000000");
  PrintInfo("growth/lookup/1M-vs-1K", random * logs);
  return 0;
}
