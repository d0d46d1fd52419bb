#include "bench/cross/kept_memory.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>

#include <fstream>
#endif

#include "host/parameter_slots.h"
#include "host/plugin_host.h"
#include "plugin/action_numbers.h"

namespace {

double ProcessBytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
    throw std::runtime_error("the process's memory cannot be read");
  }
  // Wine leaves PrivateUsage at 0; the commit charge is the same count there.
  return double(counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage);
#else
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
#endif
}

// Records like a social feed's: numbers, names, flags, a nested object and a short list each.
std::string Records(std::size_t bytes) {
  std::string json = "{\"count\":0,\"records\":[";
  for (std::size_t k = 0; json.size() < bytes; ++k) {
    if (k != 0) json += ',';
    const std::string n = std::to_string(k);
    json += "{\"id\":" + n + ",\"id_str\":\"" + n + "\",\"name\":\"user " + n + "\",\"text\":\"record number " + n +
            " of the feed\",\"score\":" + n + ".25,\"ok\":true,\"user\":{\"followers\":" + n +
            ",\"lang\":\"en\"},\"tags\":[\"a\",\"b\"]}";
  }
  return json + "]}";
}

bool Run(PluginHost& host, std::int32_t action, const std::vector<std::optional<std::string>>& parameters) {
  ParameterSlots slots(parameters);
  return host.Exec(action, slots);
}

}  // namespace

void PrintKeptMemory(const std::string& pluginPath) {
  PluginHost host(pluginPath);
  host.Init();
  host.Register();
  host.CaptureMessageBoxes();
  const std::string small = "{\"a\":1}";
  if (!Run(host, action::kInit, {}) || !Run(host, action::kParseObject, {small, "a", "out"})) {
    throw std::runtime_error("the plug-in does not answer");
  }
  const std::string text = Records(std::size_t(50) << 20);
  ParameterSlots object({text, std::string("count"), std::string("out")});
  ParameterSlots element({text, std::string("records"), std::string("1"), std::string("out")});
  const double size = double(text.size());
  const double before = ProcessBytes();
  if (!host.Exec(action::kParseObject, object)) throw std::runtime_error("jx_parsobj failed");
  std::cout << "memory kept/records/jx_parsobj_per_text_byte " << (ProcessBytes() - before) / size << '\n';
  if (!host.Exec(action::kParse, element)) throw std::runtime_error("jx_parse failed");
  std::cout << "memory kept/records/both_per_text_byte " << (ProcessBytes() - before) / size << '\n';
  Run(host, action::kInit, {});
  Run(host, action::kParseObject, {small, "a", "out"});
  std::cout << "memory kept/records/given_back_mb_over_before " << (ProcessBytes() - before) / 1048576.0 << '\n';
  if (!host.TakeMessages().empty()) throw std::runtime_error("the plug-in showed a message");
  std::cout.flush();
}
