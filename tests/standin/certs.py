"""Throwaway certificates for the stand-in service, made with the openssl CLI.

A CA signs one leaf whose subjectAltName covers every host the stand-in
plays. The shell trusts the LEAF (cert.pem) for the service's hosts only;
helpers outside the web view (the recording browser) trust the CA (ca.pem).
"""

import fcntl
import os
import subprocess
import tempfile
import time

# Renew well before the 30 days run out, so a kept build dir never serves
# an expired certificate.
_VALID_DAYS = 30
_RENEW_AFTER_SECONDS = 7 * 24 * 3600


def cert_hosts(service_host, blocked_domain):
    """The DNS names of the leaf, exact names first, then wildcards."""
    return [
        service_host,
        "www." + service_host,
        "other." + service_host,
        "*." + service_host,
        blocked_domain,
        "www." + blocked_domain,
        "portal." + blocked_domain,
        "*." + blocked_domain,
        "evil.example",
    ]


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _is_current(directory, hosts):
    try:
        with open(os.path.join(directory, "hosts.txt"), encoding="utf-8") as f:
            if f.read().split() != hosts:
                return False
        made = os.path.getmtime(os.path.join(directory, "cert.pem"))
        for name in ("key.pem", "chain.pem", "ca.pem"):
            if not os.path.isfile(os.path.join(directory, name)):
                return False
    except OSError:
        return False
    return time.time() - made < _RENEW_AFTER_SECONDS


def ensure_certificates(directory, hosts):
    """Makes ca.pem, cert.pem (leaf), key.pem and chain.pem (leaf + CA) in
    directory unless current ones for these hosts are there. Safe to call
    from several processes at once."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, ".lock"), "w", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if _is_current(directory, hosts):
            return
        with tempfile.TemporaryDirectory(dir=directory) as work:
            ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
            _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem",
                     "-days", str(_VALID_DAYS), "-subj", "/CN=Plotvane stand-in test CA",
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=work)
            _openssl("req", *ec, "-keyout", "key.pem", "-out", "leaf.csr",
                     "-subj", "/CN=" + hosts[0], cwd=work)
            with open(os.path.join(work, "leaf.ext"), "w", encoding="utf-8") as f:
                f.write("basicConstraints=critical,CA:FALSE\n"
                        "keyUsage=critical,digitalSignature\n"
                        "extendedKeyUsage=serverAuth\n"
                        "subjectAltName=" + ",".join("DNS:" + h for h in hosts) + "\n")
            _openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-set_serial", str(int.from_bytes(os.urandom(8), "big")),
                     "-days", str(_VALID_DAYS), "-extfile", "leaf.ext", "-out", "cert.pem",
                     cwd=work)
            with open(os.path.join(work, "chain.pem"), "w", encoding="utf-8") as chain:
                for name in ("cert.pem", "ca.pem"):
                    with open(os.path.join(work, name), encoding="utf-8") as part:
                        chain.write(part.read())
            with open(os.path.join(work, "hosts.txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(hosts) + "\n")
            # The key last-but-one and the leaf last: a reader that sees a
            # new cert.pem also sees its key.
            for name in ("ca.pem", "chain.pem", "hosts.txt", "key.pem", "cert.pem"):
                os.replace(os.path.join(work, name), os.path.join(directory, name))
