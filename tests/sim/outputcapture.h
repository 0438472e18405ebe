// Collects what the code under test prints on standard output, printf and
// puts included, between construction and text(). Restores the real standard
// output when text() is called or the capture ends; when the running test
// has failed by then, what was caught is printed after all.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class OutputCapture {
public:
    OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;
    ~OutputCapture();

    // Ends the capture (once) and returns everything printed meanwhile, as
    // text or as the bytes written.
    QString text();
    QByteArray bytes();

private:
    void restore();

    int savedStdout = -1;
    int sink = -1;
    QByteArray captured;
};

// Runs act in a child process whose standard output is /dev/full, unbuffered,
// so that every line it prints fails with ENOSPC, as on a full disk; returns
// the number act returned (an errno value: what a failure printed must not
// change why it failed), or -1 when the child did not end by itself.
int inChildWithFullOutput(const std::function<int()> &act);
