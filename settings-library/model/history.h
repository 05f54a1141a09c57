// The settings window's back and forward history over the panes. A pane change made by the
// user pushes the pane left behind onto `back` and forgets `forward`; a step back or forward
// moves the current pane onto the other stack and marks itself, so that the pane change it
// causes is not recorded again.
#pragma once

#include <optional>
#include <vector>

#include "model/panes.h"

namespace mirvex::lib {

class History {
 public:
  // The current pane changed; `from` is the one left (none for the first pane shown).
  void moved(std::optional<Pane> from);
  // The pane a step takes `current` to, or none when there is nowhere to go. The caller then
  // makes that pane current, which reports moved().
  std::optional<Pane> back(Pane current);
  std::optional<Pane> forward(Pane current);

  bool can_back() const { return !back_.empty(); }
  bool can_forward() const { return !forward_.empty(); }
  const std::vector<Pane>& back_stack() const { return back_; }
  const std::vector<Pane>& forward_stack() const { return forward_; }

 private:
  std::optional<Pane> step(std::vector<Pane>& from, std::vector<Pane>& to, Pane current);

  std::vector<Pane> back_, forward_;
  bool walking_ = false;
};

}  // namespace mirvex::lib
