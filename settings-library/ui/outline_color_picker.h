// The focus outline's colour: a swatch button ("Outline color") that opens a pop-up of eight
// swatches and a "Pick a color from the screen" button (the colour dialog, whose screen picker
// samples any pixel). Every choice is written as a colour string.
#pragma once

#include <QToolButton>
#include <array>
#include <string_view>

#include "model/store.h"

class QFrame;

namespace mirvex::lib {

struct Swatch {
  std::string_view name;
  std::string_view color;
};

inline constexpr std::array<Swatch, 8> OUTLINE_SWATCHES{{
    {"Periwinkle", "#A5ADFD"},
    {"Lilac", "#D8A5FD"},
    {"Pink", "#FDA5E0"},
    {"Rose", "#FDA5AD"},
    {"Peach", "#FDCEA5"},
    {"Butter", "#FDEEA5"},
    {"Mint", "#A5FDC3"},
    {"Sky", "#A5EEFD"},
}};

class OutlineColorPicker : public QToolButton {
  Q_OBJECT
 public:
  explicit OutlineColorPicker(Binding<std::string> color, QWidget* parent = nullptr);

  QFrame* popup();  // created on first use
  void open_popup();
  void refresh();

 private:
  void choose(const std::string& color);
  void sample();

  Binding<std::string> color_;
  QFrame* popup_ = nullptr;
};

}  // namespace mirvex::lib
