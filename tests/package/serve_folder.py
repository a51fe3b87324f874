#!/usr/bin/env python3
"""Serves a folder over http on a free loopback port, as an apt mirror does.

    serve_folder.py FOLDER

Prints the port once it listens, then serves until it is ended. Each
request answers what the folder holds at that moment, whatever the client
last saw: a repository published again within the second of apt's last
visit would otherwise be answered "not modified" from its If-Modified-Since.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        del self.headers["If-Modified-Since"]
        return super().send_head()

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
