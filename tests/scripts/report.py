# SPDX-License-Identifier: MIT
"""How each check written in Python tells its outcome."""


def report(subject, problems, summary):
    """Prints subject and each of problems, a line each, and gives exit status
    1; where there are none, prints summary and gives 0."""
    if problems:
        print(f"{subject}:\n  " + "\n  ".join(problems))
        return 1
    print(summary)
    return 0
