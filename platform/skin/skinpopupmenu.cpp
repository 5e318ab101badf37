/*
 * Popup gets a menu from open_ for the control's window and the resolved skin, and adds one action
 * per item; ResolveSkin asks MenuSkinOf(parent()) only while no skin is held.
 */
#include "skinpopupmenu.h"

#include <QWidget>

#include "platform/forms/application.h"
#include "skinform.h"
#include "skinmenu.h"

TMenuItem::TMenuItem(QObject* owner) : QObject(owner) {}

void TMenuItem::Click() {
  if (OnClick) Application->Invoke([this] { OnClick(this); });
}

TbsSkinPopupMenu::TbsSkinPopupMenu(QObject* owner) : QObject(owner) {}

TbsSkinData* TbsSkinPopupMenu::ResolveSkin() {
  if (!skinData_) skinData_ = MenuSkinOf(parent());
  return skinData_;
}

void TbsSkinPopupMenu::Popup(const QPoint& global, QWidget* control) {
  TbsSkinMenu* menu =
      open_.Replace(ResolveSkin(), objectName() + QStringLiteral("Menu"), control->window());
  for (TMenuItem* item : items_) {
    QAction* action = menu->AddItem(item->Caption());
    // A guarded pointer means an item deleted before the action fires gets no click.
    QPointer<TMenuItem> target(item);
    connect(action, &QAction::triggered, this, [target] {
      if (target) target->Click();
    });
  }
  menu->popup(global);
}
