/*
 * Drives the smart-card service through function pointers of a library loaded at run time, and
 * keeps two handles: the context and, inside it, one card connection. Calls have an order:
 * establishContext loads the library and stores context_, connectToCardInReader stores card_, the
 * exchanges need both, and disconnectFromReader and releaseContext take them down in reverse. An
 * operation typically clears scardError_, checks the handles, checks that the library has the
 * function it needs, makes the call and records the result by name. Connecting and reconnecting
 * end in checkStatus, which fills the reader name, protocol, ATR and state that the accessors
 * return. Failures go to the log and come back as false.
 */
#include "pki/card/pcsc_context.h"

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/json_object.h"
#include "pki/card/pcsc_names.h"

namespace vantrel {
namespace {

// Bytes for the reader name that checkStatus reads back; the service is told this size and the
// result is cut to it.
constexpr size_t kReaderNameRoom = 400;
// sendControl offers this fixed room for the answer, since its caller passes no limit of its own.
constexpr size_t kControlRoom = 512;
// The longest answer to an extended APDU: 65536 bytes and the status word.
constexpr int kLongestResponse = 65538;
// Caps only the first of the two calls in getStatusChange, the one that reads the current states;
// the caller's own timeout governs the second.
constexpr pcsc::Word kFirstWaitLimitMs = 2000;
constexpr int kDefaultWaitMs = 30000;
// This code and the next are compared with pcsc::resultCode(result), not with the raw result,
// whose type depends on the platform library.
constexpr uint32_t kUnknownReader = 0x80100009;
constexpr uint32_t kRemovedCard = 0x80100069;

bool failed(pcsc::Result result) {
    return pcsc::resultCode(result) != 0;
}

// A block of zero-terminated names that ends with an empty one, bounded by its length as well.
std::vector<std::string> namesOf(const char* block, pcsc::Word length) {
    std::vector<std::string> names;
    // A length still equal to kAutoAllocate means that the service wrote none back, so the block
    // counts as empty instead of being read with a huge bound.
    std::string_view rest(block, length == pcsc::kAutoAllocate ? 0 : length);
    while (!rest.empty() && rest.front() != '\0') {
        // With the names R1 and R2, each ended by a zero, and a final zero, the length is 7: the
        // first pass finds the zero at 2, takes R1 and drops 3 characters, the second does the
        // same for R2, and the zero then in front ends the loop. A last name without a zero takes
        // all that remains.
        const size_t end = rest.find('\0');
        names.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return names;
}

}  // namespace

// The connection goes before the context it belongs to. Results are ignored because there is no
// log to write to and no caller to tell; without a loaded library there can be no handles to give
// back.
PcscContext::~PcscContext() {
    const pcsc::Library* library = pcsc::library();
    if (!library) return;
    if (card_ && library->disconnect) library->disconnect(card_, pcsc::disposition::leave);
    if (context_ && library->releaseContext) library->releaseContext(context_);
}

void PcscContext::setLibraryPath(std::string_view path) {
    libraryPath_ = trimmed(path);
}

void PcscContext::setScardError(pcsc::Result result) {
    scardError_ = pcscResultName(pcsc::resultCode(result));
}

// The name is stored before the test, so a successful call leaves its result in scardError_ too.
// With FailureLog::explained the code is written by logScardError, hence the separate branches: it
// would otherwise appear twice.
bool PcscContext::succeeded(pcsc::Result result, FailureLog failureLog, LogBase& log) {
    setScardError(result);
    if (!failed(result)) return true;
    if (failureLog == FailureLog::explained)
        logScardError(result, log);
    else
        log.LogHex("PcscErrorCode", pcsc::resultCode(result));
    return false;
}

// The names must be copied before the block is freed, because it belongs to the service. Callers
// have already checked that freeMemory was found, so it is called here without a test. A failed
// free makes the whole operation fail but leaves scardError_ with the result of the listing call.
bool PcscContext::takeNames(char* block, pcsc::Word length, std::vector<std::string>& names, LogBase& log) {
    names = namesOf(block, length);
    const pcsc::Result freed = pcsc::library()->freeMemory(context_, block);
    if (failed(freed)) {
        log.LogError("Failed to SCardFreeMemory");
        log.LogHex("PcscErrorCode", pcsc::resultCode(freed));
        return false;
    }
    return true;
}

// Once this has returned true, the callers dereference pcsc::library() without another test.
bool PcscContext::checkLibAndContext(LogBase& log) const {
    if (!pcsc::library()) {
        log.LogError("The DLL/.so is not loaded.");
        return log.fail("Failed.");
    }
    if (context_ == 0) {
        log.LogError("Context not yet established.");
        return log.fail("Failed.");
    }
    return true;
}

// The card handle is tested first, so a caller without context and connection is told about the
// missing connection.
bool PcscContext::checkConnected(LogBase& log) const {
    if (card_ == 0) return log.fail("Not yet connected to a smart card reader.");
    return checkLibAndContext(log);
}

bool PcscContext::establishContext(std::string_view scope, LogBase& log) {
    LogContextExitor context(log, "establishContext");
    scardError_.clear();
    // A second context would overwrite the only copy of the first handle, which could then no
    // longer be released.
    if (context_ != 0)
        return log.fail("Context already established.  Must call ReleaseContext before etablishing a new context.");
    const std::string words = lowerAscii(trimmed(scope));
    const pcsc::LoadResult load = pcsc::loadLibrary(libraryPath_);
    // Path and loader error are logged only for the attempt that failed just now; any other
    // outcome short of loaded gets the general message below.
    if (load.outcome == pcsc::LoadOutcome::failedNow) {
        log.LogData("libraryPath", libraryPath_.empty() ? pcsc::kDefaultLibrary : libraryPath_);
        log.LogData("loadError", load.error);
        log.LogError("Failed to load winscard.dll");
    }
    if (load.outcome != pcsc::LoadOutcome::loaded) return log.fail("Failed to load SCard PCSC DLL/shared lib.");
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.establishContext, "SCardEstablishContext", log)) return false;
    // The handle goes into context_ only after success, so hasContext and a cancelling thread
    // never see a context that was not established.
    pcsc::Handle handle = 0;
    const pcsc::Result result = library.establishContext(pcsc::scopeOf(words), nullptr, nullptr, &handle);
    if (!succeeded(result, FailureLog::explained, log)) return false;
    context_ = handle;
    return true;
}

bool PcscContext::releaseContext(LogBase& log) {
    LogContextExitor context(log, "releaseContext");
    scardError_.clear();
    if (!checkLibAndContext(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.releaseContext, "SCardReleaseContext", log)) return false;
    // The connection would not outlive the context, and its handle would keep the object from connecting again.
    if (card_ != 0 && !disconnectFromReader("leave", log)) return false;
    // If the release fails, context_ keeps its value and the call can be repeated. By then the
    // card has been disconnected, so a repeat goes straight to this step.
    const pcsc::Result result = library.releaseContext(context_);
    if (!succeeded(result, FailureLog::code, log)) return false;
    context_ = 0;
    return true;
}

bool PcscContext::listReaders(std::vector<std::string>& readers, LogBase& log) {
    LogContextExitor context(log, "listReaders");
    readers.clear();
    scardError_.clear();
    if (!checkLibAndContext(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.listReaders, "SCardListReaders", log) ||
        !pcsc::functionFound(library.freeMemory, "SCardFreeMemory", log))
        return false;
    char* block = nullptr;
    pcsc::Word length = pcsc::kAutoAllocate;
    // With kAutoAllocate as the length, the service allocates the block itself and writes its
    // address through the third argument, which is why the address of the pointer is passed as a
    // char pointer. The null group asks for the readers of all groups. PC/SC reports a system
    // without readers as a failure, so that case normally returns false here.
    const pcsc::Result result = library.listReaders(context_, nullptr, reinterpret_cast<char*>(&block), &length);
    if (!succeeded(result, FailureLog::explained, log)) return false;
    return takeNames(block, length, readers, log);
}

bool PcscContext::listReaderGroups(std::vector<std::string>& groups, LogBase& log) {
    groups.clear();
    scardError_.clear();
    if (!checkLibAndContext(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.listReaderGroups, "SCardListReaderGroups", log) ||
        !pcsc::functionFound(library.freeMemory, "SCardFreeMemory", log))
        return false;
    char* block = nullptr;
    pcsc::Word length = pcsc::kAutoAllocate;
    // The same allocation by the service as in listReaders: block receives an address, length the
    // size, and takeNames frees the block.
    const pcsc::Result result = library.listReaderGroups(context_, reinterpret_cast<char*>(&block), &length);
    if (!succeeded(result, FailureLog::code, log)) return false;
    return takeNames(block, length, groups, log);
}

bool PcscContext::connectToCardInReader(std::string_view reader, std::string_view shareMode,
                                        std::string_view preferredProtocol, LogBase& log) {
    LogContextExitor context(log, "connectToCardInReader");
    scardError_.clear();
    // There is room for one card handle only; connecting again would lose the open one.
    if (card_ != 0) return log.fail("Already connected to a card.  Must first disconnect.");
    log.LogData("reader", reader);
    log.LogData("shareMode", shareMode);
    log.LogData("preferredProtocol", preferredProtocol);
    if (!checkLibAndContext(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.connect, "SCardConnect", log)) return false;

    const pcsc::Word share = pcsc::shareModeOf(shareMode);
    const pcsc::Word protocols = pcsc::preferredProtocolsOf(preferredProtocol);
    // The service expects a zero-terminated name, which a string_view does not promise, hence the
    // copy.
    const std::string name(reader);
    pcsc::Word active = 0;
    pcsc::Handle handle = 0;
    pcsc::Result result = library.connect(context_, name.c_str(), share, protocols, &handle, &active);
    if (failed(result)) {
        logScardError(result, log);
        if (pcsc::resultCode(result) == kRemovedCard)
            log.LogError(
                "Try disconnecting the smart card reader or USB token and then reconnect (i.e. unplug the USB "
                "reader and then plug back in).");
        // A failed call that still returned a handle has opened something that must be kept. card_
        // is set before recoverConnection because both the reconnect and the status read there
        // work on card_.
        if (handle != 0) {
            card_ = handle;
            return recoverConnection(log);
        }
        // Only an unknown reader name leads to the fallback. It fills handle and active by
        // reference and its result replaces the first one, so the lines below treat either
        // connection alike.
        if (pcsc::resultCode(result) == kUnknownReader)
            result = connectFirstReader(name, share, protocols, handle, active, log);
    }
    // Recorded only now, because the fallback calls listReaders, which clears scardError_ and
    // stores its own result.
    setScardError(result);
    if (failed(result)) return false;
    card_ = handle;
    activeProtocol_ = pcsc::protocolName(active);
    // Provisional: checkStatus replaces protocol and name with what the service reports, which
    // matters after the fallback, when the connected reader is not the one asked for.
    connectedReader_ = name;
    return checkStatus(log);
}

// A reader that is not there: the first one that is.
pcsc::Result PcscContext::connectFirstReader(const std::string& reader, pcsc::Word share, pcsc::Word protocols,
                                             pcsc::Handle& handle, pcsc::Word& active, LogBase& log) {
    log.LogError("There is no smartcard reader or USB token named " + reader + " connected to this system.");
    log.LogError("Let's see what readers are connected to this system...");
    // Returned when the listing fails or finds nothing, so that the caller sees the original
    // failure and not that of the search.
    const pcsc::Result unknownReader = kUnknownReader;
    std::vector<std::string> readers;
    if (!listReaders(readers, log)) return unknownReader;
    if (readers.empty()) {
        log.LogError(
            "There are no readers connected to this system (or this system has no recognized smartcard "
            "readers or USB tokens).");
        return unknownReader;
    }
    std::string all;
    for (const std::string& name : readers) all += name + "\r\n";
    log.LogData("connectedReaders", trimmed(all));
    log.LogData("connectingToReader", readers.front());
    // Just the first listed reader is tried, with the share mode and protocols of the original
    // request. If it fails as well, its result is the one the caller records.
    const pcsc::Result result =
        pcsc::library()->connect(context_, readers.front().c_str(), share, protocols, &handle, &active);
    if (failed(result)) logScardError(result, log);
    return result;
}

// A connection that was made although the call failed, as after a reset by another application.
bool PcscContext::recoverConnection(LogBase& log) {
    LogContextExitor context(log, "reconnectToCard");
    const pcsc::Library& library = *pcsc::library();
    bool recovered = false;
    if (pcsc::functionFound(library.reconnect, "SCardReconnect", log)) {
        pcsc::Word active = 0;
        // The modes of the original request are not used here: the card is reset and reopened as
        // shared with either T=0 or T=1, and active tells which of them was chosen.
        const pcsc::Result result = library.reconnect(
            card_, pcsc::share::shared, pcsc::protocol::t0 | pcsc::protocol::t1, pcsc::disposition::reset, &active);
        setScardError(result);
        // Logged for success too, so the log shows the outcome of the attempt in either case.
        logScardError(result, log);
        if (!failed(result)) {
            activeProtocol_ = pcsc::protocolName(active);
            recovered = checkStatus(log);
        }
    }
    log.LogInfo(recovered ? "Success." : "Failed.");
    return recovered;
}

// Renews the connection under the existing card_ handle, so unlike connectToCardInReader it
// requires one. When the service refuses, card_ and the values of the last status read stay as
// they were.
bool PcscContext::reconnect(std::string_view shareMode, std::string_view preferredProtocol, std::string_view action,
                            LogBase& log) {
    LogContextExitor context(log, "scard_reconnect");
    scardError_.clear();
    if (card_ == 0) return log.fail("Not yet connected to a card.");
    log.LogData("shareMode", shareMode);
    log.LogData("preferredProtocol", preferredProtocol);
    log.LogData("action", action);
    if (!checkLibAndContext(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.reconnect, "SCardReconnect", log)) return false;
    // The three keywords are trimmed and lower-cased before they are looked up, so " Shared "
    // counts as "shared".
    const pcsc::Word share = pcsc::shareModeOf(lowerAscii(trimmed(shareMode)));
    const pcsc::Word protocols = pcsc::preferredProtocolsOf(lowerAscii(trimmed(preferredProtocol)));
    const pcsc::Word initialization = pcsc::initializationOf(lowerAscii(trimmed(action)));
    pcsc::Word active = 0;
    const pcsc::Result result = library.reconnect(card_, share, protocols, initialization, &active);
    if (!succeeded(result, FailureLog::explained, log)) return false;
    activeProtocol_ = pcsc::protocolName(active);
    return checkStatus(log);
}

bool PcscContext::disconnectFromReader(std::string_view disposition, LogBase& log) {
    LogContextExitor context(log, "disconnectFromReader");
    scardError_.clear();
    if (card_ == 0) return log.fail("Not yet connected to a smart card reader.");
    log.LogData("disposition", disposition);
    if (!checkLibAndContext(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.disconnect, "SCardDisconnect", log)) return false;
    const pcsc::Result result = library.disconnect(card_, pcsc::dispositionOf(disposition));
    if (!succeeded(result, FailureLog::code, log)) return false;
    // Reached only after the service has let go of the card; a failure above keeps the handle, so
    // the call can be repeated. Zero makes isConnected false and permits a new connection, and the
    // values read from the old card go with it.
    card_ = 0;
    connectedReader_.clear();
    activeProtocol_.clear();
    readerStatus_.clear();
    cardAtr_.clear();
    return true;
}

// The four reported values change together, and only after a successful call; on failure they keep
// what the last read gave. scardError_ is cleared at the start, so after a connect it holds the
// result of this status read.
bool PcscContext::checkStatus(LogBase& log) {
    LogContextExitor context(log, "checkStatus");
    scardError_.clear();
    if (!checkConnected(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.status, "SCardStatus", log)) return false;
    char name[kReaderNameRoom] = {};
    // Both lengths go in as the room available and come back as the size of what the service
    // reports.
    pcsc::Word nameLength = sizeof name;
    pcsc::Word state = 0;
    pcsc::Word active = 0;
    uint8_t atr[pcsc::kMaxAtrSize] = {};
    pcsc::Word atrLength = sizeof atr;
    const pcsc::Result result = library.status(card_, name, &nameLength, &state, &active, atr, &atrLength);
    if (!succeeded(result, FailureLog::code, log)) return false;
    activeProtocol_ = pcsc::protocolName(active);
    // The reported length may count terminating zeros, so the name ends at its first zero: a
    // reader called ABC reported with length 5 gives 3 characters. The minimum keeps the scan
    // inside the buffer even if the reported length is greater.
    connectedReader_.assign(name, strnlen(name, std::min<size_t>(nameLength, sizeof name)));
    cardAtr_ = toHex(ByteView(atr, std::min<size_t>(atrLength, sizeof atr)));
    readerStatus_ = pcsc::cardStateName(state, active);
    return true;
}

// Sends one APDU and returns the raw answer. True means that the exchange took place, not that the
// card agreed: its status word stays at the end of response for the caller to judge.
bool PcscContext::transmit(std::string_view sendProtocol, ByteView apdu, DataBuffer& response, int maxRecvLen,
                           LogBase& log) {
    LogContextExitor context(log, "transmit");
    scardError_.clear();
    response.clear();
    if (apdu.empty()) return log.fail("Input APDU is empty.");
    if (maxRecvLen < 1) {
        log.LogError("Invalid max recv len.");
        log.LogDataLong("maxRecvLen", maxRecvLen);
        return false;
    }
    if (!checkConnected(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.transmit, "SCardTransmit", log)) return false;
    const pcsc::IoRequest header{pcsc::sendProtocolOf(sendProtocol)};
    // The caller's limit is cut to the longest possible answer, so 258 reserves 258 bytes while
    // 1000000 reserves 65538.
    const MutableByteView room = response.extend(static_cast<size_t>(std::min(maxRecvLen, kLongestResponse)));
    // Goes in as the capacity and comes back as the number of bytes received; an answer of just a
    // status word sets it to 2, and the response is then truncated to 2 bytes.
    pcsc::Word received = room.size();
    const pcsc::Result result =
        library.transmit(card_, &header, apdu.data(), apdu.size(), nullptr, room.data(), &received);
    if (!succeeded(result, FailureLog::explained, log)) {
        // The buffer was already extended to its full room, so without this a failure would hand
        // the caller bytes that no card sent.
        response.clear();
        return false;
    }
    response.truncate(std::min<size_t>(received, room.size()));
    return true;
}

bool PcscContext::sendControl(uint32_t controlCode, ByteView input, DataBuffer& output, LogBase& log) {
    LogContextExitor context(log, "sendControl");
    scardError_.clear();
    output.clear();
    if (!checkConnected(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.control, "SCardControl", log)) return false;
    const MutableByteView room = output.extend(kControlRoom);
    pcsc::Word returned = 0;
    // A control code without input is passed as a null pointer with size 0. The output is extended
    // to its full room beforehand and later cut to the count in returned, or emptied on failure.
    const pcsc::Result result = library.control(card_, controlCode, input.empty() ? nullptr : input.data(),
                                                input.size(), room.data(), room.size(), &returned);
    if (!succeeded(result, FailureLog::explained, log)) {
        output.clear();
        return false;
    }
    output.truncate(std::min<size_t>(returned, room.size()));
    return true;
}

bool PcscContext::getScardAttribute(std::string_view name, DataBuffer& output, LogBase& log) {
    LogContextExitor context(log, "getScardAttribute");
    scardError_.clear();
    output.clear();
    if (!checkConnected(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.getAttrib, "SCardGetAttrib", log)) return false;
    const std::optional<pcsc::Word> id = pcsc::attributeIdOf(name);
    // The name is resolved before any call is made, so an unrecognized one leaves scardError_
    // empty.
    if (!id) {
        log.LogError("Unrecognized attribute name");
        log.LogData("attributeName", name);
        return false;
    }
    pcsc::Word size = 0;
    // The first call has no buffer and only asks for the size; the second fetches the value. For a
    // value of 11 bytes, size becomes 11, the output is extended by 11 and the second call fills
    // it.
    pcsc::Result result = library.getAttrib(card_, *id, nullptr, &size);
    setScardError(result);
    // A size of 0 skips the second call and counts as success with empty output.
    if (!failed(result) && size > 0) {
        const MutableByteView room = output.extend(size);
        result = library.getAttrib(card_, *id, room.data(), &size);
        setScardError(result);
        // The second call may report a different size from the first; the output shrinks to a
        // smaller one and never claims more than was reserved.
        output.truncate(std::min<size_t>(size, room.size()));
    }
    if (failed(result)) {
        output.clear();
        log.LogData("attributeName", name);
        logScardError(result, log);
        return false;
    }
    return true;
}

bool PcscContext::getAttribStr(std::string_view name, std::string& output, LogBase& log) {
    LogContextExitor context(log, "getAttribStr");
    output.clear();
    DataBuffer bytes;
    if (!getScardAttribute(name, bytes, log)) return false;
    // These values are binary and could not be shown as text. The test is a search without regard
    // to case, so "SCARD_ATTR_VENDOR_IFD_SERIAL_NO" and "atr_string" both give hexadecimal.
    if (containsSubstringNoCase(name, "ATR_STRING") || containsSubstringNoCase(name, "SERIAL")) {
        output = toHex(bytes.view());
    } else {
        // Text attributes may count their terminating zero.
        std::string_view text = bytes.text();
        while (text.ends_with('\0')) text.remove_suffix(1);
        output = text;
    }
    return true;
}

// In PC/SC this call blocks while another application holds a transaction on the card. Once it
// succeeds, others are kept off the card until endTransaction, so the two calls belong in pairs.
bool PcscContext::beginTransaction(LogBase& log) {
    scardError_.clear();
    if (!checkConnected(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.beginTransaction, "SCardBeginTransaction", log)) return false;
    const pcsc::Result result = library.beginTransaction(card_);
    return succeeded(result, FailureLog::explained, log);
}

// The disposition says what happens to the card as the transaction ends; the connection itself
// stays open and card_ is unchanged.
bool PcscContext::endTransaction(std::string_view disposition, LogBase& log) {
    scardError_.clear();
    if (!checkConnected(log)) return false;
    const pcsc::Library& library = *pcsc::library();
    if (!pcsc::functionFound(library.endTransaction, "SCardEndTransaction", log)) return false;
    const pcsc::Result result = library.endTransaction(card_, pcsc::dispositionOf(disposition));
    return succeeded(result, FailureLog::explained, log);
}

// One blocking call, which updates states in place. Callers must have checked the context and that
// getStatusChange was found, as neither is tested here. An empty failure text leaves out the extra
// log line; a timeout is a failure like any other.
bool PcscContext::waitForChange(pcsc::Word timeoutMs, std::vector<pcsc::ReaderState>& states, std::string_view failure,
                                LogBase& log) {
    const pcsc::Result result = pcsc::library()->getStatusChange(context_, timeoutMs, states.data(), states.size());
    setScardError(result);
    if (!failed(result)) return true;
    if (!failure.empty()) log.LogError(failure);
    logScardError(result, log);
    return false;
}

bool PcscContext::getStatusChange(int maxWaitMs, const std::vector<std::string>& readers, JsonObject& result,
                                  LogBase& log) {
    log.LogDataLong("timeoutMs", maxWaitMs);
    if (maxWaitMs < 0) maxWaitMs = kDefaultWaitMs;
    // Set before the checks and cleared on every way out, so that cancelStatusChange acts only
    // while this method runs.
    const Waiting waiting(*this);
    scardError_.clear();
    result.resetToEmpty();
    if (!checkLibAndContext(log)) return false;
    if (!pcsc::functionFound(pcsc::library()->getStatusChange, "SCardGetStatusChange", log)) return false;
    // Zero is turned into an endless wait here, after negative values have become 30000. So -1
    // waits up to 2000 ms for the first call and 30000 ms for the second, while 500 gives 500 ms
    // for each.
    const pcsc::Word timeout = maxWaitMs == 0 ? pcsc::kInfinite : static_cast<pcsc::Word>(maxWaitMs);
    if (readers.empty()) return log.fail("Input string table of reader names is empty.");

    std::vector<pcsc::ReaderState> states(readers.size());
    // The entries only point to the characters of readers, which must therefore stay unchanged
    // until the last wait is over.
    for (size_t i = 0; i < readers.size(); ++i) states[i].reader = readers[i].c_str();
    if (!waitForChange(std::min(timeout, kFirstWaitLimitMs), states, "First call to get current states failed.", log))
        return false;
    // The second call compares against currentState. Without this copy it would have no known
    // state to start from and would return at once instead of waiting for a change.
    for (pcsc::ReaderState& state : states) state.currentState = state.eventState;
    if (!waitForChange(timeout, states, "", log)) return false;

    int changed = 0;
    for (const pcsc::ReaderState& state : states) changed += (state.eventState & pcsc::state::changed) ? 1 : 0;
    result.updateInt("numChanged", changed);
    for (size_t i = 0; i < states.size(); ++i) {
        const pcsc::ReaderState& state = states[i];
        // The "[i]" in the paths below takes its index from this member, so it must be set before
        // the updates.
        result.i = static_cast<int>(i);
        log.LogDataLong("index", i);
        log.LogData("reader", readers[i]);
        log.LogHex("state", static_cast<uint32_t>(state.eventState));
        result.updateString("reader[i].name", readers[i]);
        result.updateBool("reader[i].changed", (state.eventState & pcsc::state::changed) != 0);
        result.updateString("reader[i].state", readerStateNames(state.eventState));
        // An ATR is reported only where the service supplied one, so a reader without a card has
        // no atr member.
        if (state.atrLength != 0)
            result.updateString("reader[i].atr",
                                toHex(ByteView(state.atr, std::min<size_t>(state.atrLength, pcsc::kMaxAtrSize))));
    }
    return true;
}

// Called without the owner's lock, so it reads the atomic waiting_ and context_ and leaves
// scardError_ alone. In PC/SC a cancelled wait returns with an error, so the waiting
// getStatusChange then returns false.
bool PcscContext::cancelStatusChange() {
    const pcsc::Library* library = pcsc::library();
    if (!waiting_ || !library || context_ == 0 || !library->cancel) return false;
    return !failed(library->cancel(context_));
}

}  // namespace vantrel
