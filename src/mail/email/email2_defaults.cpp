#include <atomic>

#include "core/ascii.h"
#include "core/format.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/vantrel_rand.h"
#include "crypto/uuid.h"
#include "mail/email/email2.h"
#include "platform/clock.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr size_t kMessageIdBytes = 20;
constexpr int kEmlCounterLimit = 999;

/// The computer name as it may stand on the right of an '@' in an identifier.
std::string identifierHost() {
    std::string host;
    for (const char c : getComputerName()) {
        const auto byte = static_cast<unsigned char>(c);
        const char low = static_cast<char>(byte & 0x7f);
        host += isAlnum(c) ? c : (byte >= 0x80 && isAlnum(low)) ? low : '0';
    }
    trim2(host);
    return host.empty() ? "unknown" : host;
}

std::string twoDigits(int value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

std::string hexLower(uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xf];
    return out;
}

}  // namespace

Email2Ptr Email2::createNewEmail(EmailCommonPtr common) {
    Email2Ptr email = createNewEmail2(std::move(common));
    LogNull quiet;
    email->header_.replaceOrAddField("MIME-Version", "1.0", quiet);
    email->setDateToNow(quiet);
    (void)email->generateMessageId(quiet);
    email->setContentType("text/plain", {}, {}, {}, 0, {}, {}, quiet);
    email->setTransferEncoding("7bit", quiet);
    email->header_.replaceOrAddField("X-Priority", "3 (Normal)", quiet);
    return email;
}

bool Email2::generateMessageId(LogBase& log) {
    DataBuffer bytes = VantrelRand::randomBytes(kMessageIdBytes);
    if (bytes.size() < kMessageIdBytes) bytes = VantrelRand::randomBytes(kMessageIdBytes);
    if (bytes.size() < kMessageIdBytes) {
        log.LogError("Failed to generate random bytes for email Message-ID");
        return false;
    }
    const auto allZero = [](const DataBuffer& data) {
        for (const uint8_t byte : data) {
            if (byte != 0) return false;
        }
        return true;
    };
    if (allZero(bytes)) bytes = VantrelRand::randomBytes(kMessageIdBytes);
    if (bytes.size() < kMessageIdBytes || allZero(bytes)) {
        log.LogError("Failed to generate random bytes for email Message-ID.");
        return false;
    }
    header_.replaceOrAddField("Message-ID", "<" + toHex(bytes.view()) + "@" + identifierHost() + ">", log);
    return true;
}

void Email2::generateContentId(LogBase& log) {
    const std::string id = "<CID-" + generateRandomUuid() + "@" + identifierHost() + ">";
    if (log.verbose()) log.LogData("generatedContentId", id);
    setContentId(id, log);
}

std::string Email2::makeEmlFilename(const VantrelSysTime& date) {
    static std::atomic<int> counter = 0;
    int number = counter.load();
    while (!counter.compare_exchange_weak(number, number >= kEmlCounterLimit ? 0 : number + 1)) {
    }
    std::string name = "e_" + std::to_string(date.year) + twoDigits(date.month) + twoDigits(date.day) + "_" +
                       twoDigits(date.hour) + twoDigits(date.minute) + twoDigits(date.second) + "_";
    name += hexLower(static_cast<uint32_t>(tickCountMs()) & 0xffffff, 6);
    name += hexLower(static_cast<uint32_t>(number), 3);
    name += toHex(VantrelRand::randomBytes(4).view());
    return name + ".eml";
}

uint32_t Email2::getMimeSizeEstimate() const {
    if (header_.hasField("VNZ-HeaderOnly")) {
        return static_cast<uint32_t>(parseUnsigned(header_.valueOf("VNZ-Size")).value_or(0));
    }
    size_t size = body_.size();
    if (equalsIgnoreCase(transferEncoding_, "base64")) {
        const size_t encoded = (4 * size + 8) / 3;
        size = encoded + 2 * encoded / 76 + 3;
    }
    size += header_.getEstimatedSize() + 4;
    const size_t boundary = contentType_.boundary.size();
    for (const Email2Ptr& part : parts_) size += boundary + 4 + part->getMimeSizeEstimate();
    if (!parts_.empty()) size += boundary + 6;
    return static_cast<uint32_t>(size);
}

uint32_t Email2::estimateSendSize() const {
    if (!common_) return 0;
    size_t size = 60 * header_.getNumFields() + body_.size();
    for (const Email2Ptr& part : parts_) size += part->estimateSendSize();
    if (common_->sendSigned) size += 2000;
    if (common_->sendEncrypted) size = size * 100 / 80;
    return static_cast<uint32_t>(size);
}

}  // namespace vantrel
