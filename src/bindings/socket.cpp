#include "api/json/json_members.h"
#include "api/net/cls_socket.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/pki/cls_cert.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

using Selector = ClsSocket::Selector;

/// Makes the call on the selected socket of the set, if there is one. Python reaches that socket only through its
/// owner, so the owner's lock covers it.
template <Member::Function function, bool endsAbort = false>
void onSelected(ClsBase& self, const Argument* arguments, Result& result) {
    const Ref<ClsSocket> member = static_cast<ClsSocket&>(self).getSelectorSocket();
    function(member ? *member : self, arguments, result);
    if (member && endsAbort) self.put_AbortCurrent(false);
}

template <auto function, bool endsAbort = false>
constexpr Member::Function kOnSelected = onSelected<binding::SignatureOf<function>::template call<function>, endsAbort>;

Member reaching(Member::Function call, Member::Function set, Member member) {
    if (call) member.call = call;
    if (set) member.set = set;
    return member;
}

// The rows of binding.h for members that act on the selected socket.
template <auto function>
Member selectedAction(std::string_view signature, std::string_view summary) {
    return reaching(kOnSelected<function, true>, nullptr, action<function>(signature, summary));
}

template <auto function, bool endsAbort = true>
Member selectedQuery(std::string_view signature, std::string_view summary) {
    return reaching(kOnSelected<function, endsAbort>, nullptr, query<function>(signature, summary));
}

template <auto getter>
Member selectedProperty(std::string_view name, std::string_view summary) {
    return reaching(kOnSelected<getter>, nullptr, property<getter>(name, summary));
}

template <auto getter, auto setter>
Member selectedProperty(std::string_view name, std::string_view summary) {
    return reaching(kOnSelected<getter>, kOnSelected<setter>, property<getter, setter>(name, summary));
}

template <auto value>
Member selectedField(std::string_view name, std::string_view summary) {
    using Field = binding::Field<value>;
    return reaching(onSelected<Field::get>, onSelected<Field::set>, field<value>(name, summary));
}

template <auto value>
Member selectedResult(std::string_view name, std::string_view summary) {
    return reaching(onSelected<binding::Field<value>::get>, nullptr, readOnlyField<value>(name, summary)).withoutLock();
}

template <Selector selector>
int getSelector(ClsSocket& socket) {
    return socket.selectorIndex(selector);
}

template <Selector selector>
void putSelector(ClsSocket& socket, int index) {
    socket.setSelectorIndex(selector, index);
}

template <Selector selector>
Member selectorProperty(std::string_view name, std::string_view summary) {
    return property<getSelector<selector>, putSelector<selector>>(name, summary).withoutLock();
}

}  // namespace

const PythonType socketType = type<ClsSocket>("Socket", "A TCP connection or listener, or a set of them to wait on.",
    {logMembers(), optionMembers(), heartbeatMembers(), abortMembers(), percentDoneMembers(), sleepMembers(), lastJsonDataMembers(),
     taskCallerMembers<ClsSocket>(), taskResultMembers<ClsSocket>(), socksMembers(), httpProxyMembers(), socketBufferMembers(),
     tlsProtocolMembers(), tlsResultMembers(), tlsVerifyMembers(), sniMembers(), alpnMembers(), tlsClientCertMembers()}, {
    selectedAction<&ClsSocket::Connect>("Connect(hostname, port, ssl, maxWaitMs)", "Connects to a host, through the proxy if one is set."),
    selectedAction<&ClsSocket::BindAndListen>("BindAndListen(port, backlog)", "Listens on a port; for 0 the system chooses one."),
    selectedQuery<&ClsSocket::BindAndListenPortRange>("BindAndListenPortRange(startPort, endPort, backlog)", "Listens on a free port of the range and returns it, or -1."),
    selectedAction<&ClsSocket::AcceptNextConnection>("AcceptNextConnection(maxWaitMs)", "Waits for the next connection to this listener."),
    query<&ClsSocket::Close>("Close(maxWaitMs)", "Closes the connection, waiting for the peer to do the same. A selected socket also leaves the set."),
    selectedAction<&ClsSocket::CloneSocket>("CloneSocket()", "A second object on the same connection, so that one thread can send while another receives."),
    action<&ClsSocket::TakeConnection>("TakeConnection(socket)", "Moves the other object's connection into this one."),
    selectedAction<&ClsSocket::SshOpenTunnel>("SshOpenTunnel(sshHostname, sshPort)", "Connects to an SSH server, through which Connect then reaches its destinations."),
    selectedAction<&ClsSocket::SshAuthenticatePw>("SshAuthenticatePw(sshLogin, sshPassword)", "Logs in to the SSH server of the tunnel with a password."),
    selectedAction<&ClsSocket::SshAuthenticatePk>("SshAuthenticatePk(sshLogin, privateKey)", "Logs in to the SSH server of the tunnel with an SshKey."),
    selectedAction<&ClsSocket::SshCloseTunnel>("SshCloseTunnel()", "Closes the SSH tunnel."),
    selectedAction<&ClsSocket::SshOpenChannel>("SshOpenChannel(hostname, port, ssl, maxWaitMs)", "A new Socket connected to a destination through another channel of the same tunnel, or None."),
    action<&ClsSocket::UseSsh>("UseSsh(ssh)", "Runs the following connects through the connection of an Ssh object."),
    selectedProperty<&ClsSocket::get_IsConnected>("IsConnected", "Whether there is a connection that the peer has not closed."),
    selectedProperty<&ClsSocket::get_LocalIpAddress>("LocalIpAddress", "The address of this end."),
    selectedProperty<&ClsSocket::get_LocalPort>("LocalPort", "The port of this end."),
    selectedProperty<&ClsSocket::get_RemoteIpAddress>("RemoteIpAddress", "The peer's address."),
    selectedProperty<&ClsSocket::get_RemotePort>("RemotePort", "The peer's port."),
    readOnlyField<&ClsSocket::ListenPort>("ListenPort", "The port that the object listens on, or 0.").withoutLock(),

    selectedAction<&ClsSocket::ConvertToSsl>("ConvertToSsl()", "Starts TLS on the connection; as the server if it was accepted."),
    selectedAction<&ClsSocket::ConvertFromSsl>("ConvertFromSsl()", "Ends TLS and goes on in the clear."),
    selectedAction<&ClsSocket::TlsRenegotiate>("TlsRenegotiate()", "Runs a new handshake on the connection, up to TLS 1.2."),
    selectedAction<&ClsSocket::GetSslServerCert>("GetSslServerCert()", "The certificate that the server presented."),
    selectedAction<&ClsSocket::GetMyCert>("GetMyCert()", "The certificate that this end presents."),
    selectedAction<&ClsSocket::InitSslServer>("InitSslServer(cert)", "Makes this end a TLS server. The certificate needs its RSA private key."),
    action<&ClsSocket::AddSslAcceptableClientCaDn>("AddSslAcceptableClientCaDn(distinguishedName)", "Before InitSslServer: demands client certificates, from the trusted root of this name."),
    property<&ClsSocket::get_NumSslAcceptableClientCAs>("NumSslAcceptableClientCAs", "How many issuers of client certificates the server names."),
    action<&ClsSocket::GetSslAcceptableClientCaDn>("GetSslAcceptableClientCaDn(index)", "One of those names."),
    property<&ClsSocket::get_NumReceivedClientCerts>("NumReceivedClientCerts", "How many certificates the client presented."),
    action<&ClsSocket::GetReceivedClientCert>("GetReceivedClientCert(index)", "One of those certificates; the client's own is the first."),

    selectedAction<&ClsSocket::ReceiveBytes>("ReceiveBytes()", "Waits for bytes and returns those that have come."),
    selectedAction<&ClsSocket::ReceiveBd>("ReceiveBd(binData)", "Waits for bytes and appends those that have come."),
    selectedAction<&ClsSocket::ReceiveBytesENC>("ReceiveBytesENC(encoding)", "Like ReceiveBytes, in an encoding such as \"hex\" or \"base64\"."),
    selectedAction<&ClsSocket::ReceiveBytesToFile>("ReceiveBytesToFile(path)", "Waits for bytes and appends those that have come to a file."),
    selectedAction<&ClsSocket::ReceiveBytesN>("ReceiveBytesN(numBytes)", "Receives exactly so many bytes; after a failure, those that did come."),
    selectedAction<&ClsSocket::ReceiveBdN>("ReceiveBdN(numBytes, binData)", "Appends exactly so many bytes."),
    selectedAction<&ClsSocket::ReceiveNBytesENC>("ReceiveNBytesENC(numBytes, encoding)", "Like ReceiveBytesN, in an encoding."),
    selectedAction<&ClsSocket::ReceiveUntilByte>("ReceiveUntilByte(byte)", "Receives up to and including a byte."),
    selectedAction<&ClsSocket::ReceiveUntilByteBd>("ReceiveUntilByteBd(byte, binData)", "Appends up to and including a byte."),
    selectedAction<&ClsSocket::ReceiveByte>("ReceiveByte(unsigned)", "Receives one byte into ReceivedInt."),
    selectedAction<&ClsSocket::ReceiveInt16>("ReceiveInt16(bigEndian, unsigned)", "Receives two bytes into ReceivedInt."),
    selectedAction<&ClsSocket::ReceiveInt32>("ReceiveInt32(bigEndian)", "Receives four bytes into ReceivedInt."),
    selectedQuery<&ClsSocket::ReceiveCount>("ReceiveCount()", "Receives what SendCount sent; -1 on failure."),
    selectedAction<&ClsSocket::ReceiveString>("ReceiveString()", "Waits for text and returns what has come."),
    selectedAction<&ClsSocket::ReceiveSb>("ReceiveSb(stringBuilder)", "Waits for text and appends what has come."),
    selectedAction<&ClsSocket::ReceiveStringMaxN>("ReceiveStringMaxN(maxBytes)", "Receives text of at most so many bytes."),
    selectedAction<&ClsSocket::ReceiveStringUntilByte>("ReceiveStringUntilByte(byte)", "Receives the text before a byte, which is dropped."),
    selectedAction<&ClsSocket::ReceiveUntilMatch>("ReceiveUntilMatch(match)", "Receives text up to and including the match."),
    selectedAction<&ClsSocket::ReceiveToCRLF>("ReceiveToCRLF()", "Receives a line with its CRLF."),
    selectedField<&ClsSocket::ReceivedInt>("ReceivedInt", "What ReceiveByte, ReceiveInt16 or ReceiveInt32 last received.").withoutLock(),
    selectedProperty<&ClsSocket::get_ReceivedCount, &ClsSocket::put_ReceivedCount>("ReceivedCount", "The bytes received on the connection so far."),

    selectedAction<&ClsSocket::SendBytes>("SendBytes(data)", "Sends bytes."),
    selectedAction<&ClsSocket::SendBd>("SendBd(binData, offset, numBytes)", "Sends part of a BinData; a count of 0 means to its end."),
    selectedQuery<&ClsSocket::SendBytesENC>("SendBytesENC(encodedBytes, encoding)", "Decodes the text and sends the bytes."),
    selectedAction<&ClsSocket::SendString>("SendString(text)", "Sends text in StringCharset."),
    selectedAction<&ClsSocket::SendSb>("SendSb(stringBuilder)", "Sends a builder's text in StringCharset."),
    selectedAction<&ClsSocket::SendByte>("SendByte(value)", "Sends the low byte of a number."),
    selectedAction<&ClsSocket::SendInt16>("SendInt16(value, bigEndian)", "Sends the low two bytes of a number."),
    selectedAction<&ClsSocket::SendInt32>("SendInt32(value, bigEndian)", "Sends a number as four bytes."),
    selectedAction<&ClsSocket::SendCount>("SendCount(count)", "Sends a number as four bytes, in the order that BigEndian chooses."),

    action<&ClsSocket::TakeSocket>("TakeSocket(socket)", "Moves the other object's connection into a new member of this one's set."),
    action<&ClsSocket::SelectForReading>("SelectForReading(timeoutMs)", "Waits until members of the set can be read, and returns how many, or -1. A limit of 0 only looks."),
    action<&ClsSocket::SelectForWriting>("SelectForWriting(timeoutMs)", "Waits until members of the set can be written, and returns how many, or -1."),
    property<&ClsSocket::get_NumSocketsInSet>("NumSocketsInSet", "The number of members of the set.").withoutLock(),
    selectorProperty<Selector::place>("SelectorIndex", "Passes calls on to this member of the set; -1 for none."),
    selectorProperty<Selector::readable>("SelectorReadIndex", "Passes calls on to this one of the members that SelectForReading found."),
    selectorProperty<Selector::writable>("SelectorWriteIndex", "Passes calls on to this one of the members that SelectForWriting found."),

    selectedQuery<&ClsSocket::PollDataAvailable>("PollDataAvailable()", "Whether bytes, or on a listener a connection, are waiting."),
    selectedQuery<&ClsSocket::CheckWriteable>("CheckWriteable(maxWaitMs)", "1 once there is room to send, 0 if there is none in time, -1 without a connection."),
    selectedAction<&ClsSocket::DnsLookup>("DnsLookup(hostname, maxWaitMs)", "The IPv4 address of a host."),
    query<&ClsSocket::DnsCacheClear>("DnsCacheClear()", "Forgets all cached host addresses."),
    action<&ClsSocket::SendWakeOnLan>("SendWakeOnLan(macAddress, port, broadcastAddress)", "Wakes the computer with this MAC address, given in hex."),
    action<&ClsSocket::SendWakeOnLan2>("SendWakeOnLan2(macAddress, port, broadcastAddress, password)", "The same with a SecureOn password in hex."),
    selectedAction<&ClsSocket::BuildHttpGetRequest>("BuildHttpGetRequest(url)", "The text of an HTTP request for a URL."),
    query<&ClsSocket::ResetPerf>("ResetPerf(rcvPerf)", "Restarts the measurement of the receive rate, or else of the send rate."),
    property<&ClsSocket::get_SendBytesPerSec>("SendBytesPerSec", "The send rate since connecting or ResetPerf."),
    property<&ClsSocket::get_RcvBytesPerSec>("RcvBytesPerSec", "The receive rate since connecting or ResetPerf."),
    query<&ClsSocket::StartTiming>("StartTiming()", "Starts the clock of ElapsedSeconds.").withoutLock(),
    selectedProperty<&ClsSocket::get_ElapsedSeconds>("ElapsedSeconds", "Whole seconds since StartTiming.").withoutLock(),
    property<&ClsSocket::get_MyIpAddress>("MyIpAddress", "The IPv4 address of this computer's name.").withoutLock(),

    selectedField<&ClsSocket::KeepSessionLog>("KeepSessionLog", "Whether sent and received bytes are recorded.").withoutLock(),
    selectedProperty<&ClsSocket::get_SessionLog>("SessionLog", "The recorded bytes."),
    selectedField<&ClsSocket::SessionLogEncoding>("SessionLogEncoding", "How SessionLog shows bytes: \"esc\" or \"hex\"."),
    selectedQuery<&ClsSocket::ClearSessionLog, false>("ClearSessionLog()", "Empties SessionLog.").withoutLock(),

    selectedProperty<&ClsSocket::get_MaxReadIdleMs, &ClsSocket::put_MaxReadIdleMs>("MaxReadIdleMs", "How long a receive or a handshake waits for a silent peer; 0 for hours."),
    selectedField<&ClsSocket::MaxSendIdleMs>("MaxSendIdleMs", "How long a send waits for a peer that takes nothing; 0 for hours.").withoutLock(),
    selectedField<&ClsSocket::SendPacketSize>("SendPacketSize", "The size of the pieces of a throttled send, from 1024 to 16800.").withoutLock(),
    selectedField<&ClsSocket::ReceivePacketSize>("ReceivePacketSize", "The most bytes that one read of unknown length takes from TCP.").withoutLock(),
    selectedProperty<&ClsSocket::get_StringCharset, &ClsSocket::put_StringCharset>("StringCharset", "The charset of text on the wire."),
    selectedField<&ClsSocket::BigEndian>("BigEndian", "The byte order of SendCount and ReceiveCount: true puts the LEAST significant byte first.").withoutLock(),
    selectedProperty<&ClsSocket::get_KeepAlive, &ClsSocket::put_KeepAlive>("KeepAlive", "Whether TCP probes an idle connection."),
    selectedProperty<&ClsSocket::get_TcpNoDelay, &ClsSocket::put_TcpNoDelay>("TcpNoDelay", "Whether small sends go out at once."),
    selectedField<&ClsSocket::SoReuseAddr>("SoReuseAddr", "Whether a listener may take a port on which old connections linger.").withoutLock(),
    selectedField<&ClsSocket::Ssl>("Ssl", "Whether accepted connections start with a TLS handshake.").withoutLock(),
    selectedField<&ClsSocket::UserData>("UserData", "Free text for the application."),
    field<&ClsSocket::HttpProxyForHttp>("HttpProxyForHttp", "Whether a connection without TLS goes to the HTTP proxy itself instead of through a tunnel."),
    field<&ClsSocket::PreferIpv6>("ListenIpv6", "Whether a listener is for IPv6. The same setting as PreferIpv6."),
    preferIpv6Member(),
    clientIpAddressMember(),
    clientPortMember(),
    reaching(nullptr, kOnSelected<&ClsSocket::put_BandwidthThrottleUp>, bandwidthThrottleUpMember()),
    reaching(nullptr, kOnSelected<&ClsSocket::put_BandwidthThrottleDown>, bandwidthThrottleDownMember()),

    selectedResult<&ClsSocket::ObjectId>("ObjectId", "A number that no other Socket has."),
    selectedResult<&ClsSocket::LastMethodFailed>("LastMethodFailed", "Whether the last connect, listen, accept, send, receive or lookup failed."),
    connectFailReasonMember(),
    selectedResult<&ClsSocket::AcceptFailReason>("AcceptFailReason", "Why the last accept failed: as ReceiveFailReason, or 20 for not listening."),
    selectedResult<&ClsSocket::ReceiveFailReason>("ReceiveFailReason", "Why the last receive failed: 2 no connection, 3 other, 4 bad argument, 5 timeout, 6 aborted, 7 reset, 8 aborted locally, 9 socket error, 10 closed, 12 busy."),
    selectedResult<&ClsSocket::SendFailReason>("SendFailReason", "Why the last send failed: as ReceiveFailReason, or 11 for text that gave no bytes."),
    selectedProperty<&ClsSocket::get_LastErrorText>("LastErrorText", "The log of the last method call, whether it failed or not."),
    selectedProperty<&ClsSocket::get_LastErrorXml>("LastErrorXml", "The log of the last method call as XML."),
    selectedProperty<&ClsSocket::get_LastErrorHtml>("LastErrorHtml", "The log of the last method call as HTML."),
    selectedAction<&ClsSocket::SaveLastError>("SaveLastError(path)", "Writes LastErrorXml to a file."),
    selectedProperty<&ClsSocket::get_VerboseLogging, &ClsSocket::put_VerboseLogging>("VerboseLogging", "Whether the log has extra detail and timings."),
    selectedProperty<&ClsSocket::get_DebugLogFilePath, &ClsSocket::put_DebugLogFilePath>("DebugLogFilePath", "A file to which each log line is appended as it is written."),
});

}  // namespace vantrel
