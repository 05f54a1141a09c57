#include "model/history.h"

namespace mirvex::lib {

void History::moved(std::optional<Pane> from) {
  if (walking_) {
    walking_ = false;
    return;
  }
  if (!from) return;
  back_.push_back(*from);
  forward_.clear();
}

std::optional<Pane> History::step(std::vector<Pane>& from, std::vector<Pane>& to, Pane current) {
  if (from.empty()) return std::nullopt;
  const Pane taken = from.back();
  from.pop_back();
  to.push_back(current);
  walking_ = true;
  return taken;
}

std::optional<Pane> History::back(Pane current) { return step(back_, forward_, current); }
std::optional<Pane> History::forward(Pane current) { return step(forward_, back_, current); }

}  // namespace mirvex::lib
