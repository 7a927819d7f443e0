// Asks an X window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message. The program then ends by itself.
// Usage: close_window <window id>   (DISPLAY names the server)
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Asks the server for the atom and waits for the answer. The 0 lets the server create a missing
// name, so NONE comes back only when the request fails. The reply is allocated with malloc, hence
// the free deleter.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether the window takes part in the WM_DELETE_WINDOW protocol at all.
bool speaksDeleteWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
                        xcb_atom_t deleteWindow) {
  // Reads without deleting, from the start, at most 32 units of four bytes, which is 32 atoms.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 32);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  // A bad window gives no reply, and a window without the property gives format 0; both count as
  // no.
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 8 bytes are 2 atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == deleteWindow) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_window <window id>\n");
    return 2;
  }
  char* end = nullptr;
  // Base 0 takes decimal as well as hexadecimal with 0x.
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || id == 0 || id > 0xFFFFFFFFul) {
    std::fprintf(stderr, "close_window: not a window id: %s\n", argv[1]);
    return 2;
  }
  const auto window = static_cast<xcb_window_t>(id);

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, and it still has to be disconnected.
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "close_window: cannot connect to the X server\n");
    xcb_disconnect(connection);
    return 1;
  }
  const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
  if (!speaksDeleteWindow(connection, window, protocols, deleteWindow)) {
    std::fprintf(stderr, "close_window: window %s does not take WM_DELETE_WINDOW\n", argv[1]);
    xcb_disconnect(connection);
    return 1;
  }

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = protocols;
  message.data.data32[0] = deleteWindow;
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the event to the client that created the window.
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  // The event is only queued until the flush, so this must precede the disconnect. Exit code 0
  // means it was sent, not that the window has closed.
  const int failed = xcb_flush(connection) <= 0;
  xcb_disconnect(connection);
  return failed;
}
