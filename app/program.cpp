#include "program.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <cstdio>

#include "platform/forms/application.h"
#include "platform/skin/skinfont.h"

void SetProgramIdentity() {
  Application->SetIcon([] {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128}) {
      QImageReader reader(QStringLiteral(":/icons/brenvik-%1.png").arg(size), "PNG");
      // PNG it is: no other decoder is loaded to look at it.
      reader.setAutoDetectImageFormat(false);
      icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
  });
  Application->SetDesktopFileName(QStringLiteral("brenvik"));
}

void LoadSkinFont() {
  // Without it the captions still show, in the system's fonts; worth a word, not a stop.
  if (!UseSkinFont(QStringLiteral(":/fonts/skinhei.ttf")))
    std::fputs("brenvik: the skin's own font could not be read; system fonts stand in\n", stderr);
}
