// Email: attached messages, digest members and the parts of delivery and disposition reports.
#include "api/mail/cls_email.h"
#include "api/text/cls_string_array.h"
#include "core/ascii.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "mail/email/attached_messages.h"

namespace vantrel {
namespace {

constexpr int kLastDigestIndex = 10000;

}  // namespace

Ref<ClsEmail> ClsEmail::openMessage(const Email2& part, bool unwrap, LogBase& log) {
    Email2Ptr tree = openAttachedMessage(part, root_->common(), {.unwrap = unwrap, .systemCerts = &systemCerts()}, log);
    if (!tree) return nullptr;
    Ref<ClsEmail> email = createFromEmail2(std::move(tree));
    email->setSystemCerts(systemCerts());
    return email;
}

int ClsEmail::get_NumAttachedMessages() {
    MethodFrame call(*this, "NumAttachedMessages", MethodFrame::Header::VersionOnly);
    return root_ ? static_cast<int>(collectAttachedMessages(*root_, &call.log()).size()) : 0;
}

Ref<ClsEmail> ClsEmail::GetAttachedMessage(int index) {
    MethodFrame call(*this, "GetAttachedMessage");
    LogBase& log = call.log();
    if (!checkTree(log)) return nullptr;
    const std::vector<Email2*> messages = collectAttachedMessages(*root_, nullptr);
    if (index < 0 || static_cast<size_t>(index) >= messages.size()) {
        log.LogError("Attached message index out of range.");
        log.LogDataLong("index", index);
        log.LogDataLong("num_attached_msgs", messages.size());
        return nullptr;
    }
    const bool unwrap = !log.hasUncommonOption("NoUnwrapAttachedMessage");
    return openMessage(*messages[static_cast<size_t>(index)], unwrap, log);
}

bool ClsEmail::attachedMessageAttr(int index, Text fieldName, Text attrName, std::string& out, LogBase& log) {
    const std::vector<Email2*> messages = collectAttachedMessages(*root_, nullptr);
    if (index < 0 || static_cast<size_t>(index) >= messages.size()) return false;
    const Email2& part = *messages[static_cast<size_t>(index)];
    if (equalsIgnoreCase(fieldName, "Content-Disposition") && equalsIgnoreCase(attrName, "filename")) {
        out = part.getFilename();
    } else {
        out.assign(part.header().getSubFieldUtf8(fieldName, attrName).value_or(""));
    }
    (void)log;
    return !out.empty();
}

bool ClsEmail::GetAttachedMessageAttr(int index, Text fieldName, Text attrName, std::string& out) {
    MethodFrame call(*this, "GetAttachedMessageAttr");
    if (!checkTree(call.log())) return call.finish(false);
    if (attachedMessageAttr(index, fieldName, attrName, out, call.log())) return call.finish(true);
    call.log().LogData("fieldName", fieldName);
    call.log().LogData("attrName", attrName);
    return call.finish(false);
}

bool ClsEmail::GetAttachedMessageFilename(int index, std::string& out) {
    MethodFrame call(*this, "GetAttachedMessageFilename");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(attachedMessageAttr(index, "Content-Disposition", "filename", out, call.log()));
}

void ClsEmail::RemoveAttachedMessage(int index) {
    LogNull quiet;
    if (root_ && index >= 0) removeAttachedMessage(*root_, static_cast<size_t>(index), quiet);
}

void ClsEmail::RemoveAttachedMessages() {
    LogNull quiet;
    while (root_ && removeAttachedMessage(*root_, 0, quiet)) {
    }
}

bool ClsEmail::AttachEmail(ClsEmail& email) {
    MethodFrame call(*this, "AttachEmail");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    DataBuffer mime;
    if (&email == this) {
        getMimeBinary(mime, log);
    } else {
        // The other e-mail's lock is taken by the caller's frame together with ours, in one order.
        email.getMimeBinary(mime, log);
    }
    if (mime.empty()) return call.finish(false);
    return call.finish(attachMessage(*root_, mime.view(), log));
}

bool ClsEmail::AttachMessage(ByteView mime) {
    MethodFrame call(*this, "AttachMessage");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(attachMessage(*root_, mime, call.log()));
}

int ClsEmail::get_NumDigests() {
    return root_ ? static_cast<int>(collectDigestMembers(*root_).size()) : 0;
}

Ref<ClsEmail> ClsEmail::GetDigest(int index) {
    MethodFrame call(*this, "GetDigest");
    if (!root_ || index < 0 || index > kLastDigestIndex) return nullptr;
    const std::vector<Email2*> members = collectDigestMembers(*root_);
    if (static_cast<size_t>(index) >= members.size()) return nullptr;
    return openMessage(*members[static_cast<size_t>(index)], true, call.log());
}

int ClsEmail::get_NumReports() {
    return root_ ? static_cast<int>(collectReports(*root_).size()) : 0;
}

bool ClsEmail::GetReport(int index, std::string& out) {
    MethodFrame call(*this, "GetReport");
    if (!checkTree(call.log())) return false;
    const std::vector<Email2*> reports = collectReports(*root_);
    if (index < 0 || static_cast<size_t>(index) >= reports.size()) return false;
    std::string_view text = withoutUtf8Bom(reports[static_cast<size_t>(index)]->body().text());
    out.assign(text.substr(0, text.find('\0')));
    return true;
}

bool ClsEmail::GetDeliveryStatusInfo(Text fieldName, std::string& out) {
    MethodFrame call(*this, "GetDeliveryStatusInfo");
    if (!checkTree(call.log())) return false;
    return getDeliveryStatusField(*root_, fieldName, out, call.log());
}

Ref<ClsStringArray> ClsEmail::GetDsnFinalRecipients() {
    MethodFrame call(*this, "GetDsnFinalRecipients");
    if (!checkTree(call.log())) return nullptr;
    auto list = makeRef<ClsStringArray>();
    std::vector<std::string> recipients;
    getDsnFinalRecipients(*root_, recipients, call.log());
    for (const std::string& each : recipients) list->appendUtf8(each);
    return list;
}

}  // namespace vantrel
