// SCard: a client of the smart-card reader service, with one context and at most one card connection at a time.
#pragma once

#include "frame/cls_base.h"
#include "pki/card/pcsc_context.h"

namespace vantrel {

class ClsBinData;
class ClsJsonObject;
class ClsStringTable;

class ClsSCard final : public ClsBase {
public:
    using Text = std::string_view;

    /// The engine, for the types that reach cards through this object's context.
    PcscContext pcsc;

    std::string get_ActiveProtocol() const { return pcsc.activeProtocol(); }
    std::string get_CardAtr() const { return pcsc.cardAtr(); }
    std::string get_ConnectedReader() const { return pcsc.connectedReader(); }
    /// Nothing sets it.
    std::string get_Context() const { return {}; }
    std::string get_ReaderStatus() const { return pcsc.readerStatus(); }
    std::string get_ScardError() const { return pcsc.scardError(); }
    std::string get_PcscLibPath() const { return pcsc.libraryPath(); }
    void put_PcscLibPath(Text path) { pcsc.setLibraryPath(path); }

    bool EstablishContext(Text scope);
    bool ReleaseContext();
    bool ListReaders(ClsStringTable& readers);
    bool ListReaderGroups(ClsStringTable& groups);
    bool FindSmartcards(ClsJsonObject& json);

    bool Connect(Text reader, Text shareMode, Text preferredProtocol);
    bool Reconnect(Text shareMode, Text preferredProtocol, Text action);
    bool Disconnect(Text disposition);
    bool CheckStatus();

    bool Transmit(Text protocol, ClsBinData& apdu, ClsBinData& response, int maxRecvLen);
    bool TransmitHex(Text protocol, Text apduHex, ClsBinData& response, int maxRecvLen);
    bool SendControl(uint32_t controlCode, ClsBinData& sendData, ClsBinData& recvData);
    bool SendControlHex(uint32_t controlCode, Text sendHex, ClsBinData& recvData);
    bool GetAttrib(Text name, ClsBinData& data);
    std::string GetAttribStr(Text name);
    uint32_t GetAttribUint(Text name);
    bool BeginTransaction();
    bool EndTransaction(Text disposition);

    bool GetStatusChange(int maxWaitMs, ClsStringTable& readerNames, ClsJsonObject& json);
    /// From another thread, without the lock: ends the wait of GetStatusChange or FindSmartcards.
    bool GetStatusChangeCancel() { return pcsc.cancelStatusChange(); }
};

}  // namespace vantrel
