"""The fixture of the program the module is compared with."""

import os

import pytest

from support import TELL_PROGRAM, run_tell


@pytest.fixture
def tell_program():
    if not os.access(TELL_PROGRAM, os.X_OK):
        pytest.fail(f"no taxoprobe-tell at {TELL_PROGRAM}: build it, or set TAXOPROBE_TELL")
    return run_tell
