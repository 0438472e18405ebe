// The answers of the touch state report, taken from a script file that a test
// writes (and may go on appending to while the controller runs). One state
// per line, numbers in decimal or with "0x":
//   <x> <y> <touch> [<count>]
// touch is the state byte (bit 0 set while the pen is down); the line answers
// count requests (default 1). Once the script runs out its last state repeats,
// as a controller keeps reporting where it is; before any line the state is
// all zero. Lines starting with '#' and blank lines are skipped; a line is
// taken only once its line feed has been written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TouchScript {
public:
    explicit TouchScript(std::string path);

    // The next answer: the state byte, y and x as little-endian 16-bit numbers
    // and two zero bytes.
    std::vector<std::uint8_t> nextAnswer();

private:
    bool readNextLine();

    std::string path;
    long long offset = 0; // where the next unread line of the script starts
    unsigned x = 0;
    unsigned y = 0;
    unsigned touch = 0;
    unsigned long remaining = 0;
};
