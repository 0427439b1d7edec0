// Helpers for the engine tests: a stepped clock, the default scenario, and a
// client side that writes records and reads replies the way the catalogue does.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "server/engine/engine.h"
#include "server/engine/errors.h"
#include "server/scenario/scenario.h"

namespace nimbrel::sim::test {

// A record built field by field: {offset, value, width} numbers and texts.
class Record {
public:
    explicit Record(std::size_t size) : bytes_(size, 0) {}
    Record& U16(std::size_t off, std::uint16_t v) { PutU16(bytes_, off, v); return *this; }
    Record& U32(std::size_t off, std::uint32_t v) { PutU32(bytes_, off, v); return *this; }
    Record& Text(std::size_t off, std::size_t width, const std::string& text) {
        for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes_[off + i] = static_cast<std::uint8_t>(text[i]);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Instruction records: command word, sub-function.
inline Record Instr(std::size_t size, std::uint32_t command, std::uint16_t sub = 0) {
    Record r(size);
    r.U32(0, command).U16(4, sub);
    return r;
}

inline std::string TextAt(const Bytes& b, std::size_t off, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < width && off + i < b.size() && b[off + i] != 0; ++i) out.push_back(static_cast<char>(b[off + i]));
    return out;
}

class Client {
public:
    Client(ServerEngine& engine, std::uint32_t conn) : engine_(engine), conn_(conn) {}

    void Send(std::uint32_t code, const Record& record) {
        ASSERT_EQ(engine_.Write(conn_, code, record.bytes()), static_cast<std::int64_t>(record.bytes().size()));
    }
    Bytes ReadAt(std::uint32_t code, std::size_t size) {
        Bytes out(size, 0xEE);
        const std::int64_t n = engine_.Read(conn_, code, out);
        EXPECT_EQ(n, static_cast<std::int64_t>(size)) << "read at 0x" << std::hex << code;
        return out;
    }
    // Instruction with status: write, then the first word of the result area.
    std::uint32_t Status(std::uint32_t code, const Record& record, std::size_t resultSize = 4) {
        Send(code, record);
        return GetU32(ReadAt(0x0800, resultSize), 0);
    }
    std::uint32_t conn() const { return conn_; }

private:
    ServerEngine& engine_;
    std::uint32_t conn_;
};

// The default scenario on a stepped clock, with the administrator connected
// to AURORA.
class DefaultScenario : public ::testing::Test {
protected:
    DefaultScenario() : sim(clock) {
        sim.LoadDefaultScenario();
        aurora = sim.Find("AURORA");
        conn = aurora->OpenSession("ADMIN", "127.0.0.1", kSessionMicrosoft);
    }
    Client Admin() { return Client(*aurora, conn); }

    ManualClock clock;
    Simulator sim;
    ServerEngine* aurora = nullptr;
    std::uint32_t conn = 0;
};

}  // namespace nimbrel::sim::test
