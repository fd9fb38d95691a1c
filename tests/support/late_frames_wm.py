#!/usr/bin/python3
"""A window manager that tells each window's frame late, as KWin does under Xwayland.

Usage: late_frames_wm.py [DELAY_MS]

It frames every window that asks to be mapped (a title bar and borders of sizes of its own, not
openbox's; the title bar of every window after the first taller, as a window manager may decorate
a program's other windows otherwise than its main one), keeps the window where it asked to be (as its gravity says), stacks and activates
windows as asked, and keeps _NET_CLIENT_LIST_STACKING. It does not offer
_NET_REQUEST_FRAME_EXTENTS, and it sets _NET_FRAME_EXTENTS on a window only DELAY_MS (300 when not
given) after framing it: a program that places a window by the frame it will get must take that
frame from somewhere else, and look again once the window is framed.
"""

import sys
import time

import Xlib.error
from Xlib import X, Xatom, Xutil, display
from Xlib.protocol import event

LEFT, RIGHT, BOTTOM = 3, 3, 5
FIRST_TOP, LATER_TOP = 27, 57


# The X server, asked again for a moment where it turns the first connection away (seen on a busy
# machine, with many servers starting and ending at once).
def connected():
    deadline = time.monotonic() + 10
    while True:
        try:
            return display.Display()
        except (Xlib.error.DisplayError, Xlib.error.ConnectionClosedError, OSError):
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class LateFrames:
    def __init__(self, delay):
        self.shown = connected()
        # A window may go while it is being framed; what fails then is no reason to stop.
        self.shown.set_error_handler(lambda error, request: None)
        self.root = self.shown.screen().root
        self.delay = delay
        self.frames = {}  # client window id: frame window
        self.tops = {}  # client window id: its title bar's height
        self.stacking = []  # client window ids, bottom first
        self.told_at = {}  # client window id: when its extents are to be told
        self.atom = self.shown.intern_atom
        self.root.change_attributes(
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        check = self.root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
        check.change_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"), 8,
                              b"late-frames")
        for window in (self.root, check):
            window.change_property(self.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32,
                                   [check.id])
        self.root.change_property(
            self.atom("_NET_SUPPORTED"), Xatom.ATOM, 32,
            [self.atom(name) for name in ("_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW",
                                          "_NET_CLIENT_LIST_STACKING", "_NET_WM_STATE",
                                          "_NET_WM_STATE_SKIP_TASKBAR")])
        self.shown.sync()

    def tell_stacking(self):
        self.root.change_property(self.atom("_NET_CLIENT_LIST_STACKING"), Xatom.WINDOW, 32,
                                  self.stacking)

    def raise_client(self, client_id):
        if client_id in self.frames:
            self.frames[client_id].configure(stack_mode=X.Above)
            self.stacking = [id for id in self.stacking if id != client_id] + [client_id]
            self.tell_stacking()
            self.shown.create_resource_object("window", client_id).set_input_focus(
                X.RevertToPointerRoot, X.CurrentTime)

    # Where the frame goes for a window that asked for (x, y): a window of static gravity stays
    # where it is, any other has its frame's corner there.
    def frame_place(self, client, x, y):
        hints = client.get_wm_normal_hints()
        if hints is not None and hints.flags & Xutil.PWinGravity and \
                hints.win_gravity == X.StaticGravity:
            return x - LEFT, y - self.tops[client.id]
        return x, y

    def manage(self, client):
        self.tops[client.id] = LATER_TOP if self.tops else FIRST_TOP
        top = self.tops[client.id]
        geometry = client.get_geometry()
        x, y = self.frame_place(client, geometry.x, geometry.y)
        frame = self.root.create_window(
            x, y, geometry.width + LEFT + RIGHT, geometry.height + top + BOTTOM, 0,
            X.CopyFromParent, background_pixel=self.shown.screen().white_pixel,
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        client.change_save_set(X.SetModeInsert)
        client.reparent(frame, LEFT, top)
        frame.map()
        client.map()
        self.frames[client.id] = frame
        self.stacking.append(client.id)
        self.tell_stacking()
        self.told_at[client.id] = time.monotonic() + self.delay
        self.raise_client(client.id)
        self.tell_where(client)

    # The client hears where it is on the screen, as ICCCM asks of a window manager.
    def tell_where(self, client):
        frame = self.frames[client.id]
        place = frame.get_geometry()
        size = client.get_geometry()
        client.send_event(event.ConfigureNotify(
            window=client, event=client, above_sibling=X.NONE, x=place.x + LEFT,
            y=place.y + self.tops[client.id], width=size.width, height=size.height, border_width=0,
            override=False), event_mask=X.StructureNotifyMask)

    def configure(self, request):
        client_id = request.window.id
        if client_id not in self.frames:
            values = {}
            for flag, name in ((X.CWX, "x"), (X.CWY, "y"), (X.CWWidth, "width"),
                               (X.CWHeight, "height")):
                if request.value_mask & flag:
                    values[name] = getattr(request, name)
            request.window.configure(**values)
            return
        frame = self.frames[client_id]
        place = frame.get_geometry()
        size = request.window.get_geometry()
        width = request.width if request.value_mask & X.CWWidth else size.width
        height = request.height if request.value_mask & X.CWHeight else size.height
        x, y = place.x, place.y
        if request.value_mask & (X.CWX | X.CWY):
            asked_x = request.x if request.value_mask & X.CWX else place.x + LEFT
            asked_y = request.y if request.value_mask & X.CWY else place.y + self.tops[client_id]
            x, y = self.frame_place(request.window, asked_x, asked_y)
        frame.configure(x=x, y=y, width=width + LEFT + RIGHT,
                        height=height + self.tops[client_id] + BOTTOM)
        request.window.configure(width=width, height=height)
        self.tell_where(request.window)

    # A window that goes away leaves its frame, back on the root where it was, if it still is.
    def forget(self, client_id, still_there):
        frame = self.frames.pop(client_id, None)
        if frame is not None:
            if still_there:
                place = frame.get_geometry()
                self.shown.create_resource_object("window", client_id).reparent(
                    self.root, place.x + LEFT, place.y + self.tops[client_id])
            frame.destroy()
            self.stacking = [id for id in self.stacking if id != client_id]
            self.told_at.pop(client_id, None)
            self.tell_stacking()

    def tell_extents_due(self):
        now = time.monotonic()
        for client_id, due in list(self.told_at.items()):
            if due <= now:
                del self.told_at[client_id]
                self.shown.create_resource_object("window", client_id).change_property(
                    self.atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL, 32,
                    [LEFT, RIGHT, self.tops[client_id], BOTTOM])

    def run(self):
        while True:
            self.tell_extents_due()
            self.shown.flush()
            while self.shown.pending_events():
                happened = self.shown.next_event()
                if happened.type == X.MapRequest:
                    if happened.window.id in self.frames:
                        happened.window.map()
                    else:
                        self.manage(happened.window)
                elif happened.type == X.ConfigureRequest:
                    self.configure(happened)
                elif happened.type in (X.UnmapNotify, X.DestroyNotify) and \
                        happened.window.id in self.frames and \
                        happened.event.id == self.frames[happened.window.id].id:
                    self.forget(happened.window.id, happened.type == X.UnmapNotify)
                elif happened.type == X.ClientMessage and \
                        happened.client_type == self.atom("_NET_ACTIVE_WINDOW"):
                    self.raise_client(happened.window.id)
                self.tell_extents_due()
            time.sleep(0.005)


if __name__ == "__main__":
    LateFrames(int(sys.argv[1]) / 1000 if len(sys.argv) > 1 else 0.3).run()
