#include "windowsystem_x11.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Asks and waits; a failed request (a window that is gone) is an empty answer, not a warning.
template <class Reply, class Cookie>
std::unique_ptr<Reply, decltype(&std::free)> Ask(Reply* (*wait)(xcb_connection_t*, Cookie,
                                                                xcb_generic_error_t**),
                                                 xcb_connection_t* c, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<Reply, decltype(&std::free)> reply(wait(c, cookie, &error), &std::free);
  std::free(error);
  return reply;
}

xcb_window_t RootOf(xcb_connection_t* c, const QWidget* window) {
  if (window && window->internalWinId()) {
    if (auto tree = Ask(xcb_query_tree_reply, c, xcb_query_tree(c, window->internalWinId())))
      return tree->root;
  }
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  auto reply = Ask(xcb_get_property_reply, c,
                   xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1));
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != sizeof(xcb_window_t))
    return XCB_WINDOW_NONE;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool ListsAtom(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t atom) {
  auto reply = Ask(xcb_get_property_reply, c,
                   xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 4096));
  if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// _NET_WM_MOVERESIZE's directions.
uint32_t Direction(Qt::Edges edges) {
  if (edges == (Qt::TopEdge | Qt::LeftEdge)) return 0;
  if (edges == Qt::TopEdge) return 1;
  if (edges == (Qt::TopEdge | Qt::RightEdge)) return 2;
  if (edges == Qt::RightEdge) return 3;
  if (edges == (Qt::BottomEdge | Qt::RightEdge)) return 4;
  if (edges == Qt::BottomEdge) return 5;
  if (edges == (Qt::BottomEdge | Qt::LeftEdge)) return 6;
  if (edges == Qt::LeftEdge) return 7;
  return 8;  // a move
}

}  // namespace

TX11WindowSystem::TX11WindowSystem() {
  qApp->installNativeEventFilter(this);
}

TX11WindowSystem::~TX11WindowSystem() {
  if (qApp) qApp->removeNativeEventFilter(this);
}

bool TX11WindowSystem::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t kind = event->response_type & 0x7f;
  if (kind != XCB_FOCUS_IN && kind != XCB_FOCUS_OUT) return false;
  // A focus change while the keyboard is grabbed (NotifyWhileGrabbed) is a real one.
  const uint8_t mode = reinterpret_cast<const xcb_focus_in_event_t*>(event)->mode;
  return mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_UNGRAB;
}

uint32_t TX11WindowSystem::Atom(const char* name) const {
  const QByteArray key(name);
  if (auto it = atoms_.constFind(key); it != atoms_.constEnd()) return *it;
  xcb_connection_t* c = Connection();
  auto reply = Ask(xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, key.size(), name));
  const uint32_t atom = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
  if (atom != XCB_ATOM_NONE) atoms_.insert(key, atom);
  return atom;
}

bool TX11WindowSystem::IsManaged(const QWidget* window) const {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  // A window manager that ended without cleaning up leaves the root's property naming a window
  // that is gone, or someone else's.
  const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  const xcb_window_t supporting = WindowProperty(c, RootOf(c, window), check);
  return supporting != XCB_WINDOW_NONE && WindowProperty(c, supporting, check) == supporting;
}

bool TX11WindowSystem::StartDrag(QWidget* window, const TWindowDrag& drag) {
  xcb_connection_t* c = Connection();
  if (!c || !window->internalWinId() || !IsManaged(window)) return false;
  const xcb_window_t root = RootOf(c, window);
  const xcb_atom_t moveResize = Atom("_NET_WM_MOVERESIZE");
  if (!ListsAtom(c, root, Atom("_NET_SUPPORTED"), moveResize)) return false;
  auto pointer = Ask(xcb_query_pointer_reply, c, xcb_query_pointer(c, root));
  // A button already let go would leave the window manager waiting for a release that never comes.
  if (!pointer || !pointer->same_screen || !(pointer->mask & XCB_BUTTON_MASK_1)) return false;

  // The window manager starts from the pointer where it is now and moves the window by the travel
  // from there; the travel up to here is the window's own first step, asked for first so that it
  // reaches the window manager before the hand-over.
  const qreal ratio = window->devicePixelRatioF();
  window->setGeometry(
      drag.GeometryAt(QPoint(qRound(pointer->root_x / ratio), qRound(pointer->root_y / ratio))));

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window->internalWinId();
  message.type = moveResize;
  message.data.data32[0] = uint32_t(pointer->root_x);
  message.data.data32[1] = uint32_t(pointer->root_y);
  message.data.data32[2] = Direction(drag.edges);
  message.data.data32[3] = XCB_BUTTON_INDEX_1;
  message.data.data32[4] = 1;  // asked by an application
  // The press's implicit grab must go, or the window manager cannot grab the pointer.
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  return true;
}

bool TX11WindowSystem::LeftButtonDown() const {
  xcb_connection_t* c = Connection();
  if (!c) return TWindowSystem::LeftButtonDown();
  auto pointer = Ask(xcb_query_pointer_reply, c, xcb_query_pointer(c, RootOf(c, nullptr)));
  return pointer && (pointer->mask & XCB_BUTTON_MASK_1);
}
