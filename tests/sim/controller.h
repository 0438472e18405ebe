// The simulated touch controller: what it answers to the bytes written to its
// serial or PS/2 port, and how it misbehaves when a test asks it to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class PortKind { Serial, Ps2 };

// One way of answering, chosen per port by a test.
enum class Misbehaviour {
    None,      // acknowledges every PS/2 byte, answers every get request at once
    Silent,    // sends nothing at all (a PS/2 byte is then not taken)
    NoAnswer,  // acknowledges PS/2 bytes but never answers a get request
    NoReports, // like None, but never answers a get request (PS/2: still answers 0xB0)
    WrongId,   // answers with the report id plus one in byte 0
    Pieces,    // answers in two pieces, 3 bytes and 100 ms later 5 bytes
    Surplus,   // answers with two more bytes (0xEE 0xEE) after the 8
    Resend,    // PS/2: answers 0xFE to a byte resendCount times, then 0xFA
    Error,     // PS/2: answers 0xFC to every byte
    OtherByte  // PS/2: answers 0x55 to every byte
};

// Bytes the controller sends back, delayMs after the bytes that caused them.
struct Reply {
    int delayMs = 0;
    std::vector<uint8_t> bytes;
};

struct ControllerIdentity {
    uint8_t firmware[7] = {0x20, 0x08, 0x13, 0x31, 0x0C, 0x00, 0x0E}; // report 2
    uint8_t vidPid[4] = {0x12, 0x34, 0x56, 0x78};                      // report 3
};

class Controller {
public:
    using Logger = std::function<void(const std::string &event, const uint8_t *bytes, size_t count)>;

    Controller(PortKind kind, Misbehaviour misbehaviour, int resendCount, const ControllerIdentity &identity,
               Logger log);

    // Takes bytes written to the port; returns what goes back, in order.
    std::vector<Reply> receive(const uint8_t *bytes, size_t count);

private:
    void takeByte(uint8_t byte, std::vector<Reply> &replies);
    uint8_t ps2AnswerFor(uint8_t byte);
    void handleFrame(std::vector<Reply> &replies);
    void handleSingleCommand(uint8_t byte, std::vector<Reply> &replies);
    void answer(std::vector<uint8_t> bytes, std::vector<Reply> &replies);

    PortKind kind;
    Misbehaviour misbehaviour;
    int resendCount;
    ControllerIdentity identity;
    Logger log;

    std::vector<uint8_t> frame;
    uint8_t lastByte = 0;
    int resendsOfLastByte = 0;
    uint8_t selectedRegister = 0;
};

// Parses a misbehaviour name as the simulator's --mode option takes it:
// "none", "silent", "no-answer", "no-reports", "wrong-id", "pieces", "surplus",
// "resend" (every time) or "resend=N", "error", "other". False when unknown.
bool parseMisbehaviour(const std::string &name, Misbehaviour *misbehaviour, int *resendCount);
