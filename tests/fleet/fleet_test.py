#!/usr/bin/env python3
"""The fleet role end to end: ansible-playbook against four local hosts, each
with its own adapter emulator at line speed, through the real quendrix and
qxinfo. Arguments: quendrix, qxinfo, qxemu, the contrib/ansible directory."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

QUENDRIX, QXINFO, QXEMU, ANSIBLE_DIR = (os.path.abspath(a) for a in sys.argv[1:5])
FILE_VERSION = "3D"
COMMON_FLAGS = ["--product", "QX-ISDN TA", "--line-speed", "--restart-ms", "1000"]
# The hosts and how their adapters begin.
HOSTS = {
    "older": ["--revision", "3C", "--revision-after", FILE_VERSION],
    "same": ["--revision", FILE_VERSION],
    "down": ["--revision", "3C", "--revision-after", FILE_VERSION, "--fault", "stay-down"],
    "waiting": ["--fault", "download-at-open", "--revision-after", FILE_VERSION],
}
# Exit statuses of quendrix that the role must tell apart, each given by a
# stand-in for quendrix on a host of its own: 4 is ok, every other one fails.
STATUSES = (2, 4, 5, 6)
failures = []
# What failed in the playbook runs, shown when the test fails.
ansible_failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


class Adapter:
    """qxemu on a pseudo-terminal; its report comes when it is stopped."""

    def __init__(self, scratch, name, flags):
        self.errors = os.path.join(scratch, name + ".err")
        self.received = os.path.join(scratch, name + ".received")
        with open(self.errors, "w") as errors:
            self.process = subprocess.Popen(
                [QXEMU] + COMMON_FLAGS + flags + ["--save", self.received],
                stdout=subprocess.PIPE, stderr=errors, text=True)
        self.device = self.process.stdout.readline().strip()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)
        with open(self.errors) as errors:
            report = errors.read().splitlines()
        mark = "qxemu: command "
        self.commands = [line[len(mark):] for line in report if line.startswith(mark)]


def start_adapters(scratch, round_name, hosts=None):
    return {host: Adapter(scratch, round_name + "-" + host, flags)
            for host, flags in (hosts or HOSTS).items()}


def stop_adapters(adapters):
    for adapter in adapters.values():
        adapter.stop()


def write_inventory(scratch, round_name, adapters, update_file, host_vars=None):
    hosts = {}
    for host, adapter in adapters.items():
        hosts[host] = {"quendrix_adapters": [{"name": host + "-slot1", "port": adapter.device}]}
        hosts[host].update((host_vars or {}).get(host, {}))
    inventory = {"quendrix_hosts": {"hosts": hosts, "vars": {
        "ansible_connection": "local",
        "ansible_python_interpreter": sys.executable,
        "quendrix_file": update_file,
        "quendrix_bin": QUENDRIX,
        "qxinfo_bin": QXINFO,
        "quendrix_poll_seconds": 1,
    }}}
    path = os.path.join(scratch, round_name + "-inventory.yml")
    with open(path, "w") as out:
        json.dump(inventory, out)
    return path


def start_playbook(scratch, inventory, *flags):
    env = dict(os.environ)
    env.update({
        "ANSIBLE_STDOUT_CALLBACK": "fleet_record",
        "ANSIBLE_CALLBACK_PLUGINS": os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "callback"),
        "ANSIBLE_HOME": os.path.join(scratch, "ansible"),
        "ANSIBLE_ASYNC_DIR": os.path.join(scratch, "ansible", "async"),
        "ANSIBLE_LOCAL_TEMP": os.path.join(scratch, "ansible", "tmp"),
        "ANSIBLE_REMOTE_TEMP": os.path.join(scratch, "ansible", "tmp"),
        "ANSIBLE_RETRY_FILES_ENABLED": "false",
        "ANSIBLE_NOCOLOR": "1",
        "ANSIBLE_FORKS": "8",
    })
    playbook = os.path.join(ANSIBLE_DIR, "update-adapters.yml")
    process = subprocess.Popen(["ansible-playbook", "-i", inventory, playbook] + list(flags),
                               cwd=scratch, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    return process, flags


def finish_playbook(started):
    process, flags = started
    out, err = process.communicate(timeout=600)
    try:
        report = json.loads(out)
    except json.JSONDecodeError:
        sys.exit("ansible-playbook wrote no report:\n" + out + err)
    for entry in report["tasks"]:
        if entry["outcome"] == "failed":
            ansible_failures.append("ansible-playbook %s: %s failed: %s\n%s" % (
                " ".join(flags), entry["host"], entry["task"],
                json.dumps(entry["result"], indent=1)[:3000]))
    return report


def task_results(report, task_name, host):
    """The items of one task on one host, across the batches."""
    items = []
    for entry in report["tasks"]:
        if entry["task"] == task_name and entry["host"] == host:
            items.extend(entry["result"].get("results", [entry["result"]]))
    return items


def messages(report, task_name, host):
    return [item.get("msg") for item in task_results(report, task_name, host)]


def stand_in(scratch, status):
    """A quendrix that ends with status, after a cause on standard error."""
    path = os.path.join(scratch, "quendrix-%d" % status)
    with open(path, "w") as out:
        out.write("#!/bin/sh\necho 'quendrix: the cause of status %d' >&2\nexit %d\n"
                  % (status, status))
    os.chmod(path, 0o755)
    return path


def main():
    if shutil.which("ansible-playbook") is None:
        sys.exit("ansible-playbook is missing: install Debian's ansible-core (scripts/test.sh does)")
    scratch = tempfile.mkdtemp(prefix="qx-fleet-")
    update_file = os.path.join(scratch, "FW.QX")
    header = ("METHOD: QUENDRIX YG\r\nPRODUCT: QX-ISDN TA\r\nBOARDID: 7\r\nCPUID: 186\r\n"
              "VERSION: " + FILE_VERSION + "\r\n\x1a\r\n").encode()
    image = header + bytes(range(256)) * 12
    with open(update_file, "wb") as out:
        out.write(image)

    # --check, on adapters of its own alongside the update: the report names
    # what would change; the adapters hear the identification and nothing else.
    checked = start_adapters(scratch, "check")
    check_run = start_playbook(scratch, write_inventory(scratch, "check", checked, update_file),
                               "--check", "--diff")
    status_hosts = {"status%d" % status: ["--revision", "3C"] for status in STATUSES}
    status_adapters = start_adapters(scratch, "status", status_hosts)
    status_run = start_playbook(scratch, write_inventory(
        scratch, "status", status_adapters, update_file,
        {"status%d" % status: {"quendrix_bin": stand_in(scratch, status)} for status in STATUSES}))
    # The update, then the same playbook again.
    adapters = start_adapters(scratch, "update")
    inventory = write_inventory(scratch, "update", adapters, update_file)
    first = finish_playbook(start_playbook(scratch, inventory))
    second = finish_playbook(start_playbook(scratch, inventory))
    stop_adapters(adapters)
    report = finish_playbook(check_run)
    stop_adapters(checked)
    statuses = finish_playbook(status_run)
    stop_adapters(status_adapters)

    stats = report["stats"]
    for host in HOSTS:
        would = host != "same"
        expect(stats[host]["changed"] == int(would), f"--check: {host} changed {stats[host]['changed']}")
        expect(stats[host]["failures"] == 0, f"--check: {host} failed")
        told = messages(report, "Report each adapter", host)
        expect([": would update;" in m for m in told] == [would], f"--check: {host} report {told}")
        expect(all(c == "ATI8" for c in checked[host].commands),
               f"--check: {host} heard {checked[host].commands}")
        expect(not os.path.exists(checked[host].received), f"--check: {host} received a file")
    expect(checked["waiting"].commands == [], "--check: the waiting receiver heard a command")
    diff = messages(report, "Show the revision before and after", "older")
    expect(diff == [["--- older-slot1 (%s) before: 3C" % checked["older"].device,
                     "+++ older-slot1 (%s) after: %s" % (checked["older"].device, FILE_VERSION)]],
           f"--diff: {diff}")

    stats = first["stats"]
    for host, changed in (("older", True), ("waiting", True), ("same", False)):
        expect((stats[host]["changed"] > 0) == changed, f"{host} changed {stats[host]['changed']}")
        expect(stats[host]["failures"] == 0, f"{host} failed")
    for host in ("older", "waiting"):
        told = messages(first, "Report each adapter", host)
        expect(any("updated; revision" in m and m.endswith("-> " + FILE_VERSION) for m in told),
               f"{host} is not identified as the file's revision afterwards: {told}")
        with open(adapters[host].received, "rb") as received:
            expect(received.read() == image, f"{host} received another file")
    expect(stats["down"]["failures"] == 1, "the adapter that stays down did not fail")
    cause = messages(first, "Fail for each adapter that was not updated as it should be", "down")
    expect(len(cause) == 1 and "quendrix exit status 1" in cause[0]
           and "did not answer again" in cause[0], f"the cause is not in the message: {cause}")
    expect(all(c == "ATI8" for c in adapters["same"].commands),
           f"the adapter with the same firmware heard {adapters['same'].commands}")

    stats = second["stats"]
    expect(sum(s["changed"] for s in stats.values()) == 0, f"the second run changed {stats}")
    for host in ("older", "same", "waiting"):
        expect(stats[host]["failures"] == 0, f"second run: {host} failed")

    for status in STATUSES:
        host = "status%d" % status
        stats = statuses["stats"][host]
        cause = messages(statuses, "Fail for each adapter that was not updated as it should be", host)
        if status == 4:
            expect(stats["failures"] == 0 and stats["changed"] == 0, f"status 4: {stats}")
            told = messages(statuses, "Report each adapter", host)
            expect(any("declined" in m for m in told), f"status 4 is not told declined: {told}")
        else:
            expect(stats["failures"] == 1 and stats["changed"] == 0, f"status {status}: {stats}")
            expect(cause == ["%s-slot1 (%s): quendrix exit status %d: the cause of status %d" % (
                host, status_adapters[host].device, status, status)],
                f"status {status}: {cause}")

    if failures:
        print("\n".join(ansible_failures), file=sys.stderr)
        sys.exit(1)
    print("fleet: check, update and a second run as expected")


if __name__ == "__main__":
    main()
