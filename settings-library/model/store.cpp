#include "model/store.h"

#include <cmath>

#include "core/log.h"
#include "model/conflicts.h"

namespace mirvex::lib {

namespace {

std::string key_of(std::string_view key) { return std::string(key); }

}  // namespace

template <>
bool field_value<bool>(const plist::Dict& entry, std::string_view name, bool fallback) {
  const plist::Value* v = plist::lookup(entry, name);
  if (!v) return fallback;
  if (const bool* b = v->get<bool>()) return *b;
  if (const int64_t* i = v->get<int64_t>()) return *i != 0;
  if (const double* d = v->get<double>()) return *d != 0;
  return fallback;
}

template <>
int64_t field_value<int64_t>(const plist::Dict& entry, std::string_view name, int64_t fallback) {
  const plist::Value* v = plist::lookup(entry, name);
  if (!v || !(v->get<bool>() || v->get<int64_t>() || v->get<double>())) return fallback;
  return coerce_integer(v);
}

template <>
double field_value<double>(const plist::Dict& entry, std::string_view name, double fallback) {
  const plist::Value* v = plist::lookup(entry, name);
  if (!v || !(v->get<bool>() || v->get<int64_t>() || v->get<double>())) return fallback;
  return coerce_real(v);
}

template <>
std::string field_value<std::string>(const plist::Dict& entry, std::string_view name, std::string fallback) {
  const plist::Value* v = plist::lookup(entry, name);
  const std::string* s = v ? v->get<std::string>() : nullptr;
  return s ? *s : fallback;
}

const plist::Dict& Store::registered() {
  static const plist::Dict table{
      {"liquidGlass", true},
      {"staggerIn", true},
      {"glide", true},
      {"swell", true},
      {"nameFade", true},
      {"closeSlide", true},
      {"scrollFade", true},
      {"hyperKey", 0},
      {"hyperShift", false},
      {"hyperMods", "⌃⌥⌘"},
      {"delayMs", 150},
      {"appHotkeysOn", true},
      {"panelX", 500},
      {"panelY", 500},
      {"previewOpacityPct", 90},
      {"previewCoverPct", 100},
      {"titlesSizePct", 100},
      {"appIconsSizePct", 100},
      {"thumbnailsSizePct", 100},
      {"onboardingLogin", true},
  };
  return table;
}

Store::Store(Defaults defaults) : defaults_(std::move(defaults)) {
  defaults_.register_defaults(registered());
  defaults_.subscribe([this](Defaults::Change) { announce(); });
}

Store& Store::shared() {
  static Store store{Defaults()};
  return store;
}

Binding<int64_t> Store::integer(std::string_view key) {
  return {[this, k = key_of(key)] { return defaults_.integer(k); }, [this, k = key_of(key)](int64_t v) { put(k, v); }};
}

Binding<bool> Store::flag(std::string_view key) {
  return {[this, k = key_of(key)] { return defaults_.boolean(k); }, [this, k = key_of(key)](bool v) { put(k, v); }};
}

Binding<double> Store::number(std::string_view key, double step) {
  return {[this, k = key_of(key)] { return static_cast<double>(defaults_.integer(k)); },
          [this, k = key_of(key), step](double v) {
            if (!std::isfinite(v) || !std::isfinite(step) || step <= 0) return;
            const double stored = std::round(v / step) * step;
            // Beyond what an integer holds the value is no setting anyone meant.
            if (!(std::fabs(stored) < 9.2e18)) return;
            put(k, static_cast<int64_t>(std::llround(stored)));
          }};
}

Binding<std::string> Store::text(std::string_view key) {
  return {[this, k = key_of(key)] { return defaults_.string(k).value_or(""); },
          [this, k = key_of(key)](std::string v) { put(k, std::move(v)); }};
}

template <class T>
Binding<T> Store::field(std::string_view key, size_t index, std::string_view name, T fallback) {
  return {[this, k = key_of(key), index, n = key_of(name), fallback] {
            const std::vector<plist::Dict> entries = list(k);
            return index < entries.size() ? field_value<T>(entries[index], n, fallback) : fallback;
          },
          [this, k = key_of(key), index, n = key_of(name)](T v) {
            std::vector<plist::Dict> entries = list(k);
            if (index >= entries.size()) return;
            entries[index][n] = plist::Value(std::move(v));
            setList(k, entries);
          }};
}

template Binding<bool> Store::field(std::string_view, size_t, std::string_view, bool);
template Binding<int64_t> Store::field(std::string_view, size_t, std::string_view, int64_t);
template Binding<double> Store::field(std::string_view, size_t, std::string_view, double);
template Binding<std::string> Store::field(std::string_view, size_t, std::string_view, std::string);

std::vector<plist::Dict> Store::list(std::string_view key) const { return defaults_.list(key); }

void Store::setList(std::string_view key, const std::vector<plist::Dict>& entries) {
  plist::Array array;
  array.reserve(entries.size());
  for (const plist::Dict& e : entries) array.emplace_back(e);
  put(key, std::move(array));
}

void Store::put(std::string_view key, plist::Value value) {
  defaults_.set(key, std::move(value));
  onChange();
}

std::vector<std::string> Store::conflicts() const { return lib::conflicts(defaults_); }

size_t Store::observe(std::function<void()> observer) {
  observers_.emplace_back(next_observer_, std::move(observer));
  return next_observer_++;
}

void Store::unobserve(size_t id) {
  std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

void Store::announce() {
  // An observer may unobserve itself (a view closing): call a copy.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer();
}

}  // namespace mirvex::lib
