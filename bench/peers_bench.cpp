// Reading, writing and tree size of the three corpora, ours against RapidJSON and nlohmann/json on the same
// bytes. Every read builds a whole tree and frees it again inside the timed loop, for all three libraries.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "json/detail/pool.h"
#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"

namespace {

// The text as jx_parsobj hands it to the reader: each byte widened through the ANSI code page.
const std::u16string& WidenedCorpus(const std::string& name) {
  static std::map<std::string, std::u16string> widened;
  auto found = widened.find(name);
  if (found == widened.end()) found = widened.emplace(name, platform::WidenAnsi(bench::CorpusBytes(name))).first;
  return found->second;
}

void ReadQuillet(benchmark::State& state, const std::string& name) {
  bench::TimeParseText(state, WidenedCorpus(name), bench::CorpusBytes(name).size());
}

// The read and, as a look-up by name in every object would, every object's name index.
void ReadQuilletIndexed(benchmark::State& state, const std::string& name) {
  bench::TimeParseText(state, WidenedCorpus(name), bench::CorpusBytes(name).size(), true);
}

// The host's bytes as jx_parsobj reads them under a single-byte code page, or a UTF-8 text under any page.
void ReadQuilletBytes(benchmark::State& state, const std::string& name) {
  const std::string& bytes = bench::CorpusBytes(name);
  for (auto _ : state) {
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ReadAnsiText(bytes);
    if (!root) {
      state.SkipWithError("not accepted");
      break;
    }
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// RapidJSON's default parse turns a number's digits into a double by a fast path that is not always the
// nearest double; with kParseFullPrecisionFlag it always is, as our reader always gives the nearest 80-bit value.
template <unsigned Flags>
void ReadRapidJson(benchmark::State& state, const std::string& name) {
  const std::string& bytes = bench::CorpusBytes(name);
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse<Flags>(bytes.data(), bytes.size());
    if (document.HasParseError()) {
      state.SkipWithError("not accepted");
      break;
    }
    benchmark::DoNotOptimize(&document);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void ReadNlohmann(benchmark::State& state, const std::string& name) {
  const std::string& bytes = bench::CorpusBytes(name);
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(&document);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void WriteQuillet(benchmark::State& state, const std::string& name) {
  const std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(WidenedCorpus(name));
  for (auto _ : state) {
    std::u16string text = TqjJSON::GenerateText(root.get());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bench::CorpusBytes(name).size()));
}

void WriteRapidJson(benchmark::State& state, const std::string& name) {
  const std::string& bytes = bench::CorpusBytes(name);
  rapidjson::Document document;
  document.Parse(bytes.data(), bytes.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void WriteNlohmann(benchmark::State& state, const std::string& name) {
  const std::string& bytes = bench::CorpusBytes(name);
  const nlohmann::json document = nlohmann::json::parse(bytes);
  for (auto _ : state) {
    std::string text = document.dump();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// Every JSON value of the document, containers included (object keys are not values).
std::int64_t CountValues(const nlohmann::json& j) {
  std::int64_t n = 1;
  if (j.is_structured()) {
    for (const auto& element : j) n += CountValues(element);
  }
  return n;
}

std::int64_t CountValues(const TqjJSONbase* v) {
  if (v == nullptr) return 0;
  if (v->ValueClass() == TqjValueClass::Pair) return CountValues(static_cast<const TqjJSONobjectmethod*>(v)->ObjValue());
  std::int64_t n = 1;
  for (std::int32_t i = 0; i < v->GetCount(); ++i) n += CountValues(v->GetChild(i));
  return n;
}

// The heap that one tree occupies, per JSON value: what is still allocated after the parse, so buffers the
// parser used and gave back are not counted. One measurement per repetition: the count is exact.
void MemoryQuillet(benchmark::State& state, const std::string& name) {
  const std::u16string& text = WidenedCorpus(name);
  for (auto _ : state) {
    // The pool's chunks are counted whole from the moment they are made, so the tree must start a chunk of
    // its own rather than fill the rest of one counted before.
    qjpool::RetireThreadChunk();
    bench::HeapScope heap;
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(text);
    const std::int64_t bytes = heap.Live();
    state.counters["values"] = double(CountValues(root.get()));
    state.counters["bytes_per_value"] = double(bytes) / state.counters["values"];
    state.counters["blocks_per_value"] = double(heap.Blocks()) / state.counters["values"];
    // Each object builds its name index on its first look-up by name: the tree once every object has.
    bench::CompleteEveryIndex(root.get());
    state.counters["indexed_bytes_per_value"] = double(heap.Live()) / state.counters["values"];
  }
}

void MemoryNlohmann(benchmark::State& state, const std::string& name) {
  const std::string& text = bench::CorpusBytes(name);
  for (auto _ : state) {
    bench::HeapScope heap;
    nlohmann::json document = nlohmann::json::parse(text);
    const std::int64_t bytes = heap.Live();
    state.counters["values"] = double(CountValues(document));
    state.counters["bytes_per_value"] = double(bytes) / state.counters["values"];
    state.counters["blocks_per_value"] = double(heap.Blocks()) / state.counters["values"];
  }
}

const bool registered = [] {
  for (const std::string& name : bench::CorpusNames()) {
    benchmark::RegisterBenchmark(("read/" + name + "/quillet").c_str(), ReadQuillet, name);
    benchmark::RegisterBenchmark(("read/" + name + "/quillet_indexed").c_str(), ReadQuilletIndexed, name);
    benchmark::RegisterBenchmark(("read/" + name + "/quillet_bytes").c_str(), ReadQuilletBytes, name);
    benchmark::RegisterBenchmark(("read/" + name + "/rapidjson").c_str(),
                                 ReadRapidJson<rapidjson::kParseDefaultFlags>, name);
    benchmark::RegisterBenchmark(("read/" + name + "/rapidjson_full_precision").c_str(),
                                 ReadRapidJson<rapidjson::kParseFullPrecisionFlag>, name);
    benchmark::RegisterBenchmark(("read/" + name + "/nlohmann").c_str(), ReadNlohmann, name);
  }
  for (const std::string& name : bench::CorpusNames()) {
    benchmark::RegisterBenchmark(("write/" + name + "/quillet").c_str(), WriteQuillet, name);
    benchmark::RegisterBenchmark(("write/" + name + "/rapidjson").c_str(), WriteRapidJson, name);
    benchmark::RegisterBenchmark(("write/" + name + "/nlohmann").c_str(), WriteNlohmann, name);
  }
  for (const std::string& name : bench::CorpusNames()) {
    benchmark::RegisterBenchmark(("memory/" + name + "/quillet").c_str(), MemoryQuillet, name)
        ->Iterations(1)
        ->Repetitions(1);
    benchmark::RegisterBenchmark(("memory/" + name + "/nlohmann").c_str(), MemoryNlohmann, name)
        ->Iterations(1)
        ->Repetitions(1);
  }
  return true;
}();

}  // namespace
