/*
 * Finds programs on the search path and runs one child at a time through ChildProcess, which keeps
 * the process handle in pid and the read end of the child's output pipe in outFd, both as integers
 * set to -1 once released. The child's output goes into the pipe, its input and errors to NUL.
 * Each poll drains what has arrived into out; once the child has ended it gives the exit code and
 * releases both handles, while stop ends the child by force.
 */
#include <windows.h>

#include "platform/os/process.h"
#include "platform/os/win/wide.h"

namespace os {

namespace {

// A file dialog answers one path; anything longer is not an answer.
constexpr size_t kMaxOutput = 64 * 1024;

HANDLE asHandle(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// One argument as the C runtime's command-line parser reads it back: quotes around it when it
// needs them, backslashes doubled only where a quote follows.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    // An argument with no blank, tab, newline, vertical tab or quote goes in bare; an empty one
    // still gets quotes so it is not lost.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: a\"b becomes "a\\\"b", its one backslash
        // doubled and a third escaping the quote.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::string findProgram(const std::string& name) {
    // Only a bare name is searched; anything with a folder or drive part is refused.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return {};
    const std::wstring wide = win::widen(name);
    if (wide.empty()) return {};
    wchar_t found[MAX_PATH];
    const DWORD length = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (length == 0 || length >= MAX_PATH) return {};
    return win::narrow(std::wstring_view(found, length));
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
    // A running child must be polled to its end or stopped first.
    if (pid > 0) return false;
    const std::wstring application = win::widen(program);
    if (application.empty()) return false;
    std::wstring line;
    appendArgument(line, application);
    for (const std::string& a : args) appendArgument(line, win::widen(a));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = nothing;
    PROCESS_INFORMATION child{};
    const bool started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    // Closed whether or not the child started, so once the child exits no write end remains and
    // the pipe reports its end.
    CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }
    CloseHandle(child.hThread);
    pid = reinterpret_cast<intptr_t>(child.hProcess);
    outFd = reinterpret_cast<intptr_t>(readEnd);
    out.clear();
    return true;
}

void ChildProcess::drain() {
    if (outFd < 0) return;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        // Peeking first keeps ReadFile from waiting on an empty pipe.
        if (!PeekNamedPipe(asHandle(outFd), nullptr, 0, nullptr, &available, nullptr)) {
            // The child closed its end.
            CloseHandle(asHandle(outFd));
            outFd = -1;
            return;
        }
        if (available == 0) return;
        DWORD n = 0;
        if (!ReadFile(asHandle(outFd), buffer, std::min<DWORD>(available, sizeof(buffer)), &n,
                      nullptr) ||
            n == 0) {
            return;
        }
        // Past kMaxOutput the pipe is still read but the bytes are dropped, so out can end up to
        // 4095 bytes over the limit.
        if (out.size() < kMaxOutput) out.append(buffer, n);
    }
}

bool ChildProcess::poll(int& exitCode) {
    if (pid <= 0) return false;
    drain();
    if (WaitForSingleObject(asHandle(pid), 0) == WAIT_TIMEOUT) return false;
    // Drained again so output written just before the exit is kept.
    drain();
    DWORD code = 0;
    exitCode = GetExitCodeProcess(asHandle(pid), &code) ? int(code) : -1;
    CloseHandle(asHandle(pid));
    pid = -1;
    if (outFd >= 0) {
        CloseHandle(asHandle(outFd));
        outFd = -1;
    }
    return true;
}

void ChildProcess::stop() {
    if (pid > 0) {
        TerminateProcess(asHandle(pid), 1);
        // The wait makes sure the process is gone before its handle closes.
        WaitForSingleObject(asHandle(pid), INFINITE);
        CloseHandle(asHandle(pid));
        pid = -1;
    }
    if (outFd >= 0) {
        CloseHandle(asHandle(outFd));
        outFd = -1;
    }
}

}  // namespace os
