"""Settings shared by all tests. Each GoogleTest suite in a *_test.cpp file is run as one test."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import peers.pcscd  # noqa: F401 (sets the address of the card reader service before any card library loads)


def pytest_collection():
    # From here on child processes are peers, which must not inherit a sanitizer's runtime.
    os.environ.pop("LD_PRELOAD", None)


def pytest_make_parametrize_id(val, argname):
    # Bytes make unreadable names, and ones with a time in them would differ between the parallel workers.
    return argname if isinstance(val, bytes) or (isinstance(val, str) and len(val) > 60) else None


def pytest_collect_file(file_path, parent):
    if file_path.name.endswith("_test.cpp"):
        return NativeTestFile.from_parent(parent, path=file_path)
    return None


class NativeTestFile(pytest.File):
    def collect(self):
        suites = re.findall(r"^TEST(?:_F|_P)?\((\w+),", self.path.read_text(), re.MULTILINE)
        for suite in sorted(set(suites)):
            yield NativeSuite.from_parent(self, name=suite)


class NativeSuite(pytest.Item):
    def runtest(self):
        program = Path(os.environ["VANTREL_BUILD"], "tests", "native_tests")
        command = [program, "--gtest_brief=1", f"--gtest_filter={self.name}.*:*/{self.name}.*"]
        environment = {**os.environ, "ASAN_OPTIONS": "detect_leaks=1"}
        run = subprocess.run(command, env=environment, capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            pytest.fail(run.stdout + run.stderr, pytrace=False)

    def reportinfo(self):
        return self.path, 0, self.name


@pytest.fixture(autouse=True)
def private_data_folder(tmp_path_factory, monkeypatch):
    """Keeps what the library stores per user (settings, certificate stores, keys) out of the real home folder."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path_factory.mktemp("data")))
