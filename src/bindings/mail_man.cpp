#include "api/json/json_members.h"
#include "api/mail/cls_email.h"
#include "api/mail/cls_email_bundle.h"
#include "api/mail/cls_mail_man.h"
#include "api/net/cls_socket.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/pki/cert_vault_members.h"
#include "api/pki/cls_cert.h"
#include "api/pki/pfx_source_members.h"
#include "api/pubkey/cls_private_key.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_array.h"
#include "api/text/cls_string_builder.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType mailManType = type<ClsMailMan>("MailMan", "Sends e-mail over SMTP, and reads and deletes it over POP3.", {
    logMembers(), optionMembers(), heartbeatMembers(), abortMembers(), percentDoneMembers(), lastJsonDataMembers(),
    taskCallerMembers<ClsMailMan>(), socksMembers(), httpProxyMembers(), socketBufferMembers(), tlsProtocolMembers(),
    tlsResultMembers(), tlsVerifyMembers(), tlsClientCertMembers(), certVaultMembers<ClsMailMan>(), pfxSourceMembers(),
}, {
    connectTimeoutMember(),
    clientIpAddressMember(),
    preferIpv6Member(),
    connectFailReasonMember(),
    // SMTP settings
    property<&ClsMailMan::get_SmtpHost, &ClsMailMan::put_SmtpHost>("SmtpHost", "The SMTP server. Lower-cased; a URL scheme and slashes are removed."),
    property<&ClsMailMan::get_SmtpPort, &ClsMailMan::put_SmtpPort>("SmtpPort", "The SMTP port; 0 is ignored."),
    property<&ClsMailMan::get_SmtpSsl, &ClsMailMan::put_SmtpSsl>("SmtpSsl", "Whether TLS starts at once after the TCP connect."),
    property<&ClsMailMan::get_StartTLS, &ClsMailMan::put_StartTLS>("StartTLS", "Whether STARTTLS is required after EHLO."),
    property<&ClsMailMan::get_StartTLSifPossible, &ClsMailMan::put_StartTLSifPossible>("StartTLSifPossible", "Whether STARTTLS is used when the server offers it."),
    property<&ClsMailMan::get_SmtpUsername, &ClsMailMan::put_SmtpUsername>("SmtpUsername", "The SMTP login."),
    property<&ClsMailMan::get_SmtpPassword, &ClsMailMan::put_SmtpPassword>("SmtpPassword", "The SMTP password, kept encrypted in memory."),
    property<&ClsMailMan::get_SmtpAuthMethod, &ClsMailMan::put_SmtpAuthMethod>("SmtpAuthMethod", "The SASL mechanism to use, such as LOGIN, PLAIN, CRAM-MD5, XOAUTH2, NTLM or NONE; empty to choose from what the server offers."),
    property<&ClsMailMan::get_SmtpLoginDomain, &ClsMailMan::put_SmtpLoginDomain>("SmtpLoginDomain", "The domain of an NTLM login."),
    property<&ClsMailMan::get_OAuth2AccessToken, &ClsMailMan::put_OAuth2AccessToken>("OAuth2AccessToken", "The XOAUTH2 token, for SMTP and POP3 alike."),
    property<&ClsMailMan::get_HeloHostname, &ClsMailMan::put_HeloHostname>("HeloHostname", "The name sent with EHLO; empty for this computer's name."),
    field<&ClsMailMan::SmtpPipelining>("SmtpPipelining", "Whether MAIL, RCPT and DATA go out together when the server offers PIPELINING."),
    property<&ClsMailMan::get_AutoSmtpRset, &ClsMailMan::put_AutoSmtpRset>("AutoSmtpRset", "Whether RSET is sent before an open connection carries the next message."),
    property<&ClsMailMan::get_AllOrNone, &ClsMailMan::put_AllOrNone>("AllOrNone", "Whether a message is not sent when any recipient is refused (without pipelining)."),
    property<&ClsMailMan::get_SendBufferSize, &ClsMailMan::put_SendBufferSize>("SendBufferSize", "The largest piece of message data written at a time: 300 to 3000000."),
    property<&ClsMailMan::get_ReadTimeout, &ClsMailMan::put_ReadTimeout>("ReadTimeout", "The seconds to wait for each reply, for SMTP and POP3."),
    field<&ClsMailMan::DsnNotify>("DsnNotify", "The NOTIFY value of each RCPT, when the server offers DSN."),
    field<&ClsMailMan::DsnEnvid>("DsnEnvid", "The ENVID value of MAIL, when the server offers DSN."),
    field<&ClsMailMan::DsnRet>("DsnRet", "The RET value of MAIL, when the server offers DSN."),
    property<&ClsMailMan::get_LogMailSentFilename, &ClsMailMan::put_LogMailSentFilename>("LogMailSentFilename", "A file to which every message sent is appended as it went on the wire."),
    property<&ClsMailMan::get_LastSmtpStatus>("LastSmtpStatus", "The code of the last SMTP reply."),
    property<&ClsMailMan::get_LastSmtpStatusMsg>("LastSmtpStatusMsg", "The last line of the last SMTP reply."),
    property<&ClsMailMan::get_SmtpFailReason>("SmtpFailReason", "Why the last SMTP method failed, as a keyword; Success after a success."),
    property<&ClsMailMan::get_SmtpSessionLog>("SmtpSessionLog", "The commands and replies of the current SMTP connection, passwords left out."),
    property<&ClsMailMan::get_IsSmtpConnected>("IsSmtpConnected", "Whether the SMTP connection is open."),
    property<&ClsMailMan::get_SmtpSslServerCertVerified>("SmtpSslServerCertVerified", "Whether the SMTP connection is TLS and its server certificate was verified."),
    // POP3 settings
    property<&ClsMailMan::get_MailHost, &ClsMailMan::put_MailHost>("MailHost", "The POP3 server."),
    property<&ClsMailMan::get_MailPort, &ClsMailMan::put_MailPort>("MailPort", "The POP3 port; 0 is ignored."),
    property<&ClsMailMan::get_PopUsername, &ClsMailMan::put_PopUsername>("PopUsername", "The POP3 login."),
    property<&ClsMailMan::get_PopPassword, &ClsMailMan::put_PopPassword>("PopPassword", "The POP3 password, kept encrypted in memory."),
    property<&ClsMailMan::get_PopPasswordBase64, &ClsMailMan::put_PopPasswordBase64>("PopPasswordBase64", "The POP3 password seen through base64."),
    property<&ClsMailMan::get_PopSsl, &ClsMailMan::put_PopSsl>("PopSsl", "Whether POP3 uses TLS from the start."),
    property<&ClsMailMan::get_Pop3Stls, &ClsMailMan::put_Pop3Stls>("Pop3Stls", "Whether POP3 switches to TLS with STLS."),
    property<&ClsMailMan::get_Pop3SPA, &ClsMailMan::put_Pop3SPA>("Pop3SPA", "Whether POP3 logs on with NTLM."),
    property<&ClsMailMan::get_UseApop, &ClsMailMan::put_UseApop>("UseApop", "Whether POP3 logs on with APOP when the greeting offers it."),
    field<&ClsMailMan::ImmediateDelete>("ImmediateDelete", "Whether the delete methods end the session with QUIT, so that the deletions take effect at once."),
    field<&ClsMailMan::MaxCount>("MaxCount", "The most messages that a mailbox-wide fetch reads; 0 for all."),
    field<&ClsMailMan::SizeLimit>("SizeLimit", "Messages larger than this many bytes are skipped by the mailbox-wide fetches; 0 for no limit."),
    property<&ClsMailMan::get_LogMailReceivedFilename, &ClsMailMan::put_LogMailReceivedFilename>("LogMailReceivedFilename", "A file that receives a copy of the POP3 traffic, passwords left out."),
    property<&ClsMailMan::get_Pop3SessionId>("Pop3SessionId", "A number that grows with each POP3 login; 0 outside a session."),
    property<&ClsMailMan::get_Pop3SessionLog>("Pop3SessionLog", "The POP3 dialogue, passwords left out."),
    property<&ClsMailMan::get_IsPop3Connected>("IsPop3Connected", "Whether the POP3 connection is open."),
    property<&ClsMailMan::get_Pop3SslServerCertVerified>("Pop3SslServerCertVerified", "Whether the POP3 connection is TLS and its server certificate was verified."),
    // Preparing and loading messages
    field<&ClsMailMan::AutoGenMessageId>("AutoGenMessageId", "Whether each e-mail sent gets a new Message-ID."),
    field<&ClsMailMan::SendIndividual>("SendIndividual", "Whether a distribution list gets one message per entry, rather than batches of 100 Bcc recipients."),
    field<&ClsMailMan::OpaqueSigning>("OpaqueSigning", "Whether signed e-mail is sent opaque rather than multipart/signed."),
    field<&ClsMailMan::EmbedCertChain>("EmbedCertChain", "Whether signatures carry the signer's certificate chain."),
    field<&ClsMailMan::IncludeRootCert>("IncludeRootCert", "Whether that chain includes the root."),
    field<&ClsMailMan::P7mEncryptAttachFilename>("P7mEncryptAttachFilename", "The file name of an encrypted body."),
    field<&ClsMailMan::P7mSigAttachFilename>("P7mSigAttachFilename", "The file name of an opaque-signed body."),
    field<&ClsMailMan::P7sSigAttachFilename>("P7sSigAttachFilename", "The file name of a detached signature."),
    field<&ClsMailMan::AutoUnwrapSecurity>("AutoUnwrapSecurity", "Whether signed and encrypted e-mail is verified and decrypted when loaded or fetched."),
    field<&ClsMailMan::ResetDateOnLoad>("ResetDateOnLoad", "Whether e-mail loaded from MIME gets the current date."),
    field<&ClsMailMan::Filter>("Filter", "A selection of e-mail, kept for the loaders."),
    field<&ClsMailMan::AutoFix>("AutoFix", "Whether ports and TLS settings that do not fit together are corrected before a connection is made."),
    // SMTP session
    action<&ClsMailMan::SmtpConnect>("SmtpConnect()", "Connects to the SMTP server and says EHLO, or keeps a usable open connection."),
    action<&ClsMailMan::SmtpAuthenticate>("SmtpAuthenticate()", "Logs on over the open SMTP connection."),
    action<&ClsMailMan::OpenSmtpConnection>("OpenSmtpConnection()", "Connects and logs on, or keeps a usable open connection."),
    action<&ClsMailMan::CloseSmtpConnection>("CloseSmtpConnection()", "Says QUIT and closes the SMTP connection."),
    action<&ClsMailMan::SmtpReset>("SmtpReset()", "Sends RSET."),
    action<&ClsMailMan::SmtpNoop>("SmtpNoop()", "Sends NOOP."),
    action<&ClsMailMan::SmtpSendRawCommand>("SmtpSendRawCommand(command, charset, bEncodeBase64)", "Sends one command line and returns the reply, whatever its code."),
    action<&ClsMailMan::VerifySmtpConnection>("VerifySmtpConnection()", "Whether a new connection to the SMTP server can be made; the open one is left alone."),
    action<&ClsMailMan::VerifySmtpLogin>("VerifySmtpLogin()", "Whether a new connection can be made and logged on; the open one is left alone."),
    action<&ClsMailMan::VerifyRecipients>("VerifyRecips(email, badAddrs)", "Asks the server about each recipient without sending; the refused ones are appended to badAddrs."),
    action<&ClsMailMan::IsSmtpDsnCapable>("IsSmtpDsnCapable()", "Whether the SMTP server offers DSN."),
    action<&ClsMailMan::GetSmtpSslServerCert>("GetSmtpSslServerCert()", "The certificate of the SMTP server, over TLS."),
    action<&ClsMailMan::MxLookup>("MxLookup(emailAddress)", "The most preferred mail exchanger of the address's domain."),
    action<&ClsMailMan::MxLookupAll>("MxLookupAll(emailAddress)", "All mail exchangers of the address's domain, most preferred first."),
    query<&ClsMailMan::GetBadEmailAddrs>("GetBadEmailAddrs()", "The recipients that the server refused in the last send."),
    query<&ClsMailMan::GetSentToEmailAddrs>("GetSentToEmailAddrs()", "The recipients that the server accepted in the last send."),
    query<&ClsMailMan::ClearBadEmailAddresses>("ClearBadEmailAddresses()", "Empties the list of refused recipients."),
    query<&ClsMailMan::ClearSmtpSessionLog>("ClearSmtpSessionLog()", "Empties SmtpSessionLog."),
    // Sending
    action<&ClsMailMan::SendEmail>("SendEmail(email)", "Sends an e-mail to its To, Cc and Bcc recipients."),
    action<&ClsMailMan::SendBundle>("SendBundle(bundle)", "Sends each e-mail of a bundle in turn, and stops at the first that fails."),
    action<&ClsMailMan::QuickSend>("QuickSend(fromAddr, toAddr, subject, body, smtpServer)", "Sends a plain-text message through the given server."),
    action<&ClsMailMan::SendMime>("SendMime(fromAddr, recipients, mimeSource)", "Sends MIME text as it is to comma-separated recipients."),
    action<&ClsMailMan::SendMimeBytes>("SendMimeBytes(fromAddr, recipients, mimeSource)", "Sends MIME bytes as they are."),
    action<&ClsMailMan::SendMimeBd>("SendMimeBd(fromAddr, recipients, mimeData)", "Sends the MIME bytes of a BinData."),
    action<&ClsMailMan::SendMimeToList>("SendMimeToList(fromAddr, distListFilename, mimeSource)", "Sends MIME text to the addresses of a file, one a line, in batches of 100."),
    action<&ClsMailMan::SendToDistributionList>("SendToDistributionList(email, recipientList)", "Sends an e-mail to every entry of a list, one message each or in batches of 100 Bcc recipients."),
    action<&ClsMailMan::RenderToMime>("RenderToMime(email)", "The MIME text that SendEmail would send."),
    action<&ClsMailMan::RenderToMimeBytes>("RenderToMimeBytes(email)", "The MIME bytes that SendEmail would send."),
    action<&ClsMailMan::RenderToMimeBd>("RenderToMimeBd(email, renderedMime)", "Appends the MIME that SendEmail would send to a BinData."),
    action<&ClsMailMan::RenderToMimeSb>("RenderToMimeSb(email, renderedMime)", "Appends the MIME text that SendEmail would send to a StringBuilder."),
    // Mail queue
    action<&ClsMailMan::SendQ>("SendQ(email)", "Hands an e-mail to the mail-queue service, in a file of its queue directory."),
    action<&ClsMailMan::SendQ2>("SendQ2(email, queueDir)", "The same into the given directory, or the given file."),
    action<&ClsMailMan::SendMimeQ>("SendMimeQ(fromAddr, recipients, mimeSource)", "Hands MIME text to the mail-queue service."),
    action<&ClsMailMan::SendMimeBytesQ>("SendMimeBytesQ(fromAddr, recipients, mimeSource)", "Hands MIME bytes to the mail-queue service."),
    action<&ClsMailMan::LoadQueuedEmail>("LoadQueuedEmail(path)", "Reads a queue file back: the e-mail, and the SMTP settings it carries into this object."),
    readOnlyField<&ClsMailMan::LastSendQFilename>("LastSendQFilename", "The file that the last hand-off to the mail queue wrote, or tried to."),
    // Loading
    action<&ClsMailMan::LoadEml>("LoadEml(emlFilename)", "Loads a .eml file as an e-mail."),
    action<&ClsMailMan::LoadMime>("LoadMime(mimeText)", "Loads MIME text as an e-mail."),
    action<&ClsMailMan::LoadXmlEmail>("LoadXmlEmail(filename)", "Loads an e-mail from the XML form of a file."),
    action<&ClsMailMan::LoadXmlEmailString>("LoadXmlEmailString(xmlStr)", "Loads an e-mail from XML text."),
    action<&ClsMailMan::LoadXmlFile>("LoadXmlFile(filename)", "Loads the e-mails of an XML file that pass Filter."),
    action<&ClsMailMan::LoadXmlString>("LoadXmlString(xmlStr)", "Loads the e-mails of XML text that pass Filter."),
    action<&ClsMailMan::LoadMbx>("LoadMbx(mbxFileName)", "Loads the e-mails of an mbox file that pass Filter; a missing file gives an empty bundle."),
    // POP3 session
    action<&ClsMailMan::Pop3Connect>("Pop3Connect()", "Connects to the POP3 server, without logging on."),
    action<&ClsMailMan::Pop3Authenticate>("Pop3Authenticate()", "Logs on over the open POP3 connection."),
    action<&ClsMailMan::Pop3BeginSession>("Pop3BeginSession()", "Connects and logs on, or keeps the open session."),
    action<&ClsMailMan::Pop3EndSession>("Pop3EndSession()", "Says QUIT, which makes the deletions take effect, and closes."),
    action<&ClsMailMan::Pop3EndSessionNoQuit>("Pop3EndSessionNoQuit()", "Closes without QUIT: the server keeps the messages marked for deletion."),
    action<&ClsMailMan::VerifyPopConnection>("VerifyPopConnection()", "Whether a new connection to the POP3 server can be made."),
    action<&ClsMailMan::VerifyPopLogin>("VerifyPopLogin()", "Whether a new connection can be made and logged on; the session stays open."),
    action<&ClsMailMan::Pop3Noop>("Pop3Noop()", "Sends NOOP."),
    action<&ClsMailMan::Pop3Reset>("Pop3Reset()", "Sends RSET, which unmarks the messages marked for deletion."),
    action<&ClsMailMan::Pop3SendRawCommand>("Pop3SendRawCommand(command, charset)", "Sends one command line and returns the reply."),
    query<&ClsMailMan::ClearPop3SessionLog>("ClearPop3SessionLog()", "Empties Pop3SessionLog."),
    // Mailbox
    action<&ClsMailMan::CheckMail>("CheckMail()", "The number of messages; -1 on failure."),
    action<&ClsMailMan::GetMailboxCount>("GetMailboxCount()", "The number of messages; -1 on failure."),
    action<&ClsMailMan::GetMailboxSize>("GetMailboxSize()", "The size of all messages in bytes; 0 on failure."),
    action<&ClsMailMan::GetUidls>("GetUidls()", "The UIDL of every message."),
    action<&ClsMailMan::GetSizeByUidl>("GetSizeByUidl(uidl)", "The size of a message in bytes; 0 on failure."),
    action<&ClsMailMan::GetPop3SslServerCert>("GetPop3SslServerCert()", "The certificate of the POP3 server, over TLS."),
    action<&ClsMailMan::GetMailboxInfoXml>("GetMailboxInfoXml()", "The count, total size and each message's UIDL and size, as XML."),
    // Fetching
    action<&ClsMailMan::FetchSingleHeader>("FetchSingleHeader(numBodyLines, messageNumber)", "The header and the first lines of the body of one message."),
    action<&ClsMailMan::FetchSingleHeaderByUidl>("FetchSingleHeaderByUidl(numBodyLines, uidl)", "The header and the first lines of the body of one message."),
    action<&ClsMailMan::FetchEmail>("FetchEmail(uidl)", "One whole message."),
    action<&ClsMailMan::GetFullEmail>("GetFullEmail(email)", "The whole message of an e-mail that was fetched as a header."),
    action<&ClsMailMan::FetchByMsgnum>("FetchByMsgnum(msgnum)", "One whole message, by its number in the open session."),
    action<&ClsMailMan::FetchMime>("FetchMime(uidl)", "The MIME bytes of one message."),
    action<&ClsMailMan::FetchMimeBd>("FetchMimeBd(uidl, mimeData)", "The MIME bytes of one message, into a BinData."),
    action<&ClsMailMan::FetchMimeByMsgnum>("FetchMimeByMsgnum(msgnum)", "The MIME bytes of one message, by its number in the open session."),
    action<&ClsMailMan::FetchMultipleMime>("FetchMultipleMime(uidlArray)", "The MIME text of each message named."),
    action<&ClsMailMan::GetAllHeaders>("GetAllHeaders(numBodyLines)", "The headers of the first MaxCount messages, or of all."),
    action<&ClsMailMan::GetHeaders>("GetHeaders(numBodyLines, fromIndex, toIndex)", "The headers of the messages from one index to another, counted from 0."),
    action<&ClsMailMan::FetchMultipleHeaders>("FetchMultipleHeaders(uidlArray, numBodyLines)", "The headers of the messages named."),
    action<&ClsMailMan::FetchMultiple>("FetchMultiple(uidlArray)", "The messages named."),
    action<&ClsMailMan::CopyMail>("CopyMail()", "The last MaxCount messages, or all."),
    action<&ClsMailMan::TransferMail>("TransferMail()", "As CopyMail; each message returned is then marked for deletion."),
    action<&ClsMailMan::TransferMultipleMime>("TransferMultipleMime(uidlArray)", "The MIME text of each message named; each is then marked for deletion."),
    // Deleting
    action<&ClsMailMan::DeleteEmail>("DeleteEmail(email)", "Marks the message of an e-mail that was fetched over POP3 for deletion."),
    action<&ClsMailMan::DeleteByUidl>("DeleteByUidl(uidl)", "Marks a message for deletion."),
    action<&ClsMailMan::DeleteByMsgnum>("DeleteByMsgnum(msgnum)", "Marks a message of the open session for deletion."),
    action<&ClsMailMan::DeleteBundle>("DeleteBundle(emailBundle)", "Marks the messages of a bundle that was fetched over POP3 for deletion."),
    action<&ClsMailMan::DeleteMultiple>("DeleteMultiple(uidlArray)", "Marks the messages named for deletion."),
    // SSH
    action<&ClsMailMan::SshOpenTunnel>("SshOpenTunnel(sshHostname, sshPort)", "Connects to an SSH server, through which SMTP and POP3 then run."),
    action<&ClsMailMan::SshAuthenticatePw>("SshAuthenticatePw(sshLogin, sshPassword)", "Logs on to the SSH tunnel with a password."),
    action<&ClsMailMan::SshAuthenticatePk>("SshAuthenticatePk(sshLogin, privateKey)", "Logs on to the SSH tunnel with a key."),
    action<&ClsMailMan::SshCloseTunnel>("SshCloseTunnel()", "Closes the SSH tunnel; later connections go directly."),
    action<&ClsMailMan::UseSsh>("UseSsh(ssh)", "Runs SMTP and POP3 through the connection of a connected Ssh object."),
    action<&ClsMailMan::UseSshChannel>("UseSshTunnel(tunnel)", "Runs SMTP and POP3 through the SSH tunnel of a Socket."),
    // Certificates
    action<&ClsMailMan::SetDecryptCert>("SetDecryptCert(cert)", "Makes a certificate and its key known for decrypting e-mail."),
    action<&ClsMailMan::SetDecryptCert2>("SetDecryptCert2(cert, key)", "Makes a certificate with the given private key known for decrypting e-mail."),
    query<&ClsMailMan::SetPassword>("SetPassword(protocol, password)", "Sets the POP3 password when protocol names pop, else the SMTP password, from a SecureString."),
});

}  // namespace vantrel
