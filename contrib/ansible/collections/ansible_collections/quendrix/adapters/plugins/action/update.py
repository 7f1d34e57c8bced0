# -*- coding: utf-8 -*-
# Copyright (c) 2026 quendrix developers
# All rights reserved; see COPYING
"""The update with the file from the controller: one transfer with the
connection's own put into the task's temporary directory, then one run of the
module, which checks the file against the controller's SHA-256, stages it and
updates the adapters. No separate stat or copy module runs on the host."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.errors import AnsibleError
from ansible.plugins.action import ActionBase
from ansible_collections.quendrix.adapters.plugins.module_utils.adapters import file_sha256

# The name of the transferred copy inside the task's temporary directory.
SENT_NAME = "update-file"


class ActionModule(ActionBase):

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        source = args.get("src")
        try:
            if source is not None:
                try:
                    local = self._find_needle("files", source)
                    sha256 = file_sha256(local)
                except AnsibleError:
                    result.update(failed=True, changed=False, adapters=[],
                                  msg="%s is not a file on the controller" % source)
                    return result
                except OSError as error:
                    result.update(failed=True, changed=False, adapters=[],
                                  msg="%s cannot be read on the controller: %s" % (source, error.strerror))
                    return result
                wanted = args.get("sha256")
                if wanted and wanted.lower() != sha256:
                    result.update(failed=True, changed=False, adapters=[],
                                  msg="the update file %s has SHA-256 %s on the controller, not the expected %s"
                                  % (source, sha256, wanted.lower()))
                    return result
                self._make_tmp_path()
                sent = self._connection._shell.join_path(self._connection._shell.tmpdir, SENT_NAME)
                self._transfer_file(local, sent)
                self._fixup_perms2((self._connection._shell.tmpdir, sent), execute=False)
                args.update(src=sent, sha256=sha256)
            result.update(self._execute_module(module_name="quendrix.adapters.update", module_args=args,
                                               task_vars=task_vars))
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
