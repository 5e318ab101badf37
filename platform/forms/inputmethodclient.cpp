#include "inputmethodclient.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/inputmethods.h"

namespace {

const QString kIBusService = QStringLiteral("org.freedesktop.IBus");
const QString kIBusPath = QStringLiteral("/org/freedesktop/IBus");
const QString kFcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString kFcitxPath = QStringLiteral("/controller");
const QString kFcitxController = QStringLiteral("org.fcitx.Fcitx.Controller1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// What IBus itself falls back to when nobody chose an engine.
const std::string kIBusDefaultEngine = "xkb:us::eng";

QVariant Unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

// An engine description as IBus sends it: a structure of its type name, attachments, name, long
// name and more.
std::optional<TInputMethodEngine> IBusEngine(const QVariant& value) {
  const QVariant content = Unwrapped(value);
  if (content.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = content.value<QDBusArgument>();
  if (argument.currentType() != QDBusArgument::StructureType) return std::nullopt;
  QString type, name, longName;
  QVariantMap attachments;
  argument.beginStructure();
  argument >> type >> attachments >> name >> longName;
  argument.endStructure();
  if (type != QLatin1String("IBusEngineDesc") || name.isEmpty()) return std::nullopt;
  return TInputMethodEngine{name.toStdString(), longName.toStdString(), {}};
}

bool Answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

std::vector<TInputMethodEngine> IBusEngines(const QVariant& value) {
  std::vector<TInputMethodEngine> engines;
  const QVariant content = Unwrapped(value);
  if (content.userType() != qMetaTypeId<QDBusArgument>()) return engines;
  const QDBusArgument argument = content.value<QDBusArgument>();
  if (argument.currentType() != QDBusArgument::ArrayType) return engines;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant element;
    argument >> element;
    if (auto engine = IBusEngine(element.variant())) engines.push_back(*std::move(engine));
  }
  argument.endArray();
  return engines;
}

// Fcitx 5's input methods: (unique name, name, native name, icon, label, language, configurable).
std::vector<TInputMethodEngine> FcitxInputMethods(const QVariant& value) {
  std::vector<TInputMethodEngine> engines;
  if (value.userType() != qMetaTypeId<QDBusArgument>()) return engines;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    QString id, name, nativeName, icon, label, language;
    bool configurable = false;
    argument.beginStructure();
    argument >> id >> name >> nativeName >> icon >> label >> language >> configurable;
    argument.endStructure();
    engines.push_back({id.toStdString(), name.toStdString(), nativeName.toStdString()});
  }
  argument.endArray();
  return engines;
}

// The items of an input-method group: (name, layout), the first being the group's layout that
// an input context without an active input method types with.
std::vector<std::string> FcitxGroupItems(const QVariant& value) {
  std::vector<std::string> items;
  if (value.userType() != qMetaTypeId<QDBusArgument>()) return items;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    QString name, layout;
    argument.beginStructure();
    argument >> name >> layout;
    argument.endStructure();
    items.push_back(name.toStdString());
  }
  argument.endArray();
  return items;
}

class TDBusInputMethodClient : public QObject, public TInputMethodClient {
  Q_OBJECT

 public:
  explicit TDBusInputMethodClient(QObject* parent) : QObject(parent) {}

  void Prepare() override {
    if (prepared_) return;
    prepared_ = true;
    if (!DoubleByteSystem()) return;
    switch (NamedInputMethodFramework()) {
      case TInputMethodFramework::IBus:
        if (const QString address = QString::fromStdString(IBusAddress()); !address.isEmpty()) {
          framework_ = TInputMethodFramework::IBus;
          OpenIBus(address);
        }
        break;
      case TInputMethodFramework::Fcitx5: {
        // Fcitx's Qt front end delivers our typing over a session-bus connection of this name.
        // Asking over the same connection keeps each switch behind the input context's own
        // focus change, and lets us hear what Fcitx tells that context.
        const QDBusConnection frontEnd(QStringLiteral("fcitx"));
        if (!frontEnd.isConnected()) break;
        framework_ = TInputMethodFramework::Fcitx5;
        bus_ = frontEnd;
        // Fcitx tells an input context its input method when the context gains the focus. Until
        // it has told ours, a switch would reach whichever program's context it saw last, and
        // nothing is asked of it. Qt D-Bus offers signals of any object path only by slot name.
        bus_.connect(QString(), QString(), QStringLiteral("org.fcitx.Fcitx.InputContext1"),
                     QStringLiteral("CurrentIM"), this, SLOT(InputContextFocused()));
        break;
      }
      case TInputMethodFramework::None:
        break;
    }
  }

  void Request(const QString& name) override {
    wish_ = Wish::Request;
    wishedName_ = name.toStdString();
    Apply();
  }

  void Release() override {
    wish_ = Wish::Release;
    Apply();
  }

 private Q_SLOTS:
  void InputContextFocused() {
    if (contextFocused_) return;
    contextFocused_ = true;
    FindFcitxInputMethods();
  }

 private:
  enum class Wish { None, Request, Release };

  // Opening a bus waits for its answer; a framework that hangs must not hang the window with it.
  void OpenIBus(const QString& address) {
    auto opened = std::make_shared<QDBusConnection>(QString());
    QThread* thread = QThread::create(
        [address, opened] { *opened = QDBusConnection::connectToBus(address, "brenvik-ibus"); });
    connect(thread, &QThread::finished, this, [this, opened] {
      if (!opened->isConnected()) return;
      bus_ = *opened;
      FindIBusEngines();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
  }

  // Calls a method and hands its answer, a reply or an error, to done. Calls on one connection
  // reach the framework in the order they were made.
  void Call(const QString& service, const QString& path, const QString& interface,
            const QString& method, const QVariantList& arguments,
            std::function<void(const QDBusMessage&)> done = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Never start a framework that does not run.
    message.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done](QDBusPendingCallWatcher* finished) {
              finished->deleteLater();
              if (done) done(finished->reply());
            });
  }

  void CallIBus(const QString& method, const QVariantList& arguments,
                std::function<void(const QDBusMessage&)> done = {}) {
    Call(kIBusService, kIBusPath, kIBusService, method, arguments, std::move(done));
  }

  void CallFcitx(const QString& method, const QVariantList& arguments,
                 std::function<void(const QDBusMessage&)> done = {}) {
    Call(kFcitxService, kFcitxPath, kFcitxController, method, arguments, std::move(done));
  }

  // The engine in use now, the user's engines and the installed engines that stand for an input
  // method of the original system.
  void FindIBusEngines() {
    auto answers = std::make_shared<int>(0);
    auto answered = [this, answers] {
      if (++*answers < 3) return;
      // Where nobody chose an engine yet, a new input context gets IBus's own first choice.
      if (startup_.empty()) startup_ = userEngines_.empty() ? kIBusDefaultEngine : userEngines_[0];
      Ready();
    };
    auto property = [this](const QString& name, std::function<void(const QDBusMessage&)> done) {
      Call(kIBusService, kIBusPath, kProperties, QStringLiteral("Get"), {kIBusService, name},
           std::move(done));
    };
    property(QStringLiteral("GlobalEngine"), [this, answered](const QDBusMessage& reply) {
      if (Answered(reply))
        if (auto engine = IBusEngine(reply.arguments().value(0))) startup_ = engine->id;
      answered();
    });
    property(QStringLiteral("ActiveEngines"), [this, answered](const QDBusMessage& reply) {
      if (Answered(reply)) {
        for (TInputMethodEngine& engine : IBusEngines(reply.arguments().value(0))) {
          userEngines_.push_back(engine.id);
          installed_.push_back(std::move(engine));
        }
      }
      answered();
    });
    QStringList ids;
    for (const std::string& id : EquivalentIds(TInputMethodFramework::IBus))
      ids << QString::fromStdString(id);
    CallIBus(QStringLiteral("GetEnginesByNames"), {ids},
             [this, answered](const QDBusMessage& reply) {
               if (Answered(reply))
                 for (TInputMethodEngine& engine : IBusEngines(reply.arguments().value(0)))
                   installed_.push_back(std::move(engine));
               answered();
             });
  }

  // The current group's input methods, its first one being the layout of an input context whose
  // input method is off, with the names Fcitx shows for them.
  void FindFcitxInputMethods() {
    CallFcitx(QStringLiteral("AvailableInputMethods"), {}, [this](const QDBusMessage& reply) {
      if (!Answered(reply)) return;
      available_ = FcitxInputMethods(reply.arguments().value(0));
      CallFcitx(QStringLiteral("CurrentInputMethodGroup"), {}, [this](const QDBusMessage& reply) {
        if (!Answered(reply)) return;
        CallFcitx(QStringLiteral("InputMethodGroupInfo"), {reply.arguments().value(0)},
                  [this](const QDBusMessage& reply) {
                    if (Answered(reply))
                      FcitxGroupFound(FcitxGroupItems(reply.arguments().value(1)));
                  });
      });
    });
  }

  void FcitxGroupFound(const std::vector<std::string>& items) {
    if (items.empty()) return;
    startup_ = items[0];
    for (const std::string& id : items) {
      TInputMethodEngine engine{id, {}, {}};
      for (const TInputMethodEngine& known : available_)
        if (known.id == id) engine = known;
      installed_.push_back(engine);
    }
    Ready();
  }

  void Ready() {
    ready_ = true;
    Apply();
  }

  void Apply() {
    if (!ready_ || wish_ == Wish::None) return;
    std::string target = startup_;
    if (wish_ == Wish::Request) {
      if (auto match = MatchInputMethod(framework_, installed_, wishedName_)) {
        if (*match == startup_) {
          wish_ = Wish::None;
          return;
        }
        target = *match;
      }
    }
    wish_ = Wish::None;
    if (framework_ == TInputMethodFramework::IBus)
      CallIBus(QStringLiteral("SetGlobalEngine"), {QString::fromStdString(target)});
    else if (framework_ == TInputMethodFramework::Fcitx5)
      SwitchFcitx(QString::fromStdString(target));
  }

  // Fcitx switches the input context that has the focus, the window's own: activating and
  // deactivating touch that context alone. An input context whose input method is off types with
  // the group's first item, the start-up layout; an active one with the group's default input
  // method, which is set (for every context) only where it is not the wanted one already.
  void SwitchFcitx(const QString& target) {
    const quint64 switching = ++switches_;
    const bool off = target.toStdString() == startup_;
    // A round trip first: by its answer Fcitx has also seen the focus change that the front end
    // sent for the input context before this switch was asked for.
    Call(kFcitxService, kFcitxPath, QStringLiteral("org.freedesktop.DBus.Peer"),
         QStringLiteral("Ping"), {}, [this, switching, off, target](const QDBusMessage& reply) {
           if (!Answered(reply) || switching != switches_) return;
           if (off) {
             CallFcitx(QStringLiteral("Deactivate"), {});
             return;
           }
           CallFcitx(QStringLiteral("Activate"), {});
           CallFcitx(QStringLiteral("CurrentInputMethod"), {},
                     [this, switching, target](const QDBusMessage& reply) {
                       if (Answered(reply) && switching == switches_ &&
                           reply.arguments().value(0).toString() != target)
                         CallFcitx(QStringLiteral("SetCurrentIM"), {target});
                     });
         });
  }

  bool prepared_ = false;
  bool ready_ = false;
  TInputMethodFramework framework_ = TInputMethodFramework::None;
  QDBusConnection bus_{QString()};
  std::string startup_;
  std::vector<std::string> userEngines_;
  std::vector<TInputMethodEngine> available_;
  std::vector<TInputMethodEngine> installed_;
  Wish wish_ = Wish::None;
  std::string wishedName_;
  quint64 switches_ = 0;
  bool contextFocused_ = false;
};

TInputMethodClient* testing = nullptr;

}  // namespace

TInputMethodClient& InputMethodClient() {
  if (testing) return *testing;
  static QPointer<TDBusInputMethodClient> client;
  if (!client) client = new TDBusInputMethodClient(QCoreApplication::instance());
  return *client;
}

void SetInputMethodClientForTesting(TInputMethodClient* client) { testing = client; }

#include "inputmethodclient.moc"
