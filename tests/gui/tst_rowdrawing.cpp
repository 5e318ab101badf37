// How the lists draw their rows: a row of any length is decoded only as far as it can show, and a
// row that cannot be drawn is reported in the error message box after the paint, never an abort.
#include <QAccessible>
#include <QApplication>
#include <new>

#include "harness.h"
#include "platform/forms/ansi.h"
#include "platform/system/codepage.h"
#include "platform/system/tickcount.h"

namespace {

constexpr std::size_t kLongRow = 100'000'000;

// A row of about that many bytes: the pattern over and over, never cut inside a character.
std::string Repeated(const std::string& pattern, std::size_t bytes) {
  std::string row;
  row.reserve(bytes + pattern.size());
  while (row.size() < bytes) row += pattern;
  return row;
}

QImage RowPixels(TbsSkinListBox* list, int row) {
  QWidget* viewport = list->RowArea()->viewport();
  return viewport->grab(list->RowArea()->RowRect(row)).toImage();
}

// Whether anything but the list's background shows in the row.
bool HasInk(TbsSkinListBox* list, int row) {
  const QImage pixels = RowPixels(list, row);
  const QRgb background = list->RowArea()->palette().color(QPalette::Base).rgb();
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x)
      if (pixels.pixel(x, y) != background) return true;
  return false;
}

}  // namespace

class RowDrawingTest : public QObject {
  Q_OBJECT

 private:
  TbsSkinListBox* pending() { return Form1->bsSkinListBox1; }
  TbsSkinListBox* completed() { return Form1->bsSkinListBox2; }

  std::uint64_t now_ = 100000;
  MessageBoxRecorder* boxes_ = nullptr;

 private Q_SLOTS:
  void init() {
    SetTickCountSource([this] { return now_; });
    boxes_ = new MessageBoxRecorder;
    OpenMainWindow();
  }
  void cleanup() {
    SetRowDrawFaultForTesting({});
    CloseMainWindow();
    delete boxes_;
    SetTickCountSource({});
  }

  void aLongRowShowsWhatItsWholeTextWould_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Latin") << "The quick brown fox jumps over 13 lazy dogs. "
                           << "the q";
    QTest::newRow("Chinese") << "给妈妈打电话，买牛奶。"
                             << "给妈";
  }
  void aLongRowShowsWhatItsWholeTextWould() {
    QFETCH(QString, pattern);
    QFETCH(QString, typed);
    // Memory is short: no allocation of a megabyte succeeds, yet the row draws.
    SetRowDrawFaultForTesting([](int, std::size_t bytes) {
      if (bytes > 1'000'000) throw std::bad_alloc();
    });
    const std::string row = Repeated(ToAnsi(pattern).value(), kLongRow);
    // The same text cut short, but still far wider than the list: drawn whole, it shows what
    // the long row must show.
    const std::string_view head(row.data(), CharPrefixSize(row, 2000));
    TStrings& rows = completed()->Items();
    rows.Add("zebra");
    rows.Add(row);
    rows.Add(head);

    const QString shown = completed()->RowArea()->ShownText(1);
    QVERIFY(FromAnsi(row.substr(0, 4000)).startsWith(shown));
    QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    QVERIFY(shown.size() < 4000);
    QCOMPARE(completed()->RowArea()->ShownText(2), FromAnsi(head));
    QVERIFY(HasInk(completed(), 1));
    QCOMPARE(RowPixels(completed(), 1), RowPixels(completed(), 2));

    // Assistive technology reads what is shown.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(completed()->RowArea());
    QVERIFY(list);
    QCOMPARE(list->child(1)->text(QAccessible::Name), shown);

    // Type-ahead compares the start of the row.
    completed()->RowArea()->setFocus();
    Type(typed);
    QCOMPARE(completed()->ItemIndex(), 1);
    QCoreApplication::processEvents();
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void aRowThatCannotBeDrawnIsReportedAfterThePaint() {
    SetRows(pending(), {"first", "second", "third"});
    SetRowDrawFaultForTesting([](int row, std::size_t) {
      if (row == 1) throw std::bad_alloc();
    });
    QWidget* viewport = pending()->RowArea()->viewport();
    viewport->repaint();
    // Not in the middle of the paint: the box comes once the paint is over.
    QVERIFY(boxes_->Boxes().isEmpty());
    QTRY_COMPARE(boxes_->Texts(), QStringList{"Out of memory."});
    QCOMPARE(boxes_->Boxes().first().caption, QStringLiteral("Brenvik"));
    QCOMPARE(boxes_->Boxes().first().icon, QMessageBox::Critical);
    // The other rows are drawn; the failing one is left blank.
    QVERIFY(HasInk(pending(), 0));
    QVERIFY(!HasInk(pending(), 1));
    QVERIFY(HasInk(pending(), 2));

    // While it keeps failing, repaints show no box after box.
    viewport->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(boxes_->Boxes().size(), 1);

    // Once it draws again, the list is whole, and a later failure is reported anew.
    SetRowDrawFaultForTesting({});
    viewport->repaint();
    QVERIFY(HasInk(pending(), 1));
    SetRowDrawFaultForTesting([](int, std::size_t) { throw std::bad_alloc(); });
    viewport->repaint();
    QTRY_COMPARE(boxes_->Boxes().size(), 2);

    // The window goes on working.
    SetRowDrawFaultForTesting({});
    Form1->bsSkinEdit1->setText("fourth");
    QTest::mouseClick(Form1->bsSkinXFormButton1, Qt::LeftButton);
    QCOMPARE(Rows(pending()).last(), QStringLiteral("fourth"));
    QVERIFY(Form1->isVisible());
  }
};

BRENVIK_GUI_TEST_MAIN(RowDrawingTest)
#include "tst_rowdrawing.moc"
