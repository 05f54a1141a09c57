// The first-run flow's seven pages, each a widget made for one visit: its title, subtitle and
// content, bound to the store. The window (ui/onboarding) owns the one on show.
#pragma once

#include <QWidget>
#include <functional>

#include "model/onboarding.h"

namespace mirvex::lib {

class Store;

struct PageHooks {
  Store& store;
  bool imported = false;            // something was imported on the import page
  bool tried = false;               // the switcher was opened on the last page
  bool alttab = false;              // AltTab's settings were found
  bool raycast = false;             // Raycast is installed or an export was found
  std::function<void()> changed;    // the footer depends on imported/tried
  std::function<void()> celebrate;  // the switcher was seen on the try page
};

QWidget* make_page(onboarding::Step step, PageHooks& hooks, QWidget* parent);

}  // namespace mirvex::lib
