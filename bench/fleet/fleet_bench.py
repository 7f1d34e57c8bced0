#!/usr/bin/env python3
"""The fleet at scale: the collection's playbook over ssh against N hosts,
each with an sshd of its own on 127.0.0.1 and ADAPTERS emulated adapters at
line speed, with forks covering the fleet. For each N it prints the wall time
of the whole playbook divided by one update alone (quendrix on one adapter,
without Ansible), and the CPU time of the controller (ansible-playbook with
its workers and ssh clients). Arguments: quendrix, qxinfo, qxemu, the
contrib/ansible directory, then the host counts (default 1 8 32); with
--runs N first, each count runs N times and a last table gives the min and
the median of each figure."""

import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fleet"))
from fleet_kit import Adapter, Controller, SshHost, update_file  # noqa: E402

ARGS = sys.argv[1:]
RUNS = 1
if ARGS[:1] == ["--runs"]:
    RUNS = int(ARGS[1])
    ARGS = ARGS[2:]
QUENDRIX, QXINFO, QXEMU, ANSIBLE_DIR = (os.path.abspath(a) for a in ARGS[:4])
HOST_COUNTS = [int(n) for n in ARGS[4:]] or [1, 8, 32]
ADAPTERS = 2
VERSION = "3D"
# The size of a real update file (the manual's FW.QX): 256 blocks of 256 bytes.
BLOCKS = 256
GOAL_RATIO = 1.25
UPDATE_TASK = "Update the adapters, one quendrix per port, all at once"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def one_update_alone(scratch, image_path):
    adapter = Adapter(scratch, "alone", ["--revision", "3C"], QXEMU)
    env = dict(os.environ, QUENDRIX_COM1=adapter.device)
    started = time.monotonic()
    status = subprocess.run([QUENDRIX, "/C1", image_path], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - started
    adapter.stop()
    if status != 0 or adapter.files_received() != 1:
        sys.exit("the update alone failed: quendrix exit status %d" % status)
    return seconds


def fleet_run(scratch, image_path, count):
    name = "fleet%d" % count
    controller = Controller(scratch, os.path.join(ANSIBLE_DIR, "update-adapters.yml"), forks=count,
                            persist=True)
    started = []
    hosts = {}
    try:
        for index in range(count):
            adapters = [Adapter(scratch, "%s-%d-%d" % (name, index, slot), ["--revision", "3C"], QXEMU)
                        for slot in range(ADAPTERS)]
            host = SshHost(scratch, "%s-%d" % (name, index), controller.key + ".pub")
            started += adapters + [host]
            entry = controller.host_vars(host)
            entry["quendrix_adapters"] = [{"name": a.name, "port": a.device} for a in adapters]
            hosts["%s-%d" % (name, index)] = entry
        inventory = controller.inventory(name, hosts, {"quendrix_bin": QUENDRIX, "qxinfo_bin": QXINFO,
                                                       "quendrix_file": image_path})
        cpu_before = children_cpu()
        wall_started = time.monotonic()
        run = controller.start(inventory).finish(timeout=1800)
        wall = time.monotonic() - wall_started
        cpu = children_cpu() - cpu_before
        tasks = []
        for entry in run.report["tasks"]:
            if entry["task"] not in tasks:
                tasks.append(entry["task"])
        for task in tasks:
            ends = sorted(e["at"] for e in run.report["tasks"] if e["task"] == task)
            start = next(t["at"] for t in run.report["task_starts"] if t["task"].endswith(task))
            print("  %s: started at %.1f s, ended on the first host at %.1f s, the median at %.1f s, "
                  "the last at %.1f s" % (task, start, ends[0], ends[len(ends) // 2], ends[-1]))
        seconds = sorted(adapter["report"]["seconds"] for entry in run.report["tasks"]
                         if entry["task"] == UPDATE_TASK for adapter in entry["result"].get("adapters", []))
        failed = sum(s.get("failures", 0) + s.get("unreachable", 0) for s in run.report["stats"].values())
    finally:
        controller.stop()
        for each in reversed(started):
            each.stop()
    received = sum(a.files_received() for a in started if isinstance(a, Adapter))
    if failed or received != count * ADAPTERS:
        sys.exit("%d hosts: %d failed, %d of %d adapters received the file"
                 % (count, failed, received, count * ADAPTERS))
    return wall, cpu, seconds[len(seconds) // 2], seconds[-1]


def main():
    scratch = tempfile.mkdtemp(prefix="qx-fleet-bench-")
    image_path = os.path.join(scratch, "FW.QX")
    size = len(update_file(image_path, VERSION, BLOCKS))
    alone = one_update_alone(scratch, image_path)
    print("update file %d bytes; one update alone %.1f s" % (size, alone))
    print("| hosts | adapters | forks | playbook wall (s) | ÷ one update alone | goal | "
          "quendrix in the fleet, median / longest (s) | controller CPU (s) | CPU per host (s) |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    figures = {}
    for count in HOST_COUNTS:
        for run in range(RUNS):
            own = os.path.join(scratch, "%d-hosts-run-%d" % (count, run))
            os.makedirs(own)
            wall, cpu, median, longest = fleet_run(own, image_path, count)
            figures.setdefault(count, []).append((wall, cpu))
            print("| %d | %d | %d | %.1f | %.2f | %s%.2f | %.1f / %.1f | %.1f | %.2f |" % (
                count, count * ADAPTERS, count, wall, wall / alone, "≤ ", GOAL_RATIO, median, longest,
                cpu, cpu / count), flush=True)
    if RUNS > 1:
        print("\n%d runs each, min / median:" % RUNS)
        print("| hosts | playbook wall (s) | ÷ one update alone | controller CPU (s) | CPU per host (s) |")
        print("| --- | --- | --- | --- | --- |")
        for count, runs in figures.items():
            walls = [w for w, unused in runs]
            cpus = [c for unused, c in runs]
            print("| %d | %.1f / %.1f | %.2f / %.2f | %.1f / %.1f | %.2f / %.2f |" % (
                count, min(walls), statistics.median(walls), min(walls) / alone,
                statistics.median(walls) / alone, min(cpus), statistics.median(cpus),
                min(cpus) / count, statistics.median(cpus) / count))
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
