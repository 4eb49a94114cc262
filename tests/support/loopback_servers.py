"""Loopback FTP and HTTP servers for the transfer tests.

Started by the tests with Debian's /usr/bin/python3 (pyftpdlib). Prints one line
"ftp=<port> http=<port>" once both servers listen on 127.0.0.1, then serves until
stdin closes (the test process ended) or the process is killed.

FTP: one user with full rights on --root. Every command is appended to --ftp-log.
  --cut-after N      the first upload's data connection is closed after N bytes
  --throttle B       data connections move at most B bytes per second
  --size-bonus N     SIZE answers N bytes more than the file holds
  --refuse-passive   EPSV and PASV are refused (only active mode works)
HTTP: GET without "ztosize=" answers --probe-answer (default "error"); any other
GET answers --confirm-answer (default "ok"). Every request line is appended to
--http-log.
"""

import argparse
import http.server
import os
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
    parser.add_argument("--cut-after", type=int, default=0)
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--size-bonus", type=int, default=0)
    parser.add_argument("--refuse-passive", action="store_true")
    parser.add_argument("--probe-answer", default="error")
    parser.add_argument("--confirm-answer", default="ok")
    args = parser.parse_args()

    log_lock = threading.Lock()

    def append(path, line):
        with log_lock:
            with open(path, "a", encoding="utf-8") as f:
                f.write(line + "\n")

    cut = {"pending": args.cut_after > 0}
    base_dtp = ThrottledDTPHandler if args.throttle > 0 else DTPHandler

    class TestDTP(base_dtp):
        read_limit = args.throttle
        write_limit = args.throttle

        def handle_read(self):
            super().handle_read()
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

        def ftp_SIZE(self, path):
            if args.size_bonus and self.fs.isfile(self.fs.realpath(path)):
                self.respond("213 %d" % (os.path.getsize(path) + args.size_bonus))
                return
            return super().ftp_SIZE(path)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    TestHandler.authorizer = authorizer
    ftp = FTPServer(("127.0.0.1", 0), TestHandler)

    class HttpHandler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            append(args.http_log, self.path)
            answer = args.confirm_answer if "ztosize=" in self.path else args.probe_answer
            body = answer.encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    class HttpServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    web = HttpServer(("127.0.0.1", 0), HttpHandler)
    threading.Thread(target=web.serve_forever, daemon=True).start()

    def watch_stdin():
        # The test owns us: when its end of the pipe closes, stop at once.
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()

    print("ftp=%d http=%d" % (ftp.address[1], web.server_address[1]), flush=True)
    ftp.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
