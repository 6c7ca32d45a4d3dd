// What only engines use: the logged connection, streaming, the SOCKS server side and mail records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "core/log_base.h"
#include "net/connection/logged_socket2.h"
#include "net/connection/socket2_streams.h"
#include "net/connection/socks_proxy_server.h"
#include "net/socket/dns_records.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_handle.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

constexpr uint32_t kPatienceMs = 20000;

/// One side of a conversation.
struct Party {
    Party() { settings.put_ClientIpAddress("127.0.0.1"); }

    int listen() { return listener->getUnderlyingSocket().bindAndListen(settings, log).value(); }
    void accept() { connection = listener->acceptNextConnectionHB(false, settings, false, kPatienceMs, params, log); }
    void send(std::string_view text) { EXPECT_TRUE(connection->sendBytes(asBytes(text), 0, params, log)); }
    std::string receiveHeader() {
        std::string text;
        EXPECT_TRUE(connection->receiveUntilMatchSb("\r\n\r\n", text, kPatienceMs, params, log));
        return text;
    }

    LogNull log;
    ProgressMonitor progress;
    SocketParams params{progress};
    _clsTcp settings;
    Ref<Socket2> listener = makeRef<Socket2>();
    Ref<Socket2> connection;
};

struct Connection : testing::Test, Party {
    void SetUp() override {
        ASSERT_TRUE(logged.socketConnect("localhost", peer.listen(), false, settings, kPatienceMs, params, log));
        peer.accept();
    }

    Party peer;
    LoggedSocket2 logged;
};

TEST_F(Connection, KeepsATranscript) {
    logged.keepLog = true;
    ASSERT_TRUE(logged.sendBytesLogged(asBytes("a"), 0, params, log));
    ASSERT_TRUE(LoggedSocket2::Output(logged, params).writeBytes(asBytes("\r\n\r\n"), log));
    peer.send(peer.receiveHeader() + "body");
    peer.connection = nullptr;
    std::string header;
    DataBuffer body;
    OutputDataBuffer output(body);
    EXPECT_TRUE(logged.receiveUntilMatchSbLogged("\r\n\r\n", header, kPatienceMs, params, log));
    EXPECT_TRUE(logged.readNToDb(1, body, kPatienceMs, params, log));
    EXPECT_TRUE(logged.readNToOutput(99, output, true, kPatienceMs, params, log));
    EXPECT_EQ(body.text(), "body");
    EXPECT_EQ(
        logged.transcript.text(),
        "\r\n---- Sending ----\r\na\r\n\r\n\r\n---- Received ----\r\na\r\n\r\nbody\r\n---- Not Connected ----\r\n");
}

TEST_F(Connection, StartsNoTlsOverUnreadBytes) {
    peer.send("ok\ninjected");
    std::string line;
    ASSERT_TRUE(logged.receiveUntilMatchSbLogged("\n", line, kPatienceMs, params, log));
    EXPECT_FALSE(logged.getConnection()->convertToTls("localhost", settings, kPatienceMs, params, log));
    EXPECT_FALSE(peer.connection->pollDataAvailable(peer.params, peer.log));
}

TEST_F(Connection, StreamsASourceAndHearsAnEarlyAnswer) {
    struct Receiver : SocketDataReceiver {
        bool receivedWhileSending(ByteView bytes, SocketParams&, LogBase&) override {
            heard += asText(bytes);
            return true;
        }
        std::string heard;
    } receiver;
    params.receiver = &receiver;
    peer.send("early");
    ASSERT_TRUE(logged.getConnection()->waitReadable(kPatienceMs, params, log));
    const DataBuffer data(size_t{10000});
    _vnMemoryDataSource source(data);
    TransferCounters counters;
    ASSERT_TRUE(sendOnSocketFromSource(*logged.getConnection(), source, {.chunkSize = 1}, counters, params, log));
    logged.closeSocket({}, progress, log);
    DataBuffer received;
    OutputDataBuffer output(received);
    EXPECT_TRUE(receiveToOutput(*peer.connection, output, 0, {}, counters, peer.params, log));
    EXPECT_EQ(received, data);
    EXPECT_EQ(receiver.heard, "early");
}

TEST(SocksServer, ServesCurl) {
    struct Case {
        std::string proxy, host, username;
        bool granted;
    };
    for (const Case& test : {Case{"socks5h://me:pw@", "far.test", "me", true}, Case{"socks5://", "10.1.2.3", "", true},
                             Case{"socks4://me@", "10.1.2.3", "me", true}, Case{"socks5://", "10.1.2.3", "", false}}) {
        Party party;
        const std::string command =
            "/usr/bin/python3 -c \"import pycurl; c = pycurl.Curl(); c.setopt(c.NOPROXY, ''); "
            "c.setopt(c.URL, 'http://" +
            test.host + ":81/'); c.setopt(c.PROXY, '" + test.proxy + "127.0.0.1:" + std::to_string(party.listen()) +
            "'); c.perform()\" 2>/dev/null";
        auto curl = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
        party.accept();
        ASSERT_TRUE(party.connection);
        SocksProxyServer server(*party.connection, party.params, party.log);
        server.allowNoAuthentication = test.username.empty();
        ASSERT_TRUE(server.socksServerInit() && (!server.awaitsLoginVerdict() || server.proceedSocks5()));
        EXPECT_EQ(server.username, test.username);
        EXPECT_EQ(server.destination, (HostAndPort{test.host, 81}));
        ASSERT_TRUE(server.sendFinalSocksResponse(test.granted, connect_fail::kRejected));
        if (test.granted && party.receiveHeader().starts_with("GET / ")) party.send("HTTP/1.1 204 Fine\r\n\r\n");
        EXPECT_EQ(curl.get() == 0, test.granted);
    }
}

/// Runs `ask` against a name server that answers with records of the type asked for.
template <class Ask>
auto withRecords(const std::vector<std::string>& records, Ask ask) {
    const SocketHandle server(socket(AF_INET, SOCK_DGRAM, 0));
    SocketAddress address(Ipv4Address{127, 0, 0, 1});
    socklen_t size = address.size();
    EXPECT_EQ(bind(server.descriptor(), address.data(), size), 0);
    getsockname(server.descriptor(), address.data(), &size);
    auto answer = std::async(std::launch::async, ask, DnsRecords({"127.0.0.1", address.port()}));

    std::string message(512, '\0');
    message.resize(recvfrom(server.descriptor(), message.data(), message.size(), 0, address.data(), &size));
    message.resize(message.find('\0', 12) + 5);
    const std::string typeAndClass = message.substr(message.size() - 4);
    message.replace(2, 10, "\x81\x80\0\1\0"s + static_cast<char>(records.size()) + "\0\0\0\0"s);
    for (const std::string& data : records) {
        message += "\xC0\x0C" + typeAndClass + "\0\0\0\1\0"s + static_cast<char>(data.size()) + data;
    }
    sendto(server.descriptor(), message.data(), message.size(), 0, address.data(), size);
    return answer.get();
}

TEST(DnsRecordLookup, ReadsGoodAnswersAndRefusesBadOnes) {
    LogNull log;
    const auto mx = [&](const DnsRecords& dns) { return dns.getMxDomain("Me <me@x.test>", log); };
    const auto txt = [&](const DnsRecords& dns) { return dns.domainKeyDnsLookup("x.test", log); };
    EXPECT_EQ(withRecords({"\0\11\1z\xC0\x0C"s, "\0\5\1m\xC0\x0C"s, "\0\5\1n\xC0\x0C"s}, mx), "m.x.test");
    EXPECT_EQ(withRecords({"\0\5\xC0\xFF"s}, mx), std::nullopt);
    EXPECT_EQ(withRecords({"\2p=\1x", "\1y"}, txt), "p=xy");
    EXPECT_EQ(withRecords({"\77x"}, txt), std::nullopt);
    EXPECT_EQ(withRecords({}, txt), std::nullopt);
}

}  // namespace
}  // namespace vantrel
