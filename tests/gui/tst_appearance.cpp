// The skinned look, the entry box's own menu and input method, the author link and the icon.
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QRawFont>
#include <QTextLayout>

#include "harness.h"
#include "texts.h"

#include <QPointer>
#include "platform/forms/inputmethodclient.h"
#include "platform/skin/skinmenu.h"
#include "platform/system/shell.h"
#include "platform/system/sysutils.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace {

// An input-method client that records what the entry box asks of it.
class FakeInputMethodClient : public TInputMethodClient {
 public:
  // Each call from the entry box is appended in order, so a test can compare the whole sequence.
  QStringList wishes;

  void Prepare() override { wishes << QStringLiteral("prepare"); }
  void Request(const QString& name) override { wishes << "request " + name; }
  void Release() override { wishes << QStringLiteral("release"); }
};

// The stored skin's files, to build skins that lack one entry.
QMap<QString, QByteArray> StoredSkinFiles() {
  // The resource, once uncompressed, is a run of entries, each a name line, a decimal size line
  // and exactly that many bytes of content; SkinWithout writes the same layout back.
  QFile file(":/skins/OSVista.skn");
  file.open(QIODevice::ReadOnly);
  const QByteArray archive = qUncompress(file.readAll());
  QMap<QString, QByteArray> files;
  for (qsizetype at = 0; at < archive.size();) {
    const qsizetype nameEnd = archive.indexOf('\n', at);
    const qsizetype sizeEnd = archive.indexOf('\n', nameEnd + 1);
    // The size is the text between the two newlines: for example "skin.ini\n12\n" followed by
    // twelve bytes gives one entry of twelve bytes.
    const qsizetype size = archive.mid(nameEnd + 1, sizeEnd - nameEnd - 1).toLongLong();
    files.insert(QString::fromUtf8(archive.mid(at, nameEnd - at)), archive.mid(sizeEnd + 1, size));
    // The next entry begins right after this one's content, so the loop stops once the last
    // content reaches the end of the archive.
    at = sizeEnd + 1 + size;
  }
  return files;
}

// The stored skin without the named section.
QByteArray SkinWithout(const QString& section) {
  QMap<QString, QByteArray> files = StoredSkinFiles();
  QStringList kept;
  bool skipping = false;
  for (const QString& line : QString::fromUtf8(files["skin.ini"]).split('\n')) {
    // A header line switches the state: skipping starts at the named section's header and stops at
    // the next header of any other section, so only that section's lines are dropped.
    if (line.startsWith('[')) skipping = line == "[" + section + "]";
    if (!skipping) kept << line;
  }
  files["skin.ini"] = kept.join('\n').toUtf8();
  QByteArray archive;
  for (auto it = files.begin(); it != files.end(); ++it)
    archive += it.key().toUtf8() + '\n' + QByteArray::number(it.value().size()) + '\n' + it.value();
  return qCompress(archive);
}

// The font's line height in pixels, the cell height the tests compare fonts by.
int CellHeight(const QFont& font) { return QFontMetrics(font).height(); }

}  // namespace

class AppearanceTest : public QObject {
  Q_OBJECT

 private:
  // Created in init and deleted in cleanup; its destructor removes the message-box hook.
  MessageBoxRecorder* boxes_ = nullptr;
  FakeInputMethodClient* inputMethods_ = nullptr;
  // Each command line and show value the WinExec hook received; the hook answers 33 here and 2 in
  // aFailedStartShowsNothing, values a WinExec-style caller reads as success and failure.
  std::vector<std::pair<std::string, unsigned>> launches_;

  // A QPointer, so that unhover does not touch a widget destroyed since the hover.
  QPointer<QWidget> hovered_;
  void hover(QWidget* widget) {
    // The wait on underMouse is needed because the enter event can arrive after mouseMove returns.
    QTest::mouseMove(widget, widget->rect().center());
    QTRY_VERIFY(widget->underMouse());
    hovered_ = widget;
  }
  void unhover() {
    // A point in the client area away from the hovered control, so the pointer leaves it without
    // leaving the window.
    QTest::mouseMove(Form1->ClientArea(), QPoint(600, 500));
    if (hovered_) QTRY_VERIFY(!hovered_->underMouse());
    hovered_ = nullptr;
  }
  QMenu* openEditMenu(QContextMenuEvent::Reason reason, const QPoint& at = QPoint(20, 8)) {
    // The request carries the point in the box's own coordinates and in global ones, as a window
    // system delivers it for the given reason; the menu that opens is read back as the active
    // popup.
    QContextMenuEvent request(reason, at, Form1->bsSkinEdit1->mapToGlobal(at));
    QApplication::sendEvent(Form1->bsSkinEdit1, &request);
    return OpenPopup();
  }
  QMap<QString, bool> enabledItems(QMenu* menu) {
    // Separators are left out, and the items are keyed by text, so if two items share a text only
    // the last one's state is kept.
    QMap<QString, bool> items;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) items[a->text()] = a->isEnabled();
    return items;
  }

 private Q_SLOTS:
  // Each test starts with a new recorder, a fake input-method client and a WinExec hook, all
  // installed before the window opens so that what the window does while it is created is recorded
  // too; the clipboard is cleared so that menu states depending on it start from empty.
  void init() {
    boxes_ = new MessageBoxRecorder;
    inputMethods_ = new FakeInputMethodClient;
    SetInputMethodClientForTesting(inputMethods_);
    launches_.clear();
    SetWinExecHookForTesting([this](const std::string& line, unsigned show) {
      launches_.emplace_back(line, show);
      return 33u;
    });
    QGuiApplication::clipboard()->clear();
    OpenMainWindow();
  }
  void cleanup() {
    // Form1 is null when a test has already closed the window; the hooks are removed before the
    // objects they point at are deleted.
    if (Form1) CloseMainWindow();
    SetInputMethodClientForTesting(nullptr);
    SetWinExecHookForTesting({});
    delete inputMethods_;
    delete boxes_;
  }

  void theStoredSkinIsDecodedWithEveryEntry() {
    TbsSkinData* skin = Form1->bsSkinData1;
    QCOMPARE(Form1->bsCompressedStoredSkin1->CompressedData().isEmpty(), false);
    QCOMPARE(skin->CompressedStoredSkin(), Form1->bsCompressedStoredSkin1);
    QCOMPARE(skin->SkinName(), QStringLiteral("OSVista"));
    // Each name here must resolve to an entry; the name is the failure message, so a missing entry
    // is reported by name.
    for (const char* name : {"stdlabel", "edit", "button", "listbox", "frame", "caption",
                             "popupwindow", "menuitem", "hint"})
      QVERIFY2(skin->Entry(name), name);
    // Names match exactly, case included.
    QVERIFY(!skin->Entry("StdLabel"));
    QVERIFY(!skin->Entry("Edit"));
    // Each control is bound to its entry by a lower-case name, and the link label shares the
    // caption label's entry.
    QCOMPARE(Form1->bsSkinButtonLabel1->SkinDataName(), QStringLiteral("stdlabel"));
    QCOMPARE(Form1->bsSkinLinkLabel1->SkinDataName(), QStringLiteral("stdlabel"));
    QCOMPARE(Form1->bsSkinEdit1->SkinDataName(), QStringLiteral("edit"));
    QCOMPARE(Form1->bsSkinXFormButton1->SkinDataName(), QStringLiteral("button"));
    QCOMPARE(Form1->bsSkinListBox1->SkinDataName(), QStringLiteral("listbox"));
  }

  void aDamagedSkinIsAClearError() {
    // A separate skin object with no parent, so the failure leaves the window's own skin
    // untouched.
    TbsSkinData skin(nullptr);
    bool failed = false;
    try {
      // A short plain string is not valid compressed data, so loading must throw an Exception
      // whose message names the damage.
      skin.LoadCompressed("not a skin");
    } catch (const Exception& e) {
      failed = e.Message() == "The stored skin is damaged";
    }
    QVERIFY(failed);
  }

  void theSkinSetsHeightsAndKeepsTheRest() {
    // The heights come from the skin (19 for the box, 21 for the button), while position and width
    // stay as the form places them.
    QCOMPARE(Form1->bsSkinEdit1->geometry(), QRect(80, 24, 417, 19));
    QCOMPARE(Form1->bsSkinXFormButton1->geometry(), QRect(515, 22, 75, 21));
    QCOMPARE(Form1->bsSkinListBox1->ItemHeight(), 19);
    QCOMPARE(Form1->bsSkinListBox2->ItemHeight(), 19);
    QCOMPARE(Form1->bsSkinListBox1->geometry(), QRect(16, 56, 577, 193));
    SetRows(Form1->bsSkinListBox1, {"a", "b"});
    // With two rows, the second row's top equals one item height, 19, so the rows are packed with
    // no gap.
    QCOMPARE(Form1->bsSkinListBox1->RowArea()->RowRect(1).top(), 19);
  }

  // One row per removed entry, so each control's fallback is checked on its own.
  void everyControlFallsBackWithoutItsEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("stdlabel") << "stdlabel";
    QTest::newRow("edit") << "edit";
    QTest::newRow("button") << "button";
    QTest::newRow("listbox") << "listbox";
  }
  void everyControlFallsBackWithoutItsEntry() {
    QFETCH(QString, entry);
    // Reloading the window's skin with one section stripped makes the controls bound to that entry
    // fall back to their defaults.
    Form1->bsSkinData1->LoadCompressed(SkinWithout(entry));
    QVERIFY(!Form1->bsSkinData1->Entry(entry));
    if (entry == "stdlabel") {
      for (TbsSkinStdLabel* label : {static_cast<TbsSkinStdLabel*>(Form1->bsSkinButtonLabel1),
                                     static_cast<TbsSkinStdLabel*>(Form1->bsSkinLinkLabel1)}) {
        hover(label);
        // Without its entry a hovered label falls back to pure blue (0, 0, 255) instead of the
        // skin's (0, 128, 255) checked in labelsTakeTheSkinsHoverColour.
        QTRY_COMPARE(label->CurrentFontColor(), QColor(0, 0, 255));
        QCOMPARE(label->CurrentFont().families(), QStringList({"Liberation Sans", "Brenvik Skin Hei"}));
        QCOMPARE(CellHeight(label->CurrentFont()), 14);
      }
      QCOMPARE(Form1->bsSkinLinkLabel1->CurrentFont().underline(), true);
    } else if (entry == "edit") {
      // Without the edit entry the box is 18 high instead of the skin's 19.
      QCOMPARE(Form1->bsSkinEdit1->geometry(), QRect(80, 24, 417, 18));
      QCOMPARE(CellHeight(Form1->bsSkinEdit1->font()), 14);
    } else if (entry == "button") {
      // Without the button entry the button is 25 high instead of the skin's 21.
      QCOMPARE(Form1->bsSkinXFormButton1->geometry(), QRect(515, 22, 75, 25));
    } else {
      // Without the listbox entry the rows are 20 high instead of 19.
      QCOMPARE(Form1->bsSkinListBox1->ItemHeight(), 20);
      QCOMPARE(Form1->bsSkinListBox2->ItemHeight(), 20);
    }
    // The other controls keep the skin.
    if (entry != "edit") QCOMPARE(Form1->bsSkinEdit1->height(), 19);
    if (entry != "listbox") QCOMPARE(Form1->bsSkinListBox1->ItemHeight(), 19);
  }

  void labelsTakeTheSkinsHoverColour() {
    for (TbsSkinStdLabel* label : {static_cast<TbsSkinStdLabel*>(Form1->bsSkinButtonLabel1),
                                   static_cast<TbsSkinStdLabel*>(Form1->bsSkinButtonLabel2),
                                   static_cast<TbsSkinStdLabel*>(Form1->bsSkinLinkLabel1)}) {
      // Each label takes the skin's hover colour while the pointer is over it and turns black once
      // the pointer leaves; QTRY waits for the enter and leave events.
      hover(label);
      QTRY_COMPARE(label->CurrentFontColor(), QColor(0, 128, 255));
      unhover();
      QTRY_COMPARE(label->CurrentFontColor(), QColor(0, 0, 0));
    }
  }

  void hoverColourIsDrawn() {
    // Text drawn blue shows pixels far bluer than red; black text on grey shows none.
    auto blueDrawn = [](QWidget* w) {
      const QImage image = w->grab().toImage();
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y)) > 100) return true;
      return false;
    };
    TbsSkinButtonLabel* label = Form1->bsSkinButtonLabel1;
    // Unhovering first puts the label in its plain state, whatever an earlier test left.
    unhover();
    QTRY_COMPARE(label->CurrentFontColor(), QColor(0, 0, 0));
    QVERIFY(!blueDrawn(label));
    hover(label);
    QTRY_COMPARE(label->CurrentFontColor(), QColor(0, 128, 255));
    QVERIFY(blueDrawn(label));
  }

  void fontsHaveTheirCellHeights_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("bold");
    // Every control's font has a 14-pixel cell and is not bold; only the window caption's is 16
    // pixels and bold.
    QTest::newRow("caption label") << "label" << 14 << false;
    QTest::newRow("link") << "link" << 14 << false;
    QTest::newRow("entry box") << "edit" << 14 << false;
    QTest::newRow("Add button") << "button" << 14 << false;
    QTest::newRow("list rows") << "list" << 14 << false;
    QTest::newRow("window caption") << "caption" << 16 << true;
  }
  void fontsHaveTheirCellHeights() {
    QFETCH(QString, control);
    QFETCH(int, height);
    QFETCH(bool, bold);
    // The list's RowFont is turned into a QFont by MakeFont; the other fonts are read from the
    // widgets as QFonts.
    const QFont font = control == "label"    ? Form1->bsSkinButtonLabel1->CurrentFont()
                       : control == "link"   ? Form1->bsSkinLinkLabel1->CurrentFont()
                       : control == "edit"   ? Form1->bsSkinEdit1->font()
                       : control == "button" ? Form1->bsSkinXFormButton1->font()
                       : control == "list"   ? MakeFont(Form1->bsSkinListBox1->RowFont())
                                             : Form1->bsBusinessSkinForm1->CaptionFont();
    // The skin's Arial, as the system resolves it (to a font with the same metrics), then the
    // program's own font for the characters that one lacks.
    QCOMPARE(font.families(), QStringList({"Liberation Sans", "Brenvik Skin Hei"}));
    // QFontInfo reports the family actually matched, so this fails when the system substitutes
    // another font.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(CellHeight(font), height);
    QCOMPARE(font.bold(), bold);
  }

  // Every Chinese character of the program's own texts is drawn from the font it carries, so they
  // show on a desktop without a Chinese font, and the start maps no large system font for them.
  // A caption given a character that font lacks fails here, by name: the font is cut again with
  // resources/tools/skinfont.py.
  void theProgramsOwnTextsNeedNoSystemFont_data() {
    QTest::addColumn<QString>("name");
    // One row per text: the window caption, the three labels, the Add button and the four menu
    // items.
    for (const char* name : {"window caption", "bsSkinButtonLabel1", "bsSkinButtonLabel2",
                             "bsSkinLinkLabel1", "bsSkinXFormButton1", "N1", "N2", "N3", "N4"})
      QTest::newRow(name) << name;
  }
  void theProgramsOwnTextsNeedNoSystemFont() {
    QFETCH(QString, name);
    QString text;
    QFont font;
    if (name == "window caption") {
      text = Form1->Caption();
      font = Form1->bsBusinessSkinForm1->CaptionFont();
    } else if (auto* label = Form1->findChild<TbsSkinStdLabel*>(name)) {
      text = label->Caption();
      font = label->CurrentFont();
    } else if (name == "bsSkinXFormButton1") {
      text = Form1->bsSkinXFormButton1->Caption();
      font = Form1->bsSkinXFormButton1->font();
    } else {
      auto* item = Form1->findChild<TMenuItem*>(name);
      QVERIFY(item);
      text = item->Caption();
      // Menu items are drawn in the skin's menu-item font, so that font is built from a menu style
      // on the window's skin.
      font = MakeFont(TbsSkinMenuStyle(Form1->bsSkinData1).ItemFont());
    }
    QVERIFY(!text.isEmpty());
    // Laying out one line is enough to shape the whole text into glyph runs, and each run tells
    // which font drew that part.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      const QString family = run.rawFont().familyName();
      // A run from any family other than these two means the system supplied a font for some
      // characters.
      QVERIFY2(family == "Liberation Sans" || SkinFontFamilies().contains(family),
               qPrintable("drawn from the system's " + family + ": " + text));
      // Glyph index 0 is a font's missing-glyph box, so it marks a character that the chosen font
      // cannot draw.
      for (quint32 glyph : run.glyphIndexes()) QVERIFY2(glyph != 0, qPrintable("no glyph in " + text));
      glyphs += static_cast<int>(run.glyphIndexes().size());
    }
    // The glyph count must equal the number of UTF-16 units in the text, one glyph for each
    // character.
    QCOMPARE(glyphs, text.size());
  }

  // The program's own font holds only its own texts' characters: a row of other Chinese text
  // is drawn with a Chinese font of the system, every character with a glyph.
  void chineseRowsAreDrawnWithAChineseFont() {
    const QString row = QStringLiteral("买牛奶和面包");
    // Each character of the row is first shown to be absent from the program's own font, so
    // whatever draws it must be a system font.
    for (QChar c : row) QVERIFY(!QRawFont::fromFont(QFont(SkinFontFamilies().value(0))).supportsCharacter(c));
    QTextLayout layout(row, MakeFont(Form1->bsSkinListBox1->RowFont()));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool chinese = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      const QString family = run.rawFont().familyName();
      // At least one run must come from a family that supports Simplified Chinese.
      chinese = chinese ||
                QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
      for (quint32 glyph : run.glyphIndexes()) QVERIFY2(glyph != 0, "a character without a glyph");
    }
    QVERIFY(chinese);
  }

  void theCaptionIsWhiteWhenActiveAndSilverWhenNot() {
    TbsBusinessSkinForm* frame = Form1->bsBusinessSkinForm1;
    QVERIFY(Form1->isActiveWindow());
    QCOMPARE(frame->CaptionColor(), QColor(255, 255, 255));
    // Activating another top-level window makes the main window inactive, and its caption must
    // then turn silver (192, 192, 192).
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(frame->CaptionColor(), QColor(192, 192, 192));
  }

  // Without the caption and menu-item entries, the caption of an inactive window is drawn in the
  // button-shadow colour and menu items in the window-text colour. The palette gets colours of
  // its own so that the drawn pixels tell which role was used.
  void fallBackColoursAreDrawn_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("inactive caption") << "caption";
    QTest::newRow("menu item") << "menuitem";
  }
  void fallBackColoursAreDrawn() {
    QFETCH(QString, entry);
    // The application palette is saved and put back before the pixels are counted, so later tests
    // keep the default colours.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    // Magenta marks the role that should be drawn and green the roles that must not be, so the
    // drawn pixels show which role was used.
    const QColor wanted(200, 0, 200);
    const QColor wrong(0, 160, 0);
    if (entry == "caption") {
      // For the inactive caption the wanted role is Dark, the button-shadow colour; Shadow and
      // ButtonText are the wrong ones.
      palette.setColor(QPalette::Dark, wanted);
      palette.setColor(QPalette::Shadow, wrong);
      palette.setColor(QPalette::ButtonText, wrong);
    } else {
      palette.setColor(QPalette::WindowText, wanted);
      palette.setColor(QPalette::ButtonText, wrong);
      palette.setColor(QPalette::Text, wrong);
    }
    QApplication::setPalette(palette);
    Form1->bsSkinData1->LoadCompressed(SkinWithout(entry));

    QImage image;
    QWidget other;
    if (entry == "caption") {
      other.show();
      other.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&other));
      // Only the top 27 rows of the window are grabbed, where the caption is drawn.
      image = Form1->grab(QRect(0, 0, Form1->width(), 27)).toImage();
    } else {
      // The pending list's menu is grabbed while it is open, then closed.
      RightClick(Form1->bsSkinListBox1->RowArea()->viewport(), QPoint(30, 30));
      QMenu* menu = OpenPopup();
      QVERIFY(menu);
      image = menu->grab().toImage();
      CloseOpenPopups();
    }
    QApplication::setPalette(saved);
    // Counts the pixels whose red, green and blue differences from the colour add up to less than
    // 60; for example (190, 10, 210) is 30 from (200, 0, 200) and counts.
    auto near = [&](const QColor& c) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor p = image.pixelColor(x, y);
          n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                   std::abs(p.blue() - c.blue()) < 60;
        }
      return n;
    };
    // More than ten near pixels shows that the wanted role was drawn, and none near the wrong
    // colour shows that no other role was; the count is the failure message.
    QVERIFY2(near(wanted) > 10, qPrintable(QString::number(near(wanted))));
    QCOMPARE(near(wrong), 0);
  }

  void colorsOfTheSkinTable() {
    QCOMPARE(Form1->bsSkinXFormButton1->CurrentFontColor(), QColor(0, 0, 0));
    // The button's text stays black while the button is held down as well.
    QTest::mousePress(Form1->bsSkinXFormButton1, Qt::LeftButton);
    QCOMPARE(Form1->bsSkinXFormButton1->CurrentFontColor(), QColor(0, 0, 0));
    QTest::mouseRelease(Form1->bsSkinXFormButton1, Qt::LeftButton);
    QCOMPARE(Form1->bsSkinListBox1->RowFont().color, QColor(0, 0, 0));
    QCOMPARE(Form1->bsSkinListBox1->SelectedFontColor(), QColor(0, 0, 0));
    QCOMPARE(Form1->bsSkinEdit1->palette().color(QPalette::Text), QColor(0, 0, 0));
  }

  void theLinkIsUnderlinedAtTheTopLeftWithTheHand() {
    TbsSkinLinkLabel* link = Form1->bsSkinLinkLabel1;
    QVERIFY(link->UseUnderLine());
    QVERIFY(link->CurrentFont().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // The text starts at the label's left edge: the leftmost dark pixel is in the first columns.
    const QImage image = link->grab().toImage();
    int left = image.width();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) left = std::min(left, x);
    QVERIFY(left <= 2);
  }

  void allThreeMenusLookAlike() {
    QList<const TbsSkinMenuStyle*> styles;
    // Each list gets a row, so that its right click lands on a row.
    SetRows(Form1->bsSkinListBox1, {"a"});
    SetRows(Form1->bsSkinListBox2, {"b"});
    // Both lists' menus and the entry box's menu are opened, their skin styles collected and the
    // menus closed; all three must share the window's skin and menu metrics.
    for (TbsSkinListBox* list : {Form1->bsSkinListBox1, Form1->bsSkinListBox2}) {
      RightClick(list->RowArea()->viewport(), RowCenter(list, 0));
      auto* menu = qobject_cast<TbsSkinMenu*>(OpenPopup());
      QVERIFY(menu);
      styles << menu->SkinStyle();
      CloseOpenPopups();
    }
    auto* editMenu = qobject_cast<TbsSkinMenu*>(openEditMenu(QContextMenuEvent::Mouse));
    QVERIFY(editMenu);
    styles << editMenu->SkinStyle();
    QCOMPARE(Form1->bsSkinPopupMenu1->SkinData(), Form1->bsSkinData1);
    for (const TbsSkinMenuStyle* style : styles) {
      QCOMPARE(style->SkinData(), Form1->bsSkinData1);
      QCOMPARE(style->ItemHeight(), 20);
      QCOMPARE(style->ItemFont().family, QStringLiteral("Arial"));
      QCOMPARE(style->ItemFont().height, 14);
      QCOMPARE(style->ItemFont().color, QColor(0, 0, 0));
    }
  }

  void entryBoxMenuItemsAreEnabledWhenTheyCanAct_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("select");  // "none", "part", "all"
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("empty box, empty clipboard") << "" << "none" << "" << QStringList{};
    // Undo is enabled only after typing, Select All only while some text is unselected, and Paste
    // only when the clipboard holds text.
    QTest::newRow("typed text") << "abc" << "none" << "" << QStringList{"Undo", "Select All"};
    QTest::newRow("part selected") << "abc" << "part" << ""
                                   << QStringList{"Undo", "Cut", "Copy", "Delete", "Select All"};
    QTest::newRow("all selected") << "abc" << "all" << ""
                                  << QStringList{"Undo", "Cut", "Copy", "Delete"};
    QTest::newRow("text in the clipboard") << "" << "none" << "paste me" << QStringList{"Paste"};
  }
  void entryBoxMenuItemsAreEnabledWhenTheyCanAct() {
    QFETCH(QString, text);
    QFETCH(QString, select);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, enabled);
    if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
    Type(text);
    // setSelection(0, 1) selects only the first character and leaves the rest unselected.
    if (select == "part") Form1->bsSkinEdit1->setSelection(0, 1);
    if (select == "all") Form1->bsSkinEdit1->selectAll();
    QMenu* menu = openEditMenu(QContextMenuEvent::Mouse);
    QVERIFY(menu);
    QCOMPARE(ItemTexts(menu),
             (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
    QStringList on;
    const auto items = enabledItems(menu);
    for (const char* item : {"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"})
      if (items.value(item)) on << item;
    QCOMPARE(on, enabled);
  }

  void entryBoxMenuActsOnTheTextAndTheClipboard() {
    Type("hello world");
    // Selects the six characters "hello " with the trailing space, so Cut leaves "world".
    Form1->bsSkinEdit1->setSelection(0, 6);
    openEditMenu(QContextMenuEvent::Mouse);
    ChooseItem("Cut");
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("world"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello "));
    // Choosing an item closes the menu, so the focus is put back on the box and the cursor at its
    // end before Paste appends, giving "worldhello ".
    Form1->bsSkinEdit1->setFocus();
    Form1->bsSkinEdit1->end(false);
    openEditMenu(QContextMenuEvent::Mouse);
    ChooseItem("Paste");
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("worldhello "));
    openEditMenu(QContextMenuEvent::Mouse);
    // Undo reverts only the paste, which leaves "world".
    ChooseItem("Undo");
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("world"));
    openEditMenu(QContextMenuEvent::Mouse);
    ChooseItem("Select All");
    QCOMPARE(Form1->bsSkinEdit1->selectedText(), QStringLiteral("world"));
    openEditMenu(QContextMenuEvent::Mouse);
    ChooseItem("Delete");
    QCOMPARE(Form1->bsSkinEdit1->text(), QString());
  }

  void entryBoxMenuOpensAtThePointerOrAtTheCentre() {
    QMenu* menu = openEditMenu(QContextMenuEvent::Mouse, QPoint(30, 6));
    QVERIFY(menu);
    // A mouse request opens the menu at the pointer's global position, here (30, 6) in the box.
    QCOMPARE(menu->pos(), Form1->bsSkinEdit1->mapToGlobal(QPoint(30, 6)));
    CloseOpenPopups();
    // A keyboard request opens the menu at the centre of the box.
    menu = openEditMenu(QContextMenuEvent::Keyboard);
    QVERIFY(menu);
    QCOMPARE(menu->pos(), Form1->bsSkinEdit1->mapToGlobal(Form1->bsSkinEdit1->rect().center()));
    CloseOpenPopups();
    // The window is activated again once the popup closes, since the offscreen platform may leave
    // no window active, and a key reaches nothing then.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->bsSkinEdit1->setFocus();
    // Shift+F10 must also open the menu at the centre of the box.
    Press(Qt::Key_F10, Qt::ShiftModifier);
    menu = OpenPopup();
    QVERIFY(menu);
    QCOMPARE(menu->pos(), Form1->bsSkinEdit1->mapToGlobal(Form1->bsSkinEdit1->rect().center()));
  }

  void everyMenuIsAnAccessiblePopupMenuWhileOpen_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");  // "-" a separator, "(x)" a disabled item
    QTest::newRow("pending list") << "pending" << QStringList{texts::kComplete, texts::kDelete};
    QTest::newRow("completed list") << "completed" << QStringList{texts::kReopen, texts::kDelete};
    // With only "typed" in the box and an empty clipboard, only Undo and Select All are enabled.
    QTest::newRow("entry box") << "entry"
                               << QStringList{"Undo", "-", "(Cut)", "(Copy)", "(Paste)", "(Delete)",
                                              "-", "Select All"};
    QTest::newRow("system menu") << "system"
                                 << QStringList{"Minimize", "Maximize", "Roll up", "-", "Close"};
  }
  void everyMenuIsAnAccessiblePopupMenuWhileOpen() {
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    SetRows(Form1->bsSkinListBox1, {"a"});
    SetRows(Form1->bsSkinListBox2, {"b"});
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    // The number of the application's accessible children before the menu opens; the popup is
    // expected as the next child.
    const int windows = app->childCount();
    if (menu == "pending") {
      RightClick(Form1->bsSkinListBox1->RowArea()->viewport(), QPoint(5, 5));
    } else if (menu == "completed") {
      RightClick(Form1->bsSkinListBox2->RowArea()->viewport(), QPoint(5, 5));
    } else if (menu == "entry") {
      Type("typed");
      openEditMenu(QContextMenuEvent::Mouse);
    } else {
      // The system menu opens from a click on the caption's system-menu button.
      QTest::mouseClick(Form1->bsBusinessSkinForm1->CaptionButton(TbsSkinCaptionButton::SystemMenu),
                        Qt::LeftButton);
    }
    QMenu* open = OpenPopup();
    QVERIFY(open);
    // The open menu is one of the application's children, and knows it.
    QCOMPARE(app->childCount(), windows + 1);
    QAccessibleInterface* popup = app->child(windows);
    QCOMPARE(popup->object(), open);
    QCOMPARE(popup->role(), QAccessible::PopupMenu);
    QCOMPARE(popup->parent(), app);
    QCOMPARE(app->indexOfChild(popup), windows);
    QStringList seen;
    // Each item must point back to the popup at its own index, be a menu item or a separator, and
    // offer a press action exactly when it is enabled.
    for (int i = 0; i < popup->childCount(); ++i) {
      QAccessibleInterface* item = popup->child(i);
      QCOMPARE(item->parent(), popup);
      QCOMPARE(popup->indexOfChild(item), i);
      const bool enabled = !item->state().disabled;
      const bool pressable = item->actionInterface() &&
                             item->actionInterface()->actionNames().contains(
                                 QAccessibleActionInterface::pressAction());
      if (item->role() == QAccessible::Separator) {
        seen << "-";
        continue;
      }
      QCOMPARE(item->role(), QAccessible::MenuItem);
      QCOMPARE(pressable, enabled);
      seen << (enabled ? item->text(QAccessible::Name) : "(" + item->text(QAccessible::Name) + ")");
    }
    QCOMPARE(seen, items);
    CloseOpenPopups();
    // Once closed, the popup leaves the accessible tree and the earlier child count returns.
    QTRY_COMPARE(app->childCount(), windows);
  }

  void pressingAnAccessibleMenuItemChoosesItOnceTheCallHasReturned() {
    SetRows(Form1->bsSkinListBox1, {"a", "b"});
    // Row 1, "b", is selected before the menu opens, and the delete must act on it even though the
    // right click lands on row 0.
    ClickRow(Form1->bsSkinListBox1, 1);
    RightClick(Form1->bsSkinListBox1->RowArea()->viewport(), QPoint(5, 5));
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(OpenPopup());
    QVERIFY(popup);
    // Child 1 of the pending list's menu is its delete item, after the complete item.
    QAccessibleInterface* remove = popup->child(1);
    QCOMPARE(remove->text(QAccessible::Name), texts::kDelete);
    remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The assistive technology's call has returned before anything happens.
    QVERIFY(OpenPopup());
    QCOMPARE(Rows(Form1->bsSkinListBox1), (QStringList{"a", "b"}));
    // Then the menu closes and the item runs, on the row selected before the menu opened.
    QTRY_VERIFY(!OpenPopup());
    QTRY_COMPARE(Rows(Form1->bsSkinListBox1), QStringList{"a"});
    // Deleting through the menu shows no message box.
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void theEntryBoxTakesInputMethodText() {
    QInputMethodEvent preedit(QStringLiteral("mai"), {});
    QApplication::sendEvent(Form1->bsSkinEdit1, &preedit);
    QCOMPARE(Form1->bsSkinEdit1->text(), QString());  // composing, not yet text
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("买牛奶"));
    QApplication::sendEvent(Form1->bsSkinEdit1, &commit);
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("买牛奶"));
    QVERIFY(Form1->bsSkinEdit1->testAttribute(Qt::WA_InputMethodEnabled));
  }

  void theInputMethodFollowsTheEntryBoxsFocus_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("wishes");  // after the one of the window's first activation
    const QString request = QStringLiteral("request 中文 (简体) - 全拼");
    // Moving the focus inside the window to a list releases the input method, and coming back to
    // the box requests it again.
    QTest::newRow("nothing more") << QStringList{} << QStringList{};
    QTest::newRow("a click on a list, then on the box")
        << QStringList{"click row", "click box"} << QStringList{"release", request};
    QTest::newRow("Tab away and back")
        << QStringList{"tab", "backtab"} << QStringList{"release", request};
    // Clicking Add and opening either menu from the box leave the focus where it was, so nothing
    // is released or requested.
    QTest::newRow("the Add button keeps the focus") << QStringList{"click add"} << QStringList{};
    QTest::newRow("the box's own menu") << QStringList{"box menu", "close menu"} << QStringList{};
    QTest::newRow("a list's menu opened from the box")
        << QStringList{"list menu", "close menu"} << QStringList{};
    QTest::newRow("another program's window, then this one again")
        << QStringList{"other window", "this window"} << QStringList{request};
    // Leaving the window while a list has the focus releases the input method, and coming back to
    // the list requests nothing.
    QTest::newRow("another program's window while a list has the focus")
        << QStringList{"click row", "other window", "this window"} << QStringList{"release"};
  }
  void theInputMethodFollowsTheEntryBoxsFocus() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, wishes);
    SetRows(Form1->bsSkinListBox1, {"a"});
    // The input methods were looked up while the window was created, and its first activation
    // asked for the box's.
    QCOMPARE(inputMethods_->wishes,
             (QStringList{QStringLiteral("prepare"), QStringLiteral("request 中文 (简体) - 全拼")}));
    // Cleared so that only the calls caused by the steps are compared.
    inputMethods_->wishes.clear();
    // A second top-level widget stands for another program's window; it is shown only when a step
    // needs it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    for (const QString& step : steps) {
      if (step == "click row") {
        ClickRow(Form1->bsSkinListBox1, 0);
      } else if (step == "click box") {
        QTest::mouseClick(Form1->bsSkinEdit1, Qt::LeftButton);
      } else if (step == "tab") {
        Press(Qt::Key_Tab);
      } else if (step == "backtab") {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
      } else if (step == "click add") {
        QTest::mouseClick(Form1->bsSkinXFormButton1, Qt::LeftButton);
      } else if (step == "box menu") {
        QVERIFY(openEditMenu(QContextMenuEvent::Mouse));
      } else if (step == "list menu") {
        RightClick(Form1->bsSkinListBox1->RowArea()->viewport(), QPoint(5, 5));
        QVERIFY(OpenPopup());
      } else if (step == "close menu") {
        // Escape goes to the open popup; the wait covers its close.
        Press(Qt::Key_Escape);
        QTRY_VERIFY(!OpenPopup());
      } else if (step == "other window") {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
      } else if (step == "this window") {
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
      }
    }
    QCOMPARE(inputMethods_->wishes, wishes);
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void theLinkStartsTheExplorerOncePerClick() {
    // The point (10, 7) lies on the link's text; each full click makes one launch with the show
    // value 5.
    QTest::mouseClick(Form1->bsSkinLinkLabel1, Qt::LeftButton, {}, QPoint(10, 7));
    QCOMPARE(launches_.size(), std::size_t(1));
    QCOMPARE(launches_[0].first, std::string("explorer.exe  http://tamsel.example.com/"));
    QCOMPARE(launches_[0].second, 5u);
    QTest::mouseClick(Form1->bsSkinLinkLabel1, Qt::LeftButton, {}, QPoint(10, 7));
    QCOMPARE(launches_.size(), std::size_t(2));
    // Pressed on the link, released elsewhere: no click.
    QTest::mousePress(Form1->bsSkinLinkLabel1, Qt::LeftButton, {}, QPoint(10, 7));
    QTest::mouseRelease(Form1->bsSkinLinkLabel1, Qt::LeftButton, {}, QPoint(10, 40));
    QCOMPARE(launches_.size(), std::size_t(2));
  }

  void aFailedStartShowsNothing() {
    // The hook now returns 2, a failed start; the click must still show no message box and leave
    // the focus on the entry box.
    SetWinExecHookForTesting([](const std::string&, unsigned) { return 2u; });
    QTest::mouseClick(Form1->bsSkinLinkLabel1, Qt::LeftButton, {}, QPoint(10, 7));
    QVERIFY(boxes_->Boxes().isEmpty());
    QCOMPARE(QApplication::focusWidget(), Form1->bsSkinEdit1);
  }

  void theProgramsIconHasEightSizes() {
    // It is made once the window has drawn its first frame, so that a start does not wait for it.
    QTRY_VERIFY(!QApplication::windowIcon().isNull());
    const QIcon icon = QApplication::windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    // Sorted by width, so the comparison does not depend on the order in which the icon lists its
    // sizes.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {72, 72},
                                  {96, 96}, {128, 128}}));
    for (QSize size : sizes) {
      // Each size must render as a 32-bit image with an alpha channel.
      const QImage image = icon.pixmap(size).toImage();
      QVERIFY(image.hasAlphaChannel());
      QCOMPARE(image.depth(), 32);
    }
  }
};

// Expands to a main that selects the offscreen platform, creates the application, sets its
// identity, skin font and title, then runs this class under qExec.
BRENVIK_GUI_TEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
