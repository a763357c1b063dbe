#!/usr/bin/env python3
"""An independent phone for the link: speaks the datagrams as the phone app does, with the standard library only.

Usage: phone_peer.py PORT CODE. Pairs with the computer on 127.0.0.1:PORT, sends signed states with events,
a state with a wrong tag and a replayed state, and checks every reply's bytes and tag. Prints "ok" and exits 0
when the computer answered as it must; otherwise prints what was wrong and exits 1.
"""
import hashlib
import hmac
import os
import socket
import struct
import sys

PAIRING_LABEL = b"ZELTA phone pairing"  # 19 bytes
SESSION_LABEL = b"session"  # 7 bytes


def header(kind, counter):
    return b"ZTPH" + bytes([1]) + kind + b"\0\0" + struct.pack("<I", counter)


def tag(key, data):
    return hmac.new(key, data, hashlib.sha256).digest()[:16]


def signed(key, data):
    return data + tag(key, data)


def tag_ok(key, data):
    return len(data) >= 28 and hmac.compare_digest(tag(key, data[:-16]), data[-16:])


class Phone:
    def __init__(self, port):
        self.to = ("127.0.0.1", port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def send(self, data):
        self.sock.sendto(data, self.to)

    def receive(self, kind, timeout=1.0):
        """The next datagram of one type, others skipped; None after the timeout."""
        self.sock.settimeout(timeout)
        try:
            while True:
                data, _ = self.sock.recvfrom(4096)
                if len(data) >= 12 and data[:4] == b"ZTPH" and data[4] == 1 and data[5:6] == kind:
                    return data
        except socket.timeout:
            return None


def state(counter, flags, floats, events):
    body = struct.pack("<I10f", flags, *floats) + bytes([len(events)])
    for seq, code in events:
        body += struct.pack("<HB", seq, code)
    return header(b"S", counter) + body


def fail(text):
    print(text)
    sys.exit(1)


def main():
    port, code = int(sys.argv[1]), sys.argv[2].encode("ascii")
    pairing_key = hashlib.sha256(PAIRING_LABEL + code).digest()
    phone = Phone(port)

    # Discovery needs no pairing.
    phone.send(header(b"D", 0) + b"findme!!")
    d = phone.receive(b"d")
    if d is None or d[12:20] != b"findme!!" or struct.unpack_from("<H", d, 20)[0] != port:
        fail("no discovery reply, or a wrong one: %r" % (d,))
    if len(d) != 23 + d[22] or d[22] > 60:
        fail("discovery reply of %d bytes with a name of %d" % (len(d), d[22]))

    # A hello under another code is not answered.
    nonce = os.urandom(16)
    wrong_key = hashlib.sha256(PAIRING_LABEL + b"00000000").digest()
    phone.send(signed(wrong_key, header(b"H", 0) + nonce + bytes([5]) + b"Pixel"))
    if phone.receive(b"W", 0.3) is not None:
        fail("a hello under a wrong code was welcomed")

    nonce = os.urandom(16)
    name = b"py\x07phone"  # a control byte the computer drops from the name
    phone.send(signed(pairing_key, header(b"H", 0) + nonce + bytes([len(name)]) + name))
    w = phone.receive(b"W")
    if w is None:
        fail("no welcome")
    if not tag_ok(pairing_key, w) or w[12:28] != nonce or len(w) != 61 + w[44]:
        fail("a welcome with a wrong tag, nonce or length")
    if struct.unpack_from("<I", w, 8)[0] != 0:
        fail("the computer's counter is not 0")
    session_key = hmac.new(pairing_key, SESSION_LABEL + nonce + w[28:44], hashlib.sha256).digest()

    def ack(expect_counter, expect_seq):
        for _ in range(5):
            a = phone.receive(b"A")
            if a is None:
                fail("no acknowledgement")
            if len(a) != 72 or not tag_ok(session_key, a):
                fail("an acknowledgement of %d bytes or with a wrong tag" % len(a))
            counter = struct.unpack_from("<I", a, 12)[0]
            seq = struct.unpack_from("<H", a, 25)[0]
            if counter == expect_counter and seq == expect_seq:
                return
        fail("acknowledgements never reported counter %d, event %d (last %d, %d)" % (expect_counter, expect_seq, counter, seq))

    floats = [0.1, -0.2, 0.3, 1.5, -0.5, 2.0, 3.0, -4.0, 5.0, 0.25]
    phone.send(signed(session_key, state(1, 0x21, floats, [(1, 8), (2, 12)])))
    ack(1, 2)

    # A wrong tag and a replayed counter are refused: the acknowledged counter and event stay.
    bad = bytearray(signed(session_key, state(2, 0x21, [9.0] * 10, [(3, 6)])))
    bad[-1] ^= 0x55
    phone.send(bytes(bad))
    replay = signed(session_key, state(1, 0x21, [9.0] * 10, [(4, 6)]))
    phone.send(replay)
    ack(1, 2)

    final = [0.5, 0.0, -0.125, 0.75, 0.2, 2.5, 3.5, -4.5, 5.5, 0.5]
    phone.send(signed(session_key, state(3, 0x05, final, [(5, 7)])))
    ack(3, 5)
    print("ok")


if __name__ == "__main__":
    main()
