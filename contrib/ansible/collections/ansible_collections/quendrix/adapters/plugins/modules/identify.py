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
extends_documentation_fragment:
  - quendrix.adapters.ports
options:
  file:
    description: An update file on the managed host, to tell what quendrix would ask.
    type: path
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
    AdapterError, Adapters, adapter_list, shared_arguments)


def main():
    module = AnsibleModule(
        supports_check_mode=True,
        **shared_arguments(file=dict(type="path"))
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
