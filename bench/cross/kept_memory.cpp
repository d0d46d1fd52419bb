/*
 * Measures how much process memory the plug-in keeps after its parse actions on a text of at least
 * 50 MB of records, and how much it gives back once that text is dropped. The plug-in is started
 * and checked with a small object parse, and the large text and its parameter slots are made, all
 * before the baseline is read. Each printed figure is measured from that one baseline.
 */
#include "bench/cross/kept_memory.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bench/cross/large_texts.h"
#include "bench/cross/process_memory.h"
#include "bench/cross/program_support.h"
#include "host/parameter_slots.h"
#include "host/plugin_host.h"
#include "plugin/action_numbers.h"

namespace {

// Wraps the parameters in slots for a single call and returns whether the action succeeded.
bool Run(PluginHost& host, std::int32_t action, const std::vector<std::optional<std::string>>& parameters) {
  ParameterSlots slots(parameters);
  return host.Exec(action, slots);
}

}  // namespace

void PrintKeptMemory(const std::string& pluginPath) {
  PluginHost host(pluginPath);
  bench::StartPlugin(host);
  const std::string small = "{\"a\":1}";
  // Both calls must succeed before anything is measured, so the object action has already run once
  // when the baseline is taken.
  if (!Run(host, action::kInit, {}) || !Run(host, action::kParseObject, {small, "a", "out"})) {
    throw std::runtime_error("the plug-in does not answer");
  }
  // 50 << 20 is 52,428,800, and FeedRecords may run slightly past it to finish its last record.
  const std::string text = FeedRecords(std::size_t(50) << 20);
  ParameterSlots object({text, std::string("count"), std::string("out")});
  ParameterSlots element({text, std::string("records"), std::string("1"), std::string("out")});
  const double size = double(text.size());
  const double before = ProcessBytes();
  if (!host.Exec(action::kParseObject, object)) throw std::runtime_error("jx_parsobj failed");
  // The growth is divided by the text's size, so about 52 MB of growth prints roughly 1.0.
  std::cout << "memory kept/records/jx_parsobj_per_text_byte " << (ProcessBytes() - before) / size << '\n';
  if (!host.Exec(action::kParse, element)) throw std::runtime_error("jx_parse failed");
  // This uses the same baseline, so the figure is what both actions together keep.
  std::cout << "memory kept/records/both_per_text_byte " << (ProcessBytes() - before) / size << '\n';
  // jx_init followed by a parse of the small text replaces what the plug-in kept of the large one.
  // Neither result is checked here.
  Run(host, action::kInit, {});
  Run(host, action::kParseObject, {small, "a", "out"});
  // A value near 0 means nearly all the memory went back to the system.
  std::cout << "memory kept/records/given_back_mb_over_before " << (ProcessBytes() - before) / 1048576.0 << '\n';
  // Any message box the plug-in raised during the run makes it fail.
  if (!host.TakeMessages().empty()) throw std::runtime_error("the plug-in showed a message");
  std::cout.flush();
}
