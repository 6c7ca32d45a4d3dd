/*
 * Tests DKIM and DomainKeys handling from the text level up: finding header fields and tags,
 * canonical forms and body hashes, then signing and verifying whole messages. Small wrappers
 * return strings, so that a failed search reads "(none)" in a comparison. Verification needs a
 * public key, which comes either from the object's own store or from DNS; the tests replace DNS
 * with a loopback socket that answers one query, or with a port where nobody listens. The last two
 * tests share one signed sample, built at its first use, and the final one damages copies of it at
 * random.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <random>

#include "api/mail/cls_dkim.h"
#include "core/base64.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/rsa/rsa.h"
#include "mail/dkim/canonical_forms.h"
#include "mail/dkim/header_fields.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_handle.h"

namespace vantrel {
namespace {

using namespace std::literals;

std::string rawField(bool firstOnly, std::string_view text, std::string_view name) {
    std::string out;
    return getRawHeaderField(firstOnly, text, name, out) ? out : "(none)";
}

std::string tag(std::string_view tags, std::string_view name) {
    std::string out;
    return getTagValue(tags, name, out) ? out : "(none)";
}

std::string relaxedField(std::string field) {
    relaxHeaderField(field);
    return field;
}

std::string relaxed(std::string_view body) {
    std::string out;
    relaxBody(body, out);
    return out;
}

TEST(DkimHeaderFields, AreFoundAndCopiedExactlyAsWritten) {
    const std::string text =
        "Received: upper\r\nSubject:  two spaces\r\nReceived: lower\r\n folded\r\nSubject : not found\r\n\r\n"
        "DKIM-Signature: in the body\r\n";
    EXPECT_EQ(rawField(false, text, "subject"), "Subject:  two spaces\r\n");
    // Without firstOnly the lowest field of that name is returned, together with its folded line.
    // DKIM also takes repeated fields from the bottom up.
    EXPECT_EQ(rawField(false, text, "Received"), "Received: lower\r\n folded\r\n");
    EXPECT_EQ(rawField(true, text, "Received"), "Received: upper\r\n");
    EXPECT_EQ(rawField(false, text, "DKIM-Signature"), "(none)");
    EXPECT_EQ(rawField(false, "Subject: x", "Subject"), "Subject: x") << "no separator: the field at the start";
    // Counting stops at the empty line, so the field in the body is not seen.
    EXPECT_EQ(countHeaderFields(text, "DKIM-Signature"), 0);
    EXPECT_EQ(countHeaderFields(text, "received"), 2);
    std::string value;
    // The index counts from 0 at the top. The space after the colon is dropped, while the fold and
    // the final CRLF stay.
    EXPECT_TRUE(getNthHeaderFieldValue(1, text, "Received", value));
    EXPECT_EQ(value, "lower\r\n folded\r\n");
    value.clear();
    EXPECT_TRUE(findHeaderFieldValue(text, "DKIM-Signature", value)) << "this one searches the body too";
    EXPECT_EQ(value, "in the body\r\n");
    std::string names;
    EXPECT_TRUE(getHeaderFieldNames(text, names));
    // Names are copied as written, so the last one keeps the space before its colon. The folded
    // line adds no name.
    EXPECT_EQ(names, "Received:Subject:Received:Subject ");
    // Without an empty line after the header there is no list of names, even though a field is
    // present.
    EXPECT_FALSE(getHeaderFieldNames("A: b\r\n", names));
}

TEST(DkimHeaderFields, AnIndexFindsWhatASearchPerNameFinds) {
    // Mixed case, an empty name and a name that never occurs are included, as the index has to
    // agree with the single search on misses as well.
    const std::vector<std::string> names{"from", "TO", "subject", "x-tag", "received", "", "missing"};
    // The texts cover repeated names, a space before the colon, a line without a colon, a folded
    // line that looks like a field, a missing separator and empty input.
    const std::string_view texts[] = {
        "From: a\r\nto: b\r\nSubject :x\r\nX-Tag: 1\r\n\tmore\r\nsubject: y\r\nX-TAG:2\r\n\r\nFrom: body\r\n",
        "Received: one\r\nno colon here\r\nReceived: two\r\n  from: folded\r\n\r\n",
        "From: only the first line counts without a separator\r\nTo: b\r\n",
        "x-tag",
        "",
    };
    for (const std::string_view text : texts) {
        const HeaderFieldIndex index(text, names);
        for (const std::string& name : names) EXPECT_EQ(index.of(name), rawHeaderFields(text, name)) << text << name;
    }
}

TEST(DkimHeaderFields, ReadTagLists) {
    const std::string_view tags = "a=1; b=\"x;y\"; c=3\r\n";
    // A semicolon inside quotes does not end the value, and the quotes are removed.
    EXPECT_EQ(tag(tags, "b"), "x;y");
    // Tag names match in any case. The last value runs to the end of the text, so the CRLF belongs
    // to it.
    EXPECT_EQ(tag(tags, "C"), "3\r\n");
    EXPECT_EQ(tag(tags, "d"), "(none)");
    // The search for b must not stop at bh, and the fold in front of the value is skipped.
    EXPECT_EQ(tag("v=1; bh=abc=; b=\r\n\tdef", "b"), "def");
    std::string trimmedValue;
    EXPECT_TRUE(getTrimmedTagValue("s=s1 ;", "s", trimmedValue));
    EXPECT_EQ(trimmedValue, "s1");
}

TEST(DkimHeaderFields, FindTheBodyAfterTheHeader) {
    DataBuffer body;
    EXPECT_TRUE(getBodyAfterHeader(asBytes("A: b\r\n\r\nbody"sv), body));
    EXPECT_EQ(body.text(), "body");
    EXPECT_FALSE(getBodyAfterHeader(asBytes("A: b\r\n\r\n"sv), body)) << "nothing follows the separator";
    // The sv suffix keeps the length of the literal; as a plain C string it would end at the NUL
    // and never reach the separator.
    EXPECT_FALSE(getBodyAfterHeader(asBytes("A: \0b\r\n\r\nbody"sv), body)) << "a NUL before the separator";
}

TEST(DkimCanonicalForms, RelaxHeaderFieldsAndBodies) {
    // The name becomes lower case, the blanks around the colon go, and each run of blanks or fold
    // inside the value shrinks to one space.
    EXPECT_EQ(relaxedField("Subject :\tHello   World \r\n\tagain\r\n"), "subject:Hello World again\r\n");
    // The input ends without a CRLF, and the relaxed field still gets one.
    EXPECT_EQ(relaxedField("DKIM-Signature: v=1;\r\n\tb="), "dkim-signature:v=1; b=\r\n");
    EXPECT_EQ(relaxed("line \t one  \r\n\r\n\r\n"), "line one\r\n");
    // Blanks at the start of a line shrink to one space, whereas those at its end vanish.
    EXPECT_EQ(relaxed("   x\r\n"), " x\r\n");
    EXPECT_EQ(relaxed("\r\n"), "");
    // A line of blanks becomes empty first and is then removed with the other empty lines at the
    // end.
    EXPECT_EQ(relaxed(" \t\r\n\r\n"), "");
    EXPECT_EQ(relaxed("a\nb\n\r\n\r\n"), "a\nb\n\r\n") << "bare LF lines stay, and one CRLF after them";
    EXPECT_EQ(relaxed("a\0 \0b\r\n"s), "a\0 \0b\r\n"s) << "NUL bytes are part of the body";
    // The result counts characters: the two CRLF pairs after the one that ends the line "x" make
    // 4. A body that is a single CRLF gives 0.
    EXPECT_EQ(countTrailingEmptyLines("x\r\n\r\n\r\n"), 4u);
    EXPECT_EQ(countTrailingEmptyLines("\r\n"), 0u);
}

TEST(DkimCanonicalForms, HashTheBodyUpToItsLimit) {
    LogNull log;
    const auto hashOf = [&](std::string_view message, bool relaxedForm, uint64_t limit) {
        BodyHash hash;
        EXPECT_TRUE(computeBodyHash(message, relaxedForm, HashId::Sha256, limit, hash, log));
        return hash;
    };
    const BodyHash five = hashOf("A: b\r\n\r\nHello world\r\n", false, 5);
    EXPECT_EQ(five.base64, toBase64(_vnHash::hashBytes(asBytes("Hello"sv), HashId::Sha256)));
    // The length is that of the whole canonical body, 11 characters and a CRLF, although only 5
    // bytes were hashed.
    EXPECT_EQ(five.canonicalLength, 13u);
    EXPECT_EQ(hashOf("A: b\r\n\r\nHello world\r\n", false, 500).base64,
              toBase64(_vnHash::hashBytes(asBytes("Hello world\r\n"sv), HashId::Sha256)));
    // The simple form of an empty body is one CRLF, and a limit of 0 does not cut it off. The
    // relaxed form of the same body has length 0.
    EXPECT_EQ(hashOf("A: b\r\n\r\n", false, 0).base64, toBase64(_vnHash::hashBytes(asBytes("\r\n"sv), HashId::Sha256)));
    EXPECT_EQ(hashOf("A: b\r\n\r\n", true, 0).canonicalLength, 0u);
    BodyHash none;
    // A message without the empty line after its header is refused, unlike one whose body is
    // empty.
    EXPECT_FALSE(computeBodyHash("A: b\r\n", true, HashId::Sha256, 0, none, log));
}

/// Answers one TXT query with `record`, on a name server of its own.
template <class Ask>
auto withTxtRecord(const std::string& record, Ask ask) {
    // The ask callable must send a query, because recvfrom below waits for one, and only the first
    // query gets an answer.
    const SocketHandle server(socket(AF_INET, SOCK_DGRAM, 0));
    SocketAddress address(Ipv4Address{127, 0, 0, 1});
    socklen_t size = address.size();
    EXPECT_EQ(bind(server.descriptor(), address.data(), size), 0);
    // Reads back the port that the system chose in bind, so that the resolver can be pointed at
    // it.
    getsockname(server.descriptor(), address.data(), &size);
    // The look-up blocks until it is answered, so it runs on a thread of its own while this one
    // plays the server. The socket is already bound, so an early query waits in its queue.
    auto answer = std::async(std::launch::async, ask, DnsRecords({"127.0.0.1", address.port()}));

    std::string message(512, '\0');
    message.resize(recvfrom(server.descriptor(), message.data(), message.size(), 0, address.data(), &size));
    // The question follows the 12-byte DNS header: the name up to its zero byte, then two bytes
    // each for type and class. For s1._domainkey.example.com the zero byte is at offset 38, which
    // gives 38 + 5 - 12 = 31 bytes.
    const std::string question = message.substr(12, message.find('\0', 12) + 5 - 12);
    // Cuts off whatever the query carries after its question, since the new counts announce no
    // further records.
    message.resize(12 + question.size());
    // The query's id in bytes 0 and 1 must stay, as it ties the answer to the query. The new flags
    // mark a response without error, and the counts say one question and one answer.
    message.replace(2, 10, "\x81\x80\0\1\0\1\0\0\0\0"s);
    // C0 0C points back to the name at offset 12; type and class are repeated from the question,
    // followed by a lifetime of one second. The high byte of the data length is fixed at zero, so
    // the record's size plus its own length byte must fit in one byte.
    message += "\xC0\x0C" + question.substr(question.size() - 4) + "\0\0\0\1\0"s +
               static_cast<char>(record.size() + 1) + static_cast<char>(record.size()) + record;
    sendto(server.descriptor(), message.data(), message.size(), 0, address.data(), size);
    // Waits for the look-up to finish and passes on its result together with the question it sent.
    return std::make_pair(answer.get(), question);
}

TEST(DkimKeysFromDns, AreFetchedForOneVerificationOrStoredByPrefetching) {
    LogNull log;
    _vnPublicKey key;
    ASSERT_TRUE(key.adopt(Rsa2::make_key(128, 65537, log)));
    const std::string record = "v=DKIM1; k=rsa; p=" + toBase64(key.toSubjectPublicKeyInfo(log)->view());
    // A TXT string has a one-byte length, and the answer holds just one string. A 1024-bit key
    // gives 18 + 216 = 234 characters; the 392 of a 2048-bit key would not fit.
    ASSERT_LT(record.size(), 256u);

    Ref<ClsDkim> signing = makeRef<ClsDkim>();
    signing->dkim.domain = "example.com";
    signing->dkim.selector = "s1";
    ASSERT_TRUE(signing->LoadDkimPkBytes(key.toPrivKeyDer(KeyForm::Pkcs8, log)->view(), ""));
    DataBuffer message;
    ASSERT_TRUE(signing->AddDkimSignature(asBytes("From: a@example.com\r\n\r\nHi\r\n"sv), message));

    const auto [verified, question] = withTxtRecord(record, [&](DnsRecords dns) {
        const Ref<ClsDkim> checking = makeRef<ClsDkim>(std::move(dns));
        const bool ok = checking->VerifyDkimSignature(0, message.view());
        // The text is copied into a string because the object is gone once the lambda returns.
        return std::make_pair(ok, std::string(checking->get_VerifyInfo()));
    });
    EXPECT_TRUE(verified.first);
    // Labels as they are sent, each after its length. The escapes are octal, so \12 is the 10 of
    // "_domainkey".
    EXPECT_NE(question.find("\2s1\12_domainkey\7example\3com"), std::string::npos);
    // A key fetched during verification is reported in the info; the prefetched one below is not.
    EXPECT_NE(verified.second.find("\"selector\":\"s1\",\"publicKey\":\"MI"), std::string::npos) << verified.second;

    const auto [prefetched, unused] = withTxtRecord(record, [&](DnsRecords dns) {
        const Ref<ClsDkim> checking = makeRef<ClsDkim>(std::move(dns));
        // After the prefetch no further query is made: the one answer above is all there is.
        const bool ok =
            checking->PrefetchPublicKey(" s1 ", "example.com") && checking->VerifyDkimSignature(0, message.view());
        return std::make_pair(ok, std::string(checking->get_VerifyInfo()));
    });
    EXPECT_TRUE(prefetched.first);
    EXPECT_EQ(prefetched.second.find("publicKey"), std::string::npos);
}

/// A name server address on which nothing listens, so that every look-up fails at once and stays on this machine.
DnsRecords unanswered() {
    // The socket serves to find a free port number. Its handle goes out of scope at the return, so
    // later queries to that port find no listener.
    const SocketHandle probe(socket(AF_INET, SOCK_DGRAM, 0));
    SocketAddress address(Ipv4Address{127, 0, 0, 1});
    socklen_t size = address.size();
    EXPECT_EQ(bind(probe.descriptor(), address.data(), size), 0);
    getsockname(probe.descriptor(), address.data(), &size);
    return DnsRecords({"127.0.0.1", address.port()});
}

struct SignedSample {
    _vnPublicKey key;
    DataBuffer dkim;
    DataBuffer domainKey;
};

// Generates the key and both signatures once, at the first call. The tests share the result, so
// they work on copies of the messages.
const SignedSample& signedSample() {
    static const SignedSample sample = [] {
        LogNull log;
        SignedSample made;
        EXPECT_TRUE(made.key.adopt(Rsa2::make_key(128, 65537, log)));
        const Ref<ClsDkim> signing = makeRef<ClsDkim>();
        signing->dkim.domain = signing->domainKey.domain = "example.com";
        signing->dkim.selector = signing->domainKey.selector = "s1";
        // More than the body has in either canonical form: 13 bytes relaxed and 15 simple.
        signing->dkim.bodyLengthCount = 20;
        // A named buffer, because both load calls look at its bytes through a view.
        const DataBuffer der = *made.key.toPrivKeyDer(KeyForm::Pkcs8, log);
        EXPECT_TRUE(signing->LoadDkimPkBytes(der.view(), "") && signing->LoadDomainKeyPkBytes(der.view(), ""));
        const std::string_view message =
            "From: a@example.com\r\nTo: b@example.org\r\nSubject: Hi  there\r\n\r\nHello \t world\r\n\r\n";
        EXPECT_TRUE(signing->AddDkimSignature(asBytes(message), made.dkim));
        EXPECT_TRUE(signing->AddDomainKeySignature(asBytes(message), made.domainKey));
        return made;
    }();
    return sample;
}

TEST(DkimKeysFromDns, AKeyNotStoredIsLookedUpAndItsAbsenceNamed) {
    LogNull log;
    // With this server every DNS look-up fails, so a verification that succeeds here must have
    // used a stored key.
    const Ref<ClsDkim> checking = makeRef<ClsDkim>(unanswered());
    const DataBuffer publicKey = *signedSample().key.toSubjectPublicKeyInfo(log);
    // Stored under a domain of other case: not the one the signature names.
    ASSERT_TRUE(checking->LoadPublicKey("s1", "Example.com", publicKey.text()));
    EXPECT_FALSE(checking->VerifyDkimSignature(0, signedSample().dkim.view()));
    // Read before the next call on the object, so that the text belongs to the failed
    // verification. It must show both steps, the missed store and the failed look-up, and the name
    // that was asked for.
    const std::string errors = checking->get_LastErrorText();
    EXPECT_NE(errors.find("Pre-loaded public key not found"), std::string::npos);
    EXPECT_NE(errors.find("Failed to DNS lookup public key."), std::string::npos);
    EXPECT_NE(errors.find("s1._domainkey.example.com"), std::string::npos);
    EXPECT_FALSE(checking->PrefetchPublicKey("s1", "example.com"));
    ASSERT_TRUE(checking->LoadPublicKey("s1", "example.com", publicKey.text()));
    EXPECT_TRUE(checking->VerifyDkimSignature(0, signedSample().dkim.view()));
    // The key was loaded once and serves the DomainKeys signature as well as the DKIM one.
    EXPECT_TRUE(checking->VerifyDomainKeySignature(0, signedSample().domainKey.view()));
}

TEST(DkimHostileMessages, MutationsOfSignedMessagesFailCleanly) {
    LogNull log;
    const Ref<ClsDkim> checking = makeRef<ClsDkim>(unanswered());
    // With the right key stored, a mutation that leaves selector and domain intact gets past the
    // key search; others end at the failing look-up.
    ASSERT_TRUE(checking->LoadPublicKey("s1", "example.com", signedSample().key.toSubjectPublicKeyInfo(log)->text()));
    const std::vector<std::string> chunks = {"\r\n",
                                             "\r\n\r\n",
                                             ";",
                                             "=",
                                             "\0"s,
                                             " l=",
                                             " b=",
                                             "h=",
                                             "\"",
                                             "\r\n\t",
                                             "DKIM-Signature:",
                                             "DomainKey-Signature: d=x; b=",
                                             "\xff",
                                             "l=99999999999;",
                                             "d=example.org;",
                                             "a=rsa-sha1;"};
    // A fixed seed repeats the same sequence of choices in each run.
    std::mt19937 chooser(23);
    // The bound is included: below(2) picks among three cases and below(3) + 1 gives one to four
    // steps.
    const auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(chooser); };
    for (int round = 0; round < 600; ++round) {
        std::string mutated(round % 2 ? signedSample().dkim.text() : signedSample().domainKey.text());
        for (size_t steps = below(3) + 1; steps > 0; --steps) {
            // The position may equal the size. Insert and erase accept that, and erase also clips
            // a count that runs past the end, but overwriting a byte needs the check below.
            const size_t at = below(mutated.size());
            switch (below(2)) {
                case 0: mutated.insert(at, chunks[below(chunks.size() - 1)]); break;
                case 1: mutated.erase(at, below(40)); break;
                default:
                    if (at < mutated.size()) mutated[at] = static_cast<char>(below(255));
            }
        }
        // Index 1 asks for a second signature, which exists only if a mutation has added one, and
        // -1 is outside the range of indexes.
        for (const int index : {0, 1, -1}) {
            // Either outcome is fine; a failure must say why.
            if (!checking->VerifyDkimSignature(index, asBytes(mutated))) {
                EXPECT_NE(checking->get_LastErrorText().find("Failed."), std::string::npos);
            }
            if (!checking->VerifyDomainKeySignature(index, asBytes(mutated))) {
                EXPECT_NE(checking->get_LastErrorText().find("Failed."), std::string::npos);
            }
        }
        // Even for a damaged header the count must not turn into a negative error value.
        EXPECT_GE(checking->NumDkimSignatures(asBytes(mutated)), 0);
    }
}

}  // namespace
}  // namespace vantrel
