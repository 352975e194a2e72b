#!/usr/bin/env python3
"""A DNS-SD browse that is not the project's, for the lab tests.

mdns-browse.py SERVICE_TYPE [--seconds N]

Asks the LAN for SERVICE_TYPE (e.g. _http._tcp) by one-shot multicast DNS
queries from a port of its own (answered by unicast), once a second for N
seconds, then prints every instance heard, one line each as JSON:
{"instance", "port", "host", "address", "txt"}; nothing when none answered.
"""
import argparse
import json
import socket
import struct
import time

GROUP = ("224.0.0.251", 5353)
PTR, A, TXT, SRV = 12, 1, 16, 33


def encode_name(name):
    out = b""
    for label in name.rstrip(".").split("."):
        data = label.encode()
        out += bytes([len(data)]) + data
    return out + b"\0"


def query(qid, questions):
    packet = struct.pack("!HHHHHH", qid, 0, len(questions), 0, 0, 0)
    for name, qtype in questions:
        packet += encode_name(name) + struct.pack("!HH", qtype, 1)
    return packet


def read_name(data, offset):
    labels = []
    end = None
    for _ in range(128):  # a loop of pointers ends here
        length = data[offset]
        if length & 0xC0 == 0xC0:
            if end is None:
                end = offset + 2
            offset = ((length & 0x3F) << 8) | data[offset + 1]
            continue
        if length == 0:
            offset += 1
            break
        labels.append(data[offset + 1:offset + 1 + length].decode("utf-8", "replace"))
        offset += 1 + length
    return ".".join(labels), (end if end is not None else offset)


def records(data):
    _, _, qd, an, ns, ar = struct.unpack("!HHHHHH", data[:12])
    offset = 12
    for _ in range(qd):
        _, offset = read_name(data, offset)
        offset += 4
    for _ in range(an + ns + ar):
        name, offset = read_name(data, offset)
        rtype, _, _, length = struct.unpack("!HHIH", data[offset:offset + 10])
        offset += 10
        rdata = data[offset:offset + length]
        if rtype == PTR:
            value = read_name(data, offset)[0]
        elif rtype == SRV:
            port = struct.unpack("!H", rdata[4:6])[0]
            value = (port, read_name(data, offset + 6)[0])
        elif rtype == TXT:
            texts, i = [], 0
            while i < len(rdata):
                texts.append(rdata[i + 1:i + 1 + rdata[i]].decode("utf-8", "replace"))
                i += 1 + rdata[i]
            value = texts
        elif rtype == A and length == 4:
            value = socket.inet_ntoa(rdata)
        else:
            value = None
        offset += length
        yield name.lower(), rtype, value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("service")
    parser.add_argument("--seconds", type=float, default=4)
    args = parser.parse_args()
    service = args.service.rstrip(".") + ".local"
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    sock.bind(("", 0))
    sock.settimeout(0.2)
    instances, srv, txt, addresses, spelled = set(), {}, {}, {}, {}
    end = time.monotonic() + args.seconds
    next_query = 0.0
    qid = 1
    while time.monotonic() < end:
        if time.monotonic() >= next_query:
            questions = [(service, PTR)]
            for instance in instances:
                if instance not in srv:
                    questions.append((instance, SRV))
                if instance not in txt:
                    questions.append((instance, TXT))
            for host in {target for _, target in srv.values()} - set(addresses):
                questions.append((host, A))
            sock.sendto(query(qid, questions), GROUP)
            qid += 1
            next_query = time.monotonic() + 1
        try:
            data, _ = sock.recvfrom(9000)
        except socket.timeout:
            continue
        try:
            for name, rtype, value in records(data):
                if rtype == PTR and name == service.lower():
                    instances.add(value.lower())
                    spelled[value.lower()] = value
                elif rtype == SRV:
                    srv[name] = value
                elif rtype == TXT:
                    txt[name] = value
                elif rtype == A and value:
                    addresses[name] = value
        except (IndexError, struct.error):
            continue  # a datagram that is not a whole answer
    for instance in sorted(instances):
        port, host = srv.get(instance, (0, ""))
        label = spelled[instance][:-len(service) - 1]
        print(json.dumps({"instance": label, "port": port, "host": host,
                          "address": addresses.get(host.lower(), ""),
                          "txt": txt.get(instance, [])}), flush=True)


if __name__ == "__main__":
    main()
