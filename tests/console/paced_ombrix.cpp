// ombrix with runners that take a fixed 0.4 s and hold two real worker
// processes meanwhile, so the terminal tests can watch a run and interrupt
// it whatever the real runners cost. The workers ignore SIGINT: only the
// program's own clean-up may end them.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/ConsoleRun.h"

namespace {

const int PACED_WORKERS = 2;
const useconds_t PACED_RUN_USEC = 400000;

void PacedRun(int test, Baseline& b, const RunContext&) {
    pid_t workers[PACED_WORKERS];
    for (pid_t& worker : workers) {
        worker = fork();
        if (worker == 0) {
            signal(SIGINT, SIG_IGN);
            for (;;) pause();
        }
    }
    usleep(PACED_RUN_USEC);
    for (pid_t worker : workers) {
        if (worker > 0) kill(worker, SIGKILL);
    }
    for (pid_t worker : workers) {
        if (worker > 0) waitpid(worker, nullptr, 0);
    }
    b.mTestResults[test] += 100 + test;
}

}  // namespace

int main(int argc, char** argv) {
    ConsoleEnvironment env = DefaultConsoleEnvironment();
    env.steps.runCpuTest = PacedRun;
    env.steps.runMemTest = PacedRun;
    Baseline record;
    return RunConsole(argc, argv, record, env);
}
