#!/usr/bin/python3
"""The stand-in service with the extra pages that the page-script display
tests need. Takes the same options as standin.py:

    display_pages.py [--port N] --cert-dir build/ci/standin [--events FILE]

Extra pages:
  /sandboxed   a document with an opaque origin (served with the CSP
               "sandbox allow-scripts"), whose session storage throws on
               access while its address stays on the service's host.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pages  # noqa: E402
import standin  # noqa: E402


def sandboxed(req):
    # No report script: reports from an opaque origin are cross-origin
    # requests that the stand-in does not answer.
    text = ("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Sandboxed</title></head>\n"
            "<body><h1>Sandboxed</h1><p>This document has an opaque origin.</p></body></html>\n")
    return 200, "text/html; charset=utf-8", text.encode("utf-8"), {
        "Content-Security-Policy": "sandbox allow-scripts"}


EXTRA_PAGES = {"/sandboxed": sandboxed}

_standin_route = pages.route


def route(req, service):
    page = EXTRA_PAGES.get(req.path)
    return page(req) if page else _standin_route(req, service)


# standin.py looks the router up on the module at each request.
pages.route = route

if __name__ == "__main__":
    sys.exit(standin.main())
