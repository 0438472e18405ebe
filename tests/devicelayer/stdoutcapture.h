// Collects what the code under test prints on standard output, so that tests
// can check the device access layer's messages.
#pragma once

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

class StdoutCapture
{
public:
    StdoutCapture()
    {
        fflush(stdout);
        file = tmpfile();
        saved = dup(STDOUT_FILENO);
        if (file && saved >= 0)
            dup2(fileno(file), STDOUT_FILENO);
    }

    ~StdoutCapture()
    {
        restore();
        if (file)
            fclose(file);
    }

    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Ends the capture and returns everything printed since it began.
    QByteArray text()
    {
        restore();
        QByteArray result;
        if (!file)
            return result;
        rewind(file);
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
            result.append(buffer, static_cast<qsizetype>(n));
        return result;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        // Output still in stdio's buffer belongs to the capture.
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
    }

    FILE *file = nullptr;
    int saved = -1;
};
