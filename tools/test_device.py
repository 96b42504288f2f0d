#!/usr/bin/env python3
"""A scripted HTTPS stand-in for the device's REST interface, for tests: it answers by method and
request target from a JSON script and writes every connection and request to a JSON-lines log.

    test_device.py --script SCRIPT.json --cert CERT --key KEY --log LOG.jsonl

Script: {"routes": [{"method", "path", "prefix", "answers": [{"status", "reason", "headers",
"body", "body_file", "after_file", "delay_seconds", "trickle_seconds", "gzip"}]}]}. Each hit of a route takes its
next answer; the last one repeats. Method, path, reason and headers are latin-1 texts, one character
per byte on the wire, as http.server reads and writes them; a body is UTF-8 (body_file for any bytes).
The log writes every text the same latin-1 way, the request body included.
Prints "listening on PORT" once it listens on 127.0.0.1 and runs until SIGTERM.
"""

import argparse
import gzip
import http.server
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time


class Log:
    """One JSON object per line, flushed at once so a test reads what happened before its answer."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, record):
        line = json.dumps(record, ensure_ascii=True, separators=(",", ":"))
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()


class Route:
    def __init__(self, script):
        self.method = script.get("method", "GET")
        self.path = script.get("path", "")
        self.prefix = bool(script.get("prefix", False))
        self.answers = script.get("answers") or [{}]
        self._hits = 0
        self._lock = threading.Lock()

    def matches(self, method, target):
        if method != self.method:
            return False
        return target.startswith(self.path) if self.prefix else target == self.path

    def next_answer(self):
        with self._lock:
            answer = self.answers[min(self._hits, len(self.answers) - 1)]
            self._hits += 1
        return answer


def unscripted_answer(target):
    # The device's own answer to a path it does not serve.
    body = json.dumps({"code": 404, "message": "Public URI path not registered: " + target,
                       "errorStack": [], "apiError": 1}, separators=(",", ":"))
    return {"status": 404, "headers": [["Content-Type", "application/json"]], "body": body}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "test-device"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.server.log.write({
            "event": "request",
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("latin-1"),
        })
        answer = None
        for route in self.server.routes:
            if route.matches(self.command, self.path):
                answer = route.next_answer()
                break
        if answer is None:
            answer = unscripted_answer(self.path)
        self.send_answer(answer)

    def send_answer(self, answer):
        if answer.get("body_file"):
            with open(answer["body_file"], "rb") as f:
                payload = f.read()
        else:
            payload = answer.get("body", "").encode("utf-8")
        headers = [(name, value) for name, value in answer.get("headers", [])]
        accepts = self.headers.get("Accept-Encoding") or ""
        if answer.get("gzip") and "gzip" in accepts:
            payload = gzip.compress(payload)
            headers.append(("Content-Encoding", "gzip"))
        scripted = {name.lower() for name, _ in headers}
        if "content-length" not in scripted and "transfer-encoding" not in scripted:
            headers.append(("Content-Length", str(len(payload))))

        # A run's other work that must come first, however busy the machine: the answer waits for
        # the file that work makes, with no limit (the test's own guard ends a run that hangs).
        after_file = answer.get("after_file")
        while after_file and not os.path.exists(after_file):
            time.sleep(0.01)
        delay = float(answer.get("delay_seconds") or 0)
        if delay > 0:
            time.sleep(delay)
        reason = answer.get("reason") or None
        self.send_response(int(answer.get("status", 200)), reason)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command == "HEAD":
            return
        trickle = float(answer.get("trickle_seconds") or 0)
        if trickle <= 0 or not payload:
            self.wfile.write(payload)
            return
        pieces = min(len(payload), 50)
        size = -(-len(payload) // pieces)
        pause = trickle / pieces
        for start in range(0, len(payload), size):
            self.wfile.write(payload[start:start + size])
            self.wfile.flush()
            time.sleep(pause)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, routes, context, log):
        self.routes = routes
        self.context = context
        self.log = log
        super().__init__(("127.0.0.1", 0), Handler)

    def get_request(self):
        connection, address = self.socket.accept()
        # Headers and body go out in two writes: without this, Nagle's algorithm holds the body
        # until the client's delayed ACK, 40 ms per answer.
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.log.write({"event": "connection"})
        return connection, address

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread, so a stalled client stalls only itself.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def shutdown_request(self, request):
        try:
            request.close()
        except OSError:
            pass


def exit_with_parent(parent):
    """A test that crashed never stops its device: the device stops once its parent is gone."""
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    with open(args.script, encoding="utf-8") as f:
        script = json.load(f)
    routes = [Route(route) for route in script.get("routes", [])]

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    server = Server(routes, context, Log(args.log))
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(0))
    threading.Thread(target=exit_with_parent, args=(os.getppid(),), daemon=True).start()
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.socket.close()


if __name__ == "__main__":
    main()
