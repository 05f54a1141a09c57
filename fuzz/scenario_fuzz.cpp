// Scenario files describe a simulated desktop by hand: any text must load or be refused with a
// ScenarioError naming the member at fault, never another exception or a fault.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sys/sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto j = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (j.is_discarded()) return 0;
  try {
    mirvex::sys::sim::parse_scenario(j);
  } catch (const mirvex::sys::sim::ScenarioError&) {}
  return 0;
}
