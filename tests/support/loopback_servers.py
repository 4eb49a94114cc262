"""Loopback FTP and HTTP servers for the transfer tests.

Started by the tests with Debian's /usr/bin/python3 (pyftpdlib). Prints one line
"ftp=<port> http=<port>" once both servers listen on 127.0.0.1, then serves until
stdin closes (the test process ended) or the process is killed.
With --proxy-log, a proxy runs too and the line reads
"ftp=<port> http=<port> proxy=<port>". It speaks HTTP CONNECT, SOCKS4, SOCKS4a and
SOCKS5 (with or without user name and password) on the one port, and appends one
line per connection: the CONNECT request line, or "SOCKS4 <host>:<port> <user id>",
"SOCKS5 <host>:<port> <user>:<password>".

FTP: one user with full rights on --root. Every command is appended to --ftp-log.
  --cut-after N      the first upload's data connection is closed after N bytes
  --drop-tail N      the first upload loses its last N bytes, yet the server answers
                     "complete" (a data connection cut unnoticed near the end)
  --throttle B       data connections move at most B bytes per second
  --hold-upload K    the K-th upload (counted from 1) stops being read once its first
                     bytes are on disk, until the client gives up
  --size-bonus N     SIZE answers N bytes more than the file holds (fewer when negative)
  --refuse-passive   EPSV and PASV are refused (only active mode works)
  --refuse-size-after-upload
                     once a file has been received, SIZE is refused (a server that will
                     not tell what it holds)
HTTP: GET of a file below --http-root (when given) answers the file; otherwise
GET without "ztosize=" answers --probe-answer (default "error"); any other
GET answers --confirm-answer (default "ok"), or with --confirm-size "ok" only when the
upload named by "file=" lies complete under the root ("ztosize=" equals its size). Every request line is appended to
--http-log. The confirmation's answer has the status --confirm-status (default 200) and,
with --confirm-location, that Location header; with --confirm-redirects N it is a 302
(body "moved") to "/hop?left=N-1", each hop redirecting to the next until "/hop?left=0"
answers the confirmation's text with 200.
"""

import argparse
import http.server
import os
import urllib.parse
import socket
import socketserver
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="albumen")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--ftp-log", required=True)
    parser.add_argument("--http-log", required=True)
    parser.add_argument("--proxy-log", default="")
    parser.add_argument("--cut-after", type=int, default=0)
    parser.add_argument("--drop-tail", type=int, default=0)
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--hold-upload", type=int, default=0)
    parser.add_argument("--size-bonus", type=int, default=0)
    parser.add_argument("--refuse-passive", action="store_true")
    parser.add_argument("--refuse-size-after-upload", action="store_true")
    parser.add_argument("--ftp-port", type=int, default=0)
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--http-root", default="")
    parser.add_argument("--probe-answer", default="error")
    parser.add_argument("--confirm-answer", default="ok")
    parser.add_argument("--confirm-size", action="store_true")
    parser.add_argument("--confirm-status", type=int, default=200)
    parser.add_argument("--confirm-location", default="")
    parser.add_argument("--confirm-redirects", type=int, default=0)
    args = parser.parse_args()

    log_lock = threading.Lock()

    def append(path, line):
        with log_lock:
            with open(path, "a", encoding="utf-8") as f:
                f.write(line + "\n")

    cut = {"pending": args.cut_after > 0}
    drop = {"pending": args.drop_tail > 0}
    uploads = {"count": 0, "received": 0}
    base_dtp = ThrottledDTPHandler if args.throttle > 0 else DTPHandler

    class TestDTP(base_dtp):
        read_limit = args.throttle
        write_limit = args.throttle
        # A data connection reset before it is set up is closed from within the base
        # constructor, before the throttled handler has made its timer field; closing
        # looks at that field, and the error would end the whole server loop.
        _throttler = None

        def add_channel(self, *args_, **kwargs):
            if getattr(self, "_held", False):
                return None  # the throttle's wake-up must not read a held upload again
            return super().add_channel(*args_, **kwargs)

        def handle_read(self):
            if self.receive and not getattr(self, "_counted", False):
                self._counted = True
                uploads["count"] += 1
                self._hold = uploads["count"] == args.hold_upload
            super().handle_read()
            if getattr(self, "_hold", False) and self.tot_bytes_received > 0:
                self._hold = False
                self._held = True
                self.file_obj.flush()
                self.del_channel()
                return
            if cut["pending"] and self.receive and self.tot_bytes_received >= args.cut_after:
                cut["pending"] = False
                self._resp = ("426 Connection cut by the test server.", lambda *a, **k: None)
                self.close()

        handle_read_event = handle_read  # the base class binds its own reader here

    class TestHandler(FTPHandler):
        dtp_handler = TestDTP
        auth_failed_timeout = 0.05
        use_sendfile = False
        permit_foreign_addresses = False

        def pre_process_command(self, line, cmd, arg):
            append(args.ftp_log, cmd if cmd == "PASS" else line)
            super().pre_process_command(line, cmd, arg)

        def ftp_PASV(self, line):
            if args.refuse_passive:
                return self.respond("502 Passive mode refused by the test server.")
            return super().ftp_PASV(line)

        def ftp_EPSV(self, line):
            if args.refuse_passive:
                return self.respond("502 Passive mode refused by the test server.")
            return super().ftp_EPSV(line)

        def on_file_received(self, file):
            uploads["received"] += 1
            if drop["pending"]:
                drop["pending"] = False
                with open(file, "r+b") as f:
                    f.truncate(max(0, os.path.getsize(file) - args.drop_tail))

        def ftp_SIZE(self, path):
            if args.refuse_size_after_upload and uploads["received"] > 0:
                self.respond("550 SIZE refused by the test server.")
                return
            if args.size_bonus and self.fs.isfile(self.fs.realpath(path)):
                self.respond("213 %d" % (os.path.getsize(path) + args.size_bonus))
                return
            return super().ftp_SIZE(path)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    TestHandler.authorizer = authorizer
    ftp = FTPServer(("127.0.0.1", args.ftp_port), TestHandler)

    def received_whole(path):
        # Like the real transfer script: "ok" only when the named upload is complete.
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        name = os.path.basename(query.get("file", [""])[0])
        size = query.get("ztosize", [""])[0]
        for folder, _, files in os.walk(args.root):
            if name and name in files:
                return str(os.path.getsize(os.path.join(folder, name))) == size
        return False

    class HttpHandler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            append(args.http_log, self.path)
            if args.http_root and self.serve_file():
                return
            confirmation = "ztosize=" in self.path
            status, location = 200, ""
            if self.path.startswith("/hop?"):
                left = int(urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)["left"][0])
                answer = args.confirm_answer
                if left > 0:
                    status, location, answer = 302, "/hop?left=%d" % (left - 1), "moved"
            else:
                answer = args.confirm_answer if confirmation else args.probe_answer
            if confirmation and args.confirm_size:
                answer = "ok" if received_whole(self.path) else "error"
            if confirmation:
                status, location = args.confirm_status, args.confirm_location
                if args.confirm_redirects > 0:
                    status, location = 302, "/hop?left=%d" % (args.confirm_redirects - 1)
                    answer = "moved"
            body = answer.encode("utf-8")
            self.send_response(status)
            if location:
                self.send_header("Location", location)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def serve_file(self):
            # A page or picture of the served folder; nothing outside it.
            root = os.path.realpath(args.http_root)
            name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
            path = os.path.realpath(os.path.join(root, name))
            if not path.startswith(root + os.sep) or not os.path.isfile(path):
                return False
            with open(path, "rb") as f:
                body = f.read()
            kinds = {".html": "text/html", ".png": "image/png", ".jpg": "image/jpeg"}
            self.send_response(200)
            self.send_header("Content-Type", kinds.get(os.path.splitext(path)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True

        def log_message(self, *a):
            pass

    class HttpServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    web = HttpServer(("127.0.0.1", args.http_port), HttpHandler)
    threading.Thread(target=web.serve_forever, daemon=True).start()

    def receive_exactly(sock, count):
        data = b""
        while len(data) < count:
            block = sock.recv(count - len(data))
            if not block:
                raise OSError("proxy client went away")
            data += block
        return data

    def receive_until_zero(sock):
        data = b""
        while True:
            byte = receive_exactly(sock, 1)
            if byte == b"\0":
                return data.decode("latin-1")
            data += byte

    def pump_both_ways(client, upstream):
        def pump(source, target):
            try:
                while True:
                    block = source.recv(65536)
                    if not block:
                        break
                    target.sendall(block)
            except OSError:
                pass
            finally:
                try:
                    target.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        back.start()
        pump(client, upstream)
        back.join()
        upstream.close()

    class ProxyHandler(socketserver.BaseRequestHandler):
        def handle(self):
            first = self.request.recv(1, socket.MSG_PEEK)
            if first == b"\x04":
                return self.socks4()
            if first == b"\x05":
                return self.socks5()
            return self.http_connect()

        def socks4(self):
            header = receive_exactly(self.request, 8)
            port = int.from_bytes(header[2:4], "big")
            host = socket.inet_ntoa(header[4:8])
            user = receive_until_zero(self.request)
            if header[4:7] == b"\0\0\0" and header[7] != 0:
                host = receive_until_zero(self.request)  # SOCKS4a: the proxy resolves
            append(args.proxy_log, "SOCKS4 %s:%d %s" % (host, port, user))
            upstream = socket.create_connection((host, port))
            self.request.sendall(b"\x00\x5a" + header[2:8])
            pump_both_ways(self.request, upstream)

        def socks5(self):
            greeting = receive_exactly(self.request, 2)
            methods = receive_exactly(self.request, greeting[1])
            credentials = ""
            if 2 in methods:
                self.request.sendall(b"\x05\x02")
                receive_exactly(self.request, 1)
                user = receive_exactly(self.request, receive_exactly(self.request, 1)[0]).decode("latin-1")
                password = receive_exactly(self.request, receive_exactly(self.request, 1)[0]).decode("latin-1")
                credentials = "%s:%s" % (user, password)
                self.request.sendall(b"\x01\x00")
            else:
                self.request.sendall(b"\x05\x00")
            request = receive_exactly(self.request, 4)
            if request[3] == 1:
                host = socket.inet_ntoa(receive_exactly(self.request, 4))
            elif request[3] == 3:
                host = receive_exactly(self.request, receive_exactly(self.request, 1)[0]).decode("latin-1")
            else:
                host = socket.inet_ntop(socket.AF_INET6, receive_exactly(self.request, 16))
            port = int.from_bytes(receive_exactly(self.request, 2), "big")
            append(args.proxy_log, "SOCKS5 %s:%d %s" % (host, port, credentials))
            upstream = socket.create_connection((host, port))
            self.request.sendall(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
            pump_both_ways(self.request, upstream)

        def http_connect(self):
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = self.request.recv(4096)
                if not chunk:
                    return
                data += chunk
            line = data.split(b"\r\n")[0].decode("latin-1")
            append(args.proxy_log, line)
            parts = line.split(" ")
            if len(parts) != 3 or parts[0] != "CONNECT":
                self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            host, port = parts[1].rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            pump_both_ways(self.request, upstream)

    class ProxyServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
        daemon_threads = True

    proxy_port = ""
    if args.proxy_log:
        proxy = ProxyServer(("127.0.0.1", 0), ProxyHandler)
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
        proxy_port = " proxy=%d" % proxy.server_address[1]

    def watch_stdin():
        # The test owns us: when its end of the pipe closes, stop at once.
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()

    print("ftp=%d http=%d%s" % (ftp.address[1], web.server_address[1], proxy_port), flush=True)
    ftp.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
