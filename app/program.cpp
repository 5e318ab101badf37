/*
 * Program-wide settings made from main: the icon and desktop entry name given to the application,
 * the skin's bundled font, and the fixed command-line description that main uses to answer --help
 * and --version before the application or any window exists.
 */
#include "program.h"

#include <QIcon>
#include <cstdio>

#include "platform/forms/application.h"
#include "platform/forms/commandline.h"
#include "platform/forms/storedicon.h"
#include "platform/skin/skinfont.h"

void SetProgramIdentity() {
  Application->SetIcon([] {
    QList<std::pair<int, QString>> sizes;
    // One entry per size, each paired with its resource path; for example, 48 gives
    // :/icons/brenvik-48.png, with eight sizes in all.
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

const TCommandLine& ProgramCommandLine() {
  // A function-local static is built on the first call and kept for the life of the program, so
  // the returned reference stays valid. BRENVIK_VERSION must expand to a string literal, because
  // it is joined to the text before it at compile time.
  static const TCommandLine line{
      "brenvik", "Brenvik " BRENVIK_VERSION,
      "Usage: brenvik [-h | --help | --version] [toolkit options: -platform NAME, -display NAME, "
      "...]\n"
      "\n"
      "Brenvik, a small to-do list manager: one window with an entry box, a pending list and a\n"
      "completed list. The lists are kept in daiban.txt (pending) and wancheng.txt (completed) in\n"
      "the directory Brenvik is started from, read when the window opens and written every time "
      "it\n"
      "closes.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "\n"
      "brenvik(1) says where the lists are kept, what a save keeps, and what two copies in one\n"
      "folder do.\n"};
  return line;
}
