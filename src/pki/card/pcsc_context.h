// One application context of the smart-card reader service, with at most one card connection: the engine of the SCard
// type, of the minidriver context and of the search for certificates on cards. It has no lock: its owner's lock guards
// it, except for cancelStatusChange, which another thread calls to end a wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "platform/pcsc_library.h"

namespace vantrel {

class DataBuffer;
class JsonObject;
class LogBase;

class PcscContext {
public:
    PcscContext() = default;
    PcscContext(const PcscContext&) = delete;
    PcscContext& operator=(const PcscContext&) = delete;
    /// Leaves the card as it is and releases the context, so that a forgotten connection holds no reader.
    ~PcscContext();

    /// The library to load instead of the default one; it counts only before the first load of the process.
    void setLibraryPath(std::string_view path);
    const std::string& libraryPath() const { return libraryPath_; }

    // The context. A scope is "system", "terminal" or anything else for the user's; it is trimmed and lower-cased.
    [[nodiscard]] bool establishContext(std::string_view scope, LogBase& log);
    [[nodiscard]] bool releaseContext(LogBase& log);
    bool hasContext() const { return context_.load() != 0; }
    [[nodiscard]] bool listReaders(std::vector<std::string>& readers, LogBase& log);
    [[nodiscard]] bool listReaderGroups(std::vector<std::string>& groups, LogBase& log);

    // The connection. Share modes, protocols and dispositions are the keywords of the SCard type.
    [[nodiscard]] bool connectToCardInReader(std::string_view reader, std::string_view shareMode,
                                             std::string_view preferredProtocol, LogBase& log);
    [[nodiscard]] bool reconnect(std::string_view shareMode, std::string_view preferredProtocol,
                                 std::string_view action, LogBase& log);
    [[nodiscard]] bool disconnectFromReader(std::string_view disposition, LogBase& log);
    bool isConnected() const { return card_ != 0; }
    /// Refreshes the reader name, protocol, ATR and card state below.
    [[nodiscard]] bool checkStatus(LogBase& log);

    // Exchanges with the card and the reader.
    [[nodiscard]] bool transmit(std::string_view sendProtocol, ByteView apdu, DataBuffer& response, int maxRecvLen,
                                LogBase& log);
    [[nodiscard]] bool sendControl(uint32_t controlCode, ByteView input, DataBuffer& output, LogBase& log);
    /// By any text that contains an attribute's name, such as "SCARD_ATTR_ATR_STRING" or "vendor_name".
    [[nodiscard]] bool getScardAttribute(std::string_view name, DataBuffer& output, LogBase& log);
    /// The ATR and serial numbers come as upper-case hexadecimal, other attributes as their bytes.
    [[nodiscard]] bool getAttribStr(std::string_view name, std::string& output, LogBase& log);
    [[nodiscard]] bool beginTransaction(LogBase& log);
    [[nodiscard]] bool endTransaction(std::string_view disposition, LogBase& log);

    /// Waits until a reader's state changes: a negative wait is 30 s, 0 is endless. The report has numChanged and
    /// reader[i] with name, changed, state and atr.
    [[nodiscard]] bool getStatusChange(int maxWaitMs, const std::vector<std::string>& readers, JsonObject& result,
                                       LogBase& log);
    /// From another thread: ends a status wait that is running. False when none is.
    bool cancelStatusChange();
    /// The readers, their states and, unless statesOnly, what is known of each card present.
    [[nodiscard]] bool findSmartcards(JsonObject& result, bool statesOnly, LogBase& log);

    // What the last connection or status read reported.
    const std::string& activeProtocol() const { return activeProtocol_; }
    const std::string& connectedReader() const { return connectedReader_; }
    const std::string& readerStatus() const { return readerStatus_; }
    const std::string& cardAtr() const { return cardAtr_; }
    /// The name of the last result of the reader service, or empty when the last operation made no call.
    const std::string& scardError() const { return scardError_; }

    /// For a card module that talks to the card itself.
    pcsc::Handle contextHandle() const { return context_.load(); }
    pcsc::Handle cardHandle() const { return card_; }

private:
    /// Marks the object as waiting for as long as it lives, so that another thread may cancel.
    class Waiting {
    public:
        explicit Waiting(PcscContext& context) : flag_(context.waiting_) { flag_ = true; }
        Waiting(const Waiting&) = delete;
        ~Waiting() { flag_ = false; }

    private:
        std::atomic<bool>& flag_;
    };

    void setScardError(pcsc::Result result);
    /// How a failed call is logged: by its code, or by its code and a line that explains it.
    enum class FailureLog { code, explained };
    /// Keeps the result for LastScardError and logs a failure; true where the call succeeded.
    [[nodiscard]] bool succeeded(pcsc::Result result, FailureLog failureLog, LogBase& log);
    /// Copies the names out of a block that the service allocated, and frees the block.
    [[nodiscard]] bool takeNames(char* block, pcsc::Word length, std::vector<std::string>& names, LogBase& log);
    [[nodiscard]] bool checkLibAndContext(LogBase& log) const;
    [[nodiscard]] bool checkConnected(LogBase& log) const;
    pcsc::Result connectFirstReader(const std::string& reader, pcsc::Word share, pcsc::Word protocols,
                                    pcsc::Handle& handle, pcsc::Word& active, LogBase& log);
    [[nodiscard]] bool recoverConnection(LogBase& log);
    [[nodiscard]] bool waitForChange(pcsc::Word timeoutMs, std::vector<pcsc::ReaderState>& states,
                                     std::string_view failure, LogBase& log);
    void reportCard(JsonObject& result, const std::string& reader, LogBase& log);

    std::string libraryPath_;
    std::atomic<pcsc::Handle> context_ = 0;
    pcsc::Handle card_ = 0;
    std::atomic<bool> waiting_ = false;
    std::string activeProtocol_;
    std::string connectedReader_;
    std::string readerStatus_;
    std::string cardAtr_;
    std::string scardError_;
};

/// The name of a result of the reader service, such as "SCARD_E_TIMEOUT", or four hexadecimal digits.
std::string pcscResultName(uint32_t result);
/// Writes the result as PcscErrorCode and, for the common failures, a line that explains it.
void logScardError(pcsc::Result result, LogBase& log);
/// The names of the set flags of a reader state, such as "present,inuse", or "unaware".
std::string readerStateNames(pcsc::Word state);

}  // namespace vantrel
