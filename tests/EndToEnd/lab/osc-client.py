#!/usr/bin/python3
"""A control surface for the OSC lab tests, run in a lab host (standard library only).

  osc-client.py ask HOST PORT WAIT COPIES PATH [TYPES [ARG...]]
      sends one datagram (the message, or a bundle of COPIES of it) from one
      socket and prints what comes back to that socket within WAIT seconds:
      "datagram N" per datagram, then one line per message ("PATH TYPES ARG...").
  osc-client.py listen PORT WAIT [PORT...]
      binds the ports and prints every message that arrives on any of them
      within WAIT seconds as "PORT PATH TYPES ARG...".
  osc-client.py subscribe HOST PORT WAIT COUNT FIRST
      binds COUNT ports from FIRST on, sends from the first one bundle that
      subscribes all of them, and prints every message that arrives on any
      within WAIT seconds as "PORT PATH TYPES ARG...".
  osc-client.py burst HOST PORT PATH COUNT LAST
      sends COUNT-1 float messages with values cycling from -18 to 0, then
      one with LAST, as fast as it can, and prints the seconds it took.
"""
import select
import socket
import struct
import sys
import time


def padded(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def message(path, types="", args=()):
    data = padded(path) + padded("," + types)
    for t, a in zip(types, args):
        if t == "i":
            data += struct.pack(">i", int(a))
        elif t == "f":
            data += struct.pack(">f", float(a))
        elif t == "s":
            data += padded(a)
    return data


def bundle(elements):
    data = padded("#bundle") + struct.pack(">Q", 1)
    for e in elements:
        data += struct.pack(">i", len(e)) + e
    return data


def read_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode(errors="replace"), (end + 4) & ~3


def decode(data, out):
    if data.startswith(b"#bundle\0"):
        at = 16
        while at + 4 <= len(data):
            (size,) = struct.unpack(">i", data[at:at + 4])
            decode(data[at + 4:at + 4 + size], out)
            at += 4 + size
        return
    path, at = read_string(data, 0)
    types, at = read_string(data, at)
    args = []
    for t in types[1:]:
        if t == "i":
            args.append(str(struct.unpack(">i", data[at:at + 4])[0]))
            at += 4
        elif t == "f":
            args.append("%.2f" % struct.unpack(">f", data[at:at + 4])[0])
            at += 4
        elif t == "s":
            text, at = read_string(data, at)
            args.append(text)
    out.append(" ".join([path, types[1:]] + args))


def receive(sockets, wait, show):
    deadline = time.monotonic() + wait
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(sockets, [], [], left)
        for s in ready:
            data = s.recv(65536)
            show(s, data)


def ask(host, port, wait, copies, path, types="", *args):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    one = message(path, types, args)
    s.sendto(bundle([one] * int(copies)) if int(copies) > 1 else one, (host, int(port)))
    count = [0]

    def show(_, data):
        count[0] += 1
        print("datagram %d" % count[0])
        lines = []
        decode(data, lines)
        for line in lines:
            print(line)

    receive([s], float(wait), show)


def listen(wait, *ports):
    sockets = {}
    for port in ports:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("0.0.0.0", int(port)))
        sockets[s] = port
    print("listening", flush=True)

    def show(s, data):
        lines = []
        decode(data, lines)
        for line in lines:
            print(sockets[s], line, flush=True)

    receive(list(sockets), float(wait), show)


def subscribe(host, port, wait, count, first):
    sockets = {}
    for p in range(int(first), int(first) + int(count)):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("0.0.0.0", p))
        sockets[s] = p
    sender = next(iter(sockets))
    subscribes = [message("/kelm/subscribe", "i", [p]) for p in sockets.values()]
    sender.sendto(bundle(subscribes), (host, int(port)))

    def show(s, data):
        lines = []
        decode(data, lines)
        for line in lines:
            print(sockets[s], line, flush=True)

    receive(list(sockets), float(wait), show)


def burst(host, port, path, count, last):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    target = (host, int(port))
    values = [message(path, "f", [-18.0 + (i % 181) / 10.0]) for i in range(181)]
    started = time.monotonic()
    for i in range(int(count) - 1):
        s.sendto(values[i % 181], target)
    s.sendto(message(path, "f", [float(last)]), target)
    print("%.3f" % (time.monotonic() - started))


if __name__ == "__main__":
    command, rest = sys.argv[1], sys.argv[2:]
    {"ask": ask, "listen": lambda wait, *ports: listen(wait, *ports), "subscribe": subscribe,
     "burst": burst}[command](*rest)
    sys.stdout.flush()
