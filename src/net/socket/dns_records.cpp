/*
 * Asks a name server for MX or TXT records through the system's resolver library and takes the raw
 * answer apart. Each lookup goes through query(), where exchange() fetches the message and
 * collectRecords() finds the data of the records of the wanted type. That data stays inside the
 * message, so both travel together in an Answer. Failures are carried as status numbers until a
 * public method logs them and returns nullopt.
 */
#include "net/socket/dns_records.h"

#include <netdb.h>
#include <resolv.h>

#include <algorithm>
#include <cstring>

#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/socket/socket_address.h"

namespace vantrel {
namespace {

// The status numbers that the log gives as "dnsQueryError".
constexpr uint32_t kServerFailure = 9002;
constexpr uint32_t kNoSuchName = 9003;
constexpr uint32_t kNoRecords = 9501;
constexpr uint32_t kBadPacket = 9502;

// A status of 0 means success. The records are views, so the message must stay alive and unchanged
// while they are in use.
struct Answer {
    uint32_t status = 0;
    DataBuffer message;
    std::vector<ByteView> records;  ///< the data of those of the type asked for, inside the message
};

// Returns 0 with the answer in `message`, or a status number. A name server that is not a dotted
// IPv4 address gives kServerFailure without any query.
uint32_t exchange(const std::optional<HostAndPort>& nameServer, const std::string& name, int type,
                  DataBuffer& message) {
    // c_str() would end the name at the zero byte, and a different name would be asked for.
    if (containsChar(name, '\0')) return kNoSuchName;
    const std::optional<Ipv4Address> server = nameServer ? parseIpv4(nameServer->host) : std::nullopt;
    struct __res_state resolver = {};
    if ((nameServer && !server) || res_ninit(&resolver) != 0) return kServerFailure;
    if (server) {
        // This has to follow res_ninit, which fills the list from the system's configuration.
        // Overwriting the first entry and setting the count to 1 leaves the chosen server as the
        // only one asked.
        const SocketAddress address = SocketAddress(*server).withPort(nameServer->port);
        std::memcpy(&resolver.nsaddr_list[0], address.data(), address.size());
        resolver.nscount = 1;
    }
    // The buffer is extended to the largest possible message first and cut to the real size on
    // success.
    const int size = res_nquery(&resolver, name.c_str(), ns_c_in, type, message.extend(NS_MAXMSG).data(), NS_MAXMSG);
    const int error = resolver.res_h_errno;
    res_nclose(&resolver);
    if (size >= 0) {
        message.truncate(static_cast<size_t>(size));
        return 0;
    }
    if (error == NO_DATA) return kNoRecords;
    return error == HOST_NOT_FOUND ? kNoSuchName : kServerFailure;
}

// A name is a run of labels, each led by its length, and ends with a zero byte or a two-byte
// pointer to an earlier name. For 03 'w' 'w' 'w' C0 0C it reads 3, skips three bytes, reads C0,
// skips one more and returns, with all six bytes consumed. The pointer is not followed, since only
// the position after the name matters.
void skipName(ByteReader& in) {
    for (uint8_t length = in.u8(); length != 0; length = in.u8()) {
        const bool isPointer = (length & NS_CMPRSFLGS) != 0;
        in.skip(isPointer ? 1 : length);
        if (isPointer) return;
    }
}

/// RFC 1035 section 4.1.
bool collectRecords(Answer& answer, int type) {
    ByteReader in(answer.message);
    in.skip(4);  // id and flags
    const uint16_t questionCount = in.u16();
    const uint16_t answerCount = in.u16();
    in.skip(4);  // the counts of the other sections
    for (int i = 0; i < questionCount; ++i) {
        skipName(in);
        // The fixed part of a question is its type and class.
        in.skip(NS_QFIXEDSZ);
    }
    for (int i = 0; i < answerCount; ++i) {
        skipName(in);
        const uint16_t recordType = in.u16();
        in.skip(6);  // class and time to live
        const ByteView data = in.prefixed16();
        // An answer may also hold other types, such as the CNAME records that led to the name;
        // these are passed over.
        if (recordType == type) answer.records.push_back(data);
    }
    // Checked once at the end, so a message that breaks off anywhere is reported as kBadPacket by
    // query().
    return in.ok();
}

Answer query(const std::optional<HostAndPort>& nameServer, std::string_view name, int type) {
    Answer answer;
    answer.status = exchange(nameServer, std::string(name), type, answer.message);
    if (answer.status == 0 && !collectRecords(answer, type)) answer.status = kBadPacket;
    return answer;
}

void logFailure(std::string_view text, std::string_view domain, uint32_t status, LogBase& log) {
    log.LogError(text);
    log.LogData("domain", domain);
    log.LogHex("dnsQueryError", status);
}

std::optional<MailExchanger> readExchanger(ByteView record, ByteView message) {
    // The data starts with a two-byte preference, and at least one byte of name must follow.
    if (record.size() <= NS_INT16SZ) return std::nullopt;
    char host[NS_MAXDNAME];
    // The whole message is passed because a compressed name points to offsets from the message's
    // start. The result is the number of bytes the name takes up in the record itself, which must
    // not run past the record's end.
    const int used = dn_expand(message.data(), message.data() + message.size(), &record[NS_INT16SZ], host, sizeof host);
    if (used < 0 || static_cast<size_t>(used) > record.size() - NS_INT16SZ) return std::nullopt;
    return MailExchanger{loadBe16(record.data()), host};
}

/// Also of an address that is written as "Name <user@domain>" or "user@domain (Name)".
std::string_view domainOf(std::string_view emailOrDomain) {
    // "Name <user@domain>" is first cut to "<user@domain>", then to "domain>" after the last '@',
    // and then to "domain". For "user@domain (Name)" the cut at '(' leaves a blank, which the trim
    // removes. Without an '@' the whole input counts as the domain.
    std::string_view address = emailOrDomain;
    if (const size_t bracket = address.rfind('<'); bracket != std::string_view::npos) address.remove_prefix(bracket);
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos) return trimmed(emailOrDomain);
    const std::string_view domain = address.substr(at + 1);
    return trimmed(domain.substr(0, domain.find_first_of(">(,;")));
}

}  // namespace

std::optional<std::vector<MailExchanger>> DnsRecords::getAllMx(std::string_view emailOrDomain, LogBase& log) const {
    const std::string_view domain = domainOf(emailOrDomain);
    if (domain.empty()) return log.fail("Invalid email address, cannot parse domain.");
    Answer answer = query(nameServer_, domain, ns_t_mx);
    std::vector<MailExchanger> exchangers;
    for (const ByteView record : answer.records) {
        std::optional<MailExchanger> exchanger = readExchanger(record, answer.message);
        // One unreadable record fails the whole lookup, even when others were read.
        if (!exchanger) answer.status = kBadPacket;
        if (exchanger) exchangers.push_back(std::move(*exchanger));
    }
    if (answer.status != 0) {
        logFailure("Failed to lookup MX record", domain, answer.status, log);
        log.LogData("emailOrDomain", emailOrDomain);
        return std::nullopt;
    }
    // Preferences 10, 5, 10 become 5, 10, 10, with the two tens in the order they arrived.
    std::ranges::stable_sort(exchangers, {}, &MailExchanger::preference);
    return exchangers;
}

std::optional<std::string> DnsRecords::getMxDomain(std::string_view emailOrDomain, LogBase& log) const {
    const std::optional<std::vector<MailExchanger>> exchangers = getAllMx(emailOrDomain, log);
    if (!exchangers) return std::nullopt;
    // An empty string means that the query worked but named no exchanger; nullopt means that it
    // failed.
    return exchangers->empty() ? std::string() : exchangers->front().host;
}

std::optional<std::string> DnsRecords::domainKeyDnsLookup(std::string_view name, LogBase& log) const {
    LogContextExitor context(log, "domainKeyDnsLookup");
    log.LogData("domain", name);
    Answer answer = query(nameServer_, name, ns_t_txt);
    std::string text;
    for (const ByteView record : answer.records) {
        // TXT data is a sequence of strings, each led by a length byte. A string holds at most 255
        // bytes, so a long key arrives in several pieces that must be joined.
        ByteReader in(record);
        while (in.ok() && !in.finished()) text += asText(in.prefixed8());
        if (!in.ok()) answer.status = kBadPacket;
    }
    if (answer.status != 0) {
        logFailure("Failed to lookup DKIM record", name, answer.status, log);
        if (answer.status == kNoRecords) log.LogError("No records found for DNS query.");
        return std::nullopt;
    }
    // An answer without any text also gives nullopt, but no error is logged for it.
    if (text.empty()) return std::nullopt;
    log.LogDataTrimmed("DnsText", text);
    return text;
}

}  // namespace vantrel
