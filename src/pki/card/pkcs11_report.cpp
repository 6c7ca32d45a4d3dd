// The module, its slots, tokens and mechanisms as JSON.
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/json_object.h"
#include "pki/card/pkcs11_discovery.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_session.h"

namespace vantrel {
namespace {

constexpr ck::Ulong kMaxReportedSlots = 256;
constexpr ck::Ulong kMaxMechanisms = 512;

struct FlagName {
    ck::Ulong bit;
    std::string_view name;
};

constexpr FlagName kTokenFlags[] = {
    {0x00000001, "CKF_RNG"},
    {0x00000002, "CKF_WRITE_PROTECTED"},
    {0x00000004, "CKF_LOGIN_REQUIRED"},
    {0x00000008, "CKF_USER_PIN_INITIALIZED"},
    {0x00000020, "CKF_RESTORE_KEY_NOT_NEEDED"},
    {0x00000040, "CKF_CLOCK_ON_TOKEN"},
    {0x00000100, "CKF_PROTECTED_AUTHENTICATION_PATH"},
    {0x00000200, "CKF_DUAL_CRYPTO_OPERATIONS"},
    {0x00000400, "CKF_TOKEN_INITIALIZED"},
    {0x00000800, "CKF_SECONDARY_AUTHENTICATION"},
    {0x00010000, "CKF_USER_PIN_COUNT_LOW"},
    {0x00020000, "CKF_USER_PIN_FINAL_TRY"},
    {0x00040000, "CKF_USER_PIN_LOCKED"},
    {0x00080000, "CKF_USER_PIN_TO_BE_CHANGED"},
    {0x00100000, "CKF_SO_PIN_COUNT_LOW"},
    {0x00200000, "CKF_SO_PIN_FINAL_TRY"},
    {0x00400000, "CKF_SO_PIN_LOCKED"},
    {0x00800000, "CKF_SO_PIN_TO_BE_CHANGED"},
};

template <size_t N>
std::string textOf(const ck::Byte (&field)[N]) {
    return std::string(trimmed(std::string_view(reinterpret_cast<const char*>(field), N)));
}

// Counters are reported as the signed 32-bit numbers they always were: "unavailable" is -1.
int64_t counter(ck::Ulong value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void writeVersion(JsonObject& out, std::string_view path, ck::Version version) {
    out.updateInt(std::string(path) + ".major", version.major);
    out.updateInt(std::string(path) + ".minor", version.minor);
}

void writeSlot(JsonObject& out, ck::SlotId slot, const ck::SlotInfo& info) {
    out.updateInt("slot[i].id", static_cast<int64_t>(slot));
    out.updateString("slot[i].slotDescription", textOf(info.slotDescription));
    out.updateString("slot[i].manufacturerID", textOf(info.manufacturerId));
    out.updateBool("slot[i].tokenPresent", (info.flags & ck::kTokenPresent) != 0);
    out.updateBool("slot[i].removableDevice", (info.flags & ck::kRemovableDevice) != 0);
    out.updateBool("slot[i].hardwareSlot", (info.flags & ck::kHardwareSlot) != 0);
    writeVersion(out, "slot[i].hardwareVersion", info.hardwareVersion);
    writeVersion(out, "slot[i].firmwareVersion", info.firmwareVersion);
}

void writeToken(JsonObject& out, const ck::TokenInfo& info) {
    out.updateString("slot[i].token.label", textOf(info.label));
    out.updateString("slot[i].token.manufacturerID", textOf(info.manufacturerId));
    out.updateString("slot[i].token.model", textOf(info.model));
    out.updateString("slot[i].token.serialNumber", textOf(info.serialNumber));
    out.j = 0;
    for (const FlagName& flag : kTokenFlags) {
        if ((info.flags & flag.bit) == 0) continue;
        out.updateString("slot[i].token.flags[j]", flag.name);
        ++out.j;
    }
    const std::pair<std::string_view, ck::Ulong> counters[] = {
        {"maxSessionCount", info.maxSessionCount},
        {"sessionCount", info.sessionCount},
        {"maxRwSessionCount", info.maxRwSessionCount},
        {"rwSessionCount", info.rwSessionCount},
        {"maxPinLen", info.maxPinLen},
        {"minPinLen", info.minPinLen},
        {"totalPublicMemory", info.totalPublicMemory},
        {"freePublicMemory", info.freePublicMemory},
        {"totalPrivateMemory", info.totalPrivateMemory},
        {"freePrivateMemory", info.freePrivateMemory},
    };
    for (const auto& [name, value] : counters) out.updateInt("slot[i].token." + std::string(name), counter(value));
    writeVersion(out, "slot[i].token.hardwareVersion", info.hardwareVersion);
    writeVersion(out, "slot[i].token.firmwareVersion", info.firmwareVersion);
    out.updateString("slot[i].token.utcTime", textOf(info.utcTime));
}

// The report's verdict is that of the last call it made.
bool writeMechanisms(Pkcs11Session& session, ck::SlotId slot, JsonObject& out, LogBase& log) {
    LogContextExitor context(log, "getMechanisms");
    const ck::FunctionList& calls = session.functions();
    ck::Ulong count = 0;
    if (!session.kept(calls.C_GetMechanismList(slot, nullptr, &count))) {
        logCallFailed("C_GetMechanismList failed (1).", session.lastResult(), log);
        return false;
    }
    log.LogDataLong("mechCount", count);
    if (count > kMaxMechanisms) return log.fail("Too many mechanisms");
    std::vector<ck::MechanismType> mechanisms(count);
    if (!session.kept(calls.C_GetMechanismList(slot, mechanisms.data(), &count))) {
        logCallFailed("C_GetMechanismList failed.", session.lastResult(), log);
        return false;
    }
    log.LogDataLong("mechCount2", count);
    mechanisms.resize(std::min<size_t>(count, mechanisms.size()));
    out.k = 0;
    for (const ck::MechanismType mechanism : mechanisms) {
        if (mechanism == ck::kRsaPkcs || mechanism == ck::kCpkEcdsa) {
            ck::MechanismInfo info{};
            if (!session.kept(calls.C_GetMechanismInfo(slot, mechanism, &info))) {
                logCallFailed("C_GetMechanismInfo failed.", session.lastResult(), log);
            } else if (mechanism == ck::kRsaPkcs) {
                out.updateInt("slot[i].token.rsa.minKeySize", counter(info.minKeySize));
                out.updateInt("slot[i].token.rsa.maxKeySize", counter(info.maxKeySize));
            }
        }
        out.updateString("slot[i].token.mechanism[k]", ckmName(mechanism));
        ++out.k;
    }
    return true;
}

std::optional<std::vector<ck::SlotId>> slotList(Pkcs11Session& session, bool onlyWithTokens, LogBase& log) {
    LogContextExitor context(log, "getSlotList");
    const ck::FunctionList& calls = session.functions();
    const ck::Bool present = onlyWithTokens ? ck::kTrue : ck::kFalse;
    ck::Ulong count = 0;
    if (!session.kept(calls.C_GetSlotList(present, nullptr, &count))) {
        logCallFailed("C_GetSlotList failed (1).", session.lastResult(), log);
        return std::nullopt;
    }
    log.LogDataLong("slotCount", count);
    if (count > kMaxReportedSlots) return log.fail("Too many slots");
    std::vector<ck::SlotId> slots(count);
    if (!session.kept(calls.C_GetSlotList(present, slots.data(), &count))) {
        logCallFailed("C_GetSlotList failed.", session.lastResult(), log);
        return std::nullopt;
    }
    log.LogDataLong("slotCount2", count);
    slots.resize(std::min<size_t>(count, slots.size()));
    return slots;
}

}  // namespace

bool Pkcs11Module::getCryptokiInfo(JsonObject& out, LogBase& log) {
    LogContextExitor context(log, "get_cryptoki_info");
    if (!ensureLoaded(log)) return false;
    const auto held = session_->hold();
    ck::Info info{};
    if (!session_->kept(session_->functions().C_GetInfo(&info))) {
        logCkRv(session_->lastResult(), log);
        return false;
    }
    writeVersion(out, "cryptokiVersion", info.cryptokiVersion);
    out.updateString("manufacturerID", textOf(info.manufacturerId));
    out.updateString("libraryDescription", textOf(info.libraryDescription));
    writeVersion(out, "libraryVersion", info.libraryVersion);
    cryptokiVersion_ = info.cryptokiVersion.major * 100 + info.cryptokiVersion.minor;
    log.LogDataLong("cryptoki_version", cryptokiVersion_);
    return true;
}

bool Pkcs11Module::getSlotsInfo(bool onlyWithTokens, JsonObject& out, LogBase& log) {
    LogContextExitor context(log, "get_slots_info");
    if (!ensureLoaded(log)) return false;
    log.LogDataBool("onlyWithTokensPresent", onlyWithTokens);
    const auto held = session_->hold();
    Pkcs11Session& session = *session_;
    session.kept(ck::kOk);
    const std::optional<std::vector<ck::SlotId>> slots = slotList(session, onlyWithTokens, log);
    if (!slots) return false;
    out.i = 0;
    for (const ck::SlotId slot : *slots) {
        LogContextExitor one(log, "getSlotInfo");
        ck::SlotInfo info{};
        if (!session.kept(session.functions().C_GetSlotInfo(slot, &info))) {
            logCallFailed("C_GetSlotInfo failed.", session.lastResult(), log);
            return false;
        }
        if (textOf(info.slotDescription).starts_with("UNAVAILABLE")) continue;
        writeSlot(out, slot, info);
        if (info.flags & ck::kTokenPresent) {
            ck::TokenInfo token{};
            if (!session.kept(session.functions().C_GetTokenInfo(slot, &token))) {
                logCallFailed("C_GetTokenInfo failed.", session.lastResult(), log);
                return false;
            }
            writeToken(out, token);
            if (!writeMechanisms(session, slot, out, log)) return false;
        }
        ++out.i;
    }
    return session.lastResult() == ck::kOk;
}

bool Pkcs11Module::discover(bool onlyWithTokens, JsonObject& out, LogBase& log) {
    LogContextExitor context(log, "Discover");
    out.resetToEmpty();
    if (sharedLibPath_.empty()) {
        log.LogInfo("SharedLibPath is empty, scanning CSP's...");
        return scanPkcs11Modules(out, log);
    }
    log.LogData("sharedLibPath", sharedLibPath_);
    if (!ensureLoaded(log)) return log.fail("Failed to load the PKCS11 shared library.");
    if (!isInitialized() && !initialize(log)) return log.fail("Failed to Initialize");
    if (!getCryptokiInfo(out, log)) return log.fail("Failed to GetInfo");
    if (!getSlotsInfo(onlyWithTokens, out, log)) return log.fail("Failed to GetSlotsInfo");
    return true;
}

}  // namespace vantrel
