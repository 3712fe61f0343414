// Asks a window to close the way a window manager does: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW.
//   e2e_close_window WINDOW-ID
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

// Interns the atom, creating it if absent; a failed reply gives XCB_ATOM_NONE, and the reply is
// freed as xcb requires.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(r);
  return atom;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Base 0 accepts a hex id written with 0x as well as a decimal one.
  const auto window = xcb_window_t(strtoul(argv[1], nullptr, 0));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns a connection even on failure, so its error state must be checked.
  if (xcb_connection_has_error(c)) return 1;
  xcb_client_message_event_t e;
  memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = Atom(c, "WM_PROTOCOLS");
  e.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  e.data.data32[1] = XCB_CURRENT_TIME;
  // The checked request is flushed and waited on, so a bad window id makes the exit code 1.
  const bool ok = xcb_request_check(c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&e))) == nullptr;
  xcb_disconnect(c);
  return ok ? 0 : 1;
}
