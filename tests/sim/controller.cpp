/*
 * Simulates the controller byte by byte. receive hands each written byte to takeByte, which over
 * PS/2 first answers it through ps2AnswerFor and drops it unless acknowledged. A 0x21 or 0xA1 byte
 * starts an 8-byte frame of two header bytes and six command bytes, and any other byte outside a
 * frame is a single command. Set frames select or write a register, get frames build an 8-byte
 * report, and answer shapes each reply by the misbehaviour. The frame, resend count and selected
 * register persist between receive calls, so a frame may arrive over several writes.
 */
#include "controller.h"

#include <climits>

namespace {

// Only the first header byte starts a frame; the second is checked when all 8 bytes are in.
const uint8_t setHeader[2] = {0x21, 0x09};
const uint8_t getHeader[2] = {0xA1, 0x01};
const uint8_t ack = 0xFA;
const uint8_t resend = 0xFE;
const uint8_t error = 0xFC;
const uint8_t otherAnswer = 0x55;
const uint8_t presenceQuery = 0xB0;
const uint8_t presenceAnswer = 0x4A;
const uint8_t selectRegister = 0x09;
const uint8_t writeByte = 0x08;

} // namespace

Controller::Controller(PortKind kind, Misbehaviour misbehaviour, int resendCount, const ControllerIdentity &identity,
                       Logger log)
    : kind(kind), misbehaviour(misbehaviour), resendCount(resendCount), identity(identity), log(std::move(log))
{
}

std::vector<Reply> Controller::receive(const uint8_t *bytes, size_t count)
{
    std::vector<Reply> replies;
    for (size_t i = 0; i < count; ++i)
        takeByte(bytes[i], replies);
    return replies;
}

// A PS/2 byte becomes part of a command only when it was acknowledged: a
// byte answered with 0xFE, 0xFC or nothing has not been taken.
void Controller::takeByte(uint8_t byte, std::vector<Reply> &replies)
{
    if (kind == PortKind::Ps2) {
        const uint8_t answer = ps2AnswerFor(byte);
        if (misbehaviour != Misbehaviour::Silent)
            replies.push_back({0, {answer}});
        // Under Silent the byte is dropped even though ps2AnswerFor returned an acknowledgement.
        if (answer != ack || misbehaviour == Misbehaviour::Silent)
            return;
    }
    // Once a frame has started, every byte is appended, so a stray byte inside it still counts
    // toward the 8 and the frame is then logged as garbled.
    if (frame.empty() && byte != setHeader[0] && byte != getHeader[0]) {
        handleSingleCommand(byte, replies);
        return;
    }
    frame.push_back(byte);
    if (frame.size() == 8) {
        handleFrame(replies);
        frame.clear();
    }
}

uint8_t Controller::ps2AnswerFor(uint8_t byte)
{
    switch (misbehaviour) {
    case Misbehaviour::Error:
        return error;
    case Misbehaviour::OtherByte:
        return otherAnswer;
    case Misbehaviour::Resend:
        // With resendCount 2, a byte sent three times gets 0xFE, 0xFE, then 0xFA. A different byte
        // arriving mid-count restarts the count for that byte.
        if (resendsOfLastByte > 0 && byte != lastByte)
            resendsOfLastByte = 0;
        lastByte = byte;
        if (resendsOfLastByte < resendCount) {
            ++resendsOfLastByte;
            return resend;
        }
        resendsOfLastByte = 0;
        return ack;
    default:
        return ack;
    }
}

void Controller::handleSingleCommand(uint8_t byte, std::vector<Reply> &replies)
{
    // Only 0xB0 over PS/2 gets an answer, and it passes through answer, so NoAnswer and Silent
    // suppress it while NoReports does not.
    log(kind == PortKind::Ps2 ? "command" : "stray", &byte, 1);
    if (kind == PortKind::Ps2 && byte == presenceQuery)
        answer({presenceAnswer}, replies);
}

void Controller::handleFrame(std::vector<Reply> &replies)
{
    const uint8_t *command = frame.data() + 2;
    const bool isSet = frame[0] == setHeader[0] && frame[1] == setHeader[1];
    const bool isGet = frame[0] == getHeader[0] && frame[1] == getHeader[1];
    if (!isSet && !isGet) {
        log("garbled", frame.data(), frame.size());
        return;
    }
    // Both kinds log only the six command bytes after the header.
    log(isSet ? "set" : "get", command, 6);
    if (isSet) {
        if (command[0] == selectRegister) {
            selectedRegister = command[1];
        } else if (command[0] == writeByte && command[1] == 0x01) {
            const uint8_t write[2] = {selectedRegister, command[2]};
            log("register", write, 2);
        }
        return;
    }

    if (misbehaviour == Misbehaviour::NoReports)
        return;
    // Byte 0 echoes the report id; id 2 carries the seven firmware bytes, id 3 the four vidPid
    // bytes then zeros, and any other id only zeros.
    std::vector<uint8_t> report(8, 0);
    report[0] = command[0];
    if (command[0] == 2)
        std::copy(identity.firmware, identity.firmware + 7, report.begin() + 1);
    else if (command[0] == 3)
        std::copy(identity.vidPid, identity.vidPid + 4, report.begin() + 1);
    answer(report, replies);
}

// bytes comes by value so the misbehaviours can change it before it is queued.
void Controller::answer(std::vector<uint8_t> bytes, std::vector<Reply> &replies)
{
    switch (misbehaviour) {
    case Misbehaviour::Silent:
    case Misbehaviour::NoAnswer:
        return;
    case Misbehaviour::WrongId:
        // The uint8_t cast wraps 0xFF to 0x00.
        bytes[0] = static_cast<uint8_t>(bytes[0] + 1);
        break;
    case Misbehaviour::Surplus:
        bytes.push_back(0xEE);
        bytes.push_back(0xEE);
        break;
    case Misbehaviour::Pieces:
        // Only replies longer than 3 bytes are split; the 1-byte presence answer goes whole.
        if (bytes.size() > 3) {
            replies.push_back({0, {bytes.begin(), bytes.begin() + 3}});
            replies.push_back({100, {bytes.begin() + 3, bytes.end()}});
            return;
        }
        break;
    default:
        break;
    }
    replies.push_back({0, std::move(bytes)});
}

// The count starts at INT_MAX, so plain "resend" keeps answering 0xFE, and every other name leaves
// it there unused.
bool parseMisbehaviour(const std::string &name, Misbehaviour *misbehaviour, int *resendCount)
{
    *resendCount = INT_MAX;
    const struct {
        const char *name;
        Misbehaviour value;
    } names[] = {
        {"none", Misbehaviour::None},         {"silent", Misbehaviour::Silent},
        {"no-answer", Misbehaviour::NoAnswer}, {"no-reports", Misbehaviour::NoReports},
        {"wrong-id", Misbehaviour::WrongId},
        {"pieces", Misbehaviour::Pieces},     {"surplus", Misbehaviour::Surplus},
        {"resend", Misbehaviour::Resend},     {"error", Misbehaviour::Error},
        {"other", Misbehaviour::OtherByte},
    };
    for (const auto &entry : names) {
        if (name == entry.name) {
            *misbehaviour = entry.value;
            return true;
        }
    }
    // rfind at position 0 tests only the prefix, so "resend=3" gives a count of 3. A negative
    // count returns false with the misbehaviour already set to Resend.
    if (name.rfind("resend=", 0) == 0) {
        *misbehaviour = Misbehaviour::Resend;
        *resendCount = std::stoi(name.substr(7));
        return *resendCount >= 0;
    }
    return false;
}
