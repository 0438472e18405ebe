#include "touchpacket.h"

#include <cstdio>
#include <cstring>

namespace {

bool isStatusByte(unsigned char byte)
{
    return byte == touchMake || byte == touchBreak;
}

} // namespace

bool TouchPacketAssembler::addRead(const unsigned char *bytes, int length)
{
    if (length <= 0)
        return false;
    if (length > missing())
        length = missing();
    std::memcpy(buffer + count, bytes, length);
    count += length;

    // A read that leaves the packet short means the writer cut it: what was
    // gathered cannot be trusted to belong together.
    if (count < touchPacketSize) {
        count = 0;
        return false;
    }
    if (isStatusByte(buffer[0])) {
        count = 0;
        return true;
    }

    std::puts("try to sync 0x81 or 0x80...");
    count = 0;
    for (int i = 0; i < length; ++i) {
        // A status byte at the end of the read may still start a packet: its
        // data bytes come with the next read.
        bool followedByData = i + 1 == length || !(bytes[i + 1] & 0x80);
        if (isStatusByte(bytes[i]) && followedByData) {
            std::printf("found sync. %x\n", i);
            count = length - i;
            std::memcpy(buffer, bytes + i, count);
            break;
        }
    }
    // A packet that reaches this point came whole from this read (a carried
    // start always begins with a status byte), so i is at least 1 and the
    // next read asks for at least one byte.
    return false;
}
