# -*- coding: utf-8 -*-
# Copyright (c) 2026 quendrix developers
# All rights reserved; see COPYING
"""The decisions and outcomes of the modules, from qxinfo's and quendrix's
own words, the staging of the file the controller sent, and the lock that
outlives a lost run."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import subprocess
import sys
import time

import pytest

from ansible_collections.quendrix.adapters.plugins.module_utils.adapters import (
    AdapterError, Adapters, PortLock, adapter_list, check_file, file_sha256, stage_file, summary)

VERSION = "3D"
IDENTIFIED = {"state": "identified", "identified": True, "product": "QX-ISDN TA", "revision": "3C",
              "sends_file_at_once": False, "message": "identified", "device": "/dev/pts/3",
              "file": {"file": "FW.QX", "version": VERSION, "accepted": True, "refusals": [],
                       "questions": []}}


def told(**changes):
    answer = json.loads(json.dumps(IDENTIFIED))
    file_changes = changes.pop("file", {})
    answer.update(changes)
    answer["file"].update(file_changes)
    return answer


def work(tmp_path, allow=()):
    update = tmp_path / "FW.QX"
    update.write_bytes(b"METHOD: QUENDRIX YG\r\nVERSION: 3D\r\n")
    return Adapters({"file": str(update), "allow": list(allow), "timeout": 5, "lock_dir": str(tmp_path)})


@pytest.mark.parametrize("answer, allow, due, words", [
    (told(), [], True, ""),
    (told(file={"questions": ["same"]}), [], False, "left alone: it runs the file's revision (allow: same"),
    (told(file={"questions": ["same"]}), ["same"], True, ""),
    (told(file={"questions": ["older", "other"]}), ["older"], False,
     "left alone: the file is meant for another product (allow: other"),
    (told(identified=False, state="receiver-waiting", sends_file_at_once=True, revision=None), [], True, ""),
    (told(identified=False, state="receiver-waiting", message="it asks with C", revision=None), [],
     None, "not identified: it asks with C"),
    (told(identified=False, state="not-opened", message="not opened", causes=["/dev/ttyS0 is in use"]),
     [], None, "not identified: not opened: /dev/ttyS0 is in use"),
    (told(file={"accepted": False, "refusals": ["the method is not QUENDRIX YG"], "questions": None}),
     [], None, "quendrix refuses the file: the method is not QUENDRIX YG"),
])
def test_decide(tmp_path, answer, allow, due, words):
    decided, why = work(tmp_path, allow).decide(answer)
    assert decided is due
    assert why.startswith(words)


def outcome(tmp_path, status, err="", report=None, second=None, timed_out=False):
    adapters = work(tmp_path)
    adapters.identify = lambda port, fd: second
    result = {"name": "a", "port": "/dev/pts/3", "before": told(), "after": None, "changed": True,
              "failed": False, "msg": "", "revision_before": "3C", "revision_after": VERSION,
              "report": None}
    adapters.tell_outcome(result, -1, status, timed_out, err, report, 1.0, VERSION)
    return result


RESTARTED = 'quendrix: after its restart the adapter reports "QX-ISDN TA", revision "3D"\n'
UNKNOWN_REPORT = "quendrix: warning: QUENDRIX_REPORT is no setting of quendrix and is ignored\n"


@pytest.mark.parametrize("status, err, report, second, changed, failed, after, words", [
    # The report, where quendrix writes one, tells the revision afterwards.
    (0, "", {"status": "updated", "causes": [], "revision_after": VERSION}, None, True, False, VERSION,
     "updated"),
    (0, "", {"status": "updated", "causes": [], "revision_after": "3C"}, None, True, True, "3C",
     "updated, but afterwards it reports revision 3C, not the file's 3D"),
    # Without one: standard error, and then a second identification.
    (0, UNKNOWN_REPORT + RESTARTED, None, None, True, False, VERSION, "updated"),
    (0, UNKNOWN_REPORT, None, told(revision=VERSION), True, False, VERSION, "updated"),
    (0, "", None, told(identified=False, message="silent", revision=None), True, True, None,
     "updated, but afterwards it is not identified: silent"),
    (4, "quendrix: the adapter runs 3D\n", None, None, False, False, "3C",
     "declined at a question (quendrix exit status 4): the adapter runs 3D"),
    (5, UNKNOWN_REPORT + "quendrix: 49% 5120 of 10322 bytes, 1910 B/s, 3 s left\n"
     "quendrix: waiting for the adapter's restart: 5 s\nquendrix: the adapter did not answer again\n",
     None, None, True, True, None,
     "quendrix exit status 5 (failed after the adapter entered download mode): "
     "the adapter did not answer again"),
    (1, "quendrix: the port is in use\n", None, None, False, True, None,
     "quendrix exit status 1 (failed, the adapter unchanged): the port is in use"),
    (5, "quendrix: from stderr\n", {"status": "failed", "causes": ["from the report"]}, None, True, True,
     None, "quendrix exit status 5 (failed after the adapter entered download mode): from the report"),
])
def test_outcome(tmp_path, status, err, report, second, changed, failed, after, words):
    result = outcome(tmp_path, status, err, report, second)
    assert (result["changed"], result["failed"], result["revision_after"]) == (changed, failed, after)
    assert result["msg"] == words
    assert "QUENDRIX_REPORT" not in json.dumps(result["report"])


def test_the_fallback_report_has_the_members_of_quendrixs(tmp_path):
    report = outcome(tmp_path, 0, UNKNOWN_REPORT + RESTARTED)["report"]
    assert set(report) == {"status", "status_words", "causes", "port", "device", "file", "product",
                           "revision_before", "revision_after", "questions", "bytes_sent", "seconds",
                           "steps", "quendrix_version"}
    assert (report["status"], report["status_words"], report["revision_before"],
            report["revision_after"], report["causes"]) == (0, "updated", "3C", VERSION, [RESTARTED[10:-1]])
    assert report["file"]["sha256"] == file_sha256(str(tmp_path / "FW.QX"))


def test_a_run_that_did_not_end_is_a_failure(tmp_path):
    result = outcome(tmp_path, None, timed_out=True)
    assert result["failed"] and result["changed"] and "did not end within 5 s" in result["msg"]


def test_a_port_named_twice_is_refused(tmp_path):
    link = tmp_path / "by-id"
    os.symlink("/dev/null", str(link))
    with pytest.raises(AdapterError, match="named twice"):
        adapter_list({"adapters": [{"port": "/dev/null"}, {"name": "b", "port": str(link)}]})
    assert adapter_list({"port": "rfc2217://ts:7001", "name": None}) == [
        {"name": "rfc2217://ts:7001", "port": "rfc2217://ts:7001"}]


def test_a_file_other_than_the_controllers_is_refused(tmp_path):
    path = tmp_path / "FW.QX"
    path.write_bytes(b"METHOD: QUENDRIX YG\r\n")
    check_file(str(path), file_sha256(str(path)).upper())
    with pytest.raises(AdapterError, match="not the expected"):
        check_file(str(path), "0" * 64)
    with pytest.raises(AdapterError, match="is not there"):
        check_file(str(tmp_path / "missing"), None)


def test_the_lock_outlives_its_holder_in_the_program_it_started(tmp_path):
    with PortLock(str(tmp_path), "/dev/pts/3", 5) as lock:
        child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(1.5)"],
                                 pass_fds=(lock.fd,))
    started = time.monotonic()
    with PortLock(str(tmp_path), "/dev/pts/3", 5):
        assert child.poll() is not None
    assert time.monotonic() - started > 0.5
    with PortLock(str(tmp_path), "/dev/pts/3", 5) as lock:
        with pytest.raises(AdapterError, match="another run still works on this port"):
            with PortLock(str(tmp_path), "/dev/pts/3", 0):
                pass


def test_the_summary_has_one_diff_per_changed_adapter():
    whole = summary([
        {"name": "a", "port": "p1", "msg": "updated", "changed": True, "failed": False,
         "revision_before": "3C", "revision_after": VERSION},
        {"name": "b", "port": "p2", "msg": "left alone: it runs the file's revision", "changed": False,
         "failed": False, "revision_before": VERSION, "revision_after": VERSION},
    ])
    assert (whole["changed"], whole["failed"]) == (True, False)
    assert whole["msg"] == ("a (p1): updated; revision 3C -> 3D; "
                            "b (p2): left alone: it runs the file's revision")
    assert whole["diff"] == [{"before_header": "a (p1)", "after_header": "a (p1)",
                              "before": "revision: 3C\n", "after": "revision: 3D\n"}]


SENT = b"METHOD: QUENDRIX YG\r\nVERSION: 3D\r\n\x1a\r\nimage"


@pytest.mark.parametrize("there, mode, check_mode, changed, from_sent, after", [
    (None, None, False, True, False, SENT),
    (None, None, True, True, True, None),
    (b"an older file", 0o600, False, True, False, SENT),
    (b"an older file", 0o600, True, True, True, b"an older file"),
    (SENT, 0o600, False, False, False, SENT),
    (SENT, 0o600, True, False, False, SENT),
    (SENT, 0o644, False, True, False, SENT),
])
def test_the_sent_file_is_put_in_place_unless_it_is_there(tmp_path, there, mode, check_mode, changed,
                                                          from_sent, after):
    sent = tmp_path / "sent"
    sent.write_bytes(SENT)
    staged = tmp_path / "cache" / "FW.QX"
    if there is not None:
        staged.parent.mkdir()
        staged.write_bytes(there)
        os.chmod(str(staged), mode)
    path, did = stage_file(str(sent), str(staged), file_sha256(str(sent)).upper(), check_mode)
    assert (did, path) == (changed, str(sent) if from_sent else str(staged))
    assert (staged.read_bytes() if staged.exists() else None) == after
    if after == SENT and not check_mode:
        assert os.stat(str(staged)).st_mode & 0o777 == 0o600
    assert not list(tmp_path.glob("*/.staging-*"))


def test_a_file_spoilt_on_its_way_is_not_put_in_place(tmp_path):
    sent = tmp_path / "sent"
    sent.write_bytes(SENT)
    with pytest.raises(AdapterError, match="arrived with SHA-256"):
        stage_file(str(sent), str(tmp_path / "FW.QX"), "0" * 64, False)
    assert not (tmp_path / "FW.QX").exists()


@pytest.mark.parametrize("before, skips", [
    (told(), True),
    (told(state="unlabelled", product=""), False),
    (told(identified=False, state="receiver-waiting", sends_file_at_once=True, revision=None), False),
])
def test_quendrix_skips_its_listen_only_after_an_answer_in_command_mode(tmp_path, monkeypatch, before,
                                                                        skips):
    # A reading left in the caller's environment never reaches quendrix.
    monkeypatch.setenv("QUENDRIX_IDENTIFIED_AT", "1")
    heard = tmp_path / "heard"
    stand_in = tmp_path / "quendrix"
    stand_in.write_text("#!/bin/sh\necho \"${QUENDRIX_IDENTIFIED_AT-unset}\" > '%s'\nexit 4\n" % heard)
    os.chmod(str(stand_in), 0o755)
    adapters = work(tmp_path)
    adapters.quendrix = str(stand_in)
    adapters.identify = lambda port, fd: json.loads(json.dumps(before))
    adapters.update_adapter({"name": "a", "port": "/dev/pts/3"}, False)
    value = heard.read_text().strip()
    if skips:
        assert 0 <= time.monotonic() * 1000 - int(value) < 5000
    else:
        assert value == "unset"
