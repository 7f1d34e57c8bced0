#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 quendrix developers
# All rights reserved; see COPYING

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: update
short_description: Updates the firmware of terminal adapters with quendrix
description:
  - Identifies each adapter with C(qxinfo identify), and runs C(quendrix) on those that are due
    (the file's revision is newer for the adapter's product, or the adapter waits for a file),
    one quendrix per port, all of them at once; the call ends when the last one has ended.
  - An adapter that runs the file's revision, or for which the file is older or meant for
    another product, is left alone unless C(allow) answers that question yes.
  - Each quendrix runs in a session of its own with its output in files, and keeps a lock on its
    port; a lost connection or a stopped controller does not stop it, and the next run on the
    port waits until it has ended.
  - The outcome comes from quendrix's report (C(QUENDRIX_REPORT)) when it writes one, otherwise
    from its exit status, the C(quendrix:) lines of its standard error and a second
    identification.
  - With C(src) it also brings the update file from the controller, as part of the same task.
version_added: 1.0.0
author: quendrix developers (@quendrix)
extends_documentation_fragment:
  - quendrix.adapters.ports
options:
  file:
    description:
      - The update file on the managed host; with C(src), where the controller's file is put.
    type: path
    required: true
  src:
    description:
      - The update file on the controller (an absolute path, or one in the role's or playbook's
        C(files)). It is sent with the task in one transfer, checked on the host against its
        SHA-256 on the controller, and put at C(file) unless the same file is there already.
      - In check mode the file is only checked and identified against, not put in place.
    type: path
  sha256:
    description:
      - The SHA-256 the file must have; a file with another checksum fails the call before any
        adapter is touched. With C(src) it is checked on the controller before the transfer.
    type: str
  allow:
    description:
      - The questions quendrix may answer yes (C(QUENDRIX_ALLOW)).
      - C(same) also installs the file where the adapter runs its revision, C(older) a file older
        than the adapter's firmware, C(other) a file for another product.
    type: list
    elements: str
    choices: [same, older, other]
    default: []
  quendrix_bin:
    description: The quendrix program.
    type: path
    default: quendrix
attributes:
  action:
    support: full
    description: An action plugin of the same name sends C(src) from the controller.
  check_mode:
    support: full
    description: Identifies the adapters (C(ATI8) alone) and tells which would be updated.
  diff_mode:
    support: full
    description: The revision of each adapter before and after.
notes:
  - The identification listens for a waiting receiver for about six seconds first. quendrix then
    leaves out its own listen (C(QUENDRIX_IDENTIFIED_AT)) on an adapter that has just answered
    the identification in command mode, the port held in between; on any other it listens again.
seealso:
  - module: quendrix.adapters.identify
"""

EXAMPLES = r"""
- name: Bring the file from the controller and update the adapters of a host
  quendrix.adapters.update:
    src: /srv/firmware/FW.QX
    file: /var/cache/quendrix/FW.QX
    adapters:
      - name: fax
        port: /dev/ttyS0
      - name: rack3-slot1
        port: rfc2217://ts-rack3.example.org:7001

- name: Install the file on one adapter that already runs its revision
  quendrix.adapters.update:
    file: /var/cache/quendrix/FW.QX
    port: /dev/ttyUSB0
    allow: [same]
"""

RETURN = r"""
staged:
  description: Whether the update file was put at C(file) (would be, in check mode).
  returned: with C(src)
  type: bool
msg:
  description: For each adapter, its name, its port and what happened, with the causes of a failure.
  returned: always
  type: str
  sample: "fax (/dev/ttyS0): updated; revision 3C -> 3D"
adapters:
  description: What became of each adapter, in the order given.
  returned: always
  type: list
  elements: dict
  contains:
    name:
      description: The adapter's name.
      type: str
    port:
      description: Its port.
      type: str
    changed:
      description: Whether the adapter now holds something else than before (or would, in check mode).
      type: bool
    failed:
      description: Whether the adapter was not updated as it should be.
      type: bool
    msg:
      description: What happened, with the causes of a failure.
      type: str
    revision_before:
      description: The firmware revision before the run; null when not known.
      type: str
    revision_after:
      description: The revision after the run (the file's in check mode); null when not known.
      type: str
    before:
      description: The identification before the update, as C(qxinfo identify --json) tells it.
      type: dict
    after:
      description: The second identification, when quendrix did not tell the revision afterwards.
      type: dict
    report:
      description:
        - quendrix's report of the run (C(QUENDRIX_REPORT), see quendrix(1)), or, from a quendrix
          that writes none, the same members as far as the exit status, standard error and the
          identification tell them, null where they do not; null when quendrix did not run.
      type: dict
report:
  description: With C(port), the report of that adapter's run.
  returned: when C(port) is given
  type: dict
"""

import signal

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quendrix.adapters.plugins.module_utils.adapters import (
    AdapterError, Adapters, QUESTIONS, adapter_list, check_file, shared_arguments, stage_file, summary)


def main():
    module = AnsibleModule(
        supports_check_mode=True,
        **shared_arguments(
            file=dict(type="path", required=True),
            src=dict(type="path"),
            sha256=dict(type="str"),
            allow=dict(type="list", elements="str", choices=list(QUESTIONS), default=[]),
            quendrix_bin=dict(type="path", default="quendrix"),
        )
    )
    # A lost connection hangs up this process; the updates go on, and it
    # waits for them to end.
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    params = dict(module.params)
    staged = None
    try:
        adapters = adapter_list(params)
        if params["src"]:
            if not params["sha256"]:
                raise AdapterError("src needs the controller's sha256")
            params["file"], staged = stage_file(params["src"], params["file"], params["sha256"],
                                                module.check_mode)
        else:
            check_file(params["file"], params["sha256"])
    except (AdapterError, OSError) as error:
        module.fail_json(msg=str(error), adapters=[])
    work = Adapters(params)

    def update(adapter):
        try:
            return work.update_adapter(adapter, module.check_mode)
        except (AdapterError, OSError) as error:
            return {"name": adapter["name"], "port": adapter["port"], "changed": False,
                    "failed": True, "msg": str(error), "report": None}

    results = work.for_each(adapters, update)
    outcome = summary(results)
    outcome["adapters"] = results
    if staged is not None:
        outcome["staged"] = staged
        outcome["changed"] = outcome["changed"] or staged
        if staged:
            outcome["msg"] = "the update file %s at %s; %s" % (
                "would be put" if module.check_mode else "put", module.params["file"], outcome["msg"])
    if module.params["port"]:
        outcome["report"] = results[0]["report"]
    if outcome["failed"]:
        module.fail_json(**outcome)
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
