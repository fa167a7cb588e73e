#!/usr/bin/env python3
"""Loopback backup service for the remote backup tests, written from docs/REMOTE_TRANSPORT.md.

Usage: backup_service.py STORE [--mode MODE] [--times N] [--delay-ms MS] [--cert PEM --key KEY]
Prints the port it listens on, then serves until killed; one thread per connection.
Every connection is TLS with the certificate and key given, by default tls/server.pem and
tls/server.key beside this script (signed by tls/ca.pem, for 127.0.0.1).

STORE/accounts.json: {"e-mail": {"pass": "...", "confirmed": false, "code": "012345",
                                 "created": "01.02.2019"}}
STORE/copies/<id>: the stored copies; STORE/copies.json their dates and remarks.
STORE/logins.jsonl: per login the user name, the room's length and its part after the password.
STORE/requests.jsonl: per request its text lines and attachment names and sizes.

Fault modes (for the first N connections when --times is given, else for all):
  noaccept     never answers the login
  closefirst   closes right after the login
  deny         answers the login with DENY
  dropupload   closes after the first packet of the request
  dropanswer   announces the answer, sends half of it and closes
  noanswer     closes after RECEIVED without any answer
  slow         waits MS before each NEXT and each PACKET (never longer than that)
  oversize     sends one byte more than it announced
  huge         announces an answer of 2^50 bytes
  longline     answers with one line of 8 MB and no line end
  plain        no frames (the benchmark's comparison): "U" + 8-byte size + bytes stores them
               in STORE/plain and answers "k"; "D" + 8-byte size sends that many bytes of it
"""
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time

LOGIN, ACCEPT, DENY = 0x01, 0x02, 0x03
ANNOUNCE, TAKE, REFUSE, PACKET, NEXT, RECEIVED = 0x10, 0x11, 0x12, 0x13, 0x14, 0x15
MAX_PACKET = 65535

lock = threading.Lock()
state = {"connections": 0}


class Closed(Exception):
    pass


def recv_exact(sock, n):
    out = bytearray()
    while len(out) < n:
        chunk = sock.recv(min(n - len(out), 1 << 20))
        if not chunk:
            raise Closed()
        out += chunk
    return bytes(out)


def read_frame(sock):
    (length,) = struct.unpack(">I", recv_exact(sock, 4))
    if length == 0 or length > 65600:
        raise Closed()
    data = recv_exact(sock, length)
    return data[0], data[1:]


def send_frame(sock, kind, body=b""):
    sock.sendall(struct.pack(">IB", len(body) + 1, kind) + body)


def text(body, at):
    (n,) = struct.unpack(">H", body[at:at + 2])
    return body[at + 2:at + 2 + n].decode("cp1250"), at + 2 + n


def enc_text(s):
    b = s.encode("cp1250")
    return struct.pack(">H", len(b)) + b


def receive_stream(sock, delay):
    kind, body = read_frame(sock)
    if kind != ANNOUNCE:
        raise Closed()
    (size,) = struct.unpack(">Q", body[:8])
    name, _ = text(body, 8)
    send_frame(sock, TAKE)
    data = bytearray()
    if size == 0:
        send_frame(sock, RECEIVED)
        return name, bytes(data)
    while True:
        kind, body = read_frame(sock)
        if kind != PACKET or not body or len(body) > MAX_PACKET or len(data) + len(body) > size:
            raise Closed()
        data += body
        yield_hook(sock, len(data))
        if len(data) == size:
            send_frame(sock, RECEIVED)
            return name, data
        if delay:
            time.sleep(delay)
        send_frame(sock, NEXT)


def send_stream(sock, name, data, delay, cut=False, extra=b""):
    send_frame(sock, ANNOUNCE, struct.pack(">Q", len(data)) + enc_text(name))
    kind, _ = read_frame(sock)
    if kind != TAKE:
        raise Closed()
    payload = data + extra
    at = 0
    while at < len(payload):
        if cut and at >= len(data) // 2:
            raise Closed()
        if delay:
            time.sleep(delay)
        piece = payload[at:at + MAX_PACKET]
        send_frame(sock, PACKET, piece)
        at += len(piece)
        if at < len(data):
            kind, _ = read_frame(sock)
            if kind != NEXT:
                raise Closed()
    kind, _ = read_frame(sock)
    if kind != RECEIVED:
        raise Closed()


def parse_request(data):
    """Text lines up to /END; attachments taken from the end of the file."""
    lines, attachments, at = [], [], 0
    while at < len(data):
        end = data.find(b"\r\n", at)
        if end < 0:
            break
        line = data[at:end].decode("cp1250")
        at = end + 2
        if line.strip().upper() == "/END":
            break
        if line.startswith("#ATTACH "):
            name, size = line[len("#ATTACH "):].split(":", 1)
            attachments.append((name.strip(), int(size.strip())))
        else:
            lines.append(line)
    start = len(data) - sum(size for _, size in attachments)
    data = memoryview(data)  # the attachments are not copied
    files = []
    for name, size in attachments:
        files.append((name, data[start:start + size]))
        start += size
    return lines, files


def answer_file(lines, files=()):
    head = "".join(l + "\r\n" for l in lines)
    head += "".join("#ATTACH %s : %d\r\n" % (n, len(b)) for n, b in files)
    head += "/END\r\n"
    return head.encode("cp1250") + b"".join(b for _, b in files)


def dbf_stoc(copies):
    """Stoc.dbf written by hand: IDSTOC N(10,0), DATAORA N(20,8), OBS C(120)."""
    fields = [(b"IDSTOC", b"N", 10, 0), (b"DATAORA", b"N", 20, 8), (b"OBS", b"C", 120, 0)]
    record_len = 1 + sum(f[2] for f in fields)
    header_len = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<BBBBIHH20x", 3, 126, 1, 1, len(copies), header_len, record_len))
    for name, kind, width, dec in fields:
        out += name.ljust(11, b"\0") + kind + b"\0" * 4 + bytes([width, dec]) + b"\0" * 14
    out += b"\r"
    for ident, moment, remark in copies:
        out += b" " + str(ident).rjust(10).encode() + ("%.8f" % moment).rjust(20).encode()
        out += remark.encode("cp1250")[:120].ljust(120, b" ")
    out += b"\x1a"
    return bytes(out)


def load(name, default):
    path = os.path.join(STORE, name)
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def save(name, value):
    with open(os.path.join(STORE, name), "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False)


def append(name, value):
    with open(os.path.join(STORE, name), "a", encoding="utf-8") as f:
        f.write(json.dumps(value, ensure_ascii=False) + "\n")


def serve_request(email, password, lines, files):
    accounts = load("accounts.json", {})
    account = accounts.get(email)
    if account is None or account["pass"] != password:
        # A forgotten password is mailed to the account without it.
        if account is not None and [l.partition(" ")[0].upper() for l in lines] == ["/EMAIL_PASS"]:
            return ["/MSG_DLG Parola a fost trimisa pe email."], []
        return ["/PASS NO"], []
    out, extra = [], []
    copies = load("copies.json", {"next": 1, "items": {}})
    info = False
    for line in lines:
        command, _, value = line.partition(" ")
        command = command.upper()
        if command == "/CHECKCOD":
            if value.strip() == account["code"]:
                account["confirmed"] = True
            else:
                return ["/CODCONF NO"], []
        elif command == "/INFO":
            info = True
        elif command == "/EMAIL_PASS":
            out.append("/MSG_DLG Parola a fost trimisa pe email.")
        elif command == "/SET_PASS":
            account["pass"] = value
        elif command == "/PUT_FILE":
            ident = copies["next"]
            copies["next"] += 1
            os.makedirs(os.path.join(STORE, "copies"), exist_ok=True)
            with open(os.path.join(STORE, "copies", str(ident)), "wb") as f:
                f.write(dict(files).get("Srv", b""))
            copies["items"][str(ident)] = [45000.5 + ident, value[:120]]
        elif command == "/GET_STOC":
            rows = [(int(i), v[0], v[1]) for i, v in sorted(copies["items"].items(), key=lambda x: int(x[0]))]
            extra.append(("Stoc.dbf", dbf_stoc(rows)))
        elif command == "/GET_FILE":
            path = os.path.join(STORE, "copies", os.path.basename(value.strip()))
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    extra.append((value.strip(), f.read()))
        elif command == "/DEL":
            copies["items"].pop(value.strip(), None)
    if info:
        out += ["/CODCONF " + ("DA" if account["confirmed"] else "NO"), "/DATAIN " + account["created"]]
    accounts[email] = account
    save("accounts.json", accounts)
    save("copies.json", copies)
    return out, extra


def plain_copy(sock):
    op = recv_exact(sock, 1)
    (size,) = struct.unpack(">Q", recv_exact(sock, 8))
    path = os.path.join(STORE, "plain")
    if op == b"U":
        with open(path, "wb") as f:
            left = size
            while left:
                chunk = sock.recv(min(left, 1 << 20))
                if not chunk:
                    raise Closed()
                f.write(chunk)
                left -= len(chunk)
        sock.sendall(b"k")
    else:
        with open(path, "rb") as f:
            sock.sendall(f.read(size))


def handle(sock, mode):
    if mode == "plain":
        return plain_copy(sock)
    delay = DELAY if mode == "slow" else 0
    kind, body = read_frame(sock)
    if kind != LOGIN:
        return
    user, at = text(body, 0)
    room, _ = text(body, at)
    append("logins.jsonl", {"user": user, "room_length": len(room), "town": room[40:].rstrip()})
    if mode == "noaccept":
        while sock.recv(65536):
            pass
        return
    if mode == "closefirst":
        return
    if mode == "deny":
        send_frame(sock, DENY)
        return
    send_frame(sock, ACCEPT)
    name, data = receive_stream(sock, delay)
    lines, files = parse_request(data)
    append("requests.jsonl", {"name": name, "lines": lines, "files": [[n, len(b)] for n, b in files]})
    if mode == "noanswer":
        return
    if mode == "huge":
        send_frame(sock, ANNOUNCE, struct.pack(">Q", 1 << 50) + enc_text("raspuns"))
        while sock.recv(65536):
            pass
        return
    if mode == "longline":
        send_stream(sock, "raspuns", b"/MSG_DLG " + b"x" * (8 << 20), 0)
        sock.settimeout(10)
        while sock.recv(65536):
            pass
        return
    email = user[3:] if user.startswith("068") else None
    out, extra = serve_request(email, room[:40].rstrip(" "), lines, files)
    answer = answer_file(out, extra)
    if mode == "dropanswer":
        answer += b"\0" * 200000  # room for a cut: bytes after /END are not read
    send_stream(sock, "raspuns", answer, delay, cut=(mode == "dropanswer"),
                extra=b"x" if mode == "oversize" else b"")
    # The client closes once it has the answer.
    sock.settimeout(10)
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass


def connection(sock):
    with lock:
        state["connections"] += 1
        number = state["connections"]
    mode = MODE_ARG if TIMES is None or number <= TIMES else "normal"
    local.mode = mode
    try:
        sock = TLS.wrap_socket(sock, server_side=True)
        handle(sock, mode)
    except (Closed, OSError, ValueError, struct.error):
        pass
    finally:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        sock.close()


local = threading.local()


def yield_hook(sock, received):
    """The upload fault: the connection ends after the first packet."""
    if getattr(local, "mode", "") == "dropupload":
        raise Closed()


if __name__ == "__main__":
    STORE = sys.argv[1]
    args = sys.argv[2:]
    MODE_ARG = args[args.index("--mode") + 1] if "--mode" in args else "normal"
    TIMES = int(args[args.index("--times") + 1]) if "--times" in args else None
    DELAY = int(args[args.index("--delay-ms") + 1]) / 1000.0 if "--delay-ms" in args else 0
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tls")
    TLS = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    TLS.minimum_version = ssl.TLSVersion.TLSv1_2
    TLS.load_cert_chain(args[args.index("--cert") + 1] if "--cert" in args else os.path.join(here, "server.pem"),
                        args[args.index("--key") + 1] if "--key" in args else os.path.join(here, "server.key"))
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=connection, args=(conn,), daemon=True).start()
