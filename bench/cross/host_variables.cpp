// What a large variable costs quillet-host: a `set c [g]` line with a variable of about 30 MB, timed against a
// plain copy of its bytes into fresh memory, and the process's peak over 40 such lines. The lines run as the
// program runs them (an action script through ScriptRunner, the plug-in loaded and registered), in this process,
// so that its peak is theirs.
//
// Output: "peak ..." lines, then (unless --peak-only) "median NAME SECONDS" for each timing and "ratio ..."
// lines. With --check-peak the program fails when the peak passes its goal (4 times the variable beyond what
// the process held before the variable existed): a count of pages, not a time, so the tests can run it.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/cross/process_memory.h"
#include "bench/cross/program_support.h"
#include "host/action_script.h"
#include "host/plugin_host.h"
#include "host/script_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kVariableBytes = 30u << 20;
constexpr int kLines = 40;
constexpr double kPeakGoal = 4.0;  // times the variable
constexpr int kTimedLines = 15;

// A JSON text of records, about `bytes` long, made in place: the variable's only copy. Their texts are long, as
// in a feed of posts, so that the plug-in keeps the document it reads for the next jx_parsobj.
std::string JsonOfAbout(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 256);
  text = R"({"tag":"big","items":[)";
  for (int i = 0; text.size() < bytes; ++i) {
    if (i > 0) text += ',';
    text += R"({"id":)" + std::to_string(i) + R"(,"name":"item )" + std::to_string(i) + R"(","text":")";
    text += std::string(400, 'x') + R"(","tags":["a","b"]})";
  }
  text += "]}";
  return text;
}

std::vector<ScriptLine> Lines(const std::string& line, int count) {
  std::string script;
  for (int i = 0; i < count; ++i) script += line + "\n";
  return ParseActionScript(script, "big.script");
}

// Seconds of each run of `lines`, one line at a time.
std::vector<double> TimeEachLine(ScriptRunner& runner, const std::vector<ScriptLine>& lines) {
  std::vector<double> seconds;
  for (const ScriptLine& line : lines) {
    const Clock::time_point start = Clock::now();
    runner.Run({line});
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return seconds;
}

int Run(int argc, char** argv) {
  bool checkPeak = false;
  bool peakOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check-peak") {
      checkPeak = peakOnly = true;
    } else if (arg == "--peak-only") {
      peakOnly = true;
    } else {
      throw std::runtime_error("unknown option " + arg + " (known: --check-peak, --peak-only)");
    }
  }
  PluginHost host(bench::PluginBeside(argv[0]));
  bench::StartPlugin(host);
  std::ostringstream printed;
  std::ostringstream notes;
  ScriptRunner runner(host, printed, notes, "big.script");
  const std::vector<ScriptLine> setLines = Lines("set c [g]", kLines);

  const std::size_t before = PeakProcessBytes();
  host.SetVariable("g", JsonOfAbout(kVariableBytes));
  const std::size_t size = host.Variables().at("g").size();
  runner.Run(setLines);
  const std::size_t peak = PeakProcessBytes();
  if (host.Variables().at("c") != host.Variables().at("g")) throw std::runtime_error("c is not a copy of g");
  const double aboveBefore = static_cast<double>(peak - before) / static_cast<double>(size);
  std::cout << "peak variable_bytes " << size << "\n"
            << "peak process_bytes_before_the_variable " << before << "\n"
            << "peak process_bytes_after_" << kLines << "_lines " << peak << "\n"
            << "peak process_per_variable " << static_cast<double>(peak) / static_cast<double>(size) << "\n"
            << "peak above_before_per_variable " << aboveBefore << " (goal: at most " << kPeakGoal << ")\n";
  if (checkPeak && aboveBefore > kPeakGoal) {
    std::cerr << "quillet_host_variables: " << kLines << " lines of set c [g] took the process's peak to "
              << aboveBefore << " times the variable beyond what it held before (goal: at most " << kPeakGoal
              << ")\n";
    return 1;
  }
  if (peakOnly) return 0;

  // The lines and the plain copies in turns, so that load from elsewhere falls on both alike. A plain copy is
  // what a line cannot do without: fresh memory for the bytes, the copy, the old copy given back.
  std::vector<double> setSeconds;
  std::vector<double> copySeconds;
  std::vector<double> objectSeconds;
  const std::vector<ScriptLine> oneSet = Lines("set c [g]", 1);
  const std::vector<ScriptLine> oneObject = Lines("jx_parsobj [g] tag r", 1);
  runner.Run(oneObject);  // the first read keeps the document; the timed ones are repeats
  std::string copy = host.Variables().at("g");
  for (int i = 0; i < kTimedLines; ++i) {
    const std::vector<double> set = TimeEachLine(runner, oneSet);
    setSeconds.insert(setSeconds.end(), set.begin(), set.end());
    const Clock::time_point start = Clock::now();
    copy = std::string(host.Variables().at("g"));
    copySeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    const std::vector<double> object = TimeEachLine(runner, oneObject);
    objectSeconds.insert(objectSeconds.end(), object.begin(), object.end());
  }
  if (copy.size() != size || host.Variables().at("r") != "big") throw std::runtime_error("the lines went wrong");
  const double set = bench::Median(setSeconds);
  const double plain = bench::Median(copySeconds);
  const double object = bench::Median(objectSeconds);
  std::cout << "median set_line " << set << "\n"
            << "median plain_copy " << plain << "\n"
            << "median jx_parsobj_repeated_line " << object << "\n"
            << "ratio set_line/plain_copy " << set / plain << " (goal: at most 5)\n"
            << "info jx_parsobj_repeated_line/plain_copy " << object / plain << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::GuardedMain("quillet_host_variables", Run, argc, argv); }
