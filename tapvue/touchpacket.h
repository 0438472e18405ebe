// Assembles the 5-byte touch packets that the X input driver relays from a
// UART or PS/2 controller during a calibration:
//
//   byte 0  status: touchMake (pen down) or touchBreak (pen lifted)
//   byte 1  y high (bit 7 clear)   byte 2  y low
//   byte 3  x high                 byte 4  x low
//
// The stream has no framing beyond the status byte, so after a stray byte the
// assembler looks for a status byte followed by a byte with bit 7 clear and
// starts the next packet there.
#pragma once

#include "caldatathread.h"

class TouchPacketAssembler
{
public:
    // How many bytes the next read should ask for.
    int missing() const { return touchPacketSize - count; }

    // Takes the bytes of one read (at most missing() of them, at least one).
    // true when a whole packet starting with a status byte is ready in
    // packet(); the next read then starts a new one.
    bool addRead(const unsigned char *bytes, int length);

    const unsigned char *packet() const { return buffer; }

private:
    unsigned char buffer[touchPacketSize] = {};
    int count = 0;
};
