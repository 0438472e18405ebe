// Collects what the code under test prints on standard output, printf and
// puts included, between construction and text(). Restores the real standard
// output when text() is called or the capture ends; when the running test
// has failed by then, what was caught is printed after all.
#pragma once

#include <QByteArray>
#include <QString>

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
