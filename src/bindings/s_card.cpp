/*
 * Presents ClsSCard to Python as the type SCard, a client of the system's smart card service.
 * Calls nest: EstablishContext opens the context, ListReaders names the readers, Connect reaches a
 * card, and Transmit exchanges APDUs, optionally between BeginTransaction and EndTransaction.
 * Teardown runs the other way, with Disconnect before ReleaseContext. CardAtr and ReaderStatus
 * show the last status read rather than asking the card, so CheckStatus comes before them when
 * fresh values matter, and ScardError keeps the name of the service's last result.
 */
#include "api/card/cls_scard.h"
#include "api/json/cls_json_object.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_table.h"
#include "frame/binding.h"

namespace vantrel {

// PcscLibPath has to be set before anything in the process loads the library, as later values have
// no effect. Connect falls back to the first reader when the name is unknown, so ConnectedReader
// tells which one was really used. An answer ends in a two-byte status word: 16 bytes of data
// arrive as 18, and maxRecvLen must allow for that. In GetStatusChange a wait of 0 is endless, not
// a poll, and -1 means 30 seconds. GetStatusChangeCancel needs withoutLock() because it is called
// while that wait is still running in another thread.
const PythonType sCardType = type<ClsSCard>("SCard", "Talks to smart cards through the system's card reader service.", {
    logMembers(),
}, {
    property<&ClsSCard::get_ActiveProtocol>("ActiveProtocol", "The protocol of the connection: T0, T1, raw or undefined."),
    property<&ClsSCard::get_CardAtr>("CardAtr", "The card's ATR in hexadecimal, from the last status read."),
    property<&ClsSCard::get_ConnectedReader>("ConnectedReader", "The reader of the connection."),
    property<&ClsSCard::get_Context>("Context", "Always empty."),
    property<&ClsSCard::get_PcscLibPath, &ClsSCard::put_PcscLibPath>("PcscLibPath", "The reader service's client library to load in place of libpcsclite.so.1; only the first load of the process counts."),
    property<&ClsSCard::get_ReaderStatus>("ReaderStatus", "The card's state from the last status read, such as present or specific."),
    property<&ClsSCard::get_ScardError>("ScardError", "The name of the last result of the reader service, such as SCARD_E_TIMEOUT."),

    action<&ClsSCard::EstablishContext>("EstablishContext(scope)", "Opens a context: \"user\", \"system\" or \"terminal\". Turns VerboseLogging on."),
    action<&ClsSCard::ReleaseContext>("ReleaseContext()", "Closes the context; disconnect first."),
    action<&ClsSCard::ListReaders>("ListReaders(readers)", "Replaces the table with the names of the readers."),
    action<&ClsSCard::ListReaderGroups>("ListReaderGroups(groups)", "Replaces the table with the names of the reader groups."),
    action<&ClsSCard::FindSmartcards>("FindSmartcards(json)", "Reports every reader, its state and what is known of the card in it."),
    action<&ClsSCard::Connect>("Connect(reader, shareMode, preferredProtocol)", "Connects to the card in a reader, or in the first reader when none has the name."),
    action<&ClsSCard::Reconnect>("Reconnect(shareMode, preferredProtocol, action)", "Connects again, and may reset, unpower or eject the card."),
    action<&ClsSCard::Disconnect>("Disconnect(disposition)", "Ends the connection: \"leave\", \"reset\", \"unpower\" or \"eject\"."),
    action<&ClsSCard::CheckStatus>("CheckStatus()", "Reads the card's state, protocol, ATR and reader name."),
    action<&ClsSCard::Transmit>("Transmit(protocol, apdu, response, maxRecvLen)", "Sends an APDU and replaces the response with the card's answer, status word included."),
    action<&ClsSCard::TransmitHex>("TransmitHex(protocol, apduHex, response, maxRecvLen)", "Transmit with the APDU in hexadecimal."),
    action<&ClsSCard::SendControl>("SendControl(controlCode, sendData, recvData)", "Sends a control code to the reader; at most 512 bytes come back."),
    action<&ClsSCard::SendControlHex>("SendControlHex(controlCode, sendHex, recvData)", "SendControl with the input in hexadecimal."),
    action<&ClsSCard::GetAttrib>("GetAttrib(name, data)", "Reads a reader attribute, such as SCARD_ATTR_VENDOR_NAME."),
    query<&ClsSCard::GetAttribStr>("GetAttribStr(name)", "Reads a reader attribute as text."),
    query<&ClsSCard::GetAttribUint>("GetAttribUint(name)", "Reads a reader attribute of 1, 2, 4 or 8 bytes as a number; 0xFFFFFFFF on failure."),
    action<&ClsSCard::BeginTransaction>("BeginTransaction()", "Takes the card for this connection alone until EndTransaction."),
    action<&ClsSCard::EndTransaction>("EndTransaction(disposition)", "Ends the transaction, and may reset, unpower or eject the card."),
    action<&ClsSCard::GetStatusChange>("GetStatusChange(maxWaitMs, readerNames, json)", "Waits until a reader's state changes: 0 waits without end, a negative wait is 30 s."),
    action<&ClsSCard::GetStatusChangeCancel>("GetStatusChangeCancel()", "From another thread: ends a status wait that is running.").withoutLock(),
});

}  // namespace vantrel
