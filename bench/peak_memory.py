"""The peak resident memory (VmHWM) of a short-lived program.

VmHWM disappears with the process, and the rusage maximum of a child
includes the memory of the benchmark's own forked copy before exec. So the
program is started under ptrace with the exit event traced: it stops just
before it ends, with its memory still there, VmHWM is read from
/proc/<pid>/status, and it goes on. Only the exec and the exit stop it.
"""

import ctypes
import os
import signal

_PTRACE_TRACEME = 0
_PTRACE_CONT = 7
_PTRACE_SETOPTIONS = 0x4200
_PTRACE_O_TRACEEXIT = 0x40
_PTRACE_O_EXITKILL = 0x100000
_PTRACE_EVENT_EXIT = 6

_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
_libc.ptrace.restype = ctypes.c_long


def _vm_hwm(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def peak_kib(argv, cwd, env, stdin_path="/dev/null"):
    """Runs argv (stdout and stderr to /dev/null) and returns
    (VmHWM in KiB or None, exit status)."""
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            null_in = os.open(stdin_path, os.O_RDONLY)
            null_out = os.open("/dev/null", os.O_WRONLY)
            os.dup2(null_in, 0)
            os.dup2(null_out, 1)
            os.dup2(null_out, 2)
            if _libc.ptrace(_PTRACE_TRACEME, 0, None, None) != 0:
                os._exit(126)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    peak = None
    _, status = os.waitpid(pid, 0)  # the stop at exec
    if os.WIFSTOPPED(status):
        _libc.ptrace(_PTRACE_SETOPTIONS, pid, None,
                     ctypes.c_void_p(_PTRACE_O_TRACEEXIT | _PTRACE_O_EXITKILL))
        _libc.ptrace(_PTRACE_CONT, pid, None, None)
        while True:
            _, status = os.waitpid(pid, 0)
            if not os.WIFSTOPPED(status):
                break
            if status >> 16 == _PTRACE_EVENT_EXIT:
                peak = _vm_hwm(pid)
                deliver = 0
            else:
                deliver = os.WSTOPSIG(status)
                if deliver == signal.SIGTRAP:
                    deliver = 0
            _libc.ptrace(_PTRACE_CONT, pid, None, ctypes.c_void_p(deliver))
    return peak, os.waitstatus_to_exitcode(status)
