#include "core/entry_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/text.h"

namespace mirvex {
namespace {

constexpr uint32_t NO_POSITION = std::numeric_limits<uint32_t>::max();

// Sort key of one listed window; `win` indexes the window entries in walk (MRU) order.
struct Row {
  uint32_t win = 0;
  uint32_t app = 0;  // index of the application's facts; alphabetical: its name's rank
  Stamp born = 0;
  uint64_t prefix = 0;  // alphabetical only: TitleOrder::packed of the title
  uint32_t space_pos = NO_POSITION;
  bool sink = false;
};

// What list needs of one application, looked up once per call.
struct AppFacts {
  const RunningApp* app = nullptr;
  bool excluded = false;     // an exception with hide 1 names it
  bool has_windows = false;  // a window of it passed the real-window tests
  std::string key;           // lower-cased name (alphabetical only)
  uint32_t rank = 0;         // place of `key` among the names (alphabetical only)
};

// The model's applications, once each: dense facts and a pid index into them.
struct Apps {
  std::vector<AppFacts> facts;
  std::unordered_map<Pid, uint32_t> index;
};

// The admitted windows: entries in walk order, and a sort row for each.
struct Listed {
  std::vector<Entry> entries;
  std::vector<Row> rows;
};

// Where a window is among the Spaces: the first of its Spaces (none without Space
// information) and whether any of them is shown.
struct Placement {
  const SpaceId* first = nullptr;
  bool visible = false;
};

const char* flag(bool b) { return b ? "true" : "false"; }

// Orders titles by their lower-cased UTF-8 bytes without lower-casing most of them: while both
// titles hold ASCII, the lower-cased text is the ASCII-lowered bytes; at the first non-ASCII
// byte of either, both are fully lower-cased once (then kept) and compared. The first eight
// lowered bytes of an ASCII start are packed into an integer, which settles most comparisons.
class TitleOrder {
 public:
  // Never a packed ASCII key: its top byte is 0xFF.
  static constexpr uint64_t NO_PREFIX = UINT64_MAX;

  // The first eight ASCII-lowered bytes, big-endian, padded with 0 so that a prefix sorts
  // first; NO_PREFIX when one of them is not ASCII.
  static uint64_t packed(const std::string& t) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
      const auto b = i < t.size() ? static_cast<unsigned char>(t[i]) : 0;
      if (b >= 0x80) return NO_PREFIX;
      key = key << 8 | ascii_lower(b);
    }
    return key;
  }

  explicit TitleOrder(const std::vector<Entry>& wins) : wins_(wins), spans_(wins.size(), {0, UNSET}) {}

  // Negative, zero or positive as title a sorts before, with or after title b. `same_prefix`:
  // both packed keys are valid and equal, so the first eight bytes are ASCII and equal once
  // lowered. (Packed keys that differ decide without this call; equal keys decide nothing, as a
  // NUL byte and the padding look alike.)
  int compare(uint32_t a, uint32_t b, bool same_prefix) {
    const std::string& x = title(a);
    const std::string& y = title(b);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = same_prefix ? std::min<size_t>(n, 8) : 0; i < n; ++i) {
      auto p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
      if ((p | q) >= 0x80) {
        lower(a);
        lower(b);
        return key(a).compare(key(b));
      }
      p = ascii_lower(p);
      q = ascii_lower(q);
      if (p != q) return p < q ? -1 : 1;
    }
    // One is an ASCII prefix of the other; lower-casing never empties the rest.
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
  }

 private:
  static constexpr uint32_t UNSET = UINT32_MAX;
  static unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
  void lower(uint32_t w) {
    if (spans_[w].second != UNSET) return;
    const size_t at = arena_.size();
    text::lower_append(arena_, title(w));
    spans_[w] = {static_cast<uint32_t>(at), static_cast<uint32_t>(arena_.size() - at)};
  }
  std::string_view key(uint32_t w) const { return std::string_view(arena_).substr(spans_[w].first, spans_[w].second); }

  const std::string& title(uint32_t w) const { return std::get<entry::Window>(wins_[w]).title; }

  const std::vector<Entry>& wins_;                    // window entries only
  std::vector<std::pair<uint32_t, uint32_t>> spans_;  // offset and length in arena_
  std::string arena_;
};

// Reorders the first rows.size() entries so that entry i is the one rows[i] names, following
// the permutation's cycles in place.
void place(std::vector<Entry>& entries, std::vector<Row>& rows) {
  constexpr uint32_t DONE = UINT32_MAX;
  for (uint32_t i = 0; i < rows.size(); ++i) {
    if (rows[i].win == DONE || rows[i].win == i) continue;
    Entry first = std::move(entries[i]);
    uint32_t at = i;
    while (rows[at].win != i) {
      const uint32_t from = rows[at].win;
      entries[at] = std::move(entries[from]);
      rows[at].win = DONE;
      at = from;
    }
    entries[at] = std::move(first);
    rows[at].win = DONE;
  }
}

bool contains(const std::vector<SpaceId>& v, SpaceId s) { return std::find(v.begin(), v.end(), s) != v.end(); }

bool passes_apps_filter(uint8_t apps, Pid pid, Pid front) {
  if (apps == Shortcut::APPS_ACTIVE) return pid == front;
  if (apps == Shortcut::APPS_OTHERS) return pid != front;
  return true;
}

Apps index_apps(const Model& model, const ListContext& cx) {
  Apps apps;
  apps.facts.reserve(model.apps.size());
  apps.index.reserve(model.apps.size());
  for (const auto& [pid, app] : model.apps) {
    AppFacts f;
    f.app = &app;
    f.excluded = app.bundle_id && std::any_of(cx.exceptions.begin(), cx.exceptions.end(), [&](const Exception& x) {
                   return x.hide == 1 && x.bundleId == *f.app->bundle_id;
                 });
    apps.index.emplace(pid, static_cast<uint32_t>(apps.facts.size()));
    apps.facts.push_back(std::move(f));
  }
  return apps;
}

// A real, user-facing window: an ordinary window of a regular application other than this
// one, with Space information or once on screen, that the accessibility side does not rule
// out. Its placement when it is one.
std::optional<Placement> real_window(const WindowRecord& rec, const RunningApp& app, const ListContext& cx) {
  if (!app.regular || rec.info.pid == cx.own_pid || !is_ordinary(rec.info)) return std::nullopt;
  Placement p;
  if (!rec.info.spaces.empty()) {
    p.first = &rec.info.spaces.front();
    for (SpaceId s : rec.info.spaces) p.visible = p.visible || contains(cx.visible_spaces, s);
  } else if (rec.space) {
    p.first = &*rec.space;
    p.visible = contains(cx.visible_spaces, *rec.space);
  } else if (!rec.ever_onscreen) {
    return std::nullopt;
  }
  // Only windows in view have elements, so a missing element elsewhere is expected while one
  // in view means this is no real window.
  switch (rec.ax.kind) {
    case AxStatus::Kind::Pending: break;
    case AxStatus::Kind::Found:
      if (!rec.ax.subrole_ok) return std::nullopt;
      break;
    case AxStatus::Kind::NotFound:
      if (!rec.ever_onscreen || p.visible) return std::nullopt;
      break;
  }
  return p;
}

// The shortcut's filters: Spaces, apps, exceptions, screen, minimised, hidden, full screen.
bool shortcut_keeps(const WindowRecord& rec, const AppFacts& facts, Placement p, const ListContext& cx) {
  const Shortcut& sc = cx.shortcut;
  if (sc.spaces == SpacesFilter::Visible && p.first != nullptr && !p.visible) return false;
  if (!passes_apps_filter(sc.apps, rec.info.pid, cx.front_pid)) return false;
  if (facts.excluded) return false;
  if (sc.screens == Shortcut::SCREENS_PANEL && cx.screen) {
    const Rect& s = *cx.screen;
    const double x = rec.info.bounds.x + rec.info.bounds.w / 2;
    const double y = rec.info.bounds.y + rec.info.bounds.h / 2;
    if (!(x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h)) return false;
  }
  return !((sc.minimized == Shortcut::HIDE && rec.minimized) || (sc.hidden == Shortcut::HIDE && facts.app->hidden) ||
           (sc.fullscreen == Shortcut::HIDE && rec.fullscreen));
}

// Appends the window's entry (with its Space number when it is not in view) and sort row.
void add_window(Listed& l, Wid wid, const WindowRecord& rec, uint32_t app, const AppFacts& facts, Placement p,
                const ListContext& cx) {
  const Shortcut& sc = cx.shortcut;
  const RunningApp& a = *facts.app;
  Row row;
  if (p.first != nullptr) {
    auto pos = std::find(cx.user_spaces.begin(), cx.user_spaces.end(), *p.first);
    if (pos != cx.user_spaces.end()) row.space_pos = static_cast<uint32_t>(pos - cx.user_spaces.begin());
  }
  std::optional<uint32_t> space;
  if (row.space_pos != NO_POSITION && !p.visible) space = row.space_pos + 1;
  row.win = static_cast<uint32_t>(l.entries.size());
  l.entries.emplace_back(entry::Window{wid, rec.info.pid, rec.title ? *rec.title : a.name, rec.minimized, a.hidden,
                                       rec.fullscreen, space});
  row.app = app;
  row.born = rec.born;
  row.sink = (rec.minimized && sc.minimized == Shortcut::SHOW_AT_END) ||
             (a.hidden && sc.hidden == Shortcut::SHOW_AT_END) ||
             (rec.fullscreen && sc.fullscreen == Shortcut::SHOW_AT_END);
  l.rows.push_back(row);
}

// The windows of the model's order (most recent first) that are real and that the shortcut
// keeps. Marks the applications that have real windows, whatever the filters decide.
Listed admit(const Model& model, const ListContext& cx, Apps& apps) {
  Listed l;
  l.entries.reserve(model.order.size() + model.app_order.size());
  l.rows.reserve(model.order.size());
  for (Wid wid : model.order) {
    auto w = model.windows.find(wid);
    if (w == model.windows.end()) continue;
    const WindowRecord& rec = w->second;
    auto a = apps.index.find(rec.info.pid);
    if (a == apps.index.end()) continue;
    AppFacts& facts = apps.facts[a->second];
    const std::optional<Placement> p = real_window(rec, *facts.app, cx);
    if (!p) continue;
    facts.has_windows = true;
    if (shortcut_keeps(rec, facts, *p, cx)) add_window(l, wid, rec, a->second, facts, *p, cx);
  }
  return l;
}

// Moves the sinking rows (minimised, hidden or full-screen windows the shortcut shows at the
// end) after the others, each part in its order; answers how many rows do not sink. Sorting
// each part afterwards is the same as sorting first and splitting stably.
size_t sink(std::vector<Row>& rows) {
  auto end = std::stable_partition(rows.begin(), rows.end(), [](const Row& r) { return !r.sink; });
  return static_cast<size_t>(end - rows.begin());
}

// Ranks the names of the applications with listed windows (equal names share a rank), so
// that rows compare an integer before their titles. Names compare as unsigned bytes: UTF-8.
void rank_app_names(std::vector<AppFacts>& apps) {
  std::vector<uint32_t> by_name;
  for (uint32_t i = 0; i < apps.size(); ++i) {
    if (!apps[i].has_windows) continue;
    apps[i].key = text::lower(apps[i].app->name);
    by_name.push_back(i);
  }
  std::sort(by_name.begin(), by_name.end(), [&](uint32_t a, uint32_t b) { return apps[a].key < apps[b].key; });
  for (size_t i = 0; i < by_name.size(); ++i)
    apps[by_name[i]].rank = i > 0 && apps[by_name[i]].key == apps[by_name[i - 1]].key ? apps[by_name[i - 1]].rank
                                                                                      : static_cast<uint32_t>(i);
}

// Sorts the rows before `sinking` and those from it on by the shortcut's order `code`. Rows with
// equal keys keep their walk order: the walk position breaks ties, which makes the (faster)
// unstable sort stable.
void order(Listed& l, size_t sinking, uint8_t code, Apps& apps) {
  std::vector<Row>& rows = l.rows;
  auto sort_parts = [&](auto less) {
    std::sort(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(sinking), less);
    std::sort(rows.begin() + static_cast<ptrdiff_t>(sinking), rows.end(), less);
  };
  switch (code) {
    case Shortcut::ORDER_RECENTLY_OPENED:  // newer first
      sort_parts([](const Row& a, const Row& b) { return a.born != b.born ? a.born > b.born : a.win < b.win; });
      break;
    case Shortcut::ORDER_ALPHABETICAL: {
      rank_app_names(apps.facts);
      for (Row& r : rows) {
        r.app = apps.facts[r.app].rank;
        r.prefix = TitleOrder::packed(std::get<entry::Window>(l.entries[r.win]).title);
      }
      TitleOrder titles(l.entries);
      sort_parts([&](const Row& a, const Row& b) {
        if (a.app != b.app) return a.app < b.app;
        const bool packed = a.prefix != TitleOrder::NO_PREFIX && b.prefix != TitleOrder::NO_PREFIX;
        if (packed && a.prefix != b.prefix) return a.prefix < b.prefix;
        if (const int c = titles.compare(a.win, b.win, packed); c != 0) return c < 0;
        return a.win < b.win;
      });
      break;
    }
    case Shortcut::ORDER_SPACE:  // no Space (the largest position) last
      sort_parts([](const Row& a, const Row& b) {
        return a.space_pos != b.space_pos ? a.space_pos < b.space_pos : a.win < b.win;
      });
      break;
    default:  // recently used: the model's order stands
      break;
  }
}

// Appends, most recently activated first, the regular applications (other than this one)
// without a real window, unless an exception names them or the apps filter drops them.
void add_windowless_apps(const Model& model, const ListContext& cx, const Apps& apps, std::vector<Entry>& out) {
  for (Pid pid : model.app_order) {
    auto a = apps.index.find(pid);
    if (a == apps.index.end()) continue;
    const AppFacts& facts = apps.facts[a->second];
    const RunningApp& app = *facts.app;
    if (!app.regular || pid == cx.own_pid || facts.has_windows) continue;
    const bool has_exception =
        app.bundle_id && std::any_of(cx.exceptions.begin(), cx.exceptions.end(),
                                     [&](const Exception& x) { return x.hide != 0 && x.bundleId == *app.bundle_id; });
    if (has_exception || !passes_apps_filter(cx.shortcut.apps, pid, cx.front_pid)) continue;
    out.emplace_back(entry::App{pid, app.name});
  }
}

// Keeps the first entry of each application, in list order.
void keep_one_per_app(std::vector<Entry>& entries, const Apps& apps) {
  std::vector<bool> listed(apps.facts.size());
  std::erase_if(entries, [&](const Entry& e) {
    const uint32_t i = apps.index.at(entry_pid(e));
    if (listed[i]) return true;
    listed[i] = true;
    return false;
  });
}

}  // namespace

Pid entry_pid(const Entry& e) {
  return std::visit([](const auto& v) { return v.pid; }, e);
}

std::string to_string(const Entry& e) {
  std::string out;
  if (const auto* w = std::get_if<entry::Window>(&e)) {
    out = fmt::format("Window {{ wid: {}, pid: {}, title: ", w->wid, w->pid);
    text::append_quoted(out, w->title);
    out += fmt::format(", minimized: {}, hidden: {}, fullscreen: {}, space: ", flag(w->minimized), flag(w->hidden),
                       flag(w->fullscreen));
    out += w->space ? fmt::format("Some({})", *w->space) : std::string("None");
  } else {
    const auto& a = std::get<entry::App>(e);
    out = fmt::format("App {{ pid: {}, name: ", a.pid);
    text::append_quoted(out, a.name);
  }
  out += " }";
  return out;
}

bool is_ordinary(const WindowInfo& info) {
  return info.layer == 0 && info.alpha > 0 && info.bounds.w >= 50 && info.bounds.h >= 50;
}

std::vector<Entry> list(const Model& model, const ListContext& cx) {
  Apps apps = index_apps(model, cx);
  Listed l = admit(model, cx, apps);
  const size_t sinking = sink(l.rows);
  order(l, sinking, cx.shortcut.order, apps);
  place(l.entries, l.rows);
  if (cx.shortcut.windowless == Shortcut::WINDOWLESS_AT_END) add_windowless_apps(model, cx, apps, l.entries);
  if (cx.shortcut.apps == Shortcut::APPS_ONE_EACH) keep_one_per_app(l.entries, apps);
  return std::move(l.entries);
}

}  // namespace mirvex
