#include "api/json/cls_json_object.h"
#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_mailboxes.h"
#include "api/mail/cls_message_set.h"
#include "api/net/cls_socket.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/pki/cert_vault_members.h"
#include "api/pki/cls_cert.h"
#include "api/pki/pfx_source_members.h"
#include "api/pubkey/cls_private_key.h"
#include "api/runtime/task_members.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType imapType = type<ClsImap>("Imap", "An IMAP client: mailboxes, search, fetch into Email objects, append, flags, copy, move, expunge and IDLE.", {
    logMembers(), optionMembers(), heartbeatMembers(), abortMembers(), percentDoneMembers(), taskCallerMembers<ClsImap>(),
    socksMembers(), httpProxyMembers(), socketBufferMembers(), tlsProtocolMembers(), tlsResultMembers(), tlsVerifyMembers(),
    tlsClientCertMembers(), certVaultMembers<ClsImap>(), pfxSourceMembers(),
}, {
    connectTimeoutMember(),
    clientIpAddressMember(),
    preferIpv6Member(),
    // Settings
    property<&ClsImap::get_Port, &ClsImap::put_Port>("Port", "The server's port; 0 is ignored."),
    property<&ClsImap::get_Ssl, &ClsImap::put_Ssl>("Ssl", "Whether TLS starts at once after the TCP connect."),
    property<&ClsImap::get_StartTls, &ClsImap::put_StartTls>("StartTls", "Whether the connection is upgraded with STARTTLS after the greeting."),
    field<&ClsImap::AutoFix>("AutoFix", "Whether POP3 ports and TLS settings that do not fit the port are corrected at Connect."),
    property<&ClsImap::get_AuthMethod, &ClsImap::put_AuthMethod>("AuthMethod", "LOGIN, PLAIN, CRAM-MD5, DIGEST-MD5, XOAUTH2, NTLM or NONE; other values log in with LOGIN."),
    field<&ClsImap::AuthzId>("AuthzId", "The authorization identity sent with PLAIN."),
    field<&ClsImap::Domain>("Domain", "The domain of an NTLM login."),
    property<&ClsImap::get_ReadTimeout, &ClsImap::put_ReadTimeout>("ReadTimeout", "The seconds to wait for each answer."),
    property<&ClsImap::get_SendBufferSize, &ClsImap::put_SendBufferSize>("SendBufferSize", "Kept between 300 and 3000000; without effect."),
    property<&ClsImap::get_PeekMode, &ClsImap::put_PeekMode>("PeekMode", "Whether fetches leave \\Seen unchanged; always so after ExamineMailbox."),
    property<&ClsImap::get_AutoDownloadAttachments, &ClsImap::put_AutoDownloadAttachments>("AutoDownloadAttachments", "Whether fetched messages come with their attachments, or with fields that tell where to fetch them."),
    field<&ClsImap::AppendSeen>("AppendSeen", "Whether appended messages are stored as seen."),
    property<&ClsImap::get_SeparatorChar, &ClsImap::put_SeparatorChar>("SeparatorChar", "The mailbox hierarchy separator; LIST answers update it."),
    property<&ClsImap::get_SearchCharset, &ClsImap::put_SearchCharset>("SearchCharset", "The charset of non-ASCII search criteria: UTF-8, AUTO or a charset name."),
    property<&ClsImap::get_KeepSessionLog, &ClsImap::put_KeepSessionLog>("KeepSessionLog", "Whether SessionLog records the dialogue."),
    // State
    property<&ClsImap::get_SessionLog>("SessionLog", "The commands and answers, secrets left out and literals replaced by their size."),
    property<&ClsImap::get_ConnectedToHost>("ConnectedToHost", "The host of the last successful Connect."),
    property<&ClsImap::get_LoggedInUser>("LoggedInUser", "The login of the current session; empty when not logged in."),
    property<&ClsImap::get_SelectedMailbox>("SelectedMailbox", "The mailbox selected or examined."),
    property<&ClsImap::get_NumMessages>("NumMessages", "The message count of the selected mailbox."),
    property<&ClsImap::get_UidNext>("UidNext", "UIDNEXT of the last selection."),
    property<&ClsImap::get_UidValidity>("UidValidity", "UIDVALIDITY of the last selection or APPEND."),
    property<&ClsImap::get_HighestModSeq>("HighestModSeq", "HIGHESTMODSEQ of the last selection."),
    property<&ClsImap::get_AppendUid>("AppendUid", "The UID of the last appended message, when the server told it."),
    property<&ClsImap::get_LastResponse>("LastResponse", "The answer to the last command."),
    property<&ClsImap::get_LastResponseCode>("LastResponseCode", "The bracketed code of LastResponse."),
    property<&ClsImap::get_LastCommand>("LastCommand", "The last command line sent, secrets masked."),
    property<&ClsImap::get_LastIntermediateResponse>("LastIntermediateResponse", "The first answer line to the last APPEND."),
    property<&ClsImap::get_LastAppendedMime>("LastAppendedMime", "The MIME text of the last APPEND."),
    property<&ClsImap::get_SslServerCertVerified>("SslServerCertVerified", "Whether the connection is TLS and its server certificate was verified."),
    query<&ClsImap::IsConnected>("IsConnected()", "Whether the connection is open."),
    query<&ClsImap::IsLoggedIn>("IsLoggedIn()", "Whether the session is logged in."),
    query<&ClsImap::CheckConnection>("CheckConnection()", "Whether the connection is open, with a log line."),
    query<&ClsImap::ClearSessionLog>("ClearSessionLog()", "Empties SessionLog."),
    // Session
    action<&ClsImap::Connect>("Connect(domainName)", "Connects and reads the greeting, with TLS or STARTTLS as set."),
    action<&ClsImap::Disconnect>("Disconnect()", "Closes the connection."),
    action<&ClsImap::Logout>("Logout()", "Sends LOGOUT; the connection stays open."),
    action<&ClsImap::Noop>("Noop()", "Sends NOOP."),
    action<&ClsImap::Capability>("Capability()", "The server's CAPABILITY answer."),
    query<&ClsImap::HasCapability>("HasCapability(name, capabilityResponse)", "Whether a capability answer lists the name as a whole word."),
    action<&ClsImap::Login>("Login(loginName, password)", "Logs in by AuthMethod."),
    action<&ClsImap::LoginSecure>("LoginSecure(loginName, password)", "Logs in with a login and password kept in SecureStrings."),
    action<&ClsImap::SendRawCommand>("SendRawCommand(cmd)", "Sends a command line under a new tag and returns the answer, whatever it says."),
    action<&ClsImap::SendRawCommandB>("SendRawCommandB(cmd)", "As SendRawCommand, with the answer as bytes."),
    action<&ClsImap::SendRawCommandC>("SendRawCommandC(cmd)", "Sends command bytes under a new tag and returns the answer as bytes."),
    // SSH and certificates
    action<&ClsImap::UseSsh>("UseSsh(ssh)", "Runs the next Connect through the connection of an Ssh object."),
    action<&ClsImap::UseSshTunnel>("UseSshTunnel(tunnel)", "Runs the next Connect through the SSH tunnel of a Socket."),
    action<&ClsImap::SshOpenTunnel>("SshOpenTunnel(sshHostname, sshPort)", "Connects to an SSH server, through which the next Connect goes."),
    action<&ClsImap::SshAuthenticatePw>("SshAuthenticatePw(sshLogin, sshPassword)", "Logs in to the SSH server with a password."),
    action<&ClsImap::SshAuthenticatePk>("SshAuthenticatePk(sshLogin, privateKey)", "Logs in to the SSH server with a key."),
    action<&ClsImap::SshCloseTunnel>("SshCloseTunnel()", "Closes the SSH tunnel."),
    action<&ClsImap::GetSslServerCert>("GetSslServerCert()", "The server's TLS certificate."),
    action<&ClsImap::SetDecryptCert>("SetDecryptCert(cert)", "Makes a certificate and its key known for decrypting e-mail."),
    action<&ClsImap::SetDecryptCert2>("SetDecryptCert2(cert, key)", "Makes a certificate with the given private key known for decrypting e-mail."),
    // Mailboxes
    action<&ClsImap::ListMailboxes>("ListMailboxes(reference, wildcardedMailbox)", "The mailboxes that LIST names."),
    action<&ClsImap::ListSubscribed>("ListSubscribed(reference, wildcardedMailbox)", "The subscribed mailboxes that LSUB names."),
    action<&ClsImap::CreateMailbox>("CreateMailbox(mailbox)", "Creates a mailbox."),
    action<&ClsImap::DeleteMailbox>("DeleteMailbox(mailbox)", "Deletes a mailbox."),
    action<&ClsImap::RenameMailbox>("RenameMailbox(fromMailbox, toMailbox)", "Renames a mailbox."),
    action<&ClsImap::Subscribe>("Subscribe(mailbox)", "Subscribes to a mailbox."),
    action<&ClsImap::Unsubscribe>("Unsubscribe(mailbox)", "Unsubscribes from a mailbox."),
    action<&ClsImap::SelectMailbox>("SelectMailbox(mailbox)", "Selects a mailbox for reading and writing."),
    action<&ClsImap::ExamineMailbox>("ExamineMailbox(mailbox)", "Selects a mailbox read-only."),
    action<&ClsImap::CloseMailbox>("CloseMailbox(mailbox)", "Sends CLOSE, which also expunges, and leaves the selected state."),
    action<&ClsImap::GetMailboxStatus>("GetMailboxStatus(mailbox)", "The STATUS counts of a mailbox as an XML element."),
    action<&ClsImap::GetQuotaRoot>("GetQuotaRoot(mailboxName)", "The GETQUOTAROOT answer as JSON."),
    action<&ClsImap::GetQuota>("GetQuota(quotaRoot)", "The GETQUOTA answer as JSON."),
    query<&ClsImap::SetQuota>("SetQuota(quotaRoot, resource, quota)", "Sets one resource limit with SETQUOTA."),
    // Flags, copy, move and expunge
    action<&ClsImap::SetFlags>("SetFlags(messageSet, flagName, value)", "Sets (value not 0) or clears a flag on a set of messages."),
    action<&ClsImap::SetFlag>("SetFlag(msgId, bUid, flagName, value)", "Sets or clears a flag on one message."),
    action<&ClsImap::SetMailFlag>("SetMailFlag(email, flagName, value)", "Sets or clears a flag on the message of a fetched e-mail, and updates its fields."),
    action<&ClsImap::StoreFlags>("StoreFlags(msgId, bUid, flagNames, value)", "Sets or clears a list of flags, as given, on one message."),
    action<&ClsImap::FetchFlags>("FetchFlags(msgId, bUid)", "The flags of one message."),
    action<&ClsImap::Copy>("Copy(msgId, bUid, copyToMailbox)", "Copies one message to another mailbox."),
    action<&ClsImap::CopyMultiple>("CopyMultiple(messageSet, copyToMailbox)", "Copies a set of messages."),
    action<&ClsImap::CopySequence>("CopySequence(startSeqNum, count, copyToMailbox)", "Copies a range of messages by sequence number."),
    action<&ClsImap::MoveMessages>("MoveMessages(messageSet, destFolder)", "Moves a set of messages with MOVE."),
    action<&ClsImap::Expunge>("Expunge()", "Removes the messages flagged \\Deleted."),
    action<&ClsImap::ExpungeAndClose>("ExpungeAndClose()", "Removes the messages flagged \\Deleted and closes the mailbox."),
    // Search, sort, thread, idle and append
    action<&ClsImap::Search>("Search(criteria, bUid)", "The messages that SEARCH finds."),
    action<&ClsImap::Sort>("Sort(sortCriteria, charset, searchCriteria, bUid)", "The messages that SORT finds, in its order."),
    action<&ClsImap::ThreadCmd>("ThreadCmd(threadAlg, charset, searchCriteria, bUid)", "The THREAD answer as JSON."),
    action<&ClsImap::IdleStart>("IdleStart()", "Starts IDLE."),
    action<&ClsImap::IdleCheck>("IdleCheck(timeoutMs)", "What the server announced while idling, as XML."),
    action<&ClsImap::IdleDone>("IdleDone()", "Ends IDLE."),
    action<&ClsImap::AppendMail>("AppendMail(mailbox, email)", "Appends an e-mail, with its fetched flags and date."),
    action<&ClsImap::AppendMime>("AppendMime(mailbox, mimeText)", "Appends MIME text."),
    action<&ClsImap::AppendMimeWithDateStr>("AppendMimeWithDateStr(mailbox, mimeText, internalDateStr)", "Appends MIME text with an internal date."),
    action<&ClsImap::AppendMimeWithFlags>("AppendMimeWithFlags(mailbox, mimeText, seen, flagged, answered, draft)", "Appends MIME text with flags, dated by its Date field."),
    action<&ClsImap::AppendMimeWithFlagsSb>("AppendMimeWithFlagsSb(mailbox, sbMime, seen, flagged, answered, draft)", "Appends the MIME text of a StringBuilder with flags."),
    action<&ClsImap::CheckForNewEmail>("CheckForNewEmail()", "Re-selects the mailbox and gives the UIDs of messages that arrived since."),
    // Fetching
    action<&ClsImap::FetchSingle>("FetchSingle(msgId, bUid)", "One message as an e-mail."),
    action<&ClsImap::FetchSingleAsMime>("FetchSingleAsMime(msgId, bUid)", "One message as MIME text."),
    action<&ClsImap::FetchSingleAsMimeSb>("FetchSingleAsMimeSb(msgId, bUid, sbMime)", "One message as MIME text, into a StringBuilder."),
    action<&ClsImap::FetchSingleBd>("FetchSingleBd(msgId, bUid, mimeData)", "One message's MIME bytes, into a BinData."),
    action<&ClsImap::FetchSingleHeader>("FetchSingleHeader(msgId, bUid)", "The header of one message as an e-mail, with its attachments described."),
    action<&ClsImap::FetchSingleHeaderAsMime>("FetchSingleHeaderAsMime(msgId, bUid)", "The header block of one message."),
    action<&ClsImap::FetchHeaders>("FetchHeaders(messageSet)", "The headers of a set of messages."),
    action<&ClsImap::FetchSequenceHeaders>("FetchSequenceHeaders(startSeqNum, numMessages)", "The headers of a range of messages."),
    action<&ClsImap::FetchBundle>("FetchBundle(messageSet)", "A set of messages as e-mails."),
    action<&ClsImap::FetchBundleAsMime>("FetchBundleAsMime(messageSet)", "A set of messages as MIME texts."),
    action<&ClsImap::FetchSequence>("FetchSequence(startSeqNum, numMessages)", "A range of messages as e-mails."),
    action<&ClsImap::FetchChunk>("FetchChunk(startSeqNum, count, failedSet, fetchedSet)", "A range of messages as e-mails, with the numbers that failed and succeeded."),
    action<&ClsImap::FetchSequenceAsMime>("FetchSequenceAsMime(startSeqNum, numMessages)", "A range of messages as MIME texts."),
    action<&ClsImap::GetAllUids>("GetAllUids()", "The UIDs of the selected mailbox."),
    // Attachments and the fields of fetched e-mails
    action<&ClsImap::FetchAttachment>("FetchAttachment(email, attachmentIndex, saveToPath)", "Saves an attachment, fetched when the e-mail lacks it, to a file or directory."),
    action<&ClsImap::FetchAttachmentBytes>("FetchAttachmentBytes(email, attachIndex)", "The bytes of an attachment."),
    action<&ClsImap::FetchAttachmentBd>("FetchAttachmentBd(email, attachmentIndex, binData)", "The bytes of an attachment, into a BinData."),
    action<&ClsImap::FetchAttachmentString>("FetchAttachmentString(email, attachmentIndex, charset)", "An attachment as text in a charset."),
    action<&ClsImap::FetchAttachmentSb>("FetchAttachmentSb(email, attachmentIndex, charset, sb)", "An attachment as text, into a StringBuilder."),
    query<&ClsImap::GetMailSize>("GetMailSize(email)", "The size of a fetched message on the server."),
    query<&ClsImap::GetMailNumAttach>("GetMailNumAttach(email)", "The number of attachments of a fetched message."),
    query<&ClsImap::GetMailAttachSize>("GetMailAttachSize(email, attachIndex)", "The size of an attachment of a fetched message."),
    action<&ClsImap::GetMailAttachFilename>("GetMailAttachFilename(email, attachIndex)", "The file name of an attachment of a fetched message."),
    query<&ClsImap::GetMailFlag>("GetMailFlag(email, flagName)", "1 when a fetched message has the flag, else 0."),
    action<&ClsImap::RefetchMailFlags>("RefetchMailFlags(email)", "Fetches the flags of a fetched message again into its fields."),
});

}  // namespace vantrel
