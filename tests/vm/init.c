// PID 1 of the test guest. The kernel hands it the words of its command
// line it does not know as environment variables (SUITE, BUILD, VMDIR,
// KDIR). It loads the virtio and 9p modules carried in the initramfs,
// mounts the host's root read-only and the suite's output folder writable,
// gives the programs the few writable places they need, chroots, runs the
// guest script and powers the guest off when the script ends. The script's
// exit status is left in the output folder for the host to read.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void power_off(void) {
  sync();
  reboot(RB_POWER_OFF);
  for (;;) pause();
}

static void must(int ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "[init] FAILED: %s: %s\n", what, strerror(errno));
  power_off();
}

static void load_module(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  must(fd >= 0, path);
  if (syscall(SYS_finit_module, fd, "", 0) != 0 && errno != EEXIST) must(0, path);
  close(fd);
}

static void mount_or_die(const char* source, const char* target, const char* type, unsigned long flags,
                         const char* options) {
  must(mount(source, target, type, flags, options) == 0, target);
}

int main(void) {
  mkdir("/proc", 0755);
  mkdir("/sys", 0755);
  mkdir("/dev", 0755);
  mount("proc", "/proc", "proc", 0, NULL);
  mount("sysfs", "/sys", "sysfs", 0, NULL);
  mount("devtmpfs", "/dev", "devtmpfs", 0, NULL);
  int console = open("/dev/console", O_RDWR);
  if (console >= 0) {
    dup2(console, 0);
    dup2(console, 1);
    dup2(console, 2);
  }

  FILE* order = fopen("/modules.order", "r");
  must(order != NULL, "/modules.order");
  char line[512];
  while (fgets(line, sizeof line, order)) {
    line[strcspn(line, "\n")] = 0;
    if (*line) load_module(line);
  }
  fclose(order);

  mkdir("/root", 0755);
  mount_or_die("root", "/root", "9p", MS_RDONLY, "trans=virtio,version=9p2000.L,msize=524288,cache=loose");
  mount_or_die("proc", "/root/proc", "proc", 0, NULL);
  mount_or_die("sysfs", "/root/sys", "sysfs", 0, NULL);
  mount_or_die("devtmpfs", "/root/dev", "devtmpfs", 0, NULL);
  // A fresh devtmpfs has none of these, and programs expect them.
  mkdir("/root/dev/pts", 0755);
  mkdir("/root/dev/shm", 01777);
  mount("devpts", "/root/dev/pts", "devpts", 0, "ptmxmode=0666");
  mount_or_die("tmpfs", "/root/dev/shm", "tmpfs", 0, "mode=1777");
  symlink("/proc/self/fd", "/root/dev/fd");
  symlink("/proc/self/fd/0", "/root/dev/stdin");
  symlink("/proc/self/fd/1", "/root/dev/stdout");
  symlink("/proc/self/fd/2", "/root/dev/stderr");
  mount_or_die("tmpfs", "/root/run", "tmpfs", 0, "mode=0755");
  // /tmp must be writable, and must still show the host's /tmp: a build
  // tree may live there (a CI clone, say). An overlay gives both, with the
  // writes kept in the guest's memory.
  mkdir("/root/run/tmp-upper", 01777);
  mkdir("/root/run/tmp-work", 0755);
  mount_or_die("overlay", "/root/tmp", "overlay", 0,
               "lowerdir=/root/tmp,upperdir=/root/run/tmp-upper,workdir=/root/run/tmp-work");
  mount_or_die("tmpfs", "/root/var/tmp", "tmpfs", 0, "mode=1777");
  mkdir("/root/run/out", 0755);
  mount_or_die("out", "/root/run/out", "9p", 0, "trans=virtio,version=9p2000.L,msize=524288");
  must(chroot("/root") == 0, "chroot");
  must(chdir("/") == 0, "chdir");

  const char* vmdir = getenv("VMDIR");
  must(vmdir != NULL, "VMDIR on the kernel command line");
  char script[1024];
  snprintf(script, sizeof script, "%s/guest.sh", vmdir);
  pid_t child = fork();
  if (child == 0) {
    char* argv[] = {"/bin/bash", script, NULL};
    execve(argv[0], argv, environ);
    _exit(127);
  }
  // PID 1 reaps every orphan until the script itself ends.
  int status = 0, script_status = 0;
  for (;;) {
    pid_t done = wait(&status);
    if (done == child) {
      script_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (done < 0 && errno == ECHILD) break;
  }
  FILE* result = fopen("/run/out/status", "w");
  if (result) {
    fprintf(result, "%d\n", script_status);
    fclose(result);
  }
  fprintf(stderr, "[init] guest script ended with status %d\n", script_status);
  power_off();
  return 0;
}
