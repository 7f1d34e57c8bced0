#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 quendrix developers
# All rights reserved; see COPYING

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: identify
short_description: Tells which firmware runs on terminal adapters, without updating them
description:
  - Runs C(qxinfo identify --json) on each port at once. It listens for a receiver left waiting by
    an interrupted update, then sends the identification C(ATI8) alone, and gives the port back
    without the factory reset, so every setting of the adapter stays.
  - With C(file), it also tells the questions quendrix would ask before it updated the adapter
    with that file.
  - It waits while another run of this collection still works on a port.
version_added: 1.0.0
author: quendrix developers (@quendrix)
options:
  port:
    description:
      - The port of the one adapter; a device, a stable name or a terminal server's address.
      - Mutually exclusive with C(adapters).
    type: str
  name:
    description: The adapter's name, with C(port); the port when not given.
    type: str
  adapters:
    description: The adapters of the host, identified at once; mutually exclusive with C(port).
    type: list
    elements: dict
    suboptions:
      name:
        description: The adapter's name; the port when not given.
        type: str
      port:
        description: The port, as for C(port).
        type: str
        required: true
  file:
    description: An update file on the managed host, to tell what quendrix would ask.
    type: path
  qxinfo_bin:
    description: The qxinfo program.
    type: path
    default: qxinfo
  timeout:
    description: How long one identification, or the wait for a port in use by another run, may take.
    type: int
    default: 900
  lock_dir:
    description: Where the locks of the ports are kept on the managed host.
    type: path
    default: ~/.ansible/quendrix
attributes:
  check_mode:
    support: full
    description: Runs as it does outside check mode; it changes nothing.
  diff_mode:
    support: none
    description: It changes nothing, so it has no difference to show.
notes:
  - The identification listens for a waiting receiver for about six seconds first.
seealso:
  - module: quendrix.adapters.update
"""

EXAMPLES = r"""
- name: Ask which firmware runs on a host's adapters
  quendrix.adapters.identify:
    file: /var/cache/quendrix/FW.QX
    adapters:
      - name: fax
        port: /dev/ttyS0
  register: identified

- name: Show them
  ansible.builtin.debug:
    msg: "{{ item.name }}: {{ item.product }} {{ item.revision }} ({{ item.state }})"
  loop: "{{ identified.adapters }}"
"""

RETURN = r"""
adapters:
  description:
    - The identification of each adapter, in the order given, as C(qxinfo identify --json) tells it
      (see qxinfo(1)), with the adapter's name and the C(causes) its standard error told.
  returned: always
  type: list
  elements: dict
  contains:
    name:
      description: The adapter's name.
      type: str
    port:
      description: The port as given.
      type: str
    state:
      description: identified, unlabelled, refused, receiver-waiting, silent or not-opened.
      type: str
    identified:
      description: Whether the adapter told its product and revision.
      type: bool
    product:
      description: The product name; null when not known.
      type: str
    revision:
      description: The firmware revision; null when not known.
      type: str
    sends_file_at_once:
      description: Whether quendrix would send the file at once to a receiver that waits.
      type: bool
    file:
      description: With C(file), qxinfo's check of it and the C(questions) quendrix would ask.
      type: dict
    causes:
      description: The lines of standard error that tell why a port did not open.
      type: list
      elements: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quendrix.adapters.plugins.module_utils.adapters import (
    AdapterError, Adapters, adapter_list)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            port=dict(type="str"),
            name=dict(type="str"),
            adapters=dict(type="list", elements="dict", options=dict(
                name=dict(type="str"),
                port=dict(type="str", required=True),
            )),
            file=dict(type="path"),
            qxinfo_bin=dict(type="path", default="qxinfo"),
            timeout=dict(type="int", default=900),
            lock_dir=dict(type="path", default="~/.ansible/quendrix"),
        ),
        mutually_exclusive=[("port", "adapters")],
        required_one_of=[("port", "adapters")],
        required_by={"name": "port"},
        supports_check_mode=True,
    )
    try:
        adapters = adapter_list(module.params)
    except AdapterError as error:
        module.fail_json(msg=str(error), adapters=[])
    work = Adapters(module.params)

    def identify(adapter):
        try:
            return work.identify_adapter(adapter)
        except (AdapterError, OSError) as error:
            return {"name": adapter["name"], "port": adapter["port"], "identified": False,
                    "state": "unknown", "message": str(error), "causes": []}

    module.exit_json(changed=False, adapters=work.for_each(adapters, identify))


if __name__ == "__main__":
    main()
