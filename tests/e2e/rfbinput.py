#!/usr/bin/python3
"""A small VNC (RFB 3.8, no authentication) client for driving a compositor's seat.

Connects to the UNIX socket given as its argument and reads commands from stdin, one a line,
answering each with a line once it is done ("ok", or what was asked for):
  move X Y           pointer to (X, Y), kept on the screen, buttons as they are
  down B / up B      press or release button B (1 left, 2 middle, 3 right)
  click B            press and release button B
  key COMBO          a key with modifiers, e.g. "alt+F4", "ctrl+a", "Return", "Up"
  type TEXT          the rest of the line, key by key (ASCII)
  snap FILE          the screen as a PPM picture in FILE; answers "WIDTHxHEIGHT"
"""
import socket
import struct
import sys

KEYSYMS = {
    "alt": 0xFFE9, "ctrl": 0xFFE3, "shift": 0xFFE1, "super": 0xFFEB,
    "Return": 0xFF0D, "Escape": 0xFF1B, "Tab": 0xFF09, "BackSpace": 0xFF08, "Delete": 0xFFFF,
    "Up": 0xFF52, "Down": 0xFF54, "Left": 0xFF51, "Right": 0xFF53, "Menu": 0xFF67,
    "space": 0x20,
}
KEYSYMS.update({"F%d" % n: 0xFFBE + n - 1 for n in range(1, 13)})


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1 and 0x20 <= ord(name) < 0x7F:
        return ord(name)
    raise ValueError("unknown key " + name)


class Client:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        if not self.recv(12).startswith(b"RFB 003."):
            raise SystemExit("not an RFB server")
        self.sock.sendall(b"RFB 003.008\n")
        count = self.recv(1)[0]
        if count == 0:
            raise SystemExit("server refused: " + self.reason())
        if 1 not in self.recv(count):
            raise SystemExit("the server wants authentication")
        self.sock.sendall(bytes([1]))
        if struct.unpack(">I", self.recv(4))[0] != 0:
            raise SystemExit("security handshake failed: " + self.reason())
        self.sock.sendall(bytes([1]))  # shared
        self.width, self.height = struct.unpack(">HH", self.recv(4))
        self.recv(16)
        self.recv(struct.unpack(">I", self.recv(4))[0])
        # 32 bits a pixel, true colour, little endian: blue, green, red, unused.
        self.sock.sendall(struct.pack(">B3xBBBBHHHBBB3x", 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
        self.sock.sendall(struct.pack(">BxHi", 2, 1, 0))  # raw encoding only
        self.x = self.y = self.buttons = 0

    def recv(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise SystemExit("the server closed the connection")
            data += chunk
        return bytes(data)

    def reason(self):
        return self.recv(struct.unpack(">I", self.recv(4))[0]).decode(errors="replace")

    def pointer(self):
        self.sock.sendall(struct.pack(">BBHH", 5, self.buttons, self.x, self.y))

    def key(self, sym, down):
        self.sock.sendall(struct.pack(">BBxxI", 4, 1 if down else 0, sym))

    def combo(self, text):
        syms = [keysym(part) for part in text.split("+")] if text != "+" else [ord("+")]
        for sym in syms:
            self.key(sym, True)
        for sym in reversed(syms):
            self.key(sym, False)

    def snap(self, path):
        self.sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, self.width, self.height))
        picture = bytearray(self.width * self.height * 3)
        while True:
            kind = self.recv(1)[0]
            if kind == 2:  # bell
                continue
            if kind == 3:  # cut text
                self.recv(3)
                self.recv(struct.unpack(">I", self.recv(4))[0])
                continue
            if kind != 0:
                raise SystemExit("unexpected server message %d" % kind)
            self.recv(1)
            for _ in range(struct.unpack(">H", self.recv(2))[0]):
                x, y, w, h, encoding = struct.unpack(">HHHHi", self.recv(12))
                if encoding != 0:
                    raise SystemExit("unexpected encoding %d" % encoding)
                data = self.recv(w * h * 4)
                for row in range(h):
                    line = data[row * w * 4:(row + 1) * w * 4]
                    out = ((y + row) * self.width + x) * 3
                    picture[out:out + w * 3:3] = line[2::4]
                    picture[out + 1:out + w * 3:3] = line[1::4]
                    picture[out + 2:out + w * 3:3] = line[0::4]
            break
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(picture)
        return "%dx%d" % (self.width, self.height)


def main():
    client = Client(sys.argv[1])
    for line in sys.stdin:
        words = line.rstrip("\n").split(" ", 1)
        command, arg = words[0], (words[1] if len(words) > 1 else "")
        answer = "ok"
        if command == "move":
            # Like a real pointer, it stops at the screen's edges.
            x, y = (int(v) for v in arg.split())
            client.x = min(max(x, 0), client.width - 1)
            client.y = min(max(y, 0), client.height - 1)
            client.pointer()
        elif command in ("down", "up", "click"):
            bit = {"1": 1, "2": 2, "3": 4}[arg or "1"]
            if command in ("down", "click"):
                client.buttons |= bit
                client.pointer()
            if command in ("up", "click"):
                client.buttons &= ~bit
                client.pointer()
        elif command == "key":
            client.combo(arg)
        elif command == "type":
            for c in arg:
                client.combo(c if c != " " else "space")
        elif command == "snap":
            answer = client.snap(arg)
        else:
            answer = "error: unknown command " + command
        print(answer, flush=True)


if __name__ == "__main__":
    main()
