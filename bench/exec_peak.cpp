// Runs a command as its own child and reports that child's peak resident memory, the way
// /usr/bin/time does: the benchmark driver starts this small program, not the measured one, so
// the measured process is forked from a small address space instead of the driver's. (A child
// started directly by a large parent has the parent's resident size as its peak: the kernel
// records the old address space's peak at exec.)
//
//   vorn_bench_exec COMMAND [ARGS...]
//
// The command's standard output is passed through and its standard error discarded; this
// program writes "max_rss_kib=N exit=C" on its own standard error and exits with the command's
// exit code (128 + signal number when a signal ended it, 127 when it could not be started).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vorn_bench_exec COMMAND [ARGS...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 127;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "max_rss_kib=%ld exit=%d\n", usage.ru_maxrss, code);
  return code;
}
