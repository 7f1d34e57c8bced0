"""What the fleet test and the fleet bench start: hosts with an sshd of their
own on 127.0.0.1 or in a network namespace behind a link with loss and delay,
emulated adapters at line speed, a console server (ser2net) in front of some,
a delaying TCP relay for a far host, and ansible-playbook runs against them.
Everything is started and stopped by its pid."""

import fcntl
import itertools
import json
import os
import pwd
import signal
import socket
import subprocess
import sys
import threading
import time

SSHD = "/usr/sbin/sshd"
SER2NET = "/usr/sbin/ser2net"
VDE_SWITCH = "vde_switch"
WIREFILTER = "wirefilter"
# The namespaces of a run are named after its pid, so that one left by a run
# that was killed is told from one of a run still going.
NETNS_PREFIX = "qx-fleet-"
# Each link takes a /30 of this /16 that no address of the root namespace is
# in yet, chosen and taken under this lock so that runs at once never share one.
LINK_NETWORK = (10, 200)
LINKS_LOCK = "/run/qx-fleet-links.lock"
LINK_DEVICE = "link0"
HERE = os.path.dirname(os.path.abspath(__file__))
FILE_PRODUCT = "QX-ISDN TA"
COMMON_FLAGS = ["--product", FILE_PRODUCT, "--line-speed", "--restart-ms", "1000"]
START_SECONDS = 10


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_listening(port, what, process=None, address="127.0.0.1"):
    deadline = time.monotonic() + START_SECONDS
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            break
        with socket.socket() as probe:
            probe.settimeout(max(0.1, deadline - time.monotonic()))
            if probe.connect_ex((address, port)) == 0:
                return
        time.sleep(0.02)
    sys.exit("%s does not listen on %s:%d" % (what, address, port))


def update_file(path, version, blocks):
    """An update file for the emulated adapters, of blocks * 256 bytes."""
    header = ("METHOD: QUENDRIX YG\r\nPRODUCT: %s\r\nBOARDID: 7\r\nCPUID: 186\r\n"
              "VERSION: %s\r\n\x1a\r\n" % (FILE_PRODUCT, version)).encode()
    image = header + bytes(range(256)) * blocks
    with open(path, "wb") as out:
        out.write(image)
    return image


def children(pid):
    """The pids of pid's children, from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def programs_on(program, device):
    """The pids of the runs of program whose QUENDRIX_COM1 is device."""
    found = []
    setting = ("QUENDRIX_COM1=" + device).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % entry) != os.path.realpath(program):
                continue
            with open("/proc/%s/environ" % entry, "rb") as environ:
                if setting in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def stop(process, timeout=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Adapter:
    """qxemu on a pseudo-terminal; what it heard is read from its standard error."""

    def __init__(self, scratch, name, flags, qxemu):
        self.name = name
        self.errors = os.path.join(scratch, name + ".err")
        self.received = os.path.join(scratch, name + ".received")
        with open(self.errors, "w") as errors:
            self.process = subprocess.Popen(
                [qxemu] + COMMON_FLAGS + flags + ["--save", self.received],
                stdout=subprocess.PIPE, stderr=errors, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            sys.exit("qxemu did not start: " + open(self.errors).read())

    def lines(self):
        with open(self.errors, errors="replace") as errors:
            return errors.read().splitlines()

    def commands(self):
        mark = "qxemu: command "
        return [line[len(mark):] for line in self.lines() if line.startswith(mark)]

    def files_received(self):
        return sum(1 for line in self.lines() if line.startswith("qxemu: received "))

    def half_sent(self, quendrix, size):
        """Whether a quendrix on this adapter has written half of size bytes:
        its transfer is under way."""
        for pid in programs_on(quendrix, self.device):
            try:
                with open("/proc/%d/io" % pid) as io:
                    written = dict(line.split(": ") for line in io.read().splitlines())
            except OSError:
                continue
            if int(written["wchar"]) > size // 2:
                return True
        return False

    def stop(self):
        stop(self.process, 30)


class ConsoleServer:
    """ser2net with an RFC 2217 accepter in front of each adapter."""

    def __init__(self, scratch, name, adapters):
        self.ports = [free_port() for _ in adapters]
        config = os.path.join(scratch, name + "-ser2net.yaml")
        with open(config, "w") as out:
            for index, (adapter, port) in enumerate(zip(adapters, self.ports)):
                out.write("connection: &slot%d\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                          "  connector: serialdev,%s,19200n81,local\n" % (index, port, adapter.device))
        log = open(os.path.join(scratch, name + "-ser2net.out"), "w")
        self.process = subprocess.Popen([SER2NET, "-n", "-d", "-c", config], stdout=log, stderr=log)
        for port in self.ports:
            wait_listening(port, "ser2net", self.process)

    def urls(self):
        return ["rfc2217://127.0.0.1:%d" % port for port in self.ports]

    def stop(self):
        stop(self.process)


class SshHost:
    """A host: an sshd of its own on 127.0.0.1 that lets the test's key in as
    the user running the test, and a directory of its own for its files. On a
    link (LossyLink), its sshd runs in the link's namespace, on its address."""

    def __init__(self, scratch, name, public_key, link=None):
        self.name = name
        self.dir = os.path.join(scratch, "host-" + name)
        os.makedirs(self.dir)
        key = os.path.join(self.dir, "host_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        keys = os.path.join(self.dir, "authorized_keys")
        with open(public_key) as source, open(keys, "w") as out:
            out.write(source.read())
        # A namespace of its own has every port free.
        self.address = link.address if link else "127.0.0.1"
        self.port = 22 if link else free_port()
        config = os.path.join(self.dir, "sshd_config")
        with open(config, "w") as out:
            out.write("\n".join([
                "ListenAddress %s:%d" % (self.address, self.port), "HostKey " + key,
                "AuthorizedKeysFile " + keys, "PidFile none", "UsePAM no", "StrictModes no",
                "PermitRootLogin prohibit-password", "PasswordAuthentication no",
                "KbdInteractiveAuthentication no", "Subsystem sftp internal-sftp",
                "MaxStartups 200:30:400", "MaxSessions 100", "LogLevel ERROR", ""]))
        # The directory sshd's unprivileged child works in.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        log = open(os.path.join(self.dir, "sshd.log"), "w")
        inside = link.command() if link else []
        self.process = subprocess.Popen(inside + [SSHD, "-D", "-e", "-f", config], stdout=log, stderr=log)
        wait_listening(self.port, "sshd of " + name, self.process, self.address)

    def sessions(self):
        """The pids of the sshd processes of its open connections."""
        found = []
        pending = children(self.process.pid)
        while pending:
            pid = pending.pop()
            try:
                with open("/proc/%d/comm" % pid) as comm:
                    if comm.read().strip() != "sshd":
                        continue
            except OSError:
                continue
            found.append(pid)
            pending.extend(children(pid))
        return found

    def cut(self):
        """Ends every open connection of the host, as a broken link would."""
        cut = self.sessions()
        for pid in cut:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return cut

    def stop(self):
        self.cut()
        stop(self.process)


class DelayRelay:
    """A TCP relay on 127.0.0.1 that holds every chunk for delay seconds in
    each direction, in order: a far host's link."""

    def __init__(self, target_port, delay):
        self.target_port = target_port
        self.delay = delay
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.open = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target_port))
            self.open += [client, server]
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=self._pump, args=(source, sink), daemon=True).start()

    def _pump(self, source, sink):
        queue = []
        ready = threading.Condition()

        def deliver():
            while True:
                with ready:
                    while not queue:
                        ready.wait()
                    due, data = queue.pop(0)
                time.sleep(max(0.0, due - time.monotonic()))
                try:
                    if data:
                        sink.sendall(data)
                    else:
                        sink.shutdown(socket.SHUT_WR)
                        return
                except OSError:
                    return

        threading.Thread(target=deliver, daemon=True).start()
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            with ready:
                queue.append((time.monotonic() + self.delay, data))
                ready.notify()
            if not data:
                return

    def stop(self):
        self.listener.close()
        for each in self.open:
            each.close()


def ip(*args, namespace=None):
    where = ["-n", namespace] if namespace else []
    return subprocess.run(["ip"] + where + list(args), check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True).stdout


def remove_namespace(namespace):
    """Ends what still runs in the namespace, by pid, and deletes it."""
    for pid in ip("netns", "pids", namespace).split():
        try:
            os.kill(int(pid), signal.SIGKILL)
        except ProcessLookupError:
            pass
    ip("netns", "del", namespace)


def namespaces():
    return [line.split()[0] for line in ip("netns", "list").splitlines() if line.strip()]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def remove_stale_namespaces():
    """Removes the namespaces left by earlier runs that were killed; those of
    a run still going are its own."""
    for namespace in namespaces():
        owner = namespace[len(NETNS_PREFIX):].split("-")[0]
        if namespace.startswith(NETNS_PREFIX) and owner.isdigit() and not alive(int(owner)):
            remove_namespace(namespace)


def wait_until(condition, what):
    deadline = time.monotonic() + START_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(what + " did not appear")
        time.sleep(0.02)


def has_device(device, namespace=None):
    try:
        ip("link", "show", device, namespace=namespace)
    except subprocess.CalledProcessError:
        return False
    return True


class LossyLink:
    """A network namespace of its own, joined to the root namespace by a link
    that loses and delays packets. This kernel has no netem, so the link is a
    tap device on each side, each on a vde_switch, with wirefilter between
    the two switches holding every frame delay_ms each way; nftables in the
    namespace drops loss_percent of the packets at random each way. The
    namespace has no route but its /30: it reaches nothing but its peer."""

    numbers = itertools.count()
    LOSS_TABLE = "qx_fleet_loss"

    def __init__(self, scratch, name, loss_percent, delay_ms):
        number = next(self.numbers)
        self.namespace = "%s%d-%s" % (NETNS_PREFIX, os.getpid(), name)
        self.device = "qx%dr%d" % (os.getpid(), number)
        self.processes = []
        self.dir = os.path.join(scratch, "link-" + name)
        os.makedirs(self.dir)
        self.log = open(os.path.join(self.dir, "link.log"), "w")
        ip("netns", "add", self.namespace)
        try:
            ip("link", "set", "lo", "up", namespace=self.namespace)
            with open(LINKS_LOCK, "a") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                self.peer, self.address = self._free_network()
                self._wire(delay_ms)
                self._address()
            self._drop(loss_percent)
        except BaseException:
            self.stop()
            raise

    def command(self):
        """The command prefix that runs a program in the namespace."""
        return ["ip", "netns", "exec", self.namespace]

    def _start(self, command):
        # Each of them ends when its standard input closes.
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=self.log, stderr=self.log)
        self.processes.append(process)
        return process

    def _free_network(self):
        taken = set()
        for line in ip("-4", "-o", "addr", "show").splitlines():
            taken.add(line.split()[3].split("/")[0])
        for block in range(0, 65536, 4):
            peer = "%d.%d.%d.%d" % (LINK_NETWORK + (block // 256, block % 256 + 1))
            if peer not in taken:
                return peer, "%d.%d.%d.%d" % (LINK_NETWORK + (block // 256, block % 256 + 2))
        sys.exit("no free /30 left in %d.%d.0.0/16" % LINK_NETWORK)

    def _wire(self, delay_ms):
        outside, inside = os.path.join(self.dir, "outside"), os.path.join(self.dir, "inside")
        self._start([VDE_SWITCH, "-s", outside, "-t", self.device])
        self._start(self.command() + [VDE_SWITCH, "-s", inside, "-t", LINK_DEVICE])
        for switch in (outside, inside):
            wait_until(lambda s=switch: os.path.exists(os.path.join(s, "ctl")), "the switch " + switch)
        wait_until(lambda: has_device(self.device), "the link's device " + self.device)
        wait_until(lambda: has_device(LINK_DEVICE, self.namespace), "the namespace's device")
        self._start([WIREFILTER, "-v", "%s:%s" % (outside, inside), "-d", str(delay_ms)])

    def _address(self):
        # No IPv6 on the link: what crosses it is the test's own traffic.
        with open("/proc/sys/net/ipv6/conf/%s/disable_ipv6" % self.device, "w") as setting:
            setting.write("1")
        subprocess.run(self.command() + ["sysctl", "-qw", "net.ipv6.conf.%s.disable_ipv6=1" % LINK_DEVICE],
                       check=True)
        ip("addr", "add", self.peer + "/30", "dev", self.device)
        ip("link", "set", self.device, "up")
        ip("addr", "add", self.address + "/30", "dev", LINK_DEVICE, namespace=self.namespace)
        ip("link", "set", LINK_DEVICE, "up", namespace=self.namespace)

    def _drop(self, loss_percent):
        rules = ["table inet %s {" % self.LOSS_TABLE]
        for chain, hook, match in (("inbound", "input", "iifname"), ("outbound", "output", "oifname")):
            rules += [" chain %s {" % chain, "  type filter hook %s priority 0; policy accept;" % hook,
                      "  %s \"%s\" numgen random mod 100 < %d counter drop" % (match, LINK_DEVICE, loss_percent),
                      " }"]
        rules = "\n".join(rules + ["}", ""])
        subprocess.run(self.command() + ["nft", "-f", "-"], input=rules, text=True, check=True)

    def dropped(self):
        """The packets dropped so far: {"inbound": n, "outbound": n}."""
        listing = subprocess.run(self.command() + ["nft", "-j", "list", "table", "inet", self.LOSS_TABLE],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
        counts = {}
        for item in json.loads(listing)["nftables"]:
            rule = item.get("rule")
            for expression in (rule or {}).get("expr", []):
                if "counter" in expression:
                    counts[rule["chain"]] = expression["counter"]["packets"]
        return counts

    def stop(self):
        for process in reversed(self.processes):
            process.stdin.close()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                stop(process)
        if self.namespace in namespaces():
            remove_namespace(self.namespace)
        self.log.close()


class Controller:
    """ansible-playbook runs with the test's key, host keys unchecked (each
    sshd makes a new one), and the run recorded as JSON."""

    def __init__(self, scratch, playbook, forks=8, persist=False):
        self.scratch = scratch
        self.persist = persist
        self.control_dir = os.path.join(scratch, "ssh-control")
        self.playbook = playbook
        self.key = os.path.join(scratch, "id_ed25519")
        if not os.path.exists(self.key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.key], check=True)
        self.forks = forks
        self.runs = []
        self.stopping = False
        self.lock = threading.Lock()

    def host_vars(self, host):
        return {"ansible_host": host.address, "ansible_port": host.port,
                "ansible_user": pwd.getpwuid(os.getuid()).pw_name,
                "ansible_ssh_private_key_file": self.key,
                "ansible_python_interpreter": sys.executable,
                "quendrix_remote_dir": os.path.join(host.dir, "files"),
                "quendrix_lock_dir": os.path.join(host.dir, "locks")}

    def inventory(self, name, hosts, common):
        path = os.path.join(self.scratch, name + "-inventory.json")
        with open(path, "w") as out:
            json.dump({"quendrix_hosts": {"hosts": hosts, "vars": common}}, out)
        return path

    def start(self, inventory, *flags, record=True):
        home = os.path.join(self.scratch, "ansible")
        env = dict(os.environ)
        env.update({
            "ANSIBLE_HOME": home,
            "ANSIBLE_LOCAL_TEMP": os.path.join(home, "tmp"),
            "ANSIBLE_RETRY_FILES_ENABLED": "false",
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_FORKS": str(self.forks),
            "ANSIBLE_HOST_KEY_CHECKING": "false",
            "ANSIBLE_PIPELINING": "true",
            # One connection per task, so that a cut connection is the
            # task's own; or, as Ansible does by default, one kept per host.
            "ANSIBLE_SSH_ARGS": ("-o ControlMaster=auto -o ControlPersist=60s" if self.persist
                                 else "-o ControlMaster=no")
            + " -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no -o LogLevel=ERROR",
            "ANSIBLE_SSH_CONTROL_PATH_DIR": self.control_dir,
            "ANSIBLE_SSH_RETRIES": "0",
        })
        if record:
            env["ANSIBLE_STDOUT_CALLBACK"] = "fleet_record"
            env["ANSIBLE_CALLBACK_PLUGINS"] = os.path.join(HERE, "callback")
        process = subprocess.Popen(["ansible-playbook", "-i", inventory, self.playbook] + list(flags),
                                   cwd=self.scratch, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        run = Run(process, flags, os.path.basename(inventory))
        with self.lock:
            if not self.stopping:
                self.runs.append(run)
                return run
        run.kill()
        sys.exit("the controller is stopping")

    def stop(self):
        """Stops the runs still going, as when a test ends early (and any
        started after this), and ends the connections kept open, each through
        its own socket."""
        with self.lock:
            self.stopping = True
        for run in self.runs:
            if run.process.poll() is None:
                run.kill()
        if not os.path.isdir(self.control_dir):
            return
        for socket_name in os.listdir(self.control_dir):
            subprocess.run(["ssh", "-o", "ControlPath=" + os.path.join(self.control_dir, socket_name),
                            "-O", "exit", "kept"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Run:
    """One ansible-playbook, its output read as it comes so that it never
    waits for the test."""

    def __init__(self, process, flags, name):
        self.name = name
        self.started = time.monotonic()
        self.process = process
        self.flags = flags
        self.report = None
        self.output = ""
        self.streams = {}
        self.readers = [threading.Thread(target=self._read, args=(name, stream), daemon=True)
                        for name, stream in (("out", process.stdout), ("err", process.stderr))]
        for reader in self.readers:
            reader.start()

    def _read(self, name, stream):
        self.streams[name] = stream.read()
        self.ended = time.monotonic()

    def kill(self):
        """Stops the controller and its workers at once, as a lost laptop would."""
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()

    def finish(self, timeout=600):
        self.process.wait(timeout=timeout)
        for reader in self.readers:
            reader.join()
        out, err = self.streams["out"], self.streams["err"]
        self.output = out + err
        # Where the time goes, for the log.
        print("%s %s: %.1f s" % (self.name, " ".join(self.flags), self.ended - self.started))
        try:
            self.report = json.loads(out)
        except json.JSONDecodeError:
            sys.exit("ansible-playbook %s wrote no report:\n%s%s" % (" ".join(self.flags), out, err))
        return self

    def stats(self, host):
        return self.report["stats"].get(host, {})

    def results(self, task, host):
        return [e["result"] for e in self.report["tasks"] if e["task"] == task and e["host"] == host]

    def outcomes(self, host):
        return [(e["task"], e["outcome"]) for e in self.report["tasks"] if e["host"] == host]
