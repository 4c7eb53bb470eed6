/*
 * Turns requests, stops, reports and greetings into byte records and back, and sends a record over
 * a socket. A record starts with a letter for its kind, followed by fields in a fixed order, with
 * numbers as four bytes, lowest first. The decoders read through a Reader and return nothing when
 * a field is missing or the kind is wrong; all but requestId also refuse bytes left over at the
 * end. Each encoder and its decoder must therefore change together.
 */
#include "probe_channel.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace probe_channel {

namespace {

constexpr char HelloKind = 'H';
constexpr char ProbeKind = 'P';
constexpr char StopKind = 'S';
constexpr char EndedKind = 'E';

// 258 becomes the bytes 2, 1, 0, 0, whatever the byte order of the machine.
void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xffU));
    }
}

// Reads a record front to back; any read past its end fails the whole record.
class Reader {
public:
    explicit Reader(const std::string& record)
        : record_(record) {}

    // The byte is used up even when it does not match, so a Reader cannot try one kind after
    // another.
    bool kind(char expected) { return take(1) && record_[at_ - 1] == expected; }

    bool u8(std::uint8_t& value) {
        if (!take(1)) {
            return false;
        }
        value = static_cast<std::uint8_t>(record_[at_ - 1]);
        return true;
    }

    bool u32(std::uint32_t& value) {
        if (!take(4)) {
            return false;
        }
        value = 0;
        // take() has already moved past the four bytes, so they lie just before at_. Going from
        // the last to the first, 2, 1, 0, 0 gives 1 and then 1 * 256 + 2 = 258.
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<std::uint8_t>(record_[at_ - 4 + i]);
        }
        return true;
    }

    bool bytes(std::size_t count, std::string& value) {
        if (!take(count)) {
            return false;
        }
        value.assign(record_, at_ - count, count);
        return true;
    }

    bool atEnd() const { return at_ == record_.size(); }

private:
    bool take(std::size_t count) {
        // Compared with what is left rather than by adding to at_, as a huge count could make the
        // sum wrap. at_ never passes the size, so the subtraction cannot wrap either.
        if (count > record_.size() - at_) {
            return false;
        }
        at_ += count;
        return true;
    }

    // Held by reference: the record must outlive the Reader.
    const std::string& record_;
    std::size_t at_ = 0;
};

bool argumentFits(const std::string& argument) {
    // A command-line argument is a C string: a zero byte inside would cut it.
    return argument.size() <= MaxArgumentBytes && argument.find('\0') == std::string::npos;
}

} // namespace

char kindOf(const std::string& record) {
    return record.empty() ? '\0' : record.front();
}

std::string encodeHello() {
    std::string out(1, HelloKind);
    putU32(out, Version);
    return out;
}

// Any version number is returned; comparing it with Version is left to the caller.
std::optional<std::uint32_t> decodeHello(const std::string& record) {
    Reader in(record);
    std::uint32_t version = 0;
    if (!in.kind(HelloKind) || !in.u32(version) || !in.atEnd()) {
        return std::nullopt;
    }
    return version;
}

// An empty string means that the request cannot be sent, as a valid record has at least its kind.
// A request with one argument of 5 bytes takes 1 + 3 * 4 + 4 + 5 = 22 bytes.
std::string encodeRequest(const Request& request) {
    if (request.arguments.empty() || request.arguments.size() > MaxArguments) {
        return {};
    }
    std::string out(1, ProbeKind);
    putU32(out, request.id);
    putU32(out, request.timeLimitMs);
    putU32(out, static_cast<std::uint32_t>(request.arguments.size()));
    for (const std::string& argument : request.arguments) {
        if (!argumentFits(argument)) {
            return {};
        }
        putU32(out, static_cast<std::uint32_t>(argument.size()));
        out += argument;
    }
    // decodeRequest applies the same limits, so a record returned here is one it accepts.
    return out.size() <= MaxRecordBytes ? out : std::string();
}

std::optional<Request> decodeRequest(const std::string& record) {
    if (record.size() > MaxRecordBytes) {
        return std::nullopt;
    }
    Reader in(record);
    Request request;
    std::uint32_t count = 0;
    if (!in.kind(ProbeKind) || !in.u32(request.id) || !in.u32(request.timeLimitMs) ||
        !in.u32(count) || count == 0 || count > MaxArguments) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        std::string argument;
        // The length is held to its limit before any bytes are copied, and argumentFits then looks
        // for a zero byte inside.
        if (!in.u32(length) || length > MaxArgumentBytes || !in.bytes(length, argument) ||
            !argumentFits(argument)) {
            return std::nullopt;
        }
        request.arguments.push_back(std::move(argument));
    }
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return request;
}

// Reads no further than the id, so it also works on a request whose later fields decodeRequest
// refuses.
std::optional<std::uint32_t> requestId(const std::string& record) {
    Reader in(record);
    std::uint32_t id = 0;
    if (!in.kind(ProbeKind) || !in.u32(id)) {
        return std::nullopt;
    }
    return id;
}

std::string encodeStop(std::uint32_t id) {
    std::string out(1, StopKind);
    putU32(out, id);
    return out;
}

std::optional<std::uint32_t> decodeStop(const std::string& record) {
    Reader in(record);
    std::uint32_t id = 0;
    if (!in.kind(StopKind) || !in.u32(id) || !in.atEnd()) {
        return std::nullopt;
    }
    return id;
}

std::string encodeReport(const Report& report) {
    std::string out(1, EndedKind);
    putU32(out, report.id);
    out.push_back(static_cast<char>(report.how));
    // A negative value travels as its 32-bit pattern, -1 as four bytes of 255, and decodeReport
    // casts it back.
    putU32(out, static_cast<std::uint32_t>(report.value));
    out.push_back(report.timedOut ? '\1' : '\0');
    return out;
}

std::optional<Report> decodeReport(const std::string& record) {
    Reader in(record);
    Report report;
    std::uint8_t how = 0;
    std::uint32_t value = 0;
    std::uint8_t timedOut = 0;
    // The number is checked against How::Refused before it is cast; an enumerator with a greater
    // value would be refused here until this bound is moved.
    if (!in.kind(EndedKind) || !in.u32(report.id) || !in.u8(how) || !in.u32(value) ||
        !in.u8(timedOut) || !in.atEnd() || how > static_cast<std::uint8_t>(How::Refused) ||
        timedOut > 1) {
        return std::nullopt;
    }
    report.how = static_cast<How>(how);
    report.value = static_cast<std::int32_t>(value);
    report.timedOut = timedOut == 1;
    return report;
}

// A negative `fd` sends the record alone. Otherwise the receiver gets a duplicate of the
// descriptor, and the caller's own stays open and remains the caller's to close.
bool sendRecord(int socket, const std::string& record, int fd, int flags) {
    iovec part{const_cast<char*>(record.data()), record.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* item = CMSG_FIRSTHDR(&message);
        item->cmsg_level = SOL_SOCKET;
        item->cmsg_type = SCM_RIGHTS;
        item->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(item), &fd, sizeof fd);
    }
    ssize_t sent = -1;
    do {
        // With MSG_NOSIGNAL a peer that has gone shows as an error instead of a SIGPIPE that could
        // end the process. Only an interrupted call is repeated; a full socket under a
        // non-blocking flag returns false.
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | flags);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(record.size());
}

} // namespace probe_channel
