"""Global, and the empty tasks that Python can make."""
import re

from support import run_python
from vantrel2 import Global, StringArray, Task, TaskChain


def loaded_chain():
    chain = TaskChain()
    assert chain.Append(Task())
    return chain


def test_an_empty_task_refuses_to_run():
    task = Task()
    assert (task.Status, task.StatusInt, task.Inert, task.ResultType) == ("empty", 1, True, "void")
    assert not task.Run()
    assert "A task can only be run when it is in the loaded state." in task.LastErrorText
    assert not task.Wait(0) and not task.Cancel()
    array = StringArray()
    assert array.LoadTaskResult(task) is None and array.LastMethodSuccess


def test_a_task_belongs_to_one_chain():
    task, chain = Task(), TaskChain()
    assert chain.Append(task) and not TaskChain().Append(task)
    assert chain.GetTask(0).TaskId == task.TaskId and chain.GetTask(1) is None
    assert not chain.RunSynchronously() and "Task chain internal failure." in chain.LastErrorText
    assert chain.Status == "aborted"


def test_the_pool_runs_chains_logs_and_starts_afresh_after_a_shutdown(tmp_path):
    settings = Global()
    assert not settings.ThreadPoolLogLine("nowhere")
    for _ in range(2):
        settings.ThreadPoolLogPath = f"{tmp_path}/pool.log "
        chains = [loaded_chain() for _ in range(200)]
        assert all(chain.Run() for chain in chains)
        assert all(chain.Wait(0) and chain.Status == "aborted" for chain in chains)
        assert settings.FinalizeThreadPool() and settings.ThreadPoolLogPath == ""
    log = (tmp_path / "pool.log").read_text()
    assert len(re.findall(r"^\d{4}-\d\d-\d\dT[\d:.]{12} Thread \d+: Calling task function", log, re.MULTILINE)) == 400


def test_exit_with_work_queued_and_a_pool_in_a_forked_child():
    program = """
import os, vantrel2
def started():
    chain = vantrel2.TaskChain()
    assert chain.Append(vantrel2.Task()) and chain.Run()
    return chain
assert started().Wait(0) and vantrel2.Global().FinalizeThreadPool()
if os.fork() == 0:
    os._exit(not started().Wait(0))
assert os.wait()[1] == 0
chains = [started() for _ in range(1000)]
"""
    run_python("-c", program, env={"TSAN_OPTIONS": "die_after_fork=0:halt_on_error=1"})


def test_settings_are_shared_and_kept_in_range():
    for given, kept in (0, 1), (501, 500), (100, 100):
        Global().MaxThreads = given
        assert Global().MaxThreads == kept
    Global().AnsiCodePage = 65001
    assert Global().AnsiCodePage == 1252
