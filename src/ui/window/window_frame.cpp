// SPDX-License-Identifier: MIT
#include "ui/window/window_frame.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace userdesk::ui {

namespace {

// How long a window waits, before it is first shown, for the manager's estimate of its frame.
constexpr int kFrameEstimateWaitMs = 250;

// xcb replies are allocated with malloc, so they must go back through free and not delete.
struct FreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// Null when there is no GUI application or it does not run on X11; the frame functions then fall
// back to empty results.
xcb_connection_t* x11Connection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
  // A failed request gives XCB_ATOM_NONE instead of an error.
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atoms of the window manager protocol for frames, interned once per connection.
struct FrameAtoms {
  xcb_connection_t* connection = nullptr;
  xcb_atom_t supported = XCB_ATOM_NONE;
  xcb_atom_t frameExtents = XCB_ATOM_NONE;
  xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t state = XCB_ATOM_NONE;
  std::array<xcb_atom_t, 4> heldStates{};
};

const FrameAtoms* frameAtoms() {
  static FrameAtoms atoms;
  xcb_connection_t* connection = x11Connection();
  if (!connection) return nullptr;
  // Interning waits for the server once for each of the eight atoms, so the result is kept until
  // the connection is a different one.
  if (atoms.connection != connection) {
    atoms.connection = connection;
    atoms.supported = internAtom(connection, "_NET_SUPPORTED");
    atoms.frameExtents = internAtom(connection, "_NET_FRAME_EXTENTS");
    atoms.requestFrameExtents = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    atoms.state = internAtom(connection, "_NET_WM_STATE");
    atoms.heldStates = {internAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                        internAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
                        internAtom(connection, "_NET_WM_STATE_FULLSCREEN"),
                        internAtom(connection, "_NET_WM_STATE_HIDDEN")};
  }
  return &atoms;
}

// The root window of the screen that window is on: the manager's list of protocols is read there
// and requests to the manager are sent there. XCB_WINDOW_NONE when the query fails.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
  const ReplyPtr<xcb_query_tree_reply_t> reply(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The atoms of a window's property that holds a list of atoms.
std::vector<xcb_atom_t> atomList(const FrameAtoms& atoms, xcb_window_t window, xcb_atom_t name) {
  // The limit of 4096 counts 32-bit units, so at most 4096 atoms are read.
  const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      atoms.connection, xcb_get_property(atoms.connection, 0, window, name, XCB_ATOM_ATOM, 0, 4096),
      nullptr));
  // A property that is not set comes back with another type and counts as an empty list.
  if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return {};
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes make 3 atoms.
  return {values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t)};
}

// Whether the running window manager lists atom among the protocols it supports.
bool managerSupports(const FrameAtoms& atoms, xcb_window_t root, xcb_atom_t atom) {
  const std::vector<xcb_atom_t> supported = atomList(atoms, root, atoms.supported);
  return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

// The extents the manager has put on window, if any: left, right, top, bottom.
std::optional<QMargins> reportedFrame(const FrameAtoms& atoms, xcb_window_t window) {
  const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      atoms.connection,
      xcb_get_property(atoms.connection, 0, window, atoms.frameExtents, XCB_ATOM_CARDINAL, 0, 4),
      nullptr));
  if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != 4 * int(sizeof(uint32_t)))
    return std::nullopt;
  const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The property is ordered left, right, top, bottom, but QMargins takes left, top, right, bottom:
  // the values 1, 2, 30, 4 become QMargins(1, 30, 2, 4).
  return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
}

// Asks the manager to put the frame it will draw on a window that is not yet shown, and waits
// a moment for its answer.
std::optional<QMargins> estimatedFrame(const FrameAtoms& atoms, xcb_window_t window) {
  const xcb_window_t root = rootOf(atoms.connection, window);
  // A manager that does not know the request would never answer, and the wait below would run its
  // full time for nothing.
  if (root == XCB_WINDOW_NONE || !managerSupports(atoms, root, atoms.requestFrameExtents))
    return std::nullopt;
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = atoms.requestFrameExtents;
  // Goes to the root window with the substructure masks, which is how a message reaches the window
  // manager; the window it is about is named inside the request.
  xcb_send_event(atoms.connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(atoms.connection);
  const QDeadlineTimer deadline(kFrameEstimateWaitMs);
  while (true) {
    // Each round reads the property from the server, so no event loop has to run, but the calling
    // thread is blocked meanwhile. Reading comes before the deadline check, so an answer that
    // arrived during the last sleep still counts.
    if (auto frame = reportedFrame(atoms, window)) return frame;
    if (deadline.hasExpired()) return std::nullopt;
    QThread::msleep(2);
  }
}

// Turns the manager's property changes into events for the watched windows. The event is
// posted, so it arrives after the toolkit has taken note of the change itself.
class FrameChangeFilter : public QAbstractNativeEventFilter {
 public:
  void watch(QWidget* window) {
    // Windows destroyed since the last call have turned into null pointers and are dropped here; a
    // window already watched is not added twice, so it gets one event per change.
    windows_.removeAll(nullptr);
    if (!windows_.contains(window)) windows_.append(window);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    const FrameAtoms* atoms = frameAtoms();
    if (!atoms || change->atom != atoms->frameExtents) return false;
    for (const QPointer<QWidget>& window : windows_) {
      // internalWinId does not create a native window, as winId would; a watched window without
      // one has id 0 and does not match.
      if (window && window->internalWinId() == change->window)
        QCoreApplication::postEvent(window, new QEvent(windowFrameChangeEvent()));
    }
    // False even after a match, so that the toolkit still handles the event itself.
    return false;
  }

 private:
  QList<QPointer<QWidget>> windows_;
};

FrameChangeFilter* frameChangeFilter() {
  // Installed on first use and kept for good. The application object must exist by then;
  // watchWindowFrame makes sure of it by asking for frameAtoms first.
  static FrameChangeFilter* filter = [] {
    auto* created = new FrameChangeFilter;
    QCoreApplication::instance()->installNativeEventFilter(created);
    return created;
  }();
  return filter;
}

// Re-centres its dialog whenever what the centring depends on changes.
class ScreenCentring : public QObject {
 public:
  // Being a child of the dialog, it is destroyed with it, so the plain pointer dialog_ needs no
  // guard.
  explicit ScreenCentring(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_) {
      const QEvent::Type type = event->type();
      if (type == QEvent::Show) {
        // Watching starts before the first centring, so a frame that becomes known only later
        // still moves the dialog to its place.
        watchWindowFrame(dialog_);
        centre();
      } else if ((type == QEvent::Resize && dialog_->isVisible()) ||
                 type == windowFrameChangeEvent()) {
        centre();
      }
    }
    return false;
  }

 private:
  void centre() {
    const QScreen* screen = dialog_->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect target =
        centredClientRect(screen->geometry(), dialog_->size(), windowFrame(dialog_));
    // The target has the dialog's present size, so this only moves it and does not set off another
    // Resize; the comparison spares a request when it is already in place.
    if (dialog_->geometry() != target) dialog_->setGeometry(target);
  }

  QWidget* dialog_;
};

}  // namespace

// Empty margins stand for no known frame: not on X11, not a top-level window, no native window
// yet, or no answer from the manager. The first call for a window may block for the wait in
// estimatedFrame.
QMargins windowFrame(QWidget* window) {
  const FrameAtoms* atoms = frameAtoms();
  if (!atoms || !window || !window->isWindow() || !window->internalWinId()) return {};
  const auto id = xcb_window_t(window->internalWinId());
  if (auto frame = reportedFrame(*atoms, id)) return *frame;
  // Ask once for each native window, while it has not yet been framed.
  static QSet<xcb_window_t> asked;
  // Later calls do not wait again; they give empty margins until the manager has set the property.
  if (asked.contains(id)) return {};
  asked.insert(id);
  return estimatedFrame(*atoms, id).value_or(QMargins());
}

bool isStateHeldByManager(QWidget* window) {
  const FrameAtoms* atoms = frameAtoms();
  if (!atoms || !window || !window->internalWinId()) return false;
  const std::vector<xcb_atom_t> states =
      atomList(*atoms, xcb_window_t(window->internalWinId()), atoms->state);
  // One state common to both lists is enough, so a window maximized in only one direction counts
  // as held.
  return std::find_first_of(states.begin(), states.end(), atoms->heldStates.begin(),
                            atoms->heldStates.end()) != states.end();
}

void watchWindowFrame(QWidget* window) {
  if (frameAtoms()) frameChangeFilter()->watch(window);
}

QEvent::Type windowFrameChangeEvent() {
  // Registered once, so the sender and the receivers of the event compare the same number.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

// Centres the window with its frame and returns where the client area then lies. Screen 1920x1080
// at 0,0, client 400x300, frame 1 left, 30 top, 1 right, 1 bottom: the outer size is 402x331, its
// corner 759,374, and the client area starts at 760,404.
QRect centredClientRect(const QRect& screen, const QSize& clientSize, const QMargins& frame) {
  const QSize outer = clientSize.grownBy(frame);
  const QPoint outerTopLeft(screen.x() + (screen.width() - outer.width()) / 2,
                            screen.y() + (screen.height() - outer.height()) / 2);
  return QRect(outerTopLeft + QPoint(frame.left(), frame.top()), clientSize);
}

void centreOnScreen(QWidget* dialog) {
  // Owned by the dialog. It acts only on later events, so call this before the dialog is shown.
  new ScreenCentring(dialog);
}

}  // namespace userdesk::ui
