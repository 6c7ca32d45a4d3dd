// The channel layer against a scripted connection: windows, sends that wait for window, the server's requests and
// the pool's clean-up. The real server cannot be made to send these sequences on demand.
#include <gtest/gtest.h>

#include <deque>

#include "core/log_base.h"
#include "core/logger.h"
#include "core/string_search.h"
#include "crypto/keys/ssh_message.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_tunnel_client.h"

namespace vantrel {
namespace {

struct Scripted {
    unsigned type;
    uint32_t recipient;
    DataBuffer payload;
};

/// Hands out the scripted messages one per read, and keeps what is sent.
class ScriptedPort final : public SshChannelPort {
public:
    ChannelPool& channelPool() override { return pool; }
    std::recursive_mutex& transportLock() override { return lock; }
    bool readMessage(SshReadParams& rp, SocketParams& sp, LogBase& log) override {
        rp.clearForRead();
        if (incoming.empty()) {
            sp.timedOut = true;
            return false;
        }
        Scripted next = std::move(incoming.front());
        incoming.pop_front();
        ++rp.messagesReceived;
        return processChannelMsg(*this, next.type, next.recipient, next.payload, rp, sp, log);
    }
    bool readExpectedMessage(SshReadParams& rp, bool, SocketParams& sp, LogBase& log) override {
        return readMessage(rp, sp, log);
    }
    bool sendSshPacket(std::string_view name, std::string_view, const DataBuffer& payload, SocketParams&,
                       LogBase&) override {
        sent.emplace_back(std::string(name), DataBuffer(payload.view()));
        return true;
    }
    bool sendIgnore(SocketParams&, LogBase&) override {
        ++ignores;
        return true;
    }
    bool checkSendIgnore(SocketParams&, LogBase&) override { return true; }
    bool isIncomingDataAvailable(SocketParams&, LogBase&) override { return !incoming.empty(); }
    void disconnectSocket(SocketParams&, LogBase&) override {}
    HostAndPort getSockName() override { return {}; }
    bool sessionLogging() const override { return false; }
    void appendSessionLog(std::string_view) override {}
    uint32_t& sendsSinceRead() override { return sends; }
    bool serverVersionContains(std::string_view) override { return false; }

    /// An open channel numbered `number`, whose server number is number + 1000.
    SshChannel& open(uint32_t number, uint32_t serverWindow, uint32_t serverMaxPacket = 32768) {
        auto channel = std::make_unique<SshChannel>();
        channel->clientChannelNum = number;
        channel->serverChannelNum = number + 1000;
        channel->serverWindow = channel->serverInitialWindow = serverWindow;
        channel->serverMaxPacket = serverMaxPacket;
        SshChannel& record = *channel;
        pool.addChannel(std::move(channel));
        return record;
    }
    void queue(uint8_t type, uint32_t recipient, const std::function<void(DataBuffer&)>& fields = {}) {
        DataBuffer payload;
        payload.appendChar(type);
        SshMessage::pack_uint32(recipient, payload);
        if (fields) fields(payload);
        incoming.push_back({type, recipient, std::move(payload)});
    }
    void queueData(uint32_t recipient, size_t size, uint8_t type = 94) {
        queue(type, recipient, [&](DataBuffer& payload) {
            if (type == 95) SshMessage::pack_uint32(1, payload);
            SshMessage::pack_binString(DataBuffer(size).view(), payload);
        });
    }
    void queueWindowAdjust(uint32_t recipient, uint32_t amount) {
        queue(93, recipient, [&](DataBuffer& payload) { SshMessage::pack_uint32(amount, payload); });
    }
    size_t count(std::string_view name) const {
        return static_cast<size_t>(
            std::count_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first == name; }));
    }
    /// The data lengths of the CHANNEL_DATA messages sent.
    std::vector<uint32_t> dataSizes() const {
        std::vector<uint32_t> sizes;
        for (const auto& [name, payload] : sent) {
            if (name == "CHANNEL_DATA") sizes.push_back(static_cast<uint32_t>(payload.size() - 9));
        }
        return sizes;
    }

    ChannelPool pool;
    std::recursive_mutex lock;
    std::deque<Scripted> incoming;
    std::vector<std::pair<std::string, DataBuffer>> sent;
    int ignores = 0;
    uint32_t sends = 0;
    LogNull log;
    ProgressMonitor progress;
    SocketParams params{progress};
};

TEST(SshChannelFlow, ReceiveWindowIsRefilledAtItsLowWater) {
    // Half of the 2 MiB window used brings it back to full.
    ScriptedPort port;
    SshChannel& channel = port.open(100, 1 << 20);
    for (int i = 0; i < 31; ++i) port.queueData(100, 32768);
    port.queueData(100, 1048576 - 31 * 32768 - 1);
    SshReadParams rp;
    while (port.readMessage(rp, port.params, port.log)) {
    }
    EXPECT_EQ(channel.clientWindow, 1048577U);
    EXPECT_EQ(port.count("WINDOW_ADJUST"), 0U);
    port.queueData(100, 1);
    ASSERT_TRUE(port.readMessage(rp, port.params, port.log));
    ASSERT_EQ(port.count("WINDOW_ADJUST"), 1U);
    SshReader adjust(port.sent.back().second.view());
    adjust.skip(5);
    EXPECT_EQ(adjust.u32(), 1048576U);
    EXPECT_EQ(channel.clientWindow, 2097152U);
    EXPECT_EQ(channel.m_dataPickup.size(), 1048576U);
}

TEST(SshChannelFlow, DataBeyondAHeldBackWindowIsRefused) {
    // A tunnel client that does not keep up holds the window back; the server must then stop at what is left.
    ScriptedPort port;
    SshChannel& channel = port.open(100, 1000);
    auto client = std::make_shared<TunnelClientEnd>();
    ASSERT_TRUE(client->toClient.push(DataBuffer(ChunkQueue::kLimit).view()));
    channel.tunnelClient = client;
    channel.clientWindow = 50000;
    port.queueData(100, 50000);
    port.queueData(100, 1);
    port.queueData(100, 1, 95);
    SshReadParams rp;
    _vnLogger log;
    ASSERT_TRUE(port.readMessage(rp, port.params, log));
    EXPECT_EQ(channel.clientWindow, 0U);
    EXPECT_EQ(port.count("WINDOW_ADJUST"), 0U);
    for (int refused = 0; refused < 2; ++refused) EXPECT_FALSE(port.readMessage(rp, port.params, log));
    EXPECT_TRUE(containsSubstring(log.getText(), "The server sent more channel data than the window allows."));
    EXPECT_EQ(channel.m_dataPickup.size(), 50000U);
    EXPECT_TRUE(channel.extendedDataPickup.empty());
    EXPECT_EQ(port.count("CHANNEL_CLOSE"), 1U);
    EXPECT_EQ(port.count("WINDOW_ADJUST"), 0U);
    EXPECT_TRUE(channel.sentClose && client->windowOverrun && client->stopRequested);
}

TEST(SshChannelFlow, SendsWithinPacketSizeAndWindow) {
    ScriptedPort port;
    port.open(100, 10000);
    SshReadParams rp;
    // A chunk of 100 is raised to 1024, of which 64 go to the headers.
    ASSERT_TRUE(channelSendData2(port, 100, DataBuffer(2000).view(), 100, rp, port.params, port.log));
    EXPECT_EQ(port.dataSizes(), (std::vector<uint32_t>{960, 960, 80}));

    ScriptedPort waiting;
    SshChannel& channel = waiting.open(100, 10000);
    waiting.queueWindowAdjust(100, 15000);
    ASSERT_TRUE(channelSendData2(waiting, 100, DataBuffer(25000).view(), 32768, rp, waiting.params, waiting.log));
    EXPECT_EQ(waiting.dataSizes(), (std::vector<uint32_t>{10000, 15000}));
    EXPECT_EQ(channel.serverWindow, 0U);
}

TEST(SshChannelFlow, AWholeMessageWaitsForItsWindow) {
    ScriptedPort port;
    SshChannel& channel = port.open(100, 1000);
    port.queueWindowAdjust(100, 1000);
    port.queueWindowAdjust(100, 1500);
    SshReadParams rp;
    ASSERT_TRUE(sendChannelData(port, 100, DataBuffer(3000).view(), rp, port.params, port.log));
    EXPECT_EQ(port.dataSizes(), (std::vector<uint32_t>{3000}));
    EXPECT_EQ(channel.serverWindow, 500U);

    // No WINDOW_ADJUST: the send fails at the caller's limit and sends nothing.
    ScriptedPort stuck;
    stuck.open(100, 10);
    rp.totalTimeoutMs = 1000;
    _vnLogger log;
    EXPECT_FALSE(sendChannelData(stuck, 100, DataBuffer(3000).view(), rp, stuck.params, log));
    EXPECT_TRUE(stuck.dataSizes().empty());
    EXPECT_TRUE(containsSubstring(log.getText(), "No WINDOW_ADJUST seems to be coming..."));
}

TEST(SshChannelFlow, OnlyTheChannelsOwnCloseEndsItsSend) {
    ScriptedPort port;
    port.open(100, 0);
    SshChannel& other = port.open(101, 1000);
    port.queue(97, 101);
    port.queueWindowAdjust(100, 5000);
    SshReadParams rp;
    ASSERT_TRUE(channelSendData2(port, 100, DataBuffer(3000).view(), 32768, rp, port.params, port.log));
    EXPECT_TRUE(other.receivedClose && other.sentClose);

    ScriptedPort closing;
    closing.open(100, 0);
    closing.queue(97, 100);
    EXPECT_FALSE(channelSendData2(closing, 100, DataBuffer(3000).view(), 32768, rp, closing.params, closing.log));
    EXPECT_TRUE(closing.dataSizes().empty());
}

TEST(SshChannelFlow, WindowWaitKeepsTheCallersStderrOption) {
    ScriptedPort port;
    SshChannel& channel = port.open(100, 0);
    port.queueData(100, 7, 95);
    port.queueWindowAdjust(100, 100);
    SshReadParams rp;
    rp.stderrToStdout = false;
    ASSERT_TRUE(channelSendData2(port, 100, DataBuffer(50).view(), 32768, rp, port.params, port.log));
    EXPECT_EQ(channel.extendedDataPickup.size(), 7U);
    EXPECT_TRUE(channel.m_dataPickup.empty());
}

TEST(SshChannelFlow, ServerRequests) {
    ScriptedPort port;
    SshChannel& channel = port.open(100, 1000);
    port.queue(98, 100, [](DataBuffer& payload) {
        SshMessage::pack_string("keepalive@openssh.com", payload);
        SshMessage::pack_bool(true, payload);
    });
    port.queue(98, 100, [](DataBuffer& payload) {
        SshMessage::pack_string("exit-status", payload);
        SshMessage::pack_bool(false, payload);
        SshMessage::pack_uint32(3, payload);
    });
    SshReadParams rp;
    rp.idleTimeoutMs = 1000;
    ASSERT_TRUE(readChannelData(port, 100, rp, port.params, port.log));
    EXPECT_EQ(port.ignores, 1);
    EXPECT_EQ(port.count("CHANNEL_FAILURE"), 1U);
    EXPECT_FALSE(channel.receivedExitStatus);
    // The exit status ends a read by itself, once.
    ASSERT_TRUE(readChannelData(port, 100, rp, port.params, port.log));
    EXPECT_TRUE(rp.receivedExitStatus && rp.exitStatus == 3);
    EXPECT_FALSE(readChannelData(port, 100, rp, port.params, port.log));
}

TEST(SshChannelPool, ClosedChannelsLastUntilDrainedOrReleased) {
    ScriptedPort port;
    SshChannel& unread = port.open(100, 1000);
    port.open(101, 1000);
    unread.m_dataPickup.append(asBytes("output"));
    port.queue(97, 100);
    port.queue(97, 101);
    SshReadParams rp;
    while (port.readMessage(rp, port.params, port.log)) {
    }
    port.pool.moveClosedChannels();
    EXPECT_EQ(port.pool.numOpenChannels(), 0U);
    EXPECT_TRUE(port.pool.channelExists(100));
    EXPECT_FALSE(port.pool.channelExists(101));
    {
        // A channel that somebody holds is only marked.
        ChannelCheckout held = port.pool.checkoutAnyChannel(100);
        held->m_dataPickup.clear();
        port.pool.moveClosedChannels();
        EXPECT_TRUE(port.pool.channelExists(100));
    }
    port.pool.moveClosedChannels();
    EXPECT_FALSE(port.pool.channelExists(100));

    SshChannel& released = port.open(102, 1000);
    released.m_dataPickup.append(asBytes("never read"));
    EXPECT_TRUE(port.pool.removeChannel(102));
    port.queue(97, 102);
    ASSERT_TRUE(port.readMessage(rp, port.params, port.log));
    port.pool.moveClosedChannels();
    EXPECT_FALSE(port.pool.channelExists(102));
}

TEST(TunnelQueue, TakesInOrderWithinItsLimit) {
    // Each take tops up what is already there, splits a chunk at the limit and leaves its rest at the front.
    ChunkQueue queue;
    for (const std::string_view chunk : {"abc", "defg", "hi", "jklmn"}) ASSERT_TRUE(queue.push(asBytes(chunk)));
    struct Step {
        std::string_view before;
        size_t maxBytes;
        std::string_view after;
    };
    for (const auto& [before, maxBytes, after] : {Step{"", 3, "abc"}, Step{"", 5, "defgh"}, Step{"x", 2, "xij"},
                                                  Step{"", 0, ""}, Step{"", 100, "klmn"}, Step{"", 100, ""}}) {
        DataBuffer out;
        out.append(before);
        EXPECT_EQ(queue.take(out, maxBytes), after.size() - before.size());
        EXPECT_EQ(out.text(), after);
    }
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace vantrel
