"""Writes the run as one JSON object on standard output for the fleet test:
every task's result per host, in order, and the summary per host."""

import json
import time

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = """
  name: fleet_record
  type: stdout
  short_description: the run as JSON, for the fleet test
  description: every task result per host and the summary, as one JSON object
"""


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "fleet_record"

    def __init__(self):
        super().__init__()
        self.tasks = []
        self.started = time.monotonic()
        # When each task started and each result came, in seconds from the start.
        self.task_starts = []

    def _record(self, result, outcome):
        self.tasks.append({"task": result._task.name, "host": result._host.get_name(),
                           "outcome": outcome, "result": result._result,
                           "at": round(time.monotonic() - self.started, 2)})

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.task_starts.append({"task": task.get_name(), "at": round(time.monotonic() - self.started, 2)})

    def v2_runner_on_ok(self, result):
        self._record(result, "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, "failed")

    def v2_runner_on_skipped(self, result):
        self._record(result, "skipped")

    def v2_runner_on_unreachable(self, result):
        self._record(result, "unreachable")

    def v2_playbook_on_stats(self, stats):
        summary = {host: stats.summarize(host) for host in sorted(stats.processed)}
        self._display.display(json.dumps({"tasks": self.tasks, "task_starts": self.task_starts,
                                            "stats": summary}, default=str))
