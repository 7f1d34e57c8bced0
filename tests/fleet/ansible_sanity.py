#!/usr/bin/python3
"""ansible-test with the Python packages that Debian installs: each sanity
test's virtual environment sees the system's site packages (pylint,
yamllint, voluptuous, ...) instead of installing its pinned requirements with
pip from a package index. Arguments: those of ansible-test, run from the
collection's directory."""

import sys

from ansible_test._internal import main
from ansible_test._internal.commands import sanity
from ansible_test._internal import venv

system_venv = venv.create_virtual_environment


def with_system_packages(args, python, path, system_site_packages=False, pip=False):
    return system_venv(args, python, path, system_site_packages=True, pip=pip)


def no_install(*unused_args, **unused_kwargs):
    """The requirements come from Debian's packages."""


sanity.create_virtual_environment = with_system_packages
sanity.run_pip = no_install

if __name__ == "__main__":
    sys.exit(main())
