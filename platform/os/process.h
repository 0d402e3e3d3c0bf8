// Child processes the editor starts and watches without waiting for them: the desktop's file
// dialog runs beside the host and the editor polls it from its idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// The full path of a program found in PATH, or empty.
std::string findProgram(const std::string& name);

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running when its owner goes is ended and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` (no shell: the arguments reach it as they are), its standard
    // output read by this object, its input and errors discarded. False when it cannot start
    // or another child of this object still runs.
    bool start(const std::string& program, const std::vector<std::string>& args);
    bool running() const { return pid > 0; }
    // Collects output and, once the child has ended, its exit status. Never blocks. True when
    // the child has ended (then `exitCode` is its status, -1 when it was killed by a signal).
    bool poll(int& exitCode);
    // What the child wrote, up to a limit.
    const std::string& output() const { return out; }
    // Ends a running child and reaps it.
    void stop();

private:
    void drain();

    // A process id and file descriptor here, process and pipe handles on Windows.
    intptr_t pid = -1;
    intptr_t outFd = -1;
    std::string out;
};

}  // namespace os
