// Another program's window for the end-to-end tests: one line of text, shown in its title so
// that a test can read what was typed into it, and whether the window is active.
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

class Peer : public QWidget {
 public:
  Peer() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, this, [this] { ShowState(); });
    resize(300, 60);
    ShowState();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) ShowState();
  }

 private:
  void ShowState() {
    const QString state = isActiveWindow() ? QStringLiteral("active") : QStringLiteral("inactive");
    setWindowTitle(QStringLiteral("peer %1:%2").arg(state, edit_->text()));
  }

  QLineEdit* edit_ = new QLineEdit(this);
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Peer peer;
  peer.move(700, 700);
  peer.show();
  return app.exec();
}
