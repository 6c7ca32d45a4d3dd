// MIME, HTTP responses, and the challenges that a server may send.
#include "api/fs/cls_stream.h"
#include "api/http/cls_url.h"
#include "api/mime/cls_mime.h"
#include "api/rest/cls_rest.h"
#include "api/rest/cls_websocket.h"
#include "api/text/cls_bin_data.h"
#include "compress/stream_codec.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "mail/smtp_pop3/pop3.h"
#include "net/auth/http_digest.h"
#include "net/auth/ntlm.h"
#include "net/connection/reply_reader.h"
#include "net/http/cookie.h"
#include "net/http/response_body.h"
#include "net/http/response_header.h"
#include "net/http/response_reader.h"
#include "net/socket/byte_stream.h"
#include "net/socket/socket_params.h"
#include "net/socket/vantrel_socket.h"
#include "net/url/url.h"

namespace vantrel::fuzz {

namespace {

void readPart(ClsMime& part) {
    std::string value;
    ignore(part.GetBodyDecoded(), part.get_Filename(), part.GetHeaderField("Subject", value));
    ignore(part.GetHeaderFieldAttribute("Content-Type", "name", value));
}

void mime(ByteView input, LogBase& log) {
    const auto message = makeRef<ClsMime>();
    // A leading '<' sends the input to the XML loader, and anything else goes to the MIME parser.
    // The entry ends when the chosen one refuses the input.
    if (asText(input).starts_with('<') ? !message->LoadXml(asText(input)) : !message->LoadMimeBytes(input)) return;
    readPart(*message);
    // With three parts this asks for index 2, and with no parts for index -1. A null result is
    // skipped.
    if (const Ref<ClsMime> last = message->GetPart(message->get_NumParts() - 1)) readPart(*last);
    // The message is written out here as it was parsed, before the unwrapping and the 8-bit
    // conversion below change it. GetMimeBytes at the end covers the changed state.
    ignore(message->GetMime(), message->GetXml(), message->GetStructure("text"));
    // The fixture identity has to be in the message's certificate source before UnwrapSecurity
    // runs, or a message encrypted to it would find no key.
    ignore(message->systemCerts().addCertificate(rsaIdentity(), log));
    ignore(message->UnwrapSecurity());
    message->Convert8Bit();
    ignore(message->GetMimeBytes());
}

void readFields(const HttpResult& result, LogBase& log) {
    const HttpResponseHeader& header = result.responseHeader;
    ignore(header.getHeaderWithStatusLine(0, log), header.getProxyAuthMethod());
    // The cookies are read as if example.com had set them, then matched against a subdomain and a
    // nested path, so that both the domain and the path rules come into play.
    for (const _vnCookie& cookie : getCookies(header.fields, "example.com")) {
        ignore(cookie.isExpired(), cookie.cookieMatches("www.example.com", "/a/b"));
    }
    // The fixed base URL gives a relative Location something to resolve against. The result of the
    // parse inside is ignored, so getBaseDomain also sees the host that a failed parse leaves
    // behind.
    if (const auto location = result.getRedirectUrl("https://example.com/a/b?c", log)) {
        UrlObject url;
        ignore(url.urlObject_loadUrl(*location, log));
        ignore(VantrelUrl::normalizeUrl(*location), VantrelUrl::getBaseDomain(url.host));
    }
    std::string answer;
    ignore(
        calcDigestAuthHeader({"user", kPassword, "GET", "/"}, header.fields.valueOf("WWW-Authenticate"), answer, log));
}

/// The size of the segments, and all that the server sends.
void httpResponse(ByteView input, LogBase& log) {
    RecordedReplies server{ByteReader(input)};
    ProgressMonitor progress;
    SocketParams params(progress);
    HttpResponseReader reader(server, 0, params, log);
    HttpResult result;
    HttpResponseHeader& header = result.responseHeader;
    // The header is filled in place inside result, which is why readFields can take the whole
    // result afterwards. Without a final header there is no body to frame, so the entry stops.
    if (!reader.readFinalHeader(header)) return;
    readFields(result, log);

    DataBuffer body;
    LimitedOutput output;
    // Error responses write their body to a LimitedOutput and all others to a DataBuffer, so the
    // status in the input decides which form of readResponseBody runs.
    if (header.isError()) return ignore(reader.readResponseBody(header, output, {.countsProgress = true}));
    if (!reader.readResponseBody(header, body, {})) return;
    // Decompression has to come before the charset conversion, which needs the plain text.
    // kOutputLimit bounds a small body that would expand to a huge one.
    ignore(checkUngzipResponse(body, header, kOutputLimit, progress, log));
    ignore(convertResponseBodyToUtf8(body, header, log));
}

void ntlm(ByteView input, LogBase& log) {
    NtlmEngine engine = NtlmEngine::forLogon("domain", "user", kPassword);
    // The raw input is put into the engine's own text encoding first, so that its bytes reach the
    // message parsers instead of being turned away as badly encoded text.
    const std::string message = engine.encode(input);
    std::string answer;
    ignore(engine.parseType3Msg(message, log));
    ignore(engine.genType2Msg(message, answer, log));
    // The same message now stands in for the server's challenge. One engine serves both passes, so
    // the version must be set before each call.
    for (const int version : {1, 2}) {
        engine.ntlmVersion = version;
        ignore(engine.genType3(message, answer, log));
    }
}

/// The size of the segments, and the replies of an SMTP or POP3 server: numbered replies, then a message up to its
/// terminating dot. The text is also read as a POP3 LIST listing.
void mailReplies(ByteView input, LogBase& log) {
    RecordedReplies server{ByteReader(input)};
    ProgressMonitor progress;
    SocketParams params(progress);
    ReplyReader reader(server, params, log);
    // The work is done in the condition, so the body is empty. The loop ends at the first reply
    // that cannot be read, and after 20 at the latest, so that a long run of short replies stays
    // bounded.
    for (int replies = 0; replies < 20 && reader.readReply(1000); ++replies) {
    }
    DataBuffer message;
    // This reads on from where the reply loop stopped, through the same reader.
    ignore(reader.readUntil("\r\n.\r\n", message, 1 << 20, 1000));
    Pop3 pop3;
    // The listing is parsed from the whole input again, including the part that the recorded
    // server has already used, so it does not depend on how the replies above went.
    pop3.parseListAllResponse(asText(input), log);
    ignore(pop3.getMsgSizeByNum(1), pop3.getTotalSizeOfRange(0, 100, 0));
}

/// An option byte (the segment size, and which reader), then the answer to a request.
void restResponse(ByteView input, LogBase&) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    const auto connection = makeRef<Socket2>();
    // The low two bits choose the body reader below and the upper six set the segment size, from 1
    // to 64; adding one keeps it from being zero. For example, 14 gives segments of 4 and reader
    // 2, the stream. The option byte must already be consumed when rest() is called.
    connection->useTunnelStream(std::make_shared<RecordedStream>(in.rest(), (options >> 2) + 1));
    const auto rest = makeRef<ClsRest>();
    rest->IdleTimeoutMs = 1;
    rest->adoptConnection(connection);
    // The header must be read before any of the body readers. A negative result means that there
    // is none, and the entry ends.
    if (rest->ReadResponseHeader() < 0) return;
    std::string text;
    DataBuffer bytes;
    switch (options & 3) {
        case 0: ignore(rest->ReadRespBodyString(text)); break;
        case 1: ignore(rest->ReadRespBodyBinary(bytes)); break;
        case 2: {
            const auto stream = makeRef<ClsStream>();
            ignore(rest->ReadRespBodyStream(*stream, true), stream->get_EndOfStream());
            break;
        }
        default: {
            // The answer to an upgrade, and the frames after it.
            const auto ws = makeRef<ClsWebSocket>();
            ws->IdleTimeoutMs = 1;
            ws->CloseAutoRespond = false;
            if (!ws->UseConnection(*rest)) return;
            const auto data = makeRef<ClsBinData>();
            // The frame count is capped at 100, since a short input can hold many tiny frames. The
            // same data object receives the payload of each frame.
            for (int frame = 0; frame < 100 && ws->ReadFrame(); ++frame) ignore(ws->GetFrameDataBd(*data));
        }
    }
    ignore(rest->get_ResponseHeader(), rest->RedirectUrl(), text, bytes);
}

}  // namespace

Entries messageEntries() {
    return {{"mime", mime},
            {"http_response", httpResponse},
            {"ntlm", ntlm},
            {"mail_replies", mailReplies},
            {"rest_response", restResponse}};
}

}  // namespace vantrel::fuzz
