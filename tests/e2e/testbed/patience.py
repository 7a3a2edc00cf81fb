"""How long the test bed's waits last.

A run with more cases than cores (scripts/test.sh) sets CORVELLA_E2E_PATIENCE to give every wait
that many times its time: a wait ends as soon as its condition holds, so only a case that would
fail anyway takes longer."""

import os
import time

PATIENCE = float(os.environ.get("CORVELLA_E2E_PATIENCE", "1"))


def patient(seconds):
    """`seconds` stretched by the run's patience."""
    return seconds * PATIENCE


def deadline_after(seconds):
    """The monotonic time `seconds` (stretched by the run's patience) from now."""
    return time.monotonic() + patient(seconds)
