# -*- coding: utf-8 -*-
# Copyright (c) 2026 quendrix developers
# All rights reserved; see COPYING
"""What the modules share: identifying an adapter with qxinfo, deciding
whether it is due, updating it with quendrix, and telling the outcome from
quendrix's report, or from its exit status and standard error."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import errno
import fcntl
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

CAUSE_LABEL = "quendrix: "
REPORT_SETTING = "QUENDRIX_REPORT"
# When the identification before the update ended, on the system's monotonic
# clock: quendrix then leaves out its own first listen (quendrix(1)).
IDENTIFIED_SETTING = "QUENDRIX_IDENTIFIED_AT"
QUESTIONS = ("same", "older", "other")
# Why an adapter is left alone, for each question quendrix would ask.
QUESTION_REASONS = {
    "same": "it runs the file's revision",
    "older": "the file is older than its firmware",
    "other": "the file is meant for another product",
}
# quendrix's exit statuses in words (quendrix(1)).
EXIT_WORDS = {
    0: "updated",
    1: "failed, the adapter unchanged",
    2: "a command-line or setting error",
    3: "refused",
    4: "declined at a question",
    5: "failed after the adapter entered download mode",
    6: "updated, but the adapter reports another revision",
}
# After these the adapter no longer holds what it held before the run.
STATUSES_THAT_CHANGE = (0, 5, 6)
DECLINED = 4
RESTART_REPORT = re.compile(r'after its restart the adapter reports "(.*)", revision "(.*)"')
# quendrix's signs of life on standard error when it is no terminal: no causes.
PROGRESS = re.compile(r"^(\d+% \d+ of \d+ bytes, |waiting for .*: \d+ s$)")
LOCK_POLL_SECONDS = 0.2
STOP_GRACE_SECONDS = 10
HASH_BLOCK = 1 << 16


class AdapterError(Exception):
    """A fault of the whole call, before any adapter is touched."""


def shared_arguments(**own):
    """The AnsibleModule arguments for a module's own options and those both
    modules take (doc_fragments/ports.py documents them): which adapters, and
    how the runs on their ports go."""
    options = dict(own)
    options.update(
        port=dict(type="str"),
        name=dict(type="str"),
        adapters=dict(type="list", elements="dict", options=dict(
            name=dict(type="str"),
            port=dict(type="str", required=True),
        )),
        qxinfo_bin=dict(type="path", default="qxinfo"),
        timeout=dict(type="int", default=900),
        lock_dir=dict(type="path", default="~/.ansible/quendrix"),
    )
    return dict(argument_spec=options,
                mutually_exclusive=[("port", "adapters")],
                required_one_of=[("port", "adapters")],
                required_by={"name": "port"})


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(HASH_BLOCK), b""):
            digest.update(block)
    return digest.hexdigest()


def check_file(path, sha256):
    """The update file must be there, and be the one the controller sent."""
    if not os.path.isfile(path):
        raise AdapterError("the update file %s is not there" % path)
    if sha256:
        found = file_sha256(path)
        if found != sha256.lower():
            raise AdapterError("the update file %s has SHA-256 %s, not the expected %s"
                               % (path, found, sha256.lower()))


STAGED_MODE = 0o600


def stage_file(sent, staged, sha256, check_mode):
    """Puts the file the controller sent in its place on the host, unless the
    same file is there already. Returns the path to update from and whether
    the host's copy changed (or would, in check mode)."""
    found = file_sha256(sent)
    if found != sha256.lower():
        raise AdapterError("the update file arrived with SHA-256 %s, not the controller's %s"
                           % (found, sha256.lower()))
    if os.path.isfile(staged) and file_sha256(staged) == found:
        if os.stat(staged).st_mode & 0o777 == STAGED_MODE:
            return staged, False
        if not check_mode:
            os.chmod(staged, STAGED_MODE)
        return staged, True
    if check_mode:
        return sent, True
    directory = os.path.dirname(staged) or "."
    os.makedirs(directory, 0o700, exist_ok=True)
    # A copy beside the place, then renamed onto it: a quendrix still reading
    # the old file keeps it whole.
    handle, partial = tempfile.mkstemp(prefix=".staging-", dir=directory)
    try:
        with os.fdopen(handle, "wb") as out, open(sent, "rb") as source:
            shutil.copyfileobj(source, out, HASH_BLOCK)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(partial, STAGED_MODE)
        os.replace(partial, staged)
    except OSError:
        os.unlink(partial)
        raise
    return staged, True


def adapter_list(params):
    """The adapters of the call: the list, or the one port with its name."""
    if params.get("adapters"):
        adapters = [{"name": a.get("name") or a["port"], "port": a["port"]}
                    for a in params["adapters"]]
    else:
        adapters = [{"name": params.get("name") or params["port"], "port": params["port"]}]
    seen = set()
    for adapter in adapters:
        key = lock_key(adapter["port"])
        if key in seen:
            raise AdapterError("the port %s is named twice: one quendrix per port" % adapter["port"])
        seen.add(key)
    return adapters


def lock_key(port):
    """One name per adapter: a device by its real path, a URL as written."""
    return os.path.realpath(port) if port.startswith("/") else port


class PortLock:
    """Held while an adapter is identified or updated, and inherited by the
    programs run on it: a run that lost its controller keeps the port until
    its quendrix ends, and the next run waits for that."""

    def __init__(self, lock_dir, port, wait_seconds):
        self.path = os.path.join(lock_dir, "port-%s.lock" % hashlib.sha256(
            lock_key(port).encode("utf-8", "surrogateescape")).hexdigest()[:24])
        self.lock_dir = lock_dir
        self.wait_seconds = wait_seconds
        self.fd = -1

    def __enter__(self):
        os.makedirs(self.lock_dir, 0o700, exist_ok=True)
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        deadline = time.monotonic() + self.wait_seconds
        while True:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return self
            except OSError as error:
                if error.errno not in (errno.EAGAIN, errno.EACCES) or time.monotonic() > deadline:
                    os.close(self.fd)
                    raise AdapterError("another run still works on this port after %d s (lock %s)"
                                       % (self.wait_seconds, self.path))
            time.sleep(LOCK_POLL_SECONDS)

    def __exit__(self, *unused):
        os.close(self.fd)


def labelled_lines(text, labels):
    """The lines of standard error that carry one of the labels, without it."""
    lines = []
    for line in text.splitlines():
        for label in labels:
            if line.startswith(label):
                lines.append(line[len(label):])
                break
    return lines


def run_program(argv, env, wait_seconds, keep_fd, scratch):
    """Runs one program in a session of its own, with its output in files, so
    that neither a lost connection nor the end of this process stops it."""
    out_path = os.path.join(scratch, "out")
    err_path = os.path.join(scratch, "err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   env=env, start_new_session=True, pass_fds=(keep_fd,))
    timed_out = False
    try:
        status = process.wait(timeout=wait_seconds)
    except subprocess.TimeoutExpired:
        timed_out = True
        process.terminate()
        try:
            process.wait(timeout=STOP_GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        status = None
    with open(out_path, "rb") as out, open(err_path, "rb") as err:
        return (status, timed_out, out.read().decode("utf-8", "replace"),
                err.read().decode("utf-8", "replace"))


def program_env(port, allow=None, report=None, identified_at_ms=None):
    env = dict(os.environ)
    env["QUENDRIX_COM1"] = port
    for setting in ("QUENDRIX_ALLOW", IDENTIFIED_SETTING):
        env.pop(setting, None)
    if allow:
        env["QUENDRIX_ALLOW"] = ",".join(allow)
    if report:
        env[REPORT_SETTING] = report
    if identified_at_ms is not None:
        env[IDENTIFIED_SETTING] = "%d" % identified_at_ms
    return env


class Adapters:
    """The settings of one call, and the work on each adapter."""

    def __init__(self, params):
        self.file = params.get("file")
        self.allow = list(params.get("allow") or [])
        self.quendrix = params.get("quendrix_bin") or "quendrix"
        self.qxinfo = params.get("qxinfo_bin") or "qxinfo"
        self.timeout = params.get("timeout")
        self.lock_dir = os.path.expanduser(params.get("lock_dir"))

    def for_each(self, adapters, work):
        """Runs work on every adapter at once; the results in their order."""
        with ThreadPoolExecutor(max_workers=len(adapters)) as pool:
            return list(pool.map(work, adapters))

    def lock(self, port):
        return PortLock(self.lock_dir, port, self.timeout)

    def identify(self, port, lock_fd):
        """qxinfo identify's JSON object, with the causes of standard error."""
        argv = [self.qxinfo, "identify", "--json"]
        if self.file:
            argv += ["--file", self.file]
        scratch = tempfile.mkdtemp(prefix="quendrix-identify-")
        try:
            status, timed_out, out, err = run_program(argv + [port], program_env(port),
                                                      self.timeout, lock_fd, scratch)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        try:
            told = json.loads(out)
        except ValueError:
            told = {"identified": False, "state": "unknown",
                    "message": "qxinfo wrote no answer (%s)" % (
                        "it did not end in time" if timed_out else "exit status %s" % status)}
        told["causes"] = labelled_lines(err, ("qxinfo: ", CAUSE_LABEL))
        return told

    def identify_adapter(self, adapter):
        with self.lock(adapter["port"]) as lock:
            told = self.identify(adapter["port"], lock.fd)
        told.update(name=adapter["name"], port=adapter["port"])
        return told

    def decide(self, told):
        """Whether to update the adapter: (True, ""), (False, why it is left
        alone) or (None, why it fails)."""
        if told.get("sends_file_at_once"):
            return True, ""
        if not told.get("identified"):
            causes = "; ".join(told.get("causes") or [])
            return None, "not identified: %s%s" % (told.get("message"), ": " + causes if causes else "")
        checked = told.get("file") or {}
        if not checked.get("accepted", False):
            return None, "quendrix refuses the file: %s" % "; ".join(checked.get("refusals") or [])
        questions = checked.get("questions")
        if questions is None:
            return None, "what quendrix would ask is not known"
        asks = [q for q in questions if q not in self.allow]
        if asks:
            return False, "left alone: %s (allow: %s would update it)" % (
                ", ".join(QUESTION_REASONS.get(q, q) for q in asks), ", ".join(asks))
        return True, ""

    def update_adapter(self, adapter, check_mode):
        port = adapter["port"]
        with self.lock(port) as lock:
            before = self.identify(port, lock.fd)
            identified_ms = int(time.monotonic() * 1000)
            due, why = self.decide(before)
            version = (before.get("file") or {}).get("version")
            result = {"name": adapter["name"], "port": port, "before": before, "after": None,
                      "changed": False, "failed": due is None, "msg": why,
                      "revision_before": before.get("revision"), "revision_after": before.get("revision"),
                      "report": None}
            if not due:
                return result
            result["changed"] = True
            result["revision_after"] = version
            if check_mode:
                result["msg"] = "would update" + (" (it waits for a file)" if before.get("sends_file_at_once") else "")
                return result
            scratch = tempfile.mkdtemp(prefix="quendrix-update-")
            try:
                report_path = os.path.join(scratch, "report.json")
                started = time.monotonic()
                status, timed_out, unused, err = run_program(
                    [self.quendrix, "/C1", self.file],
                    program_env(port, self.allow, report_path, answered_at_ms(before, identified_ms)),
                    self.timeout, lock.fd, scratch)
                seconds = round(time.monotonic() - started, 1)
                report = read_report(report_path)
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
            self.tell_outcome(result, lock.fd, status, timed_out, err, report, seconds, version)
        return result

    def tell_outcome(self, result, lock_fd, status, timed_out, err, report, seconds, version):
        before = result["before"]
        told = [line for line in labelled_lines(err, (CAUSE_LABEL,))
                if not (line.startswith("warning: ") and (REPORT_SETTING in line or IDENTIFIED_SETTING in line))
                and not PROGRESS.match(line)]
        if report is None:
            report = fallback_report(result, status, told, seconds, self.file)
        result["report"] = report
        causes = [line for line in report.get("causes") or told if not RESTART_REPORT.search(line)]
        after = report.get("revision_after")
        if timed_out:
            result.update(changed=True, failed=True,
                          msg="quendrix did not end within %d s and was stopped" % self.timeout)
            result["revision_after"] = None
            return
        result["changed"] = status in STATUSES_THAT_CHANGE
        if status == DECLINED:
            result.update(msg="declined at a question (quendrix exit status 4): " + "; ".join(causes))
            result["revision_after"] = before.get("revision")
            return
        if status != 0:
            result.update(failed=True, msg="quendrix exit status %s (%s): %s" % (
                status, EXIT_WORDS.get(status, "unknown"), "; ".join(causes) or "no cause told"))
            result["revision_after"] = after
            return
        if after is None:
            result["after"] = self.identify(result["port"], lock_fd)
            if result["after"].get("identified"):
                after = result["after"].get("revision")
        result["revision_after"] = after
        if after is None:
            result.update(failed=True, msg="updated, but afterwards it is not identified: %s" % (
                (result["after"] or {}).get("message") or "no answer"))
        elif version is not None and after != version:
            result.update(failed=True, msg="updated, but afterwards it reports revision %s, not the file's %s"
                          % (after, version))
        else:
            result["msg"] = "updated"


def answered_at_ms(told, identified_ms):
    """When an adapter that answered in command mode was identified, for
    quendrix to skip its own listen; None for every other state, in which
    quendrix listens first."""
    if told.get("state") == "identified" and not told.get("sends_file_at_once"):
        return identified_ms
    return None


def read_report(path):
    """quendrix's report of the run, or None when it wrote none."""
    try:
        with open(path, "rb") as stream:
            report = json.loads(stream.read().decode("utf-8", "replace"))
    except (OSError, ValueError):
        return None
    return report if isinstance(report, dict) else None


def fallback_report(result, status, told, seconds, file_path):
    """The report's members that the exit status, standard error and qxinfo
    tell, for a quendrix that writes no report; null where not known."""
    before = result["before"]
    checked = before.get("file") or {}
    after = None
    for line in told:
        match = RESTART_REPORT.search(line)
        if match:
            after = match.group(2)
    return {
        "quendrix_version": None,
        "port": "COM1",
        "device": result["port"],
        "file": {"name": file_path, "size": checked.get("size"), "sha256": file_sha256(file_path),
                 "product": checked.get("product"), "version": checked.get("version")},
        "product": before.get("product"),
        "revision_before": before.get("revision"),
        "revision_after": after,
        "questions": None,
        "steps": None,
        "causes": told,
        "bytes_sent": None,
        "seconds": seconds,
        "status": status,
        "status_words": EXIT_WORDS.get(status) if status is not None else None,
    }


def summary(results):
    """changed, failed, msg and diff of the whole call."""
    lines = []
    diffs = []
    for each in results:
        line = "%s (%s): %s" % (each["name"], each["port"], each["msg"] or "ok")
        if each.get("changed") and each.get("revision_after") != each.get("revision_before"):
            line += "; revision %s -> %s" % (each.get("revision_before") or "(not known)",
                                             each.get("revision_after") or "(not known)")
        lines.append(line)
        if each.get("changed"):
            header = "%s (%s)" % (each["name"], each["port"])
            diffs.append({"before_header": header, "after_header": header,
                          "before": "revision: %s\n" % (each.get("revision_before") or "(not known)"),
                          "after": "revision: %s\n" % (each.get("revision_after") or "(not known)")})
    return {"changed": any(e.get("changed") for e in results),
            "failed": any(e.get("failed") for e in results),
            "msg": "; ".join(lines), "diff": diffs}
