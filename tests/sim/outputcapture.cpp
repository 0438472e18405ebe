/*
 * Points descriptor 1 at an anonymous memory file, so that printf, puts and raw writes all land in
 * it, and points it back when the bytes are asked for or the capture ends. It also runs a function
 * in a forked child whose standard output is /dev/full.
 */
#include "outputcapture.h"

#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

OutputCapture::OutputCapture()
{
    // Flushed before the switch so that output buffered earlier goes to the real standard output,
    // not into the capture.
    fflush(stdout);
    sink = memfd_create("output-capture", MFD_CLOEXEC);
    savedStdout = dup(STDOUT_FILENO);
    if (sink >= 0 && savedStdout >= 0)
        dup2(sink, STDOUT_FILENO);
}

// A check that fails while the capture runs prints its message into it:
// pass what was caught on, so the failure is not lost.
OutputCapture::~OutputCapture()
{
    const bool capturing = savedStdout >= 0;
    restore();
    if (capturing && QTest::currentTestFailed()) {
        fwrite(captured.constData(), 1, captured.size(), stdout);
        fflush(stdout);
    }
}

QString OutputCapture::text()
{
    return QString::fromLatin1(bytes());
}

QByteArray OutputCapture::bytes()
{
    restore();
    return captured;
}

void OutputCapture::restore()
{
    if (savedStdout < 0)
        return;
    // The stdio buffer is flushed into the sink before descriptor 1 is put back.
    fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    // -1 marks the capture as ended, so later calls return the same bytes without touching
    // descriptors.
    savedStdout = -1;
    if (sink < 0)
        return;
    char chunk[4096];
    ssize_t got;
    // Writes left the offset at the end, so it is rewound before reading.
    lseek(sink, 0, SEEK_SET);
    while ((got = read(sink, chunk, sizeof chunk)) > 0)
        captured.append(chunk, got);
    close(sink);
    sink = -1;
}

int inChildWithFullOutput(const std::function<int()> &act)
{
    // Flushed so that the child does not inherit buffered parent output and write it again.
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0 || setvbuf(stdout, nullptr, _IONBF, 0) != 0)
            _exit(255);
        _exit(act());
    }
    int status = 0;
    // A child ended by a signal yields -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
