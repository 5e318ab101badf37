#include "program.h"

#include <QIcon>

#include "platform/forms/application.h"

void SetProgramIdentity() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
    icon.addFile(QStringLiteral(":/icons/brenvik-%1.png").arg(size), QSize(size, size));
  Application->SetIcon(icon);
  Application->SetDesktopFileName(QStringLiteral("brenvik"));
}
