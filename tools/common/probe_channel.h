#pragma once

// The private channel between the application and the transcoder's probe server: a socket
// pair of message records (SOCK_SEQPACKET) that the application creates and whose one end the
// server inherits as descriptor ChannelFd. Only the application holds the other end, so no
// name in the file system and no check of the peer is needed. Every record is length-bounded
// and checked field by field before anything is done with it.
//
// Records (integers little-endian):
//   hello   server -> application  'H' version:u32
//   probe   application -> server  'P' id:u32 limitMs:u32 count:u32 (length:u32 bytes)*count
//                                  with the write end of the probe's output pipe attached
//   stop    application -> server  'S' id:u32
//   ended   server -> application  'E' id:u32 how:u8 value:i32 timedOut:u8

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace probe_channel {

// `Quodec <token> -probe-server` runs the server instead of a job.
inline constexpr char ServerWord[] = "-probe-server";
inline constexpr int ChannelFd = 3;
inline constexpr std::uint32_t Version = 1;
// Between the polite stop of a probe (its time limit, or a stop record) and SIGKILL: as long
// as the application gives a tool it stops itself.
inline constexpr int StopGraceMs = 2000;

// Bounds of a probe record: a command line of a few options and two paths.
inline constexpr std::size_t MaxRecordBytes = 65536;
inline constexpr std::size_t MaxArguments = 64;
inline constexpr std::size_t MaxArgumentBytes = 4096; // a path of the system's longest
// Probes running at once; the application runs one per core, so more is a fault.
inline constexpr std::size_t MaxRunning = 64;

struct Request {
    std::uint32_t id = 0;
    std::uint32_t timeLimitMs = 0;
    std::vector<std::string> arguments; // the command line after the program word
};

enum class How : std::uint8_t {
    Exited = 0,    // value: the exit code
    Signalled = 1, // value: the signal number
    Refused = 2,   // the server did not run it (a bad record, no process to be had)
};

struct Report {
    std::uint32_t id = 0;
    How how = How::Refused;
    std::int32_t value = 0;
    bool timedOut = false; // stopped by the server at the record's time limit
};

// The first byte of a record, or 0 for an empty one.
char kindOf(const std::string& record);

std::string encodeHello();
std::optional<std::uint32_t> decodeHello(const std::string& record);

// Empty when the request breaks the bounds above.
std::string encodeRequest(const Request& request);
std::optional<Request> decodeRequest(const std::string& record);
// The id of a probe record that fails to decode, when at least that much can be read.
std::optional<std::uint32_t> requestId(const std::string& record);

std::string encodeStop(std::uint32_t id);
std::optional<std::uint32_t> decodeStop(const std::string& record);

std::string encodeReport(const Report& report);
std::optional<Report> decodeReport(const std::string& record);

// Sends one record on `socket` whole, with the descriptor `fd` attached unless it is negative;
// `flags` are added to MSG_NOSIGNAL (a peer gone is an error, not a signal). False when the
// record did not go.
bool sendRecord(int socket, const std::string& record, int fd, int flags = 0);

} // namespace probe_channel
