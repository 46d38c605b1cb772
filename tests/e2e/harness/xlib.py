"""The little of Xlib that the command-line X tools do not offer, through ctypes: sending EWMH
client messages to the window manager, and watching the root window for mapped windows."""

import ctypes
import ctypes.util
import select
import threading

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                          ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x.XPending.argtypes = [ctypes.c_void_p]
_x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x.XConnectionNumber.argtypes = [ctypes.c_void_p]

CLIENT_MESSAGE = 33
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20

# XEvent is a union padded to 24 longs; on LP64 every field of the two event kinds used here
# falls on its own long.
_Event = ctypes.c_long * 24


class _Connection:
    def __init__(self, display_name):
        self.dpy = _x.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display_name)
        self.root = _x.XDefaultRootWindow(self.dpy)

    def atom(self, name):
        return _x.XInternAtom(self.dpy, name.encode(), 0)

    def close(self):
        _x.XCloseDisplay(self.dpy)


def send_client_message(display_name, window, message_type, data):
    """Sends a 32-bit client message about window to the root window, as pagers and the
    desktop's own controls do; the window manager acts on it. data: up to five longs or atom
    names."""
    conn = _Connection(display_name)
    try:
        event = _Event()
        event[0] = CLIENT_MESSAGE
        event[2] = 1  # send_event
        event[4] = window
        event[5] = conn.atom(message_type)
        event[6] = 32  # format
        for i, value in enumerate(data):
            event[7 + i] = conn.atom(value) if isinstance(value, str) else value
        _x.XSendEvent(conn.dpy, conn.root, 0, SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT,
                      ctypes.byref(event))
        _x.XSync(conn.dpy, 0)
    finally:
        conn.close()


class MapWatcher:
    """Records every window mapped as a child of the root window from start() on. With a
    reparenting window manager that is the frame of each client window shown, so a program
    that shows no window leaves the list empty, however briefly a window would have lived."""

    def __init__(self, display_name):
        self._conn = _Connection(display_name)
        self.mapped = []
        self._stop = threading.Event()
        _x.XSelectInput(self._conn.dpy, self._conn.root, SUBSTRUCTURE_NOTIFY)
        _x.XSync(self._conn.dpy, 0)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        fd = _x.XConnectionNumber(self._conn.dpy)
        event = _Event()
        while not self._stop.is_set():
            while _x.XPending(self._conn.dpy):
                _x.XNextEvent(self._conn.dpy, ctypes.byref(event))
                if event[0] & 0x7F == MAP_NOTIFY:
                    self.mapped.append(event[5] & 0xFFFFFFFF)
            select.select([fd], [], [], 0.05)

    def stop(self):
        """Stops watching and returns the windows seen, including every map that the server
        had processed by now."""
        self._stop.set()
        self._thread.join()
        _x.XSync(self._conn.dpy, 0)
        event = _Event()
        while _x.XPending(self._conn.dpy):
            _x.XNextEvent(self._conn.dpy, ctypes.byref(event))
            if event[0] & 0x7F == MAP_NOTIFY:
                self.mapped.append(event[5] & 0xFFFFFFFF)
        self._conn.close()
        return self.mapped
