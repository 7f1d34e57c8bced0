#!/usr/bin/python3
"""pyserial's RFC 2217 server for one client: DEVICE behind 127.0.0.1:PORT.

It is the port manager of Debian's python3-serial as its example server
runs it: the manager offers its telnet options as soon as the client
connects, and sets the device as the client asks.

    rfc2217_server.py DEVICE PORT [--cts low|high]

Without --cts the device has no modem lines to tell, and its inputs read as
raised. With it, the device is an adapter's cable: DSR and CD up, CTS as
given at the start; SIGUSR1 lowers CTS and SIGUSR2 raises it, and the
manager tells the client as pyserial tells a change. While CTS is low the
client's data waits here, as a UART with RTS/CTS keeps it, and at each rise
and at the end a line on standard output counts what the client sent
meanwhile: "sent while CTS was low: N bytes".
"""
import argparse
import signal
import socket
import threading
import time

import serial
import serial.rfc2217

# How often a change of CTS asked for by a signal is looked for.
MODEM_LOOK = 0.02


class PseudoTerminal(serial.Serial):
    """A pseudo-terminal has no modem lines: its inputs read as a cable's,
    and changing its outputs does nothing. The test sets CTS."""

    cts_up = True
    cts = property(lambda self: type(self).cts_up)
    dsr = cd = property(lambda self: True)
    ri = property(lambda self: False)

    def _update_rts_state(self):
        pass

    def _update_dtr_state(self):
        pass


class Line:
    """The device's transmit side: held while CTS is low."""

    def __init__(self, device, cts_up):
        self.device = device
        self.lock = threading.Lock()
        self.held = b""
        self.sent_while_low = 0
        PseudoTerminal.cts_up = cts_up

    def write(self, data):
        with self.lock:
            if PseudoTerminal.cts_up:
                self.device.write(data)
            else:
                self.held += data
                self.sent_while_low += len(data)

    def set_cts(self, up):
        with self.lock:
            if up == PseudoTerminal.cts_up:
                return False
            PseudoTerminal.cts_up = up
            if up:
                self.device.write(self.held)
                self.held = b""
                self.tell()
            return True

    def tell(self):
        print("sent while CTS was low: {} bytes".format(self.sent_while_low), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("port", type=int)
    parser.add_argument("--cts", choices=("low", "high"))
    options = parser.parse_args()
    device = PseudoTerminal(options.device, 19200, timeout=0.05)
    line = Line(device, options.cts != "low")
    wanted = [PseudoTerminal.cts_up]
    signal.signal(signal.SIGUSR1, lambda *_: wanted.__setitem__(0, False))
    signal.signal(signal.SIGUSR2, lambda *_: wanted.__setitem__(0, True))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(1)
    print("listening", flush=True)
    client, _ = listener.accept()
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    lock = threading.Lock()

    class Connection:
        def write(self, data):
            with lock:
                client.sendall(data)

    manager = serial.rfc2217.PortManager(device, Connection())
    alive = threading.Event()
    alive.set()

    def to_client():
        try:
            while alive.is_set():
                data = device.read(device.in_waiting or 1)
                if data:
                    Connection().write(b"".join(manager.escape(data)))
        except OSError:
            alive.clear()

    def follow_cts():
        try:
            while alive.is_set():
                if line.set_cts(wanted[0]):
                    manager.check_modem_lines()
                time.sleep(MODEM_LOOK)
        except OSError:
            alive.clear()

    threads = [threading.Thread(target=work, daemon=True) for work in (to_client, follow_cts)]
    for thread in threads:
        thread.start()
    try:
        while alive.is_set():
            data = client.recv(1024)
            if not data:
                break
            line.write(b"".join(manager.filter(data)))
    except OSError:
        pass
    alive.clear()
    for thread in threads:
        thread.join()
    if options.cts is not None:
        line.tell()


if __name__ == "__main__":
    main()
