/*
 * Wraps raw xcb requests on the connection Qt itself uses. Every public function returns an empty
 * or failing value when the platform is not xcb. Helpers intern atoms, read properties and walk
 * the window tree, with TReply freeing each reply. The X11 functions find the client window below
 * a frame, map windows to processes through _NET_WM_PID, unmap or withdraw windows and find the
 * window under the pointer. TX11HotKey grabs F11 on the root for one owner at a time and runs its
 * callback from the event loop.
 */
#include "x11_windows.h"

#include <cstdlib>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

// Null without a QGuiApplication or under any platform other than xcb.
xcb_connection_t* Connection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The root of the connection's first screen.
xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Replies are malloc'ed by xcb.
template <typename T>
struct TReply {
  T* P;
  explicit TReply(T* p) : P(p) {}
  ~TReply() { std::free(P); }
  TReply(const TReply&) = delete;
  TReply& operator=(const TReply&) = delete;
  T* operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }
};

// With onlyIfExists the server creates nothing and answers NONE for an unknown name; a failed
// request gives NONE too.
xcb_atom_t Atom(xcb_connection_t* c, const char* name, bool onlyIfExists = false) {
  TReply r(xcb_intern_atom_reply(c, xcb_intern_atom(c, onlyIfExists, uint16_t(strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool HasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return false;
  // A length of 0 fetches only the type, which is NONE when the property is not set.
  TReply r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

uint32_t CardinalProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, bool* ok) {
  *ok = false;
  TReply r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1), nullptr));
  // The type must match, the format must be 32-bit and there must be at least one item; otherwise
  // *ok stays false, so a stored 0 can be told apart from an absent property.
  if (!r || r->type != type || r->format != 32 || xcb_get_property_value_length(r.P) < 4) return 0;
  *ok = true;
  return *static_cast<const uint32_t*>(xcb_get_property_value(r.P));
}

// The application's own window below a window manager's frame: the first
// window down the tree that carries WM_STATE or _NET_WM_PID.
xcb_window_t ClientOf(xcb_connection_t* c, xcb_window_t w, int depth = 0) {
  // Interned once, on the first call, and reused afterwards.
  static const xcb_atom_t wmState = Atom(c, "WM_STATE"), pid = Atom(c, "_NET_WM_PID");
  if (HasProperty(c, w, pid) || HasProperty(c, w, wmState)) return w;
  // Searches the window and at most three levels below it.
  if (depth >= 3) return 0;
  TReply tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.P);
  // Children come bottom first, so the topmost subtree is searched first.
  for (int i = xcb_query_tree_children_length(tree.P) - 1; i >= 0; --i)
    if (xcb_window_t found = ClientOf(c, children[i], depth + 1)) return found;
  return 0;
}

bool Viewable(xcb_connection_t* c, xcb_window_t w, bool* overrideRedirect = nullptr) {
  TReply a(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  if (!a) return false;
  if (overrideRedirect) *overrideRedirect = a->override_redirect;
  // InputOnly windows never count, even when mapped.
  return a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

}  // namespace

namespace X11 {

bool Available() { return Connection() != nullptr; }

void Sync() {
  // A round trip: the reply arrives only after the server has handled every earlier request.
  if (xcb_connection_t* c = Connection()) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

qint64 WindowProcess(uint32_t window) {
  xcb_connection_t* c = Connection();
  if (!c || !window) return -1;
  bool ok;
  // -1 when the property is absent or not a CARDINAL.
  const uint32_t pid = CardinalProperty(c, window, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, &ok);
  return ok ? qint64(pid) : -1;
}

uint32_t FindProcessWindow(qint64 pid) {
  xcb_connection_t* c = Connection();
  if (!c || pid <= 0) return 0;
  TReply tree(xcb_query_tree_reply(c, xcb_query_tree(c, Root(c)), nullptr));
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.P);
  // Children come bottom first; the topmost window of the process wins.
  for (int i = xcb_query_tree_children_length(tree.P) - 1; i >= 0; --i) {
    bool overrideRedirect = false;
    // Override-redirect windows bypass the window manager and are skipped.
    if (!Viewable(c, children[i], &overrideRedirect) || overrideRedirect) continue;
    const xcb_window_t client = ClientOf(c, children[i]);
    if (client && WindowProcess(client) == pid && Viewable(c, client)) return client;
  }
  return 0;
}

QSize OuterSize(uint32_t window) {
  xcb_connection_t* c = Connection();
  if (!c || !window) return {};
  TReply g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!g) return {};
  // The geometry excludes the border, which is added on both sides: 100x50 with border 2 gives
  // 104x54.
  return QSize(g->width + 2 * g->border_width, g->height + 2 * g->border_width);
}

bool InWindowManagerFrame(uint32_t window) {
  xcb_connection_t* c = Connection();
  if (!c || !window) return false;
  TReply tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  // Framed means reparented under some window other than the root.
  return tree && tree.P->parent != Root(c) && tree.P->parent != XCB_WINDOW_NONE;
}

void Withdraw(uint32_t window) {
  xcb_connection_t* c = Connection();
  if (!c || !window) return;
  // Besides unmapping, a synthetic UnmapNotify is sent to the root, so a manager selecting
  // substructure events learns of the withdrawal as ICCCM asks.
  xcb_unmap_window(c, window);
  xcb_unmap_notify_event_t e{};
  e.response_type = XCB_UNMAP_NOTIFY;
  e.event = Root(c);
  e.window = window;
  e.from_configure = 0;
  xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

void UnmapWindow(uint32_t window) {
  if (xcb_connection_t* c = Connection(); c && window) {
    // A plain unmap, with no notice to the manager.
    xcb_unmap_window(c, window);
    xcb_flush(c);
  }
}

uint32_t WindowUnderPointer() {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  TReply p(xcb_query_pointer_reply(c, xcb_query_pointer(c, Root(c)), nullptr));
  // child is the root's child holding the pointer; none over the bare root.
  if (!p || p->child == XCB_WINDOW_NONE) return 0;
  xcb_window_t w = ClientOf(c, p->child);
  // Falls back to the frame when no client is found below it.
  if (!w) w = p->child;
  // A dialog stands for the window that owns it.
  for (int hops = 0; hops < 16; ++hops) {
    bool ok;
    const uint32_t owner = CardinalProperty(c, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, &ok);
    if (!ok || owner == 0 || owner == w || owner == Root(c)) break;
    w = owner;
  }
  return w;
}

QString ProcessProgram(qint64 pid) {
  if (pid <= 0) return {};
  // Empty when the link cannot be read, such as for a process that has ended.
  return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

uint32_t InternAtom(const QString& name) {
  xcb_connection_t* c = Connection();
  // Creates the atom when unknown; 0 without X11.
  return c ? Atom(c, name.toUtf8().constData()) : 0;
}

}  // namespace X11

namespace {

constexpr uint32_t kF11 = 0xFFC8;  // the keysym
// Grabs match modifiers exactly, so the key is grabbed once per combination of Lock and Mod2 to
// work in any of their states.
constexpr uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_keycode_t KeycodeOf(xcb_connection_t* c, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Keycodes run from min to max inclusive.
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  TReply map(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)),
                                            nullptr));
  if (!map) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.P);
  const int per = map->keysyms_per_keycode;
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < per; ++i)
      if (syms[k * per + i] == keysym) return xcb_keycode_t(first + k);
  return 0;
}

class THotKeyFilter : public QAbstractNativeEventFilter {
public:
  // Non-null only while the grab is held.
  const void* Owner = nullptr;
  std::function<void()> Pressed;
  xcb_keycode_t Keycode = 0;
  xcb_window_t RootWindow = 0;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !Owner) return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events sent with SendEvent; masking it lets such presses count too.
    if ((e->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->detail != Keycode || key->event != RootWindow) return false;
    // With any other modifier held, the press is left to others.
    if ((key->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)) != 0) return false;
    // Act after the event: the handler may open dialogs and run event loops.
    QTimer::singleShot(0, qApp, [owner = Owner, this] {
      if (Owner == owner && Pressed) Pressed();
    });
    // True consumes the event so Qt does not deliver it.
    return true;
  }
};

THotKeyFilter& Filter() {
  // One filter per process, hence one owner at a time.
  static THotKeyFilter filter;
  return filter;
}

}  // namespace

namespace TX11HotKey {

bool Register(const void* owner, std::function<void()> pressed) {
  THotKeyFilter& f = Filter();
  xcb_connection_t* c = Connection();
  // Fails while another owner holds the key.
  if (!c || !owner || (f.Owner && f.Owner != owner)) return false;
  // The same owner registering again only replaces the callback.
  if (f.Owner == owner) {
    f.Pressed = std::move(pressed);
    return true;
  }
  const xcb_keycode_t keycode = KeycodeOf(c, kF11);
  if (!keycode) return false;
  const xcb_window_t root = Root(c);
  // Another program holding F11 makes the first grab fail.
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_grab_key_checked(c, 1, root, kIgnored[0], keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  // The checked request waits for the server's answer; the error is freed and no state changes, so
  // a later call may try again.
  if (error) {
    std::free(error);
    return false;
  }
  // The remaining combinations are grabbed unchecked once the first has succeeded.
  for (size_t i = 1; i < std::size(kIgnored); ++i)
    xcb_grab_key(c, 1, root, kIgnored[i], keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_flush(c);
  f.Owner = owner;
  f.Pressed = std::move(pressed);
  f.Keycode = keycode;
  f.RootWindow = root;
  // Installed only after the grab has succeeded.
  QCoreApplication::instance()->installNativeEventFilter(&f);
  return true;
}

void Unregister(const void* owner) {
  THotKeyFilter& f = Filter();
  if (!owner || f.Owner != owner) return;
  if (xcb_connection_t* c = Connection()) {
    // Releases all four modifier combinations grabbed in Register.
    for (uint16_t mods : kIgnored) xcb_ungrab_key(c, f.Keycode, f.RootWindow, mods);
    xcb_flush(c);
  }
  // The application may already be gone at shutdown.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(&f);
  // Clearing Owner also stops the filter and makes queued callbacks find no match.
  f.Owner = nullptr;
  f.Pressed = nullptr;
}

}  // namespace TX11HotKey
