# SPDX-License-Identifier: MIT
"""The library's statuses as its header's enum defines them, the statuses'
one reference, for the checks of what names them (check_help_statuses.py,
node/test/check_statuses.py)."""
import re


def statuses(header):
    """Each status of the enum machine_id_status in the header at path
    header, as (name, number), in the header's order; none where it has no
    such enum."""
    with open(header) as f:
        enum = re.search(r"typedef enum machine_id_status \{[^}]*\}", f.read())
    if not enum:
        return []
    return [(name, int(number))
            for name, number in re.findall(r"(machine_id_[a-z_0-9]+) = ([0-9]+)", enum.group(0))]
