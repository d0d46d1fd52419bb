// The actions end to end, through the plug-in's exports as the host drives them, and Duktape's own
// JSON.parse of the same text as the floor that the engine path cannot go below.
//
// jx_parsobj reads the field "search_metadata" of twitter.json; jx_parse reads a member of that same field
// (index 'count'), so both parse the whole text and hand back one small result. jx_parsobj keeps the
// document it read last: its first reads of each corpus alternate two texts, so that each is a first read,
// and its repeated reads ask the kept text for field after field. The peak of its heap is measured too.
//
// The engine floor: a context of our own in the engine library gets the text once, as the global string
// `txt`, handed over as jx_parse hands it (a string value through ondrix_eval_call_asstr, not program text).
// The timed program is then only `JSON.parse(txt)`: compiling that one line and turning the parsed object into
// "[object Object]" cost next to nothing, so what is measured is JSON.parse itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "host/plugin_host.h"
#include "ondrix/ondrix.h"
#include "platform/ansi_codepage.h"
#include "plugin/action_numbers.h"

namespace {


PluginHost& Host() {
  static const std::unique_ptr<PluginHost> host = [] {
    auto h = std::make_unique<PluginHost>(std::string(QUILLET_BIN_DIR) + "/Quillet.nbp");
    h->Init();
    h->Register();
    h->CaptureMessageBoxes();
    return h;
  }();
  return *host;
}

// Two fields of the outer object of each corpus: jx_parsobj reads the first, a repeated one the other.
struct CorpusFields {
  const char* corpus;
  const char* first;
  const char* other;
};
constexpr CorpusFields kFields[] = {
    {"twitter", "search_metadata", "statuses"},
    {"citm_catalog", "areaNames", "events"},
    {"canada", "type", "features"},
};

bool StoredOut(PluginHost& host, ParameterSlots& slots) {
  return host.Exec(action::kParseObject, slots) && host.HasVariable("out");
}

// jx_parsobj with the two parameter sets in turns, one call per iteration.
void TakeTurns(benchmark::State& state, ParameterSlots (&slots)[2]) {
  PluginHost& host = Host();
  std::size_t turn = 0;
  for (auto _ : state) {
    if (!StoredOut(host, slots[turn ^= 1])) {
      state.SkipWithError("jx_parsobj stored nothing");
      break;
    }
  }
}

// jx_parsobj of a text that is not the one kept: the corpus and the corpus with one more byte at its end take
// turns, so every call compares the whole text with the kept one in vain (the costliest miss), reads it and
// keeps it.
void ParseObjectFirst(benchmark::State& state, const CorpusFields& fields) {
  const std::string& text = bench::CorpusBytes(fields.corpus);
  ParameterSlots slots[] = {
      ParameterSlots({text, std::string(fields.first), std::string("out")}),
      ParameterSlots({text + " ", std::string(fields.first), std::string("out")}),
  };
  TakeTurns(state, slots);
}

// jx_parsobj of the kept text, the other field and the first taking turns: the look-up of each field is a
// first one only once, as in a script that reads field after field.
void ParseObjectRepeated(benchmark::State& state, const CorpusFields& fields) {
  const std::string& text = bench::CorpusBytes(fields.corpus);
  ParameterSlots slots[] = {
      ParameterSlots({text, std::string(fields.other), std::string("out")}),
      ParameterSlots({text, std::string(fields.first), std::string("out")}),
  };
  if (!StoredOut(Host(), slots[1])) state.SkipWithError("jx_parsobj stored nothing");
  TakeTurns(state, slots);
}

// The most memory that one first jx_parsobj of the corpus holds at any moment beyond the host's text, counted
// as for jx_parse (bench::PeakScope): the kept document is replaced by a small one before, outside the count,
// and a jx_init lets go of what jx_parse kept, whose copy of the same text jx_parsobj would share.
void ParseObjectPeak(benchmark::State& state, const CorpusFields& fields) {
  if (!bench::PeakScope::Available()) {
    state.SkipWithError("no peak count in this build");
    return;
  }
  const std::string& text = bench::CorpusBytes(fields.corpus);
  ParameterSlots slots({text, std::string(fields.first), std::string("out")});
  ParameterSlots small({std::string(R"({"small":1})"), std::string("small"), std::string("out")});
  ParameterSlots init(std::vector<std::optional<std::string>>{});
  PluginHost& host = Host();
  std::int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host.Exec(action::kInit, init);
    StoredOut(host, small);
    state.ResumeTiming();
    const bench::PeakScope scope;
    if (!StoredOut(host, slots)) {
      state.SkipWithError("jx_parsobj stored nothing");
      break;
    }
    peak = std::max(peak, scope.Peak());
  }
  state.counters["peak_bytes"] = double(peak);
  state.counters["text_bytes"] = double(text.size());
}

// jx_parse keeps the text it parsed for the next jx_parse of the same text: a first jx_parse is measured by
// taking turns between twitter.json and the same text with a blank after it (the same work, another text).
void ParseArrayAction(benchmark::State& state) {
  const std::string& twitter = bench::CorpusBytes("twitter");
  ParameterSlots slots[] = {
      ParameterSlots({twitter, std::string("search_metadata"), std::string("'count'"), std::string("out")}),
      ParameterSlots({twitter + " ", std::string("search_metadata"), std::string("'count'"), std::string("out")})};
  PluginHost& host = Host();
  host.Exec(action::kParse, slots[1]);  // the first call starts the engine; keep that out of the timing
  if (host.Variables().at("out") != "100") state.SkipWithError("jx_parse did not read search_metadata.count");
  std::size_t turn = 0;
  for (auto _ : state) host.Exec(action::kParse, slots[turn++ & 1]);
}

// jx_parse of the text that the jx_parse before it parsed, each time another member of search_metadata.
void RepeatedParseArrayAction(benchmark::State& state) {
  const std::string& twitter = bench::CorpusBytes("twitter");
  ParameterSlots slots[] = {
      ParameterSlots({twitter, std::string("search_metadata"), std::string("'count'"), std::string("out")}),
      ParameterSlots({twitter, std::string("search_metadata"), std::string("'max_id'"), std::string("out")})};
  PluginHost& host = Host();
  host.Exec(action::kParse, slots[1]);
  host.Exec(action::kParse, slots[0]);
  if (host.Variables().at("out") != "100") state.SkipWithError("jx_parse did not read search_metadata.count");
  std::size_t turn = 1;
  for (auto _ : state) host.Exec(action::kParse, slots[turn++ & 1]);
}

// The most memory one jx_parse takes beyond the host's text, in a fresh engine (jx_init before each, outside
// the count): the counter `peak_bytes`, and `text_bytes` the text's size.
struct PeakCase {
  const char* corpus;
  const char* field;
  const char* index;
};

void ParseArrayPeak(benchmark::State& state, PeakCase c) {
  if (!bench::PeakScope::Available()) {
    state.SkipWithError("no peak count in this build");
    return;
  }
  const std::string& text = bench::CorpusBytes(c.corpus);
  ParameterSlots slots({text, std::string(c.field), std::string(c.index), std::string("out")});
  ParameterSlots init(std::vector<std::optional<std::string>>{});
  PluginHost& host = Host();
  std::int64_t peak = 0;
  for (auto _ : state) {
    host.Exec(action::kInit, init);
    host.Exec(action::kParse, slots);  // warms the plug-in's own first-use costs; the count follows
    host.Exec(action::kInit, init);
    const bench::PeakScope scope;
    host.Exec(action::kParse, slots);
    peak = std::max(peak, scope.Peak());
  }
  const auto found = host.Variables().find("out");
  if (found == host.Variables().end() || found->second.empty()) state.SkipWithError("jx_parse stored nothing");
  state.counters["peak_bytes"] = double(peak);
  state.counters["text_bytes"] = double(text.size());
}

// String(completion value) of the program, or nullopt when it produced none.
std::optional<std::u16string> Eval(V8Isolate isolate, V8Context context, const std::u16string& program) {
  V8String result = v8_eval_asstr(isolate, context, program.c_str());
  if (result == nullptr) return std::nullopt;
  std::int32_t length = 0;
  const V8Char* units = v8_strinfo(result, &length);
  std::u16string text(units, std::size_t(length));
  v8_destroy_string(result);
  return text;
}

void EngineJsonParse(benchmark::State& state) {
  v8_init();
  V8Isolate isolate = v8_new_isolate();
  V8Context context = v8_new_context(isolate);
  // The same UTF-16 text that jx_parse puts into its program.
  const std::u16string text = platform::WidenAnsi(bench::CorpusBytes("twitter"));
  const std::string length = std::to_string(text.size());
  V8String stored = ondrix_eval_call_asstr(isolate, context, u"(function (t) { txt = t; return t.length; })",
                                           text.data(), std::int32_t(text.size()));
  std::int32_t units = 0;
  const V8Char* count = v8_strinfo(stored, &units);
  if (stored == nullptr || std::u16string(count, std::size_t(units)) != std::u16string(length.begin(), length.end())) {
    state.SkipWithError("the text did not arrive whole");
  }
  v8_destroy_string(stored);
  const std::u16string parse = u"JSON.parse(txt)";
  if (Eval(isolate, context, parse) != u"[object Object]") state.SkipWithError("JSON.parse failed");
  for (auto _ : state) {
    V8String result = v8_eval_asstr(isolate, context, parse.c_str());
    v8_destroy_string(result);
  }
  v8_destroy_context(context);
  v8_destroy_isolate(isolate);
}

const bool registered = [] {
  for (const CorpusFields& fields : kFields) {
    const std::string corpus = fields.corpus;
    benchmark::RegisterBenchmark(("parsobj/" + corpus + "/jx_parsobj").c_str(), ParseObjectFirst, fields);
    benchmark::RegisterBenchmark(("parsobj/" + corpus + "/jx_parsobj_repeated").c_str(), ParseObjectRepeated, fields);
    benchmark::RegisterBenchmark(("peak/" + corpus + "/jx_parsobj").c_str(), ParseObjectPeak, fields)->Iterations(3);
  }
  benchmark::RegisterBenchmark("parsobj/twitter/jx_parse", ParseArrayAction);
  benchmark::RegisterBenchmark("repeat/twitter/jx_parse", RepeatedParseArrayAction);
  benchmark::RegisterBenchmark("engine/twitter/json.parse", EngineJsonParse);
  const PeakCase peaks[] = {{"twitter", "search_metadata", "'count'"},
                            {"citm_catalog", "performances", "0"},
                            {"canada", "features", "0"}};
  for (const PeakCase& c : peaks) {
    benchmark::RegisterBenchmark(("peak/" + std::string(c.corpus) + "/jx_parse").c_str(), ParseArrayPeak, c)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace
