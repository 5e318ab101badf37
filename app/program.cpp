#include "program.h"

#include <QIcon>

#include "platform/forms/application.h"

void SetProgramIdentity() {
  Application->SetIcon([] {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
      icon.addPixmap(QPixmap(QStringLiteral(":/icons/brenvik-%1.png").arg(size), "PNG"));
    return icon;
  });
  Application->SetDesktopFileName(QStringLiteral("brenvik"));
}
