// Small builders for simulated desktops, shared by the tests and the benchmarks: an app, a
// window on Space 1, and a desktop of one 1440x900 display showing Space 1, this process being
// pid 4242.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/sim/desktop.h"

namespace mirvex::sys::sim::build {

inline App app(Pid pid, std::string name, std::optional<std::string> bundle = std::nullopt) {
  App a;
  a.pid = pid;
  a.name = name;
  a.bundle_id = bundle ? std::move(bundle) : std::optional<std::string>("org.example." + name);
  return a;
}

inline Window window(Wid wid, Pid pid, Rect bounds = {100, 100, 400, 300}) {
  Window w;
  w.wid = wid;
  w.pid = pid;
  w.bounds = bounds;
  w.spaces = {1};
  w.title = "window " + std::to_string(wid);
  return w;
}

inline Desktop desktop(std::vector<App> apps, std::vector<Window> windows, std::optional<Pid> front) {
  Desktop d;
  Display main;
  main.uuid = "MAIN";
  main.id = 1;
  main.frame = main.visible = {0, 0, 1440, 900};
  main.spaces = {{1, 0, {}}};
  main.current = 1;
  d.displays = {main};
  d.apps = std::move(apps);
  d.windows = std::move(windows);
  d.front = front;
  d.self_pid = 4242;
  return d;
}

}  // namespace mirvex::sys::sim::build
