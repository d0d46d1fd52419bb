// The peak of the process while quillet-host runs one action on a large variable: a text of about 52 MB held
// in a host variable (bench/cross/large_texts.h: `tweets`, twitter.json's statuses repeated, or `records`,
// small records whose tree is large for their text), the action's line run as the program runs it (an action
// script through ScriptRunner, the plug-in loaded and registered) in this process. What the line takes is
// the host's own copy of the text in the action's parameter block and everything the plug-in and the engine
// hold at their busiest; the variable itself was there before.
//
// One measurement per run, since a process's peak only grows: `quillet_host_peaks ACTION TEXT`, ACTION
// jx_parsobj or jx_parse. Before the variable exists, one small text through both actions starts the engine
// and pays the plug-in's first-use costs, which are no part of what the text costs. Output: "peak
// TEXT/text_bytes N" and "peak TEXT/ACTION_per_text_byte R", R the peak beyond the most the process had had
// before the line, over the text's size. A count of pages, not a time: scripts/bench-win32 prints it for both
// builds.
#include <cstddef>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/cross/large_texts.h"
#include "bench/cross/process_memory.h"
#include "bench/cross/program_support.h"
#include "host/action_script.h"
#include "host/file_bytes.h"
#include "host/plugin_host.h"
#include "host/script_runner.h"

namespace {

constexpr std::size_t kTextBytes = std::size_t(50) << 20;

// Each action's line on each text, and what it must store.
struct ActionLine {
  const char* action;
  const char* text;
  const char* line;
  const char* result;
};
constexpr ActionLine kLines[] = {
    {"jx_parsobj", "tweets", "jx_parsobj [g] search_metadata r", ""},
    {"jx_parse", "tweets", "jx_parse [g] statuses 1 r", "[object Object]"},
    {"jx_parsobj", "records", "jx_parsobj [g] count r", "0"},
    {"jx_parse", "records", "jx_parse [g] records 1 r", "[object Object]"},
};

std::string LargeText(const std::string& name) {
  if (name == "records") return FeedRecords(kTextBytes);
  return RepeatedStatuses(ReadFileBytes(QUILLET_CORPUS_DIR "/twitter.json", "the corpus"), kTextBytes);
}

int Run(int argc, char** argv) {
  const ActionLine* chosen = nullptr;
  for (const ActionLine& line : kLines) {
    if (argc == 3 && std::string(argv[1]) == line.action && std::string(argv[2]) == line.text) chosen = &line;
  }
  if (chosen == nullptr) throw std::runtime_error("usage: quillet_host_peaks jx_parsobj|jx_parse tweets|records");
  PluginHost host(bench::PluginBeside(argv[0]));
  bench::StartPlugin(host);
  std::ostringstream printed;
  std::ostringstream notes;
  ScriptRunner runner(host, printed, notes, "peaks.script");
  runner.Run(ParseActionScript("jx_parsobj '{\"a\":1}' a w\njx_parse '{\"a\":[1]}' a 0 w\n", "peaks.script"));
  const std::vector<ScriptLine> action = ParseActionScript(std::string(chosen->line) + "\n", "peaks.script");

  host.SetVariable("g", LargeText(chosen->text));
  const double size = double(host.Variables().at("g").size());
  const std::size_t before = PeakProcessBytes();
  runner.Run(action);
  const std::size_t peak = PeakProcessBytes();
  if (!host.HasVariable("r") || host.Variables().at("r") != chosen->result || !host.TakeMessages().empty()) {
    throw std::runtime_error(std::string(chosen->line) + " did not store '" + chosen->result + "'");
  }
  std::cout << "peak " << chosen->text << "/text_bytes " << static_cast<std::size_t>(size) << '\n'
            << "peak " << chosen->text << '/' << chosen->action << "_per_text_byte " << double(peak - before) / size
            << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::GuardedMain("quillet_host_peaks", Run, argc, argv); }
