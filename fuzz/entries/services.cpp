// What web services and mail servers send beside their protocol's framing: WebSocket frames, server-sent and Firebase
// events, SASL challenges, URLs, S3 error documents, and the JSON of keys and service accounts.
#include "api/json/cls_json_object.h"
#include "api/net/cls_socket.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pubkey/cls_private_key.h"
#include "api/rest/cls_auth_google.h"
#include "api/text/cls_string_builder.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "net/auth/sasl.h"
#include "net/aws/s3_messages.h"
#include "net/rest/server_event.h"
#include "net/rest/ws_frame.h"
#include "net/url/url.h"

namespace vantrel::fuzz {

namespace {

/// Frames one after another, each unmasked in place as a server unmasks what a client sends.
void wsFrames(ByteView input, LogBase&) {
    std::vector<uint8_t> bytes(input.begin(), input.end());
    MutableByteView rest(bytes);
    while (const auto header = parseWsFrameHeader(rest)) {
        ignore(wsOpcodeName(header->opcode), isKnownWsOpcode(header->opcode));
        const size_t available = rest.size() - header->size;
        const size_t payload =
            header->payloadLength < available ? static_cast<size_t>(header->payloadLength) : available;
        if (header->masked) maskWsPayload(rest.subspan(header->size, payload), header->key, header->size % 8);
        rest = rest.subspan(header->size + payload);
    }
}

/// An event stream, cut at blank lines; each event is also applied to a Firebase copy as "put" or "patch".
void serverEvents(ByteView input, LogBase&) {
    const auto copy = makeRef<ClsJsonObject>();
    ignore(copy->Load(R"({"a":{"b":[1,2,{"c":"d"}]},"e":"f"})"));
    std::string_view text = asText(input);
    while (!text.empty()) {
        const size_t end = text.find("\n\n");
        const std::string_view block = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
        const ServerEvent event = parseServerEvent(block);
        ignore(withCrlfLineEnds(block));
        ignore(copy->FirebaseApplyEvent(event.name, event.data));
        ignore(copy->FirebasePut(event.lastEventId, event.data), copy->FirebasePatch(event.name, event.data));
    }
    ignore(copy->Emit());
}

/// A challenge of CRAM-MD5, then the same bytes as one of DIGEST-MD5 still in base64.
void saslChallenge(ByteView input, LogBase& log) {
    ignore(cramMd5Response("user", kPassword, input));
    ignore(digestMd5_calc({.userName = "user", .password = kPassword, .clientNonce = "OA6MG9tEQGm2hh"}, asText(input),
                          log));
    ignore(digestMd5_calc({.userName = "user", .password = kPassword, .method = "AUTHENTICATE", .service = "smtp"},
                          asText(input), log));
}

/// A URL, and a link found on its page.
void url(ByteView input, LogBase& log) {
    std::string_view text = asText(input);
    const size_t space = text.find(' ');
    const std::string_view link = space == std::string_view::npos ? "../a/./b?c#d" : text.substr(space + 1);
    text = text.substr(0, space);
    UrlObject parsed;
    if (parsed.urlObject_loadUrl(text, log)) ignore(parsed.getPathWithQuery(), parsed.bracketedHost());
    ignore(VantrelUrl::crackUrl(text), VantrelUrl::normalizeUrl(text), VantrelUrl::getUrlWithoutQuery(text));
    ignore(VantrelUrl::buildAbsoluteUrl(text, link), VantrelUrl::joinUrlPath(parsed.path, link));
    ignore(VantrelUrl::getBaseDomain(parsed.host), VantrelUrl::hostHasNoLetters(parsed.host));
    std::string dotted(text);
    VantrelUrl::removeDotSegments(dotted);
}

void s3Error(ByteView input, LogBase& log) {
    ignore(s3ClockSkew(asText(input), log));
}

/// A set of JSON web keys, loaded into a key store and written out again; its first key also on its own.
void jwkSet(ByteView input, LogBase&) {
    const auto set = makeRef<ClsJsonObject>();
    if (!set->Load(asText(input))) return;
    const auto store = makeRef<ClsJavaKeyStore>();
    const auto out = makeRef<ClsStringBuilder>();
    if (store->LoadJwkSet(kPassword, *set)) ignore(store->ToJwkSet(kPassword, *out));
    const auto first = set->ObjectOf("keys[0]");
    const auto key = makeRef<ClsPrivateKey>();
    std::string jwk;
    if (first && key->LoadJwk(first->Emit())) ignore(key->GetJwk(jwk));
}

/// The JSON key of a service account: its private key signs an assertion, which no connection takes.
void serviceAccount(ByteView input, LogBase&) {
    const auto google = makeRef<ClsAuthGoogle>();
    google->JsonKey = XBurnAfterUsing(asText(input));
    google->Scope = "https://www.googleapis.com/auth/cloud-platform";
    ignore(google->ObtainAccessToken(*makeRef<ClsSocket>()));
}

}  // namespace

Entries serviceEntries() {
    return {{"ws_frames", wsFrames},
            {"server_events", serverEvents},
            {"sasl_challenge", saslChallenge},
            {"url", url},
            {"s3_error", s3Error},
            {"jwk_set", jwkSet},
            {"service_account", serviceAccount}};
}

}  // namespace vantrel::fuzz
