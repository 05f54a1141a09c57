#include "ui/exceptions_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/add_app_menu.h"
#include "ui/exception_row.h"
#include "ui/pane_section.h"
#include "ui/utf8.h"

namespace mirvex::lib {

ExceptionsPane::ExceptionsPane(Store& store, QWidget* parent) : SettingsPane(Pane::Exceptions, store, parent) {
  section_ = add_section({}, {"Apps", "Add App"});
  list_ = new QWidget;
  auto* column = new QVBoxLayout(list_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  section_->add_row(list_);
  list_->layout()->setContentsMargins(0, 0, 0, 0);  // the rows keep their own margins
  empty_ = secondary_label("Every app follows the shortcuts' settings.");
  empty_->setContentsMargins(12, 8, 12, 8);
  section_->add_row(empty_);
  add_ = new AddAppMenu([this](const QString& id) { return stored_ids().contains(id); });
  auto* add_row = new QWidget;
  auto* line = new QHBoxLayout(add_row);
  line->addWidget(add_);
  line->addStretch(1);
  section_->add_row(add_row);
  connect(add_, &AddAppMenu::chosen, this, &ExceptionsPane::add);
  connect(add_, &AddAppMenu::appsChanged, this, [this] {
    shown_.clear();  // names and icons are known now
    rebuild();
  });
  rebuild();
  on_refresh([this] { rebuild(); });
}

QStringList ExceptionsPane::stored_ids() const {
  QStringList ids;
  for (const plist::Dict& e : store_.list("exceptions")) ids << qs(field_value<std::string>(e, "bundleId", ""));
  return ids;
}

void ExceptionsPane::add(const QString& bundle_id) {
  if (bundle_id.isEmpty() || stored_ids().contains(bundle_id)) return;
  std::vector<plist::Dict> entries = store_.list("exceptions");
  entries.push_back(plist::Dict{{"bundleId", utf8(bundle_id)}, {"hide", int64_t{0}}, {"ignore", int64_t{0}}});
  store_.setList("exceptions", entries);
}

void ExceptionsPane::remove(const QString& bundle_id) {
  std::vector<plist::Dict> entries = store_.list("exceptions");
  std::erase_if(entries,
                [&](const plist::Dict& e) { return qs(field_value<std::string>(e, "bundleId", "")) == bundle_id; });
  store_.setList("exceptions", entries);
}

void ExceptionsPane::rebuild() {
  const QStringList ids = stored_ids();
  if (ids == shown_) {
    for (ExceptionRow* row : rows_) row->refresh();
    return;
  }
  shown_ = ids;
  for (ExceptionRow* row : rows_) row->deleteLater();
  rows_.clear();
  for (qsizetype i = 0; i < ids.size(); ++i) {
    QString name = ids[i];
    QIcon icon;
    for (const InstalledApp& app : add_->apps())
      if (app.id == ids[i]) {
        name = app.name;
        icon = icon_of(app);
        if (icon.isNull()) icon = QIcon::fromTheme("application-x-executable");
        break;
      }
    auto* row = new ExceptionRow(store_, static_cast<size_t>(i), ids[i], name, icon, list_);
    list_->layout()->addWidget(row);
    list_->layout()->setContentsMargins(0, 0, 0, 0);
    row->layout()->setContentsMargins(12, 6, 12, 6);
    connect(row, &ExceptionRow::remove, this, &ExceptionsPane::remove);
    rows_.push_back(row);
  }
  empty_->setVisible(ids.isEmpty());
  // New rows join the end of the focus chain: Tab reaches them before "Add App".
  for (size_t k = 1; k < rows_.size(); ++k) setTabOrder(rows_[k - 1]->options_button(), rows_[k]->options_button());
  if (!rows_.empty()) setTabOrder(rows_.back()->options_button(), add_);
}

}  // namespace mirvex::lib
