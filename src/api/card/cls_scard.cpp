/*
 * Connects the API to a PcscContext, which holds the context, the card connection and the last
 * status. Methods turn the caller's tables, hex text and binary objects into plain buffers and
 * lists, call the engine with the log, and turn its output back. The two attribute getters that
 * return a value instead of a bool report their outcome in LastMethodSuccess.
 */
#include "api/card/cls_scard.h"

#include "api/json/cls_json_object.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_table.h"
#include "core/data_buffer.h"
#include "core/hex.h"
#include "frame/method_frame.h"

namespace vantrel {
namespace {

// Replaces the whole content of the table. The listing methods call it even after a failure, so a
// table never keeps names from an earlier call.
void fillTable(ClsStringTable& table, const std::vector<std::string>& names) {
    table.table.clear();
    for (const std::string& name : names) table.table.appendStr(name);
}

// Reads an attribute of 1, 2, 4 or 8 bytes as a little-endian integer. The bytes 10 27 00 00 (hex)
// give 0x2710, which is 10000. Any other size, zero included, is logged with its bytes and gives
// no value.
std::optional<uint32_t> unsignedOf(ByteView bytes, LogBase& log) {
    uint64_t value = 0;
    switch (bytes.size()) {
        case 1:
        case 2:
        case 4:
        case 8:
            // Runs from the last byte to the first, since the last is the most significant. The
            // test takes the old value of i and then lowers it, so index 0 is still read and the
            // unsigned counter ends the loop without being used after it wraps.
            for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
            break;
        default:
            log.LogError("Response size is not an expected integer size.");
            log.LogDataLong("responseSize", bytes.size());
            log.LogDataHex("responseData", bytes);
            return std::nullopt;
    }
    // Only an 8-byte response can get here with more than 32 bits. It is refused, because the cast
    // below would silently drop the upper half.
    if (value > 0xFFFFFFFF) return log.fail("64-bit integer too large for 32-bit unsigned return value.");
    return static_cast<uint32_t>(value);
}

}  // namespace

bool ClsSCard::EstablishContext(Text scope) {
    MethodFrame call(*this, "EstablishContext");
    put_VerboseLogging(true);
    return call.finish(pcsc.establishContext(scope, log()));
}

bool ClsSCard::ReleaseContext() {
    MethodFrame call(*this, "ReleaseContext");
    return call.finish(pcsc.releaseContext(log()));
}

bool ClsSCard::ListReaders(ClsStringTable& readers) {
    MethodFrame call(*this, "ListReaders");
    std::vector<std::string> names;
    const bool listed = pcsc.listReaders(names, log());
    fillTable(readers, names);
    return call.finish(listed);
}

bool ClsSCard::ListReaderGroups(ClsStringTable& groups) {
    MethodFrame call(*this, "ListReaderGroups");
    std::vector<std::string> names;
    const bool listed = pcsc.listReaderGroups(names, log());
    fillTable(groups, names);
    return call.finish(listed);
}

bool ClsSCard::FindSmartcards(ClsJsonObject& json) {
    MethodFrame call(*this, "FindSmartcards");
    return call.finish(pcsc.findSmartcards(json, false, log()));
}

bool ClsSCard::Connect(Text reader, Text shareMode, Text preferredProtocol) {
    MethodFrame call(*this, "Connect");
    return call.finish(pcsc.connectToCardInReader(reader, shareMode, preferredProtocol, log()));
}

bool ClsSCard::Reconnect(Text shareMode, Text preferredProtocol, Text action) {
    MethodFrame call(*this, "Reconnect");
    return call.finish(pcsc.reconnect(shareMode, preferredProtocol, action, log()));
}

bool ClsSCard::Disconnect(Text disposition) {
    MethodFrame call(*this, "Disconnect");
    return call.finish(pcsc.disconnectFromReader(disposition, log()));
}

bool ClsSCard::CheckStatus() {
    MethodFrame call(*this, "CheckStatus");
    return call.finish(pcsc.checkStatus(log()));
}

bool ClsSCard::Transmit(Text protocol, ClsBinData& apdu, ClsBinData& response, int maxRecvLen) {
    MethodFrame call(*this, "Transmit");
    // The APDU is copied: it may be the response object itself.
    const DataBuffer command(apdu.data);
    return call.finish(pcsc.transmit(protocol, command.view(), response.data, maxRecvLen, log()));
}

bool ClsSCard::TransmitHex(Text protocol, Text apduHex, ClsBinData& response, int maxRecvLen) {
    MethodFrame call(*this, "TransmitHex");
    // Decoding the hex text creates a buffer of its own, so unlike in Transmit no further copy is
    // needed to keep the command apart from the response.
    const DataBuffer command = fromHex(apduHex);
    return call.finish(pcsc.transmit(protocol, command.view(), response.data, maxRecvLen, log()));
}

bool ClsSCard::SendControl(uint32_t controlCode, ClsBinData& sendData, ClsBinData& recvData) {
    MethodFrame call(*this, "SendControl");
    // Copied for the same reason as in Transmit: sendData and recvData may be one object.
    const DataBuffer input(sendData.data);
    return call.finish(pcsc.sendControl(controlCode, input.view(), recvData.data, log()));
}

bool ClsSCard::SendControlHex(uint32_t controlCode, Text sendHex, ClsBinData& recvData) {
    MethodFrame call(*this, "SendControlHex");
    const DataBuffer input = fromHex(sendHex);
    return call.finish(pcsc.sendControl(controlCode, input.view(), recvData.data, log()));
}

bool ClsSCard::GetAttrib(Text name, ClsBinData& data) {
    MethodFrame call(*this, "GetAttrib");
    return call.finish(pcsc.getScardAttribute(name, data.data, log()));
}

std::string ClsSCard::GetAttribStr(Text name) {
    MethodFrame call(*this, "GetAttribStr");
    DataBuffer bytes;
    // An empty string can be a failure or an attribute without text; only LastMethodSuccess tells
    // the two apart.
    LastMethodSuccess = call.finish(pcsc.getScardAttribute(name, bytes, log()));
    if (!LastMethodSuccess) return {};
    // Text attributes may count their terminating zero.
    std::string_view text = bytes.text();
    while (text.ends_with('\0')) text.remove_suffix(1);
    // The text is a view into the local buffer and has to be copied before that buffer goes away.
    // Four bytes holding "ABC" and a zero come back as three characters.
    return std::string(text);
}

uint32_t ClsSCard::GetAttribUint(Text name) {
    MethodFrame call(*this, "GetAttribInt");
    // This is also a value that an attribute can hold: four bytes of FF read as 4294967295.
    // Callers must look at LastMethodSuccess to recognise a failure.
    constexpr uint32_t kFailed = 0xFFFFFFFF;
    DataBuffer bytes;
    const std::optional<uint32_t> value =
        pcsc.getScardAttribute(name, bytes, log()) ? unsignedOf(bytes.view(), log()) : std::nullopt;
    LastMethodSuccess = call.finish(value.has_value());
    return value.value_or(kFailed);
}

bool ClsSCard::BeginTransaction() {
    MethodFrame call(*this, "BeginTransaction");
    return pcsc.beginTransaction(log());
}

bool ClsSCard::EndTransaction(Text disposition) {
    MethodFrame call(*this, "EndTransaction");
    return pcsc.endTransaction(disposition, log());
}

bool ClsSCard::GetStatusChange(int maxWaitMs, ClsStringTable& readerNames, ClsJsonObject& json) {
    MethodFrame call(*this, "GetStatusChange");
    std::vector<std::string> names;
    // The names are copied into a list that belongs to this call. An entry without a string
    // becomes an empty name and is not skipped, so the list keeps the length and order of the
    // table.
    for (size_t i = 0; i < readerNames.table.size(); ++i)
        names.emplace_back(readerNames.table.getString(i).value_or(""));
    return call.finish(pcsc.getStatusChange(maxWaitMs, names, json, log()));
}

}  // namespace vantrel
