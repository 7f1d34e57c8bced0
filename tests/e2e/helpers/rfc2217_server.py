#!/usr/bin/python3
"""pyserial's RFC 2217 server for one client: DEVICE behind 127.0.0.1:PORT.

It is the port manager of Debian's python3-serial as its example server
runs it: the manager offers its telnet options as soon as the client
connects, and sets the device as the client asks.
"""
import socket
import sys
import threading

import serial
import serial.rfc2217


class PseudoTerminal(serial.Serial):
    """A pseudo-terminal has no modem lines: its inputs read as a cable's that
    carries them, raised, and changing its outputs does nothing."""

    cts = dsr = cd = property(lambda self: True)
    ri = property(lambda self: False)

    def _update_rts_state(self):
        pass

    def _update_dtr_state(self):
        pass


def main():
    device, port = sys.argv[1], int(sys.argv[2])
    line = PseudoTerminal(device, 19200, timeout=0.05)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("listening", flush=True)
    client, _ = listener.accept()
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    lock = threading.Lock()

    class Connection:
        def write(self, data):
            with lock:
                client.sendall(data)

    manager = serial.rfc2217.PortManager(line, Connection())
    alive = threading.Event()
    alive.set()

    def to_client():
        try:
            while alive.is_set():
                data = line.read(line.in_waiting or 1)
                if data:
                    Connection().write(b"".join(manager.escape(data)))
        except OSError:
            alive.clear()

    reader = threading.Thread(target=to_client, daemon=True)
    reader.start()
    try:
        while alive.is_set():
            data = client.recv(1024)
            if not data:
                break
            line.write(b"".join(manager.filter(data)))
    except OSError:
        pass
    alive.clear()
    reader.join()


if __name__ == "__main__":
    main()
