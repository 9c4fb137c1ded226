#!/usr/bin/env python3
"""A scripted HTTPS service on 127.0.0.1 for the online tests.

Routes come from a JSON file that is read again for every request, so a test changes the
service's answers between requests. Every request is appended to a log file as one JSON
line (method, path, query, headers, body in base64). The server ends by itself after
--lifetime seconds, or when its parent closes its standard input.
"""
import argparse, base64, json, os, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

stop = threading.Event()

def load_routes(path):
    try:
        with open(path, 'r', encoding='utf-8') as f:
            return json.load(f)
    except (OSError, ValueError):
        return []

def find_route(routes, method, path):
    for r in routes:
        if r.get('method', 'GET') != method:
            continue
        p = r.get('path', '')
        if p.endswith('*') and path.startswith(p[:-1]) or p == path:
            return r
    return None

class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, fmt, *args):
        pass

    def handle_any(self):
        path, _, query = self.path.partition('?')
        route = find_route(load_routes(self.server.routes), self.command, path)
        length = int(self.headers.get('Content-Length') or 0)
        keep = route is None or route.get('log_body', True)
        body = b''
        remaining = length
        if route and route.get('stall_reading'):
            self.hang()
            return
        while remaining > 0:
            chunk = self.rfile.read(min(remaining, 1 << 20))
            if not chunk:
                break
            remaining -= len(chunk)
            if keep:
                body += chunk
        entry = {'method': self.command, 'path': path, 'query': query,
                 'headers': {k: v for k, v in self.headers.items()},
                 'body': base64.b64encode(body).decode('ascii'), 'length': length}
        with self.server.log_lock:
            with open(self.server.log, 'a', encoding='utf-8') as f:
                f.write(json.dumps(entry) + '\n')
        if route is None:
            route = {'status': 404, 'body': 'not found'}
        if route.get('stall'):
            self.hang()
            return
        if 'body_file' in route:
            with open(route['body_file'], 'rb') as f:
                data = f.read()
        elif 'body_b64' in route:
            data = base64.b64decode(route['body_b64'])
        else:
            data = route.get('body', '').encode('utf-8')
        size = route.get('size', 0)
        self.send_response(route.get('status', 200))
        for k, v in route.get('headers', {}).items():
            self.send_header(k, v)
        self.send_header('Content-Length', str(size if size else len(data)))
        self.end_headers()
        stall_after = route.get('stall_after')
        if size:
            block = b'\x5a' * (1 << 20)
            sent = 0
            while sent < size:
                n = min(len(block), size - sent)
                self.wfile.write(block[:n])
                sent += n
            return
        if stall_after is not None:
            self.wfile.write(data[:stall_after])
            self.wfile.flush()
            self.hang()
            return
        self.wfile.write(data)

    def hang(self):
        deadline = time.time() + 30
        while time.time() < deadline and not stop.is_set():
            time.sleep(0.05)
        self.close_connection = True

    do_GET = do_PUT = do_POST = do_DELETE = handle_any

def main():
    a = argparse.ArgumentParser()
    a.add_argument('--cert', required=True)
    a.add_argument('--key', required=True)
    a.add_argument('--routes', required=True)
    a.add_argument('--log', required=True)
    a.add_argument('--port-file', required=True)
    a.add_argument('--lifetime', type=float, default=600)
    o = a.parse_args()
    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    server.routes, server.log, server.log_lock = o.routes, o.log, threading.Lock()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(o.cert, o.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = o.port_file + '.tmp'
    with open(tmp, 'w') as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, o.port_file)

    def watch_parent():
        sys.stdin.read()  # returns when the parent closes the pipe or dies
        stop.set()
        server.shutdown()
    threading.Thread(target=watch_parent, daemon=True).start()
    threading.Timer(o.lifetime, lambda: (stop.set(), server.shutdown())).start()
    server.serve_forever(poll_interval=0.1)
    stop.set()
    os._exit(0)

if __name__ == '__main__':
    main()
