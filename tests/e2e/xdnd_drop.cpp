// The source side of XDND (version 5): see xdnd_drop.h.
#include "xdnd_drop.h"

#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace e2e {
namespace {

// Plays the dragging side of one XDND drop and reports the outcome as 0 or 1. dropFiles checks
// that the target speaks the protocol, claims the drag selection with a window of its own, and
// sends enter and position. A polling loop then reacts to the target's messages: a status leads to
// a drop or a leave, and a selection request is answered with the file list built beforehand. The
// interned atoms and the connection are passed to the helpers, which keep no state between calls.
struct Atoms {
  Atom aware, enter, position, status, drop, finished, leave, selection, actionCopy, uriList;
};

Atoms internAtoms(Display* dpy) {
  auto atom = [dpy](const char* name) { return XInternAtom(dpy, name, False); };
  return Atoms{atom("XdndAware"),     atom("XdndEnter"),    atom("XdndPosition"),
               atom("XdndStatus"),    atom("XdndDrop"),     atom("XdndFinished"),
               atom("XdndLeave"),     atom("XdndSelection"), atom("XdndActionCopy"),
               atom("text/uri-list")};
}

// The XDND version the window speaks, 0 when it takes no drops.
long awareVersion(Display* dpy, Window win, const Atoms& a) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property, or one of another type than ATOM, still counts as Success but yields no
  // items, so the count check below leaves the version at 0.
  if (XGetWindowProperty(dpy, win, a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) != Success)
    return 0;
  long version = 0;
  // Xlib hands back format 32 items as longs, whatever the width of long, hence the read through
  // Atom*.
  if (data != nullptr && count == 1 && format == 32) version = static_cast<long>(*reinterpret_cast<Atom*>(data));
  if (data != nullptr) XFree(data);
  return version;
}

void sendMessage(Display* dpy, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  // With an empty event mask the server delivers the event to the client that created the target
  // window.
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

// "file://" and the path with every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileUri(const std::string& path) {
  std::string uri = "file://";
  // The byte must be unsigned: a negative char would print as more than two hex digits. A space
  // becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri;
}

// Hands the file list to a window that asked for the selection.
void answerSelectionRequest(Display* dpy, const XSelectionRequestEvent& request, const Atoms& a,
                            const std::string& uriList) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = dpy;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // None tells the requestor that the conversion failed; it stays so for any target other than
  // text/uri-list.
  reply.xselection.property = None;
  if (request.target == a.uriList && request.property != None) {
    // The data has to be in place before the notify is sent, because the requestor reads the
    // property on receiving it.
    XChangeProperty(dpy, request.requestor, request.property, a.uriList, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
    reply.xselection.property = request.property;
  }
  XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

}  // namespace

int dropFiles(Display* dpy, Window target, const std::vector<std::string>& paths, long timeoutMs) {
  const Atoms a = internAtoms(dpy);
  const long version = awareVersion(dpy, target, a);
  if (version < 3) {
    std::fprintf(stderr, "the window takes no XDND drops (XdndAware %ld)\n", version);
    return 1;
  }
  // The lower of both sides' versions: a target at 4 is spoken to in 4, one at 7 in 5.
  const long useVersion = version < 5 ? version : 5;
  std::string uriList;
  for (const std::string& path : paths) uriList += fileUri(path) + "\r\n";

  // The source window: never shown, it owns the selection and receives the
  // target's answers.
  const Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  // Ownership comes before the enter message, since the target may ask for the data as soon as it
  // knows of the drag.
  XSetSelectionOwner(dpy, a.selection, source, CurrentTime);
  XWindowAttributes attributes;
  XGetWindowAttributes(dpy, target, &attributes);
  int rootX = 0, rootY = 0;
  Window child = None;
  XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), attributes.width / 2, attributes.height / 2, &rootX,
                        &rootY, &child);

  const long src = static_cast<long>(source);
  // The version sits in the top byte of the second long; its clear lowest bit says the types are
  // listed in the message itself.
  sendMessage(dpy, target, a.enter, src, useVersion << 24, static_cast<long>(a.uriList), 0, 0);
  // The root position is packed as x in the high 16 bits and y in the low: (300, 200) gives
  // 19661000.
  sendMessage(dpy, target, a.position, src, 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
              static_cast<long>(a.actionCopy));

  enum class Stage { positioned, dropped, finished, refused } stage = Stage::positioned;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (stage == Stage::positioned || stage == Stage::dropped) {
    if (std::chrono::steady_clock::now() > deadline) break;
    // XNextEvent blocks on an empty queue, which would overrun the deadline, so it is called only
    // when an event is waiting.
    if (XPending(dpy) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == SelectionRequest) {
      answerSelectionRequest(dpy, e.xselectionrequest, a, uriList);
    } else if (e.type == ClientMessage && e.xclient.message_type == a.status && stage == Stage::positioned) {
      if ((e.xclient.data.l[1] & 1) == 0) {
        sendMessage(dpy, target, a.leave, src, 0, 0, 0, 0);
        stage = Stage::refused;
      } else {
        sendMessage(dpy, target, a.drop, src, 0, CurrentTime, 0, 0);
        stage = Stage::dropped;
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
      stage = Stage::finished;
    }
  }
  XDestroyWindow(dpy, source);
  XFlush(dpy);
  // After a timeout the stage still tells which answer was being waited for.
  switch (stage) {
    case Stage::finished: return 0;
    case Stage::refused: std::fprintf(stderr, "the window refused the drop\n"); return 1;
    case Stage::positioned: std::fprintf(stderr, "the window did not answer the drag's position\n"); return 1;
    case Stage::dropped: std::fprintf(stderr, "the window did not finish the drop\n"); return 1;
  }
  return 1;
}

}  // namespace e2e
