/*
 * Keeps a control's entry name, skin data and designed bounds; each setter stores its value and
 * calls the control's ChangeSkinData, and a connection to the data's SkinChanged signal calls it
 * again whenever the skin is reloaded.
 */
#include "skincontrol.h"

#include <QWidget>

void TbsSkinControl::SetSkinDataName(const QString& name) {
  if (skinDataName_ == name) return;
  skinDataName_ = name;
  ChangeSkinData();
}

void TbsSkinControl::SetSkinData(TbsSkinData* data) {
  // The old data's connection goes first, so a replaced skin no longer restyles this control.
  QObject::disconnect(skinChanged_);
  skinData_ = data;
  if (data)
    skinChanged_ = QObject::connect(data, &TbsSkinData::SkinChanged, ControlWidget(),
                                    [this] { ChangeSkinData(); });
  ChangeSkinData();
}

const TbsSkinEntry* TbsSkinControl::SkinEntry() const {
  return skinData_ ? skinData_->Entry(skinDataName_) : nullptr;
}

QPixmap TbsSkinControl::SkinPicture(const QString& key) const {
  const TbsSkinEntry* entry = SkinEntry();
  return entry ? entry->Picture(key) : QPixmap();
}

void TbsSkinControl::SetBounds(int left, int top, int width, int height) {
  designed_ = QRect(left, top, width, height);
  ControlWidget()->setGeometry(designed_);
  ChangeSkinData();
}
