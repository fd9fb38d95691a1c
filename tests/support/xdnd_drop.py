#!/usr/bin/python3
"""Drops a folder on a window as a file manager does, through the X drag-and-drop protocol.

Usage: xdnd_drop.py WINDOW X Y PATH

WINDOW is the target's client window (with XdndAware); X and Y are a point of the screen over it.
The drop offers text/uri-list only, as Nautilus, Dolphin and Thunar do for a folder. Exits 0 once
the target has sent XdndFinished, 1 when the target refused the drop or said nothing in time.
"""

import sys
import time
import urllib.parse

from Xlib import X, display
from Xlib.protocol import event

VERSION = 5
WAIT_SECONDS = 10


def main():
    target_id, x, y, path = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    shown = display.Display()
    atom = lambda name: shown.intern_atom(name)
    source = shown.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    target = shown.create_resource_object("window", target_id)
    uri_list = atom("text/uri-list")
    selection = atom("XdndSelection")
    source.set_selection_owner(selection, X.CurrentTime)

    def send(name, data):
        message = event.ClientMessage(window=target, client_type=atom(name),
                                      data=(32, [source.id] + data))
        target.send_event(message, event_mask=0)
        shown.flush()

    def wait_for(name):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            while shown.pending_events():
                happened = shown.next_event()
                if happened.type == X.SelectionRequest:
                    answer_selection(happened)
                elif happened.type == X.ClientMessage and happened.client_type == atom(name):
                    return happened
            time.sleep(0.005)
        return None

    def answer_selection(request):
        uri = "file://" + urllib.parse.quote(path) + "\r\n"
        property_atom = request.property or request.target
        if request.target == uri_list:
            request.requestor.change_property(property_atom, uri_list, 8, uri.encode())
        else:
            property_atom = X.NONE
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor,
                                       selection=request.selection, target=request.target,
                                       property=property_atom)
        request.requestor.send_event(notify)
        shown.flush()

    send("XdndEnter", [VERSION << 24, uri_list, 0, 0])
    send("XdndPosition", [0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy")])
    status = wait_for("XdndStatus")
    if status is None or not status.data[1][1] & 1:
        send("XdndLeave", [0, 0, 0, 0])
        print("the window did not accept the drop", file=sys.stderr)
        return 1
    send("XdndDrop", [0, X.CurrentTime, 0, 0])
    finished = wait_for("XdndFinished")
    if finished is None:
        print("the window never finished the drop", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
