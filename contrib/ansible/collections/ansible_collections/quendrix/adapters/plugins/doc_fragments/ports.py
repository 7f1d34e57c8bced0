# -*- coding: utf-8 -*-
# Copyright (c) 2026 quendrix developers
# All rights reserved; see COPYING

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    """The options of both modules: which adapters, on which ports, and how
    long a run may hold a port (module_utils.adapters.shared_arguments)."""

    DOCUMENTATION = r"""
options:
  port:
    description:
      - The port of the one adapter; a device (C(/dev/ttyUSB0)), a stable name
        (C(/dev/serial/by-id/...)) or a terminal server's address (C(rfc2217://HOST:PORT),
        C(socket://HOST:PORT)).
      - Mutually exclusive with C(adapters).
    type: str
  name:
    description: The adapter's name in the messages, with C(port); the port when not given.
    type: str
  adapters:
    description: The adapters of the host, all of them at once; mutually exclusive with C(port).
    type: list
    elements: dict
    suboptions:
      name:
        description: The adapter's name in the messages; the port when not given.
        type: str
      port:
        description: The port, as for C(port).
        type: str
        required: true
  qxinfo_bin:
    description: The qxinfo program.
    type: path
    default: qxinfo
  timeout:
    description:
      - How long one run of qxinfo (or of quendrix, for an update) on a port may take, in seconds,
        before it is stopped; also how long to wait for another run that still holds the port.
    type: int
    default: 900
  lock_dir:
    description: Where the locks of the ports are kept on the managed host.
    type: path
    default: ~/.ansible/quendrix
"""
