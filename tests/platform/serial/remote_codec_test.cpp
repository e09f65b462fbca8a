// The Telnet/RFC 2217 codec and remote port addresses, by table: what goes
// out, what comes in split anywhere, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial/remote_address.h"
#include "platform/serial/telnet_codec.h"

namespace {

using namespace platform;
using namespace platform::telnet;

// Builds a byte string from integer values, so frames full of 0xFF and Telnet command bytes read
// as numbers.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

// Feeds the whole stream in one call, as one large TCP read would deliver it.
Decoded decodeWhole(Decoder& decoder, const std::string& stream) {
    Decoded out;
    decoder.feed(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), out);
    return out;
}

// The same stream fed one byte at a time must decode alike: a TCP read can
// end anywhere, in an IAC pair or inside a subnegotiation.
Decoded decodeByteByByte(Decoder& decoder, const std::string& stream) {
    // Results from every one-byte feed collect in the same Decoded, so a decoder that loses its
    // state between feeds shows as a difference from decodeWhole.
    Decoded out;
    for (char c : stream) {
        const auto b = static_cast<std::uint8_t>(c);
        decoder.feed(&b, 1, out);
    }
    return out;
}

// Data 'a', 0xFF, 0xFF, 'b' becomes six bytes, with each 0xFF doubled. The command frame is IAC
// SB, option 44, code 1, four big-endian value bytes and IAC SE. Of those, only the 0xFF inside
// the value is doubled.
TEST(TelnetEncode, DataDoublesEveryIacAndCommandsEscapeTheirValues) {
    EXPECT_EQ(escapeData("a\xff\xff" "b", 4), bytes({'a', 255, 255, 255, 255, 'b'}));
    EXPECT_EQ(escapeData("", 0), "");
    // A rate of 255 bit/s holds an 0xFF that must not end the frame.
    EXPECT_EQ(comCommand(kSetBaudRate, {0, 0, 0, 255}),
              bytes({255, 250, 44, 1, 0, 0, 0, 255, 255, 255, 240}));
}

// The four commands come in this order: rate, data size, parity, stop size. A rate of 115200 is
// 0x0001C200, sent as four big-endian bytes. Space parity is sent as 5, one and a half stop bits
// as 3. With neither flag, purgeCommand gives no command at all; the first flag alone gives 1, the
// second alone 2, both 3.
TEST(TelnetEncode, LineSettingsAsTheFourCommands) {
    const auto commands =
        lineCommands(LineSettings{115200, 7, Parity::Even, StopBits::Two});
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].code, kSetBaudRate);
    EXPECT_EQ(commands[0].value, (std::vector<std::uint8_t>{0x00, 0x01, 0xC2, 0x00}));
    EXPECT_EQ(commands[1].value, (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(commands[2].value, (std::vector<std::uint8_t>{3}));  // even
    EXPECT_EQ(commands[3].value, (std::vector<std::uint8_t>{2}));  // two
    EXPECT_EQ(lineCommands(LineSettings{300, 5, Parity::Space, StopBits::OneAndHalf})[3].value,
              (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(lineCommands(LineSettings{300, 5, Parity::Space, StopBits::One})[2].value,
              (std::vector<std::uint8_t>{5}));
    EXPECT_FALSE(purgeCommand(false, false));
    EXPECT_EQ(purgeCommand(true, false)->value, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(purgeCommand(false, true)->value, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(purgeCommand(true, true)->value, (std::vector<std::uint8_t>{3}));
}

TEST(TelnetDecode, StreamsDecodeAlikeWhateverTheSplit) {
    // A raw stream and what decoding it must give: data bytes, answers the decoder wants sent
    // back, and com-port replies.
    struct Case {
        const char* name;
        std::string stream;
        std::string data;
        std::string answers;
        std::vector<ComReply> replies;
    };
    // Commands 241, 249 and 246 carry no data and vanish. The 101 frame is the server's reply to a
    // rate command, with value 0x2580, which is 9600. WILL ECHO and DO TERMINAL-TYPE get DONT and
    // WONT. Refusals of options already off draw no answer, so two peers cannot answer each other
    // forever.
    const Case cases[] = {
        {"plain", "hello", "hello", "", {}},
        {"doubled IAC is one 0xFF", bytes({'x', 255, 255, 255, 255, 'y'}), bytes({'x', 255, 255, 'y'}),
         "", {}},
        {"unknown commands vanish", bytes({'a', 255, 241, 'b', 255, 249, 255, 246, 'c'}), "abc", "", {}},
        {"baud answer", bytes({'a', 255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240, 'b'}), "ab", "",
         {{kSetBaudRate, {0, 0, 0x25, 0x80}}}},
        {"escaped 0xFF inside an answer", bytes({255, 250, 44, 101, 0, 0, 0, 255, 255, 255, 240}), "",
         "", {{kSetBaudRate, {0, 0, 0, 255}}}},
        {"other options' subnegotiation vanishes", bytes({255, 250, 24, 1, 255, 240, 'z'}), "z", "",
         {}},
        {"modem state is no reply and no data", bytes({255, 250, 44, 107, 0x30, 255, 240}), "", "", {}},
        {"unknown option offered is refused",
         bytes({255, 251, 1, 255, 253, 24}),  // WILL ECHO, DO TERMINAL-TYPE
         "", bytes({255, 254, 1, 255, 252, 24}), {}},
        {"refusals of what is off are not answered", bytes({255, 252, 1, 255, 254, 24}), "", "", {}},
        {"binary agreed once, the repeat not answered",
         bytes({255, 253, 0, 255, 253, 0, 255, 251, 0}), "", bytes({255, 251, 0, 255, 253, 0}), {}},
    };
    for (const Case& c : cases) {
        // Each case runs both whole and byte by byte, with a fresh decoder each time so no state
        // carries between the two runs.
        for (bool split : {false, true}) {
            Decoder decoder;
            Decoded out = split ? decodeByteByByte(decoder, c.stream) : decodeWhole(decoder, c.stream);
            EXPECT_EQ(out.data, c.data) << c.name << (split ? " (byte by byte)" : "");
            EXPECT_EQ(out.answers, c.answers) << c.name;
            EXPECT_EQ(out.replies, c.replies) << c.name;
            EXPECT_EQ(out.fault, "") << c.name;
        }
    }
}

// With the opening marked as sent, agreements to what it asked for draw no answer: only WILL ECHO
// is refused. DO COM-PORT-OPTION marks the option accepted, and the trailing 107 frame sets the
// modem state to 0 without adding data.
TEST(TelnetDecode, NegotiationOfTheComPortOption) {
    // What ser2net says on connect, after our opening.
    const std::string greeting = bytes({255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253,
                                        0, 255, 251, 0, 255, 253, 44, 255, 250, 44, 107, 0, 255, 240});
    Decoder decoder;
    decoder.markOpeningSent();
    Decoded out = decodeWhole(decoder, greeting);
    EXPECT_TRUE(decoder.comPortAccepted());
    EXPECT_FALSE(decoder.comPortRefused());
    EXPECT_EQ(out.answers, bytes({255, 254, 1})) << "only the echo is refused";
    EXPECT_EQ(out.modemState, 0);
    EXPECT_EQ(out.data, "");

    // A server that answers the opening with DONT COM-PORT-OPTION is a plain Telnet server, so the
    // option is marked refused rather than accepted.
    Decoder plainTelnet;
    plainTelnet.markOpeningSent();
    decodeWhole(plainTelnet, bytes({255, 254, 44}));
    EXPECT_TRUE(plainTelnet.comPortRefused());
    EXPECT_FALSE(plainTelnet.comPortAccepted());
}

// A subnegotiation with no IAC SE that runs past kMaxSubnegotiation raises a fault. The bytes
// after it never come out as data, since the decoder never found where the frame ends.
TEST(TelnetDecode, ASubnegotiationThatNeverEndsIsAFaultNotASwallowedStream) {
    Decoder decoder;
    std::string stream = bytes({255, 250, 44, 101});
    stream += std::string(kMaxSubnegotiation + 10, 'x');
    Decoded out = decodeByteByByte(decoder, stream + "data after");
    EXPECT_NE(out.fault, "");
    EXPECT_EQ(out.data, "");
    // One just inside the limit is a frame like any other.
    Decoder fine;
    // A body of kMaxSubnegotiation - 1 filler bytes, closed by IAC SE, decodes without a fault,
    // and the data after it arrives.
    std::string inside = bytes({255, 250, 44, 101}) + std::string(kMaxSubnegotiation - 1, 'x') +
                         bytes({255, 240}) + "ok";
    Decoded good = decodeWhole(fine, inside);
    EXPECT_EQ(good.fault, "");
    EXPECT_EQ(good.data, "ok");
}

TEST(TelnetDecode, AFloodOf0xFFStaysData) {
    // 100000 bytes of 0xFF become 200000 on the wire. Doubled pairs are data, so they must not
    // count toward the subnegotiation limit or raise a fault.
    const std::string flood = escapeData(std::string(100000, '\xff').data(), 100000);
    Decoder decoder;
    Decoded out = decodeWhole(decoder, flood);
    EXPECT_EQ(out.data, std::string(100000, '\xff'));
    EXPECT_EQ(out.fault, "");
}

TEST(TelnetAnswers, TheLineTheServerTookAgainstTheOneAsked) {
    const LineSettings asked{9600, 8, Parity::None, StopBits::One};
    // The replies are applied to the line that was asked for, so a field with no reply keeps the
    // asked value.
    auto answer = [&](std::vector<ComReply> replies) {
        return compareAnswered(asked, lineFromReplies(asked, replies));
    };
    const std::vector<ComReply> same = {{kSetBaudRate, {0, 0, 0x25, 0x80}}, {kSetDataSize, {8}},
                                        {kSetParity, {1}}, {kSetStopSize, {1}}};
    EXPECT_TRUE(answer(same).ok());
    // 0x25F0 is 9712, which is 112 above 9600, about 1.2 %.
    EXPECT_TRUE(answer({{kSetBaudRate, {0, 0, 0x25, 0xF0}}}).ok()) << "9712 lies within 3 %";
    struct Case {
        std::vector<ComReply> replies;
        const char* field;
    };
    // 0x12C0 is 4800, half the asked rate. Parity 3 differs from the none that was asked. A parity
    // code of 9 and a rate only two bytes long are both reported as unknown rather than as a field
    // mismatch.
    const Case refused[] = {
        {{{kSetBaudRate, {0, 0, 0x12, 0xC0}}}, "rate"},
        {{{kSetDataSize, {7}}}, "data bits"},
        {{{kSetParity, {3}}}, "parity"},
        {{{kSetStopSize, {2}}}, "stop bits"},
        {{{kSetParity, {9}}}, "unknown"},
        {{{kSetBaudRate, {0, 0x25}}}, "unknown"},
    };
    for (const Case& c : refused) {
        Status status = answer(c.replies);
        EXPECT_EQ(status.code(), kRefused) << c.field;
        EXPECT_NE(status.message().find(c.field), std::string::npos) << status.message();
    }
}

// The scheme is matched without regard to case. Brackets around an IPv6 host are stripped, and a
// zone suffix is kept. Parsing the output of remoteUrl must give the same address. Since an
// unbracketed "::1" is refused below, remoteUrl has to bracket such hosts again.
TEST(RemoteAddress, WellFormedUrls) {
    using P = RemoteAddress::Protocol;
    struct Case {
        const char* url;
        RemoteAddress address;
    };
    const Case cases[] = {
        {"rfc2217://rack7:2001", {P::Rfc2217, "rack7", 2001}},
        {"RFC2217://10.0.0.5:1", {P::Rfc2217, "10.0.0.5", 1}},
        {"tcp://host-a.lab.example:65535", {P::RawTcp, "host-a.lab.example", 65535}},
        {"tcp://[::1]:4000", {P::RawTcp, "::1", 4000}},
        {"rfc2217://[fe80::1%eth0]:23", {P::Rfc2217, "fe80::1%eth0", 23}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(namesRemotePort(c.url)) << c.url;
        Result<RemoteAddress> parsed = parseRemoteAddress(c.url);
        ASSERT_TRUE(parsed.ok()) << c.url << ": " << parsed.status().message();
        EXPECT_EQ(parsed.value(), c.address) << c.url;
        EXPECT_EQ(parseRemoteAddress(remoteUrl(parsed.value())).value(), c.address) << c.url;
    }
}

// namesRemotePort is true for each of these malformed URLs: it goes by the scheme, and only
// parseRemoteAddress judges the rest. A port of 20 digits is reported as out of range, not as a
// number that failed to parse.
TEST(RemoteAddress, MalformedUrlsAreRefusedWithTheReason) {
    struct Case {
        const char* url;
        const char* reason;
    };
    const Case cases[] = {
        {"rfc2217://rack7", "no port"},
        {"rfc2217://rack7:", "no port"},
        {"tcp://:2001", "no host"},
        {"tcp://rack7:0", "out of 1..65535"},
        {"tcp://rack7:70000", "out of 1..65535"},
        {"tcp://rack7:99999999999999999999", "out of 1..65535"},
        {"tcp://rack7:20x1", "not a number"},
        {"tcp://rack7:2001/path", "not a number"},
        {"tcp://user@rack7:2001", "characters"},
        {"tcp://[::1:2001", "']'"},
        {"tcp://[]:2001", "IPv6"},
        {"tcp://::1:2001", "no host"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(namesRemotePort(c.url)) << c.url;
        Result<RemoteAddress> parsed = parseRemoteAddress(c.url);
        ASSERT_FALSE(parsed.ok()) << c.url;
        EXPECT_EQ(parsed.status().code(), kNoSuchPort) << c.url;
        EXPECT_NE(parsed.status().message().find(c.reason), std::string::npos)
            << c.url << ": " << parsed.status().message();
    }
    // A device path and an unknown scheme are not remote ports at all.
    EXPECT_FALSE(namesRemotePort("/dev/ttyUSB0"));
    EXPECT_FALSE(namesRemotePort("udp://rack7:2001"));
}

}  // namespace
