// The floor of the whole-program benchmark: the least a Qt Widgets program does to show a window
// of the main window's size and place, frameless, and to end on Alt+F4 where no window manager
// runs. Nothing else: no text, no pictures, no files.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

class EmptyWindow : public QWidget {
 public:
  EmptyWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
      close();
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  EmptyWindow window;
  window.setGeometry(192, 107, 624, 546);
  window.show();
  // As the program does: without a window manager nobody activates a new window.
  window.activateWindow();
  return application.exec();
}
