#!/usr/bin/env python3
"""The collection end to end over ssh: the real ansible-playbook against hosts
that each have an sshd of their own and emulated adapters at line speed, one
of them a console server (ser2net), one far behind a delaying relay, and two
in network namespaces of their own behind links that lose and delay packets,
through the real quendrix and qxinfo. The cases run at once, each on
hosts of its own. Arguments: quendrix, qxinfo, qxemu, the contrib/ansible
directory."""

import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fleet_kit import (SER2NET, SSHD, VDE_SWITCH, WIREFILTER, Adapter,  # noqa: E402
                       ConsoleServer, Controller, DelayRelay, LossyLink, SshHost, free_port,
                       remove_stale_namespaces, update_file)

QUENDRIX, QXINFO, QXEMU, ANSIBLE_DIR = (os.path.abspath(a) for a in sys.argv[1:5])
VERSION = "3D"
UPDATE_TASK = "Update the adapters, one quendrix per port, all at once"
# Each host of the mixed case: its adapters' flags, and what the run must say
# of each adapter: changed, ok or the words of the failure.
MIXED = {
    "older": [["--revision", "3C"]],
    "same": [["--revision", VERSION]],
    "newer": [["--revision", "3E"]],
    "waiting": [["--fault", "download-at-open"]],
    "far": [["--revision", "3C"]],
    "lossy": [["--revision", "3C"]],
}
CONSOLE = [["--revision", "3C"], ["--revision", VERSION], ["--revision", "3C"]]
# A link of the far host: each way, every chunk late by this.
FAR_DELAY_SECONDS = 0.1
# The link of a lossy host: the share of packets lost each way, and each
# way's delay.
LOSS_PERCENT = 5
LOSS_DELAY_MS = 20
# quendrix's exit statuses that the module must tell apart, each given by a
# stand-in for quendrix: 4 is ok, every other one fails.
STATUSES = (2, 4, 5, 6)
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def stand_in(scratch, status):
    path = os.path.join(scratch, "quendrix-%d" % status)
    with open(path, "w") as out:
        out.write("#!/bin/sh\necho 'quendrix: the cause of status %d' >&2\nexit %d\n" % (status, status))
    os.chmod(path, 0o755)
    return path


def update_results(run, host):
    """The module's result on host, or {} when it did not run there."""
    found = run.results(UPDATE_TASK, host)
    return found[0] if found else {}


def adapter_outcome(entry):
    if entry.get("failed"):
        return "failed"
    return "changed" if entry.get("changed") else "ok"


class Fleet:
    """What the cases start, each case on a thread of its own; all of it is
    stopped at the end, and what a case starts after that at once."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.controller = Controller(scratch, os.path.join(ANSIBLE_DIR, "update-adapters.yml"))
        self.started = []
        self.stopping = False
        self.lock = threading.Lock()
        self.links = {}
        self.common = {"quendrix_bin": QUENDRIX, "qxinfo_bin": QXINFO}

    def keep(self, each):
        with self.lock:
            if not self.stopping:
                self.started.append(each)
                return each
        each.stop()
        sys.exit("the fleet is stopping")

    def adapter(self, name, flags):
        return self.keep(Adapter(self.scratch, name, flags, QXEMU))

    def host(self, name, lossy=False):
        link = None
        if lossy:
            link = self.keep(LossyLink(self.scratch, name, LOSS_PERCENT, LOSS_DELAY_MS))
            self.links[name] = link
        return self.keep(SshHost(self.scratch, name, self.controller.key + ".pub", link))

    def entry(self, host, adapters, **extra):
        entry = self.controller.host_vars(host)
        entry["quendrix_adapters"] = [{"name": a.name, "port": getattr(a, "url", None) or a.device}
                                      for a in adapters]
        entry.update(extra)
        return entry

    def stop(self):
        """Stops everything, the rest too when one fails to stop."""
        with self.lock:
            self.stopping = True
        failed = None
        for each in [self.controller] + self.started[::-1]:
            try:
                each.stop()
            except Exception as error:
                failed = failed or error
        if failed:
            raise failed


def mixed_case(fleet, image_path):
    """Older, same, newer, waiting and never back; a console server; a far
    host; a host behind a lossy link; a host that is not there; stand-ins for
    quendrix's failures."""
    adapters = {host: [fleet.adapter("%s-%d" % (host, i), f) for i, f in enumerate(flags)]
                for host, flags in MIXED.items()}
    hosts = {}
    for host in MIXED:
        hosts[host] = fleet.entry(fleet.host(host, lossy=host == "lossy"), adapters[host])
    relay = fleet.keep(DelayRelay(hosts["far"]["ansible_port"], FAR_DELAY_SECONDS))
    hosts["far"]["ansible_port"] = relay.port
    console_adapters = [fleet.adapter("console-%d" % i, f) for i, f in enumerate(CONSOLE)]
    server = fleet.keep(ConsoleServer(fleet.scratch, "console", console_adapters))
    for adapter, url in zip(console_adapters, server.urls()):
        adapter.url = url
    adapters["console"] = console_adapters
    hosts["console"] = fleet.entry(fleet.host("console"), console_adapters)
    # Nothing listens on its port.
    gone = fleet.controller.host_vars(types.SimpleNamespace(
        address="127.0.0.1", port=free_port(), dir=os.path.join(fleet.scratch, "host-gone")))
    gone["quendrix_adapters"] = [{"name": "gone", "port": "/dev/null"}]
    hosts["gone"] = gone
    shared = fleet.host("statuses")
    for status in STATUSES:
        name = "status%d" % status
        adapters[name] = [fleet.adapter(name, ["--revision", "3C"])]
        hosts[name] = fleet.entry(shared, adapters[name], quendrix_bin=stand_in(fleet.scratch, status),
                                  quendrix_remote_dir=os.path.join(shared.dir, name))
    inventory = fleet.controller.inventory("mixed", hosts, dict(fleet.common, quendrix_file=image_path))
    return adapters, inventory


def check_mixed(first, second, adapters, image):
    want = {"older": ["changed"], "same": ["ok"], "newer": ["ok"], "waiting": ["changed"],
            "far": ["changed"], "lossy": ["changed"], "console": ["changed", "ok", "changed"]}
    for host, outcomes in want.items():
        told = update_results(first, host).get("adapters", [])
        expect([adapter_outcome(e) for e in told] == outcomes,
               "mixed: %s: %s" % (host, [(e.get("name"), e.get("msg")) for e in told]))
        stats = first.stats(host)
        expect(stats.get("failures", 0) == int("failed" in outcomes), "mixed: %s: %s" % (host, stats))
    for host in ("older", "waiting", "far", "lossy", "console"):
        for adapter, told in zip(adapters[host], update_results(first, host).get("adapters", [])):
            if told.get("changed"):
                expect(told.get("revision_after") == VERSION, "mixed: %s after: %s" % (adapter.name, told))
                # quendrix's own report of the run, not the module's reading of it.
                report = told.get("report") or {}
                expect(report.get("bytes_sent") == len(image) and "restarted" in (report.get("steps") or []),
                       "mixed: %s report: %s" % (adapter.name, report))
                expect(adapter.files_received() == 1, "mixed: %s received %d files"
                       % (adapter.name, adapter.files_received()))
                with open(adapter.received, "rb") as received:
                    expect(received.read() == image, "mixed: %s received another file" % adapter.name)
    for host in ("same", "newer"):
        heard = adapters[host][0].commands()
        expect(heard and all(c == "ATI8" for c in heard), "mixed: %s heard %s" % (host, heard))
    expect("left alone: the file is older than its firmware" in update_results(first, "newer").get("msg", ""),
           "mixed: newer: %s" % update_results(first, "newer").get("msg"))
    expect(first.stats("gone").get("unreachable") == 1, "mixed: gone: %s" % first.stats("gone"))
    for status in STATUSES:
        host = "status%d" % status
        stats = first.stats(host)
        message = update_results(first, host).get("msg", "")
        if status == 4:
            expect(stats.get("failures") == 0 and "declined" in message, "status 4: %s %s" % (stats, message))
        else:
            expect(stats.get("failures") == 1 and "quendrix exit status %d" % status in message
                   and "the cause of status %d" % status in message, "status %d: %s" % (status, message))
    for host, stats in second.report["stats"].items():
        expect(stats.get("changed") == 0, "second run: %s changed: %s" % (host, second.outcomes(host)))
    for host in ("older", "same", "newer", "waiting", "far", "lossy", "console"):
        expect(second.stats(host).get("failures") == 0, "second run: %s failed" % host)
        for adapter in adapters[host]:
            expect(adapter.files_received() <= 1, "second run: %s received again" % adapter.name)


def down_case(fleet, image_path):
    """An adapter that never answers after its restart, on a host of its own:
    quendrix waits for it as long as it may, longer than every other case."""
    adapter = fleet.adapter("down", ["--revision", "3C", "--fault", "stay-down"])
    inventory = fleet.controller.inventory("down", {"down": fleet.entry(fleet.host("down"), [adapter])},
                                           dict(fleet.common, quendrix_file=image_path))
    return fleet.controller.start(inventory)


def check_down(run):
    told = update_results(run, "down")
    expect([adapter_outcome(e) for e in told.get("adapters", [])] == ["failed"], "down: %s" % told.get("msg"))
    message = told.get("msg", "")
    expect("quendrix exit status 5" in message and "did not answer again" in message,
           "down: the cause of the adapter that stays down: %s" % message)
    expect(run.stats("down").get("failures") == 1, "down: %s" % run.stats("down"))


def check_case(fleet, image_path):
    """--check --diff on adapters of its own, on a host behind a lossy link."""
    flags = {"older": ["--revision", "3C"], "same": ["--revision", VERSION],
             "waiting": ["--fault", "download-at-open"]}
    adapters = {name: fleet.adapter("check-" + name, f) for name, f in flags.items()}
    host = fleet.host("check", lossy=True)
    inventory = fleet.controller.inventory("check", {"check": fleet.entry(host, adapters.values())},
                                           dict(fleet.common, quendrix_file=image_path))
    return adapters, fleet.controller.start(inventory, "--check", "--diff")


def check_check(run, adapters):
    told = update_results(run, "check")
    expect([adapter_outcome(e) for e in told.get("adapters", [])] == ["changed", "ok", "changed"],
           "--check: %s" % told.get("msg"))
    diff = told.get("diff", [])
    expect(any(d.get("before") == "revision: 3C\n" and d.get("after") == "revision: %s\n" % VERSION
               and "check-older" in d.get("before_header", "") for d in diff), "--check diff: %s" % diff)
    expect("--- before: check-older" in run.output or "check-older" in str(diff), "--diff output")
    for name, adapter in adapters.items():
        heard = adapter.commands()
        expect(all(c == "ATI8" for c in heard), "--check: %s heard %s" % (name, heard))
        expect(not os.path.exists(adapter.received), "--check: %s received a file" % name)
    expect(adapters["waiting"].commands() == [], "--check: the waiting receiver heard a command")


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def cut_case(fleet, image_path, size):
    """The connection of a host cut during its transfer, then the same run again."""
    adapters = [fleet.adapter("cut-%d" % i, ["--revision", "3C"]) for i in range(2)]
    host = fleet.host("cut")
    inventory = fleet.controller.inventory("cut", {"cut": fleet.entry(host, adapters)},
                                           dict(fleet.common, quendrix_file=image_path))
    run = fleet.controller.start(inventory)
    expect(wait_for(lambda: all(a.half_sent(QUENDRIX, size) for a in adapters), 120),
           "cut: the transfers did not begin")
    expect(host.cut(), "cut: no connection to cut")
    first = run.finish()
    return adapters, first, fleet.controller.start(inventory).finish()


def check_cut(adapters, first, again):
    expect(first.stats("cut").get("unreachable") == 1, "cut: the first run: %s" % first.stats("cut"))
    told = update_results(again, "cut").get("adapters", [])
    expect([adapter_outcome(e) for e in told] == ["ok", "ok"], "cut: the rerun: %s"
           % [e.get("msg") for e in told])
    expect(all(e.get("revision_before") == VERSION for e in told), "cut: the rerun: %s" % told)
    for adapter in adapters:
        expect(adapter.files_received() == 1, "cut: %s received %d files" % (adapter.name, adapter.files_received()))


def controller_case(fleet, image_path, size):
    """ansible-playbook killed during the transfers, then run again at once."""
    hosts = {}
    adapters = []
    for name in ("lost-a", "lost-b"):
        own = [fleet.adapter("%s-%d" % (name, i), ["--revision", "3C"]) for i in range(2)]
        adapters += own
        hosts[name] = fleet.entry(fleet.host(name), own)
    inventory = fleet.controller.inventory("lost", hosts, dict(fleet.common, quendrix_file=image_path))
    run = fleet.controller.start(inventory)
    expect(wait_for(lambda: all(a.half_sent(QUENDRIX, size) for a in adapters), 120),
           "controller: the transfers did not begin")
    run.kill()
    return hosts, adapters, fleet.controller.start(inventory).finish()


def check_controller(hosts, adapters, again):
    for name in hosts:
        told = update_results(again, name).get("adapters", [])
        expect([adapter_outcome(e) for e in told] == ["ok", "ok"], "controller: the rerun on %s: %s"
               % (name, [e.get("msg") for e in told]))
        expect(all(e.get("before", {}).get("state") == "identified" for e in told),
               "controller: an adapter was left waiting: %s" % told)
    for adapter in adapters:
        expect(adapter.files_received() == 1, "controller: %s received %d files"
               % (adapter.name, adapter.files_received()))


def main():
    for program in ("ansible-playbook", SSHD, SER2NET, "ssh-keygen", "ip", "nft", VDE_SWITCH, WIREFILTER):
        if shutil.which(program) is None:
            sys.exit("%s is missing: scripts/test.sh installs ansible-core, openssh-server, ser2net, "
                     "iproute2, nftables and vde2" % program)
    if os.geteuid() != 0:
        sys.exit("the lossy hosts' network namespaces need root")
    # A run stopped by its time limit still stops what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    remove_stale_namespaces()
    scratch = tempfile.mkdtemp(prefix="qx-fleet-")
    small = os.path.join(scratch, "FW.QX")
    image = update_file(small, VERSION, 4)
    # Long enough a transfer to be cut in its middle.
    large = os.path.join(scratch, "FW-LARGE.QX")
    size = len(update_file(large, VERSION, 40))
    fleet = Fleet(scratch)
    try:
        down_run = down_case(fleet, small)
        check_adapters, check_run = check_case(fleet, small)
        mixed_adapters, mixed_inventory = mixed_case(fleet, small)
        mixed_run = fleet.controller.start(mixed_inventory)
        # The cases that wait for transfers, beside the mixed runs; a test
        # that ends early does not wait for them.
        cases = {}
        threads = [threading.Thread(target=lambda n=n, c=c: cases.update({n: c(fleet, large, size)}),
                                    daemon=True)
                   for n, c in (("cut", cut_case), ("lost", controller_case))]
        for thread in threads:
            thread.start()
        first = mixed_run.finish()
        second = fleet.controller.start(mixed_inventory).finish()
        for thread in threads:
            thread.join()
        cut, lost = cases["cut"], cases["lost"]
        check_run.finish()
        down_run.finish()
        dropped = {name: link.dropped() for name, link in fleet.links.items()}
    finally:
        # What the adapters heard and received is told when they stop.
        fleet.stop()
    check_mixed(first, second, mixed_adapters, image)
    check_check(check_run, check_adapters)
    check_down(down_run)
    check_cut(*cut)
    check_controller(*lost)
    # The links lost packets each way, or the lossy hosts proved nothing.
    print("dropped on the lossy links: %s" % dropped)
    for name, counts in dropped.items():
        expect(counts.get("inbound", 0) > 0 and counts.get("outbound", 0) > 0,
               "%s: the link lost nothing: %s" % (name, counts))
    if failures:
        for run in (first, second, check_run, down_run, cut[1], cut[2], lost[2]):
            for entry in run.report["tasks"]:
                if entry["outcome"] in ("failed", "unreachable"):
                    print("ansible-playbook %s: %s: %s %s: %s" % (
                        " ".join(run.flags), entry["host"], entry["task"], entry["outcome"],
                        entry["result"].get("msg")), file=sys.stderr)
        sys.exit("%d fleet checks failed" % len(failures))
    shutil.rmtree(scratch, ignore_errors=True)
    print("fleet: mixed adapters, --check --diff, a second run, an unreachable host, a cut "
          "connection and a lost controller as expected")


if __name__ == "__main__":
    main()
