/*
 * Installs an accessibility factory that gives the application object, skinned menus, list row
 * areas, labels, links and list boxes their own interfaces, and sends the events that keep
 * assistive technology in step. The application interface lists open skinned menus after its
 * windows, and each menu names the application as its parent. Menu items and list rows are made
 * only when first asked for and are registered with the toolkit. A menu item is found again
 * through its action. A row area keeps its rows by index in a map and deletes them when it goes.
 * The Notify functions do nothing while accessibility is inactive.
 */
#include "accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <map>

#include "skinlabel.h"
#include "skinlistbox.h"
#include "skinmenu.h"

namespace {

class TbsAccessibleLabel : public QAccessibleWidget {
 public:
  TbsAccessibleLabel(TbsSkinStdLabel* label, QAccessible::Role role)
      : QAccessibleWidget(label, role) {}

  QString text(QAccessible::Text t) const override {
    // The factory builds this class only for the two label keys, each passing a TbsSkinStdLabel.
    // The name is the accessible name when one is set, else the caption.
    auto* label = static_cast<TbsSkinStdLabel*>(widget());
    if (t == QAccessible::Name)
      return label->accessibleName().isEmpty() ? label->Caption() : label->accessibleName();
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    if (role() == QAccessible::Link) return {pressAction()};
    return QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (role() == QAccessible::Link && action == pressAction()) {
      // The Link role is given only under the link-label key, so this cast matches the widget.
      static_cast<TbsSkinLinkLabel*>(widget())->Click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// One row of a list: a list item named by its text.
class TbsAccessibleRow : public QAccessibleInterface {
 public:
  TbsAccessibleRow(TbsSkinListRowArea* area, int row) : area_(area), row_(row) {}

  // A row belongs to an index, not an item: after the list shrinks, a row past the end turns
  // invalid, and a deleted area nulls the pointer.
  bool isValid() const override { return area_ && row_ < area_->List()->Items().Count(); }
  // No object stands behind a row, so the toolkit knows it only by the id registered in the row
  // area.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return area_ ? area_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(area_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return area_->ShownText(row_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = area_->RowRect(row_);
    // RowRect is in viewport coordinates; only its corner is mapped, and the size is kept.
    return QRect(area_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!isValid()) return s;
    s.selected = area_->List()->ItemIndex() == row_;
    // Focused only when the row is the selected one and the row area has keyboard focus.
    s.focused = s.selected && area_->hasFocus();
    // A row scrolled out of the viewport is marked invisible, not left out.
    s.invisible = !area_->viewport()->rect().intersects(area_->RowRect(row_));
    return s;
  }

 private:
  QPointer<TbsSkinListRowArea> area_;
  int row_;
};

// The rows of a list, each a child made when it is first asked for.
class TbsAccessibleRowArea : public QAccessibleWidget {
 public:
  explicit TbsAccessibleRowArea(TbsSkinListRowArea* area)
      : QAccessibleWidget(area, QAccessible::List) {}
  ~TbsAccessibleRowArea() override {
    // The area registered every row it made, so it deletes them by id here.
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
  }

  // Every item counts as a child, visible or not.
  int childCount() const override { return Area()->List()->Items().Count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto it = rows_.find(index);
    // The first request for an index makes and registers the row; later requests return the same
    // interface by its id.
    if (it == rows_.end()) {
      QAccessibleInterface* row = new TbsAccessibleRow(Area(), index);
      it = rows_.emplace(index, QAccessible::registerAccessibleInterface(row)).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Rows are made only through child, so any row this area handed out is in the map; any other
    // interface gets -1.
    for (const auto& [row, id] : rows_)
      if (QAccessible::accessibleInterface(id) == child) return row;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // RowAt takes viewport coordinates; a negative row means the point hits none.
    const int row = Area()->RowAt(Area()->viewport()->mapFromGlobal(QPoint(x, y)));
    return row >= 0 ? child(row) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const int row = Area()->List()->ItemIndex();
    // No child has the focus unless an item is selected and the area itself is focused.
    return row >= 0 && Area()->hasFocus() ? child(row) : nullptr;
  }

 private:
  TbsSkinListRowArea* Area() const { return static_cast<TbsSkinListRowArea*>(widget()); }
  mutable std::map<int, QAccessible::Id> rows_;
};

// The skinned menus now open.
QList<TbsSkinMenu*> OpenMenus() {
  QList<TbsSkinMenu*> menus;
  // Only visible skinned menus among the top-level widgets count, in that list's order.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<TbsSkinMenu*>(window); menu && menu->isVisible()) menus << menu;
  return menus;
}

// The application's windows, and after them its open pop-up menus: the toolkit leaves pop-ups
// out, so that a screen reader would not find a menu, nor where one of its items belongs.
class TbsAccessibleApplication : public QAccessibleApplication {
 public:
  int childCount() const override {
    // Open menus are gathered anew on each call, so the counts hold for the menus open at that
    // moment.
    return QAccessibleApplication::childCount() + int(OpenMenus().size());
  }
  QAccessibleInterface* child(int index) const override {
    const int windows = QAccessibleApplication::childCount();
    if (index < windows) return QAccessibleApplication::child(index);
    // With 2 windows and 1 open menu: child(2) is the menu, and child(3) looks up a null menu past
    // the list's end.
    return QAccessible::queryAccessibleInterface(OpenMenus().value(index - windows));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const int index = QAccessibleApplication::indexOfChild(child); index >= 0) return index;
    // A menu's index comes after the windows: with 2 windows, the first open menu is 2.
    const auto* menu = child ? qobject_cast<TbsSkinMenu*>(child->object()) : nullptr;
    const int at = int(OpenMenus().indexOf(const_cast<TbsSkinMenu*>(menu)));
    return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
  }
};

// An item of a pop-up menu, named by its text; pressing it chooses it as a click does.
class TbsAccessibleMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TbsAccessibleMenuItem(QMenu* menu, QAction* action) : menu_(menu), action_(action) {}

  // Both pointers null themselves when their object is deleted, which makes the item invalid.
  bool isValid() const override { return menu_ && action_; }
  // The object is the action, so the toolkit can map the action to this registered interface;
  // TbsAccessibleMenu::child finds it that way instead of making another.
  QObject* object() const override { return action_; }
  QWindow* window() const override { return menu_ ? menu_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(menu_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    // Separators have no name.
    if (t != QAccessible::Name || !isValid() || action_->isSeparator()) return {};
    // The menu shows "&&" as one "&".
    return action_->text().replace(QLatin1String("&&"), QLatin1String("&"));
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = menu_->actionGeometry(action_);
    return QRect(menu_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) return s;
    // Hidden when the menu is closed or the action itself is hidden.
    s.invisible = !menu_->isVisible() || !action_->isVisible();
    s.disabled = !action_->isEnabled();
    s.focusable = !action_->isSeparator();
    // The menu's active action is the current item; hot tracking mirrors it.
    s.focused = menu_->activeAction() == action_;
    s.hotTracked = s.focused;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only the action interface is offered; any other type gets null.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override {
    // Separators and disabled items offer no press action, and doAction checks the same list
    // again.
    if (!isValid() || action_->isSeparator() || !action_->isEnabled()) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (name != pressAction() || actionNames().isEmpty()) return;
    // As a click does: the menu closes, then the item runs. Not inside the assistive
    // technology's call, which would wait for whatever the item opens.
    QMetaObject::invokeMethod(
        qApp,
        [menu = menu_, action = action_] {
          // The guarded pointers make the queued call do nothing when the menu or action was
          // deleted meanwhile, or when the menu has already closed.
          if (!menu || !action || !menu->isVisible()) return;
          menu->close();
          action->trigger();
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QMenu> menu_;
  QPointer<QAction> action_;
};

// A pop-up menu whose children are its items, separators included, in the menu's order: the
// toolkit tells which item is current by that index.
class TbsAccessibleMenu : public QAccessibleWidget {
 public:
  explicit TbsAccessibleMenu(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(qApp);
  }
  // Every action counts, separators and hidden ones included, so indices match the menu's own
  // list.
  int childCount() const override { return int(Menu()->actions().size()); }
  QAccessibleInterface* child(int index) const override {
    // value gives null for an index out of range.
    QAction* action = Menu()->actions().value(index);
    if (!action) return nullptr;
    // An interface already registered for the action is reused; otherwise one is made and
    // registered, once per action.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(action);
    if (!item) {
      item = new TbsAccessibleMenuItem(Menu(), action);
      QAccessible::registerAccessibleInterface(item);
    }
    return item;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* action = child ? qobject_cast<QAction*>(child->object()) : nullptr;
    // A child with no action behind it gets -1.
    return action ? int(Menu()->actions().indexOf(action)) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // actionAt takes menu coordinates, so the global point is mapped first.
    QAction* action = Menu()->actionAt(Menu()->mapFromGlobal(QPoint(x, y)));
    return action ? child(int(Menu()->actions().indexOf(action))) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    QAction* action = Menu()->activeAction();
    return action ? child(int(Menu()->actions().indexOf(action))) : nullptr;
  }

 private:
  QMenu* Menu() const { return static_cast<QMenu*>(widget()); }
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  // Only the application object itself gets the extended interface.
  if (key == QLatin1String("QApplication") && object == qApp) return new TbsAccessibleApplication;
  if (key == QLatin1String("TbsSkinMenu"))
    return new TbsAccessibleMenu(static_cast<QMenu*>(object));
  if (key == QLatin1String("TbsSkinListRowArea"))
    return new TbsAccessibleRowArea(static_cast<TbsSkinListRowArea*>(object));
  if (key == QLatin1String("TbsSkinButtonLabel"))
    return new TbsAccessibleLabel(static_cast<TbsSkinStdLabel*>(object), QAccessible::StaticText);
  if (key == QLatin1String("TbsSkinLinkLabel"))
    return new TbsAccessibleLabel(static_cast<TbsSkinStdLabel*>(object), QAccessible::Link);
  // A list box is a plain group; its name and children come from QAccessibleWidget.
  if (key == QLatin1String("TbsSkinListBox"))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
  // Null lets the toolkit fall back to other factories or its own interfaces.
  return nullptr;
}

}  // namespace

void InstallSkinAccessibility() {
  // The static is initialized once, so later calls do not install the factory a second time.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

void NotifyAccessibleRowsChanged(TbsSkinListRowArea* area) {
  if (!QAccessible::isActive()) return;
  // One reorder event covers any change to the rows; listeners read the count and the rows again.
  QAccessibleEvent event(area, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleMenuShown(TbsSkinMenu* menu, bool shown) {
  if (!QAccessible::isActive()) return;
  // The menu joins the application's children, or leaves them.
  QAccessibleEvent change(menu, shown ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
  QAccessible::updateAccessibility(&change);
  // Until an item is current, the menu itself has the focus.
  if (shown && !menu->activeAction()) {
    QAccessibleEvent focus(menu, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

void NotifyAccessibleSelection(TbsSkinListRowArea* area, int row) {
  // A negative row means nothing is selected, and no event goes out.
  if (!QAccessible::isActive() || row < 0) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(area);
  // child makes and registers the row if needed, so the events carry a registered interface.
  if (QAccessibleInterface* item = list ? list->child(row) : nullptr) {
    QAccessibleEvent selection(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    // Focus is reported only while the area has keyboard focus, as the row's state says.
    if (area->hasFocus()) {
      QAccessibleEvent focus(item, QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
    }
  }
}
