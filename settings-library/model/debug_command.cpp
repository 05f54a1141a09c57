#include "model/debug_command.h"

#include <array>
#include <charconv>
#include <utility>

namespace mirvex::lib::debug {

namespace {

using Kind = Command::Kind;

// A whole decimal integer, optionally negative; nothing else around it.
template <class T>
std::optional<T> integer(std::string_view s) {
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A key or field name: letters and digits only, so a command never names anything odd.
bool name_like(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// name "=" integer
std::optional<Command> assignment(Kind kind, std::string_view rest) {
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos || !name_like(rest.substr(0, eq))) return std::nullopt;
  const std::optional<int64_t> v = integer<int64_t>(rest.substr(eq + 1));
  if (!v) return std::nullopt;
  Command c{.kind = kind};
  c.key = std::string(rest.substr(0, eq));
  c.value = *v;
  return c;
}

// x "," y ":" dx ":" dy
std::optional<Command> drag(std::string_view rest) {
  const size_t comma = rest.find(',');
  const size_t c1 = rest.find(':');
  if (comma == std::string_view::npos || c1 == std::string_view::npos || comma > c1) return std::nullopt;
  const size_t c2 = rest.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  const auto hx = integer<int>(rest.substr(0, comma)), hy = integer<int>(rest.substr(comma + 1, c1 - comma - 1));
  const auto dx = integer<int>(rest.substr(c1 + 1, c2 - c1 - 1)), dy = integer<int>(rest.substr(c2 + 1));
  if (!hx || !hy || !dx || !dy || *hx < -1 || *hx > 1 || *hy < -1 || *hy > 1) return std::nullopt;
  Command c{.kind = Kind::Drag};
  c.hx = *hx;
  c.hy = *hy;
  c.dx = *dx;
  c.dy = *dy;
  return c;
}

constexpr std::array<std::pair<std::string_view, Kind>, 17> WORDS{{
    {"capture", Kind::Capture},
    {"screen", Kind::Screen},
    {"menubar", Kind::Menubar},
    {"native", Kind::Native},
    {"probe", Kind::Probe},
    {"compare", Kind::Compare},
    {"onboarding", Kind::Onboarding},
    {"onboarding-shot", Kind::OnboardingShot},
    {"update", Kind::Update},
    {"update:primary", Kind::UpdatePrimary},
    {"update:secondary", Kind::UpdateSecondary},
    {"edit", Kind::Edit},
    {"done", Kind::Done},
    {"close", Kind::Close},
    {"minimize", Kind::Minimize},
    {"restore", Kind::Restore},
    {"changed", Kind::Changed},
}};

constexpr std::array<std::pair<std::string_view, Kind>, 4> TEXTS{{
    {"popover:", Kind::Popover},
    {"search:", Kind::Search},
    {"sheet:", Kind::Sheet},
    {"pane:", Kind::Pane},
}};

}  // namespace

std::optional<Command> parse(std::string_view text) {
  for (const auto& [word, kind] : WORDS)
    if (text == word) return Command{.kind = kind};
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
  };
  if (auto rest = after("edit:")) {
    const std::optional<int> slot = integer<int>(*rest);
    if (!slot || *slot < 0) return std::nullopt;
    Command c{.kind = Kind::Edit};
    c.slot = *slot;
    return c;
  }
  if (auto rest = after("drag:")) return drag(*rest);
  if (auto rest = after("sset:")) return assignment(Kind::SetShortcut, *rest);
  if (auto rest = after("set:")) return assignment(Kind::Set, *rest);
  for (const auto& [prefix, kind] : TEXTS) {
    if (auto rest = after(prefix)) {
      Command c{.kind = kind};
      c.text = std::string(*rest);
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace mirvex::lib::debug
