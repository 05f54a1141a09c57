// The key-mapping tool's text is read back before the hyper key rewrites it: any text must
// parse, and the list written from it must hold the hyper pair last and no other F18 pair.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/hyper_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirvex::hyper;
  const Parsed parsed = parse_mapping(std::string_view(reinterpret_cast<const char*>(data), size));
  for (uint8_t key = 0; key <= 10; ++key) {
    const auto pairs = wanted(parsed.pairs, key);
    size_t to_f18 = 0;
    for (const Pair& p : pairs) to_f18 += p.dst == F18;
    if (to_f18 != (usage(key) ? 1u : 0u)) std::abort();
    if (usage(key) && !(pairs.back() == Pair{*usage(key), F18})) std::abort();
    to_json(pairs);
  }
  return 0;
}
