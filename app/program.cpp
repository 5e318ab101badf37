#include "program.h"

#include <QIcon>
#include <cstdio>

#include "platform/forms/application.h"
#include "platform/forms/storedicon.h"
#include "platform/skin/skinfont.h"

void SetProgramIdentity() {
  Application->SetIcon([] {
    QList<std::pair<int, QString>> sizes;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
      sizes.append({size, QStringLiteral(":/icons/brenvik-%1.png").arg(size)});
    return StoredIcon(sizes);
  });
  Application->SetDesktopFileName(QStringLiteral("brenvik"));
}

void LoadSkinFont() {
  // Without it the captions still show, in the system's fonts; worth a word, not a stop.
  if (!UseSkinFont(QStringLiteral(":/fonts/skinhei.ttf")))
    std::fputs("brenvik: the skin's own font could not be read; system fonts stand in\n", stderr);
}
