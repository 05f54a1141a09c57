#include "model/desktop_scheme.h"

#include "core/text.h"

namespace mirvex::lib {

bool prefers_dark(const std::optional<std::string>& color_scheme, const std::optional<std::string>& theme_name) {
  if (color_scheme == "prefer-dark") return true;
  if (color_scheme == "prefer-light") return false;
  if (!theme_name) return false;
  const std::string name = text::lower(*theme_name);
  return name.ends_with("-dark") || name.ends_with(":dark") || name.ends_with("_dark") || name == "dark";
}

}  // namespace mirvex::lib
