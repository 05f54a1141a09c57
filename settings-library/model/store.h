// The settings library's only gateway to the preferences domain it shares with the program.
// Every control reads and writes through a Store; every write made through it ends in one call
// of `onChange`, which the controller turns into the program's changed callback. Reads go to
// the domain at every read (the file is re-read when it changed), so a value written by the
// program or by hand is what the next read sees.
//
//   Store s(Defaults::at_path(file));
//   Binding<double> delay = s.number("delayMs", 10);
//   delay.set(149);          // stores 150, then onChange()
//   s.conflicts();           // "Shortcut 1 and 3 use the same keys." ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/defaults.h"
#include "core/plist.h"

namespace mirvex::lib {

// A two-way binding for a control: `get` reads the domain afresh, `set` writes.
template <class T>
struct Binding {
  std::function<T()> get;
  std::function<void(T)> set;
};

// A list entry's field as the library reads it: the value under `name` when it is of the kind
// T reads (numbers for bool, int64_t and double; strings for std::string), else `fallback`.
template <class T>
T field_value(const plist::Dict& entry, std::string_view name, T fallback);
template <>
bool field_value<bool>(const plist::Dict& entry, std::string_view name, bool fallback);
template <>
int64_t field_value<int64_t>(const plist::Dict& entry, std::string_view name, int64_t fallback);
template <>
double field_value<double>(const plist::Dict& entry, std::string_view name, double fallback);
template <>
std::string field_value<std::string>(const plist::Dict& entry, std::string_view name, std::string fallback);

class Store {
 public:
  // The defaults the library registers; they apply only while a key is absent from the domain.
  static const plist::Dict& registered();

  // A store over `defaults` (the registered defaults are added to it).
  explicit Store(Defaults defaults);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The store of the shared domain (BUNDLE_ID), created on first use. Main thread only.
  static Store& shared();

  Defaults& defaults() { return defaults_; }
  const Defaults& defaults() const { return defaults_; }

  // Run after every write; a no-op until a controller replaces it.
  std::function<void()> onChange = [] {};

  // --- Bindings.
  Binding<int64_t> integer(std::string_view key);  // integerForKey:
  Binding<bool> flag(std::string_view key);
  // Reads the integer as a double; a set value is rounded to the nearest multiple of `step`
  // and stored as an integer. A value that is not finite, or a step that is not positive and
  // finite, writes nothing.
  Binding<double> number(std::string_view key, double step = 1);
  Binding<std::string> text(std::string_view key);  // the empty string when absent
  // Entry `index` of the list `key`, field `name`, else `fallback` (also past the end). Set:
  // inside the list replaces that field and stores the whole list; past the end does nothing
  // (and runs no onChange).
  template <class T>
  Binding<T> field(std::string_view key, size_t index, std::string_view name, T fallback);

  // --- Lists.
  std::vector<plist::Dict> list(std::string_view key) const;  // empty unless an array of dictionaries
  void setList(std::string_view key, const std::vector<plist::Dict>& list);

  // Stores a value and runs onChange.
  void put(std::string_view key, plist::Value value);

  // The conflict messages of the current domain (model/conflicts.h).
  std::vector<std::string> conflicts() const;

  // --- Announcements to open views (never onChange): after every write through this store and
  // when another process changed the file (poll_external, once the watch descriptor is readable).
  size_t observe(std::function<void()> observer);
  void unobserve(size_t id);
  void announce();

 private:
  Defaults defaults_;
  std::vector<std::pair<size_t, std::function<void()>>> observers_;
  size_t next_observer_ = 1;
};

}  // namespace mirvex::lib
