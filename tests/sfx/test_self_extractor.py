"""Runs self-extractors."""
import os
import pty
import re
import shutil
import subprocess

import pytest
from payloads import files_below, make_zip, parse
from support import succeeds

FILES = {"a.txt": b"alpha", "sub/b.txt": b"beta" * 50_000}
SILENT = dict(ShowMain="0", ShowProgress="0", UnzipDir="out")
PROGRESS = {**SILENT, "ShowProgress": "1"}
FLOWS = [SILENT, PROGRESS, {"UnzipDir": "out"}]


class Extractor:
    """Writes a self-extractor beside an empty working directory and an empty TMPDIR."""

    def __init__(self, folder):
        self.path, self.work, self.temp = folder / "extractor", folder / "work", folder / "temp"
        self.out = self.work / "out"
        self.work.mkdir()
        self.temp.mkdir()
        self.options = dict(cwd=self.work, env={**os.environ, "TMPDIR": str(self.temp), "PLACE": "here"})

    def write(self, settings, files=FILES, script=None, **properties):
        if script:
            files = {**files, "bin/setup": b"#!/bin/sh\n" + script.encode()}
            settings = {"SetupExe": "C:\\bin\\setup", **settings}
        zip_ = make_zip(files, **properties)
        for key, value in settings.items():
            zip_.SetExeConfigParam(key, value)
        succeeds(zip_, zip_.WriteExe(str(self.path)))
        return self

    def run(self, *arguments, typed="", status=0):
        done = subprocess.run([self.path, *arguments], input=typed, capture_output=True, text=True, **self.options)
        assert done.returncode == status, done.stdout + done.stderr
        return done


@pytest.fixture
def sfx(tmp_path):
    return Extractor(tmp_path)


def test_silent_and_progress_flows(sfx):
    done = sfx.write({**SILENT, "ShowMain": "true", "UnzipDir": "%PLACE%%UNSET_NAME%\\\\x//50%"}).run()
    assert files_below(sfx.work / "here/x/50%") == FILES and done.stdout + done.stderr == ""

    done = sfx.write({**PROGRESS, "ShowFin": "1", "ProgressTitle": "Busy", "FinCaption": "Enjoy"}).run()
    assert re.fullmatch(r"Busy\nUnzip Progress...\n\s0%(\s\d+%)*\s100%\nFinished. Enjoy\n", done.stdout)
    assert files_below(sfx.out) == FILES


def test_the_main_dialogue_asks_for_the_folder(sfx):
    sfx.write({"DefaultDir": "offered"}, ExeTitle="Título", ExeUnzipCaption="Read me")
    assert "Título\nRead me\n" in sfx.run().stdout and not os.listdir(sfx.work)
    assert "Unzip to dir: [offered]" in sfx.run(typed="\n").stdout
    assert "Finished!" in sfx.run(typed="typed dir\n").stdout
    assert files_below(sfx.work / "offered") == files_below(sfx.work / "typed dir") == FILES

    done = sfx.write({"ShowMain": "0", "DefaultDir": "null"}).run(typed="\nout\n")
    assert done.stderr == "Warning: Please enter an unzip directory.\n" and files_below(sfx.out) == FILES


def test_options_and_the_diagnostic_log(sfx):
    sfx.write(SILENT, PasswordProtect=True, EncryptPassword="sésame", script='printf "[%s]" "$@"')
    options = "stray", "-UNZIPDIR", '"my dir"', "-pwd", "sésame", "-verbose", "-ap", r'"one \"two  2\"" %PLACE% $x;'
    assert sfx.run(*options, "-log", "log", "-unzipDir").stdout == "[one][two  2][here][$x;]"
    log = (sfx.work / "log").read_bytes().decode()
    assert log.startswith('command line: stray -UNZIPDIR "my dir" -pwd -verbose') and "sésame" not in log
    for line in ("Missing argument for -unzipDir\n", "Created by version 1.0.0\r\n", "Password verified...\r\n",
                 "created unzip dir: [my dirD]\r\n", "(file) sub/b.txt\r\n", "exitCode = 0\r\n"):
        assert line in log

    assert sfx.run("-debug", "-pwd", "sésame").stdout == "" and sorted(os.listdir(sfx.work)) == ["log", "my dir"]


def test_wrong_passwords_until_the_input_ends(sfx):
    sfx.write({**SILENT, "ShowFin": "1", "ErrPwdCaption": "No."}, Encryption=4, EncryptPassword="right")
    assert sfx.run("-pwd", "first", typed="\nsecond\n", status=1).stderr == "Error: No.\n" * 2
    assert not os.listdir(sfx.work)
    sfx.run(typed="wrong\nright\n")
    assert files_below(sfx.out) == FILES


def test_a_terminal_shows_the_folder_but_not_the_password(sfx):
    sfx.write({}, Encryption=4, EncryptPassword="hunter2")
    exchange = [(b"Unzip to dir:", b"out\n"), (b"Password:", b"hunter2\n"), (b"Finished!", b"echo\n"), (b"echo", b"")]
    terminal, device = pty.openpty()
    with subprocess.Popen([sfx.path], stdin=device, stdout=device, stderr=device, **sfx.options) as process:
        screen = b""
        for prompt, answer in exchange:
            while prompt not in screen:
                screen += os.read(terminal, 4096)
            os.write(terminal, answer)
    os.close(terminal)
    os.close(device)
    assert process.returncode == 0 and b"out\r\n" in screen and b"hunter2" not in screen
    assert files_below(sfx.out) == FILES


@pytest.mark.parametrize(
    "settings, script, status, output",
    [
        ({}, "cat a.txt; exit 3", 3, "alpha"),
        ({}, "kill -TERM $$", 143, ""),
        ({"WaitForSetup": "0", "Cleanup": "1"}, "cat a.txt; exit 3", 0, "alpha"),
        ({"AutoExit": "1", "Cleanup": "1"}, "cat a.txt; exit 3", 0, "alpha"),
        ({"SetupExe": "SHELL", "SetupExeArgs": "cat a.txt | tr a A; exit 3"}, None, 0, "AlphA"),
    ],
)
def test_the_setup_program(sfx, settings, script, status, output):
    assert sfx.write({**SILENT, **settings}, script=script).run(status=status).stdout == output
    assert (sfx.out / "a.txt").exists()


@pytest.mark.parametrize("name", ["missing", "../outside"])
def test_only_an_unpacked_program_is_run(sfx, name):
    (sfx.work / "outside").write_text("#!/bin/sh\nexit 9\n")
    assert f"Failed to run {name}, working dir = out" in sfx.write({**SILENT, "SetupExe": name}).run().stderr


@pytest.mark.parametrize("flow", FLOWS)
def test_a_temporary_folder_is_private_and_cleaned_up(sfx, flow):
    sfx.write({**flow, "UnzipDir": "", "AutoTemp": "1"}, script='echo; stat -c "%a %n" "$PWD"')
    output = sfx.run("-cleanup", typed="\n").stdout
    assert re.search(f"\n700 {re.escape(str(sfx.temp))}/vnz_[A-Z0-9]{{4}}\n", output) and not os.listdir(sfx.temp)


def test_an_offered_temporary_folder_that_somebody_else_made_is_refused(sfx):
    sfx.write({"AutoTemp": "1"})
    with subprocess.Popen([sfx.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, **sfx.options) as process:
        screen = b""
        while b"] " not in screen and process.poll() is None:
            screen += process.stdout.read1()
        offered = re.search(rb"\[(.*)\] ", screen)[1]
        os.mkdir(offered)
        process.communicate(b"\n")
    assert process.returncode == 1 and not os.listdir(offered)


def test_cleanup_spares_what_was_there(sfx):
    (sfx.out / "kept").mkdir(parents=True)
    sfx.write({**SILENT, "Cleanup": "1"}, {**FILES, "kept/c": b"c"}).run()
    assert list(sfx.out.rglob("*")) == [sfx.out / "kept"]


@pytest.mark.parametrize("flow", FLOWS)
def test_failures_exit_with_1(sfx, flow):
    exe = sfx.write(flow).path.read_bytes()
    sfx.path.write_bytes(exe[:-20])
    done = sfx.run("-cleanup", typed="\n", status=1)
    assert ("Failed to read compressed" in done.stderr) == (flow is not SILENT) and not os.listdir(sfx.work)

    sfx.path.write_bytes(parse(exe).runtime)
    assert sfx.run(typed="\n", status=1).stderr == "Error: Failed to find marker.\n"

    sfx.path.write_bytes(exe)
    sfx.out.write_bytes(b"in the way")
    assert "Failed to ensure dir exists: out" in sfx.run(typed="\n", status=1).stderr


def test_a_running_program_is_not_overwritten(sfx):
    shutil.copy(shutil.which("cat"), sfx.work / "a.txt")
    with subprocess.Popen([sfx.work / "a.txt"], stdin=subprocess.PIPE):
        done = sfx.write({}).run(typed="\n", status=1)
    assert done.stderr == "Error: Cannot overwrite a.txt because it is currently in use\n"
