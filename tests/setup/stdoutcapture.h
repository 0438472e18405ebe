// Collects what the code under test prints on standard output.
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
        saved = dup(STDOUT_FILENO);
        file = tmpfile();
        dup2(fileno(file), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    // Ends the capture and returns everything printed during it.
    QByteArray text()
    {
        restore();
        return captured;
    }

private:
    void restore()
    {
        if (!file)
            return;
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        rewind(file);
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
            captured.append(buffer, static_cast<qsizetype>(n));
        fclose(file);
        file = nullptr;
    }

    FILE *file = nullptr;
    int saved = -1;
    QByteArray captured;
};
