/*
 * Serves the touch report's answers from a script file by reopening it at the saved offset
 * whenever the current line's count is used up. If no complete line is left, remaining stays zero
 * and the last state (all zero before any line) is answered again on every call.
 */
#include "touchscript.h"

#include <fstream>
#include <sstream>

TouchScript::TouchScript(std::string path)
    : path(std::move(path))
{
}

std::vector<std::uint8_t> TouchScript::nextAnswer()
{
    // Only a used-up count reads on, so a line with count 2 answers two requests before the next
    // line is looked at.
    if (remaining == 0)
        readNextLine();
    // When readNextLine found nothing, remaining is still zero here and the previous x, y and
    // touch repeat.
    if (remaining > 0)
        --remaining;
    // For example, x 0x1234, y 0x0506 and touch 0 give 00 06 05 34 12 00 00: the state byte, then
    // y and x, low byte first.
    return {static_cast<std::uint8_t>(touch), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y >> 8),
            static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 0, 0};
}

bool TouchScript::readNextLine()
{
    std::ifstream in(path, std::ios::binary);
    // The file is opened anew on each read so that lines appended since the last call are seen;
    // offset counts bytes, which is why binary mode is used.
    if (!in || !in.seekg(offset))
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Hitting the end during getline means the last line has no line feed yet; offset is not
        // advanced, so the same line is read in full on a later call.
        if (in.eof())
            return false; // no line feed yet: the test is still writing it
        // The extra one is the line feed that getline removed.
        offset += static_cast<long long>(line.size()) + 1;
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first) || first[0] == '#')
            continue;
        try {
            // y and touch default to 0 and count to 1 when the line leaves them out.
            unsigned long values[4] = {0, 0, 0, 1};
            values[0] = std::stoul(first, nullptr, 0);
            std::string text;
            for (int i = 1; i < 4 && fields >> text; ++i)
                values[i] = std::stoul(text, nullptr, 0);
            x = static_cast<unsigned>(values[0]);
            y = static_cast<unsigned>(values[1]);
            touch = static_cast<unsigned>(values[2]);
            remaining = values[3];
            // A line with count 0 still sets x, y and touch, but the loop goes on to the next
            // line.
            if (remaining > 0)
                return true;
        } catch (const std::exception &) {
            // A line the simulation cannot read answers nothing; the next one counts.
        }
    }
    return false;
}
