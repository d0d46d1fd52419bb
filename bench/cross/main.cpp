// The benchmark that the Linux and the 32-bit Windows build both compile, so that the two builds can be put
// side by side on one machine (scripts/bench-win32 runs this program natively and under wine and divides).
// Standard library and our own libraries only: Google Benchmark and the peer libraries are not built for
// mingw.
//
// Every benchmark is one operation (a whole tree read and freed, one action through the plug-in's exports,
// ...). A sample times a batch of operations long enough for the clock, and the samples of all benchmarks run
// in a random interleaving, so that load from elsewhere on the machine falls on every benchmark alike. Output,
// one line per sample and per median: "sample NAME SECONDS" and "median NAME SECONDS", seconds per operation.
//
// Besides the goals' benchmarks (read/, parsobj/, jx_parse/) a few measure single ingredients of them, so that
// a difference between the builds can be traced to one of them: the code page conversions (widen/, narrow/),
// the pool's small blocks through the thread's cursor (pool/), the C runtime's heap (heap/), the number
// reader's extended arithmetic (numbers/) and the writer (write/). With --memory it prints instead what a read
// tree takes in this build (bench/cross/tree_memory.h) and what the plug-in keeps (bench/cross/kept_memory.h).
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/file_bytes.h"
#include "host/parameter_slots.h"
#include "host/plugin_host.h"
#include "json/detail/pool.h"
#include "json/uQjJSON.h"
#include "bench/cross/kept_memory.h"
#include "bench/cross/program_support.h"
#include "bench/cross/tree_memory.h"
#include "platform/ansi_codepage.h"
#include "plugin/action_numbers.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int repetitions = 5;
  double sampleSeconds = 0.1;
  long batch = 0;  // operations per sample; 0: calibrated to sampleSeconds
  std::string filter;  // only benchmarks whose name contains it
  bool memory = false;  // --memory: what the trees take (tree_memory.h) instead of the timings
  std::string corpusDir = QUILLET_CORPUS_DIR;
  std::string pluginPath;  // empty: Quillet.nbp beside this program
  unsigned seed = 0;       // 0: from the clock
};

// One operation of a benchmark; false when it did not produce what it should (the run then stops with the
// benchmark's name, so a broken build never reports a fast time).
using Operation = std::function<bool()>;

struct Benchmark {
  std::string name;
  Operation operation;
  long batch = 1;  // operations per sample, found by the first timed call
  std::vector<double> samples;
};

// Seconds that `count` operations take; throws when one fails.
double TimeBatch(const Benchmark& benchmark, long count) {
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < count; ++i) {
    if (!benchmark.operation()) throw std::runtime_error(benchmark.name + ": the operation failed");
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A batch that lasts about `seconds`, from one warm-up operation and then one batch of the estimated size.
void Calibrate(Benchmark& benchmark, double seconds) {
  const double once = TimeBatch(benchmark, 1);
  long batch = std::max(1L, static_cast<long>(seconds / std::max(once, 1e-9)));
  const double measured = TimeBatch(benchmark, batch) / static_cast<double>(batch);
  benchmark.batch = std::max(1L, static_cast<long>(seconds / std::max(measured, 1e-9)));
}

// Everything the benchmarks read, loaded once before any timing.
struct Inputs {
  std::vector<std::pair<std::string, std::string>> corpora;  // short name, bytes
  std::vector<std::u16string> widened;                       // as jx_parsobj widens them
  std::unique_ptr<PluginHost> host;
};

std::vector<Benchmark> MakeBenchmarks(Inputs& in, const Options& options) {
  std::vector<Benchmark> all;
  auto add = [&](std::string name, Operation operation) {
    if (name.find(options.filter) == std::string::npos) return;
    all.push_back(Benchmark{std::move(name), std::move(operation), 1, {}});
  };

  for (std::size_t i = 0; i < in.corpora.size(); ++i) {
    const std::string& name = in.corpora[i].first;
    const std::string& bytes = in.corpora[i].second;
    const std::u16string& text = in.widened[i];
    add("read/" + name, [&text] { return TqjJSON::ParseText(text) != nullptr; });
    add("widen/" + name, [&bytes] { return platform::WidenAnsi(bytes).size() == bytes.size(); });
    add("narrow/" + name, [&text] { return platform::NarrowAnsi(text).size() != 0; });
    auto tree = std::shared_ptr<TqjJSONbase>(TqjJSON::ParseText(text));
    if (!tree) throw std::runtime_error(name + " is not read as JSON");
    add("write/" + name, [tree] { return !TqjJSON::GenerateText(tree.get()).empty(); });
  }

  // Many small blocks and a whole run of them freed, as a tree's values are made and freed: once through the
  // pool as the values' own operator new reaches it (a thread-cursor look-up per block), once through the C
  // runtime's heap.
  constexpr std::size_t kBlocks = 20000;
  auto blocks = std::make_shared<std::vector<void*>>(kBlocks);
  add("pool/24-byte-blocks", [blocks] {
    for (void*& p : *blocks) p = qjpool::Allocate(24);
    for (void* p : *blocks) qjpool::Free(p);
    return true;
  });
  add("heap/24-byte-blocks", [blocks] {
    for (void*& p : *blocks) p = ::operator new(24);
    for (void* p : *blocks) ::operator delete(p);
    return true;
  });
  // Numbers only: the reader's decimal-to-extended conversion without strings or names around it.
  auto numbers = std::make_shared<std::u16string>(u"[");
  for (int i = 0; i < 20000; ++i) {
    const std::string number = std::to_string(i * 7919 % 100003) + "." + std::to_string(i * 31 % 997) + "e-3";
    *numbers += std::u16string(number.begin(), number.end()) + u",";
  }
  numbers->back() = u']';
  add("numbers/20000", [numbers] { return TqjJSON::ParseText(*numbers) != nullptr; });

  // The actions through the plug-in's exports. jx_parsobj reads a field of the outer object of twitter.json
  // and of citm_catalog.json; it keeps the document it read last, so the corpus and the corpus with one more
  // byte at its end take turns and every call is a first read (the kept text compared in vain, the text read
  // and kept). jx_parse reads twitter.json's search_metadata, member 'count'.
  const std::pair<const char*, const char*> objectFields[] = {{"twitter", "search_metadata"}, {"citm_catalog", "areaNames"}};
  for (const auto& [corpusName, field] : objectFields) {
    const auto corpus = std::find_if(in.corpora.begin(), in.corpora.end(),
                                     [&](const auto& c) { return c.first == corpusName; });
    if (corpus == in.corpora.end() || !in.host) continue;
    PluginHost* host = in.host.get();
    auto turns = std::make_shared<std::vector<std::unique_ptr<ParameterSlots>>>();
    for (const std::string& text : {corpus->second, corpus->second + " "}) {
      turns->push_back(std::make_unique<ParameterSlots>(
          std::vector<std::optional<std::string>>{text, std::string(field), std::string("out")}));
    }
    auto turn = std::make_shared<std::size_t>(0);
    add(std::string("parsobj/") + corpusName, [host, turns, turn] {
      *turn ^= 1;
      return host->Exec(action::kParseObject, *(*turns)[*turn]) && host->HasVariable("out");
    });
  }
  const auto twitter = std::find_if(in.corpora.begin(), in.corpora.end(),
                                    [](const auto& corpus) { return corpus.first == "twitter"; });
  if (twitter != in.corpora.end() && in.host) {
    PluginHost* host = in.host.get();
    // jx_parse keeps the text it parsed for the next jx_parse of the same text: the text and the same text
    // with a blank after it take turns, so that every call parses.
    std::shared_ptr<ParameterSlots> arraySlots[2];
    for (int i = 0; i < 2; ++i) {
      arraySlots[i] = std::make_shared<ParameterSlots>(std::vector<std::optional<std::string>>{
          twitter->second + (i == 0 ? "" : " "), std::string("search_metadata"), std::string("'count'"),
          std::string("count")});
    }
    auto turn = std::make_shared<std::size_t>(0);
    add("jx_parse/twitter", [host, arraySlots, turn] {
      return host->Exec(action::kParse, *arraySlots[(*turn)++ & 1]) && host->Variables().count("count") != 0 &&
             host->Variables().at("count") == "100";
    });
  }
  return all;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--repetitions") {
      options.repetitions = std::max(1, std::stoi(value()));
    } else if (arg == "--sample-seconds") {
      options.sampleSeconds = std::stod(value());
    } else if (arg == "--batch") {
      options.batch = std::max(1L, std::stol(value()));
    } else if (arg == "--filter") {
      options.filter = value();
    } else if (arg == "--corpus") {
      options.corpusDir = value();
    } else if (arg == "--plugin") {
      options.pluginPath = value();
    } else if (arg == "--memory") {
      options.memory = true;
    } else if (arg == "--seed") {
      options.seed = static_cast<unsigned>(std::stoul(value()));
    } else {
      throw std::runtime_error("unknown option " + arg +
                               " (known: --repetitions N, --sample-seconds S, --batch N, --filter TEXT, --corpus DIR, "
                               "--plugin PATH, --seed N, --memory)");
    }
  }
  return options;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // Before anything makes a pool block: the hooks count every chunk from the first on.
  if (options.memory) CountTreeMemory();
#if defined(_WIN32) && defined(__i386__)
  // As most host applications run their x87 unit, at 53 bits (this program's own start-up sets the full 64
  // bits instead): what the plug-in meets in the hosts that load it.
  _control87(_PC_53, _MCW_PC);
#endif
  Inputs in;
  for (const char* name : {"twitter", "citm_catalog", "canada"}) {
    in.corpora.emplace_back(name, ReadFileBytes(options.corpusDir + "/" + name + ".json", "the corpus"));
    in.widened.push_back(platform::WidenAnsi(in.corpora.back().second));
  }
  if (options.memory) {
    PrintTreeMemory(in.corpora);
    PrintKeptMemory(options.pluginPath.empty() ? bench::PluginBeside(argv[0]) : options.pluginPath);
    return 0;
  }
  in.host =
      std::make_unique<PluginHost>(options.pluginPath.empty() ? bench::PluginBeside(argv[0]) : options.pluginPath);
  bench::StartPlugin(*in.host);

  std::vector<Benchmark> benchmarks = MakeBenchmarks(in, options);
  if (benchmarks.empty()) throw std::runtime_error("no benchmark matches the filter '" + options.filter + "'");
  // The first call of jx_parse starts the engine; calibrating keeps that and every other first-time cost out.
  // A fixed batch (--batch) makes runs comparable by counts, such as page faults under `perf stat`.
  for (Benchmark& benchmark : benchmarks) {
    Calibrate(benchmark, options.sampleSeconds);
    if (options.batch > 0) benchmark.batch = options.batch;
  }

  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < benchmarks.size(); ++i) {
    for (int r = 0; r < options.repetitions; ++r) order.push_back(i);
  }
  std::mt19937 random(options.seed != 0 ? options.seed
                                        : static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  std::shuffle(order.begin(), order.end(), random);
  for (const std::size_t i : order) {
    Benchmark& benchmark = benchmarks[i];
    const double seconds = TimeBatch(benchmark, benchmark.batch) / static_cast<double>(benchmark.batch);
    benchmark.samples.push_back(seconds);
    std::cout << "sample " << benchmark.name << ' ' << seconds << '\n';
  }
  for (const Benchmark& benchmark : benchmarks) {
    std::cout << "median " << benchmark.name << ' ' << bench::Median(benchmark.samples) << '\n';
  }
  std::cout.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::GuardedMain("quillet_cross_bench", Run, argc, argv); }
