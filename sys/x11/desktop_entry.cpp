#include "sys/x11/desktop_entry.h"

namespace mirvex::sys::x11 {

std::optional<std::string> exec_argument(std::string_view argument) {
  constexpr std::string_view RESERVED = " \t\"'\\><~|&;$*?#()`";
  bool quote = argument.empty();
  for (char c : argument) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    quote = quote || RESERVED.find(c) != std::string_view::npos;
  }
  std::string quoted = quote ? "\"" : "";
  for (char c : argument) {
    if (c == '%') quoted += '%';                                                   // a field code otherwise
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';  // inside quotes
    quoted += c;
  }
  if (quote) quoted += '"';
  std::string escaped;  // the key file's own escaping of the string value
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<std::string> autostart_entry(std::string_view program) {
  const std::optional<std::string> exec = exec_argument(program);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\nType=Application\nName=mirvex\nComment=Keyboard-driven window switcher\nExec=" + *exec +
         "\nIcon=org.mirvex.mirvex\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace mirvex::sys::x11
