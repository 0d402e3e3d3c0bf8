/*
 * Runs helper programs on POSIX without blocking the caller. start launches a program through
 * posix_spawn, with its output on a pipe and its input and errors on /dev/null. The caller then
 * polls: each poll drains the pipe into out and reaps with WNOHANG, until one returns true and
 * clears pid and the pipe. stop and the destructor end the child with SIGTERM and wait for it.
 */
#include "platform/os/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {
// A file dialog answers one path; anything longer is not an answer.
constexpr size_t kMaxOutput = 64 * 1024;
}  // namespace

std::string findProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = getenv("PATH");
    // An unset or empty PATH falls back to a fixed list; relative entries, empty ones included,
    // are skipped.
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
    if (pid > 0) return false;
    int fds[2];
    // Both ends start close-on-exec so the child inherits neither; dup2 onto fd 1 gives the child
    // a copy of the write end without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so read reports end of file once every remaining holder of
    // that end has closed it.
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        return false;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid = child;
    outFd = fds[0];
    out.clear();
    return true;
}

void ChildProcess::drain() {
    if (outFd < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(outFd, buffer, sizeof(buffer));
        if (n > 0) {
            // Past the limit, output is still read but dropped, so the child cannot stall on a
            // full pipe; one read may leave out up to 4095 bytes over.
            if (out.size() < kMaxOutput) out.append(buffer, (size_t)n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {  // the child closed its end
            close(outFd);
            outFd = -1;
        }
        return;
    }
}

bool ChildProcess::poll(int& exitCode) {
    if (pid <= 0) return false;
    drain();
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return false;
    drain();
    if (outFd >= 0) {
        close(outFd);
        outFd = -1;
    }
    pid = -1;
    exitCode = r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void ChildProcess::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        // waitpid blocks here until the child has ended after SIGTERM.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (outFd >= 0) {
        close(outFd);
        outFd = -1;
    }
}

}  // namespace os
