#include "api/mail/cls_email_bundle.h"

#include <algorithm>

#include "api/mail/cls_email.h"
#include "api/text/cls_string_array.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "mail/email/email_loader.h"
#include "mail/email/email_writer.h"
#include "mail/email/search_expression.h"
#include "mime/mime_message.h"
#include "mime/mime_xml.h"
#include "text/time/date_text.h"
#include "xml/xml_handle.h"
#include "xml/xml_parser.h"

namespace vantrel {

/// One e-mail of a bundle, in the forms it has been asked for so far.
class ClsEmailBundle::Container {
public:
    void setMimeText(std::string mime) {
        clear();
        mime_ = std::move(mime);
    }

    void setEmail(Ref<ClsEmail> email) {
        clear();
        full_ = std::move(email);
    }

    void storeBccFrom(ClsEmail& email) {
        bcc_.clear();
        if (!email.root()) return;
        for (const _vnEmailAddress& address : email.root()->recipients(RecipientKind::bcc)) {
            if (!address.address.empty()) bcc_.emplace_back(address.name, address.address);
        }
    }

    /// The e-mail parsed in full; once made, every later request gets the same object.
    Ref<ClsEmail> full(SystemCertsHolder* certs, bool consume, LogBase& log) {
        LogContextExitor context(log, "getFromEmailContainer");
        if (full_) return full_;
        auto email = makeRef<ClsEmail>();
        if (certs) email->setSystemCerts(certs->systemCerts());
        if (mime_) {
            std::string text = *mime_;
            email->setFromMimeText(text, true, false, log);
            applyBccTo(*email);
            if (consume) {
                mime_.reset();
                bcc_.clear();
            }
        }
        full_ = email;
        return email;
    }

    /// The full e-mail when there is one, else one parsed from the header block alone.
    Ref<ClsEmail> headerOnly(LogBase& log) {
        if (full_) return full_;
        if (header_) return header_;
        if (!mime_) return full(nullptr, false, log);
        const size_t end = headerEnd(*mime_);
        if (end == std::string::npos) return full(nullptr, true, log);
        std::string block = mime_->substr(0, end) + "\r\n\r\n";
        auto email = makeRef<ClsEmail>();
        LogNull quiet;
        email->setFromMimeText(block, true, false, quiet);
        applyBccTo(*email);
        header_ = email;
        return email;
    }

    std::string_view header(std::string_view name, LogBase& log) {
        const Ref<ClsEmail> email = headerOnly(log);
        return email && email->root() ? email->root()->headerValue(name) : std::string_view();
    }

private:
    static size_t headerEnd(std::string_view text) {
        for (const std::string_view marker : {"\r\n\r\n", "\r\n\r\r\n", "\r\n\r", "\n\r\n", "\n\n"}) {
            if (const size_t found = text.find(marker); found != std::string_view::npos) return found;
        }
        return std::string_view::npos;
    }

    void applyBccTo(ClsEmail& email) const {
        LogNull quiet;
        for (const auto& [name, address] : bcc_) email.addBccLogged(name, address, quiet);
    }

    void clear() {
        mime_.reset();
        full_ = nullptr;
        header_ = nullptr;
        bcc_.clear();
    }

    std::optional<std::string> mime_;
    Ref<ClsEmail> full_;
    Ref<ClsEmail> header_;
    std::vector<std::pair<std::string, std::string>> bcc_;
};

ClsEmailBundle::ClsEmailBundle() = default;

ClsEmailBundle::~ClsEmailBundle() = default;

bool ClsEmailBundle::toText(std::string& out) {
    LogNull quiet;
    getXmlText(out, quiet);
    return true;
}

// Internal operations

bool ClsEmailBundle::injectEmail(Ref<ClsEmail> email, LogBase&) {
    if (!email) return false;
    auto container = std::make_unique<Container>();
    container->setEmail(std::move(email));
    emails_.push_back(std::move(container));
    return true;
}

bool ClsEmailBundle::appendMimeText(std::string mime) {
    auto container = std::make_unique<Container>();
    container->setMimeText(std::move(mime));
    emails_.push_back(std::move(container));
    return true;
}

Ref<ClsEmail> ClsEmailBundle::getEmailReference(int index, LogBase& log) {
    LogContextExitor context(log, "getEmailReference");
    if (index < 0 || static_cast<size_t>(index) >= emails_.size()) {
        log.LogError("No email container at index.");
        log.LogDataLong("index", index);
        return nullptr;
    }
    return emails_[static_cast<size_t>(index)]->full(this, false, log);
}

void ClsEmailBundle::getXmlText(std::string& out, LogBase& log) {
    log.LogDataLong("numEmails", emails_.size());
    out.append("<email_bundle>\n");
    for (size_t i = emails_.size(); i-- > 0;) {
        const Ref<ClsEmail> email = emails_[i]->full(this, true, log);
        if (!email || !email->getEmailAsXml(false, out, log)) log.LogDataLong("failedAt", i);
    }
    out.append("</email_bundle>\n");
}

bool ClsEmailBundle::loadXmlFiltered(Text xml, Text filter, bool resetDate, LogBase& log) {
    if (!filter.empty()) log.LogData("filter", filter);
    const XmlHandle document = parseXmlSb(xml);
    if (!document) return false;
    for (const MimePartPtr& mime : loadXmlAll(*document, true, log)) {
        auto email = makeRef<ClsEmail>();
        email->setSystemCerts(systemCerts());
        if (!email->setFromMimeMessage2(*mime, log) || !email->root()) continue;
        prepareTransferEncodings(*email->root(), log);
        if (!filter.empty()) {
            _vnExpression expression(filter);
            if (!expression.evaluate(EmailTerms(*email->root()), log)) continue;
        }
        if (resetDate) email->root()->setDateToNow(log);
        injectEmail(std::move(email), log);
    }
    return true;
}

bool ClsEmailBundle::loadXmlFileFiltered(Text path, Text filter, bool resetDate, LogBase& log) {
    std::string name(path);
    if (name.starts_with("file:///")) name.erase(0, 8);
    std::replace(name.begin(), name.end(), '|', ':');
    DataBuffer bytes;
    if (!loadFileUtf8(name, bytes, log)) return false;
    return loadXmlFiltered(bytes.text(), filter, resetDate, log);
}

// Adding, finding and removing

bool ClsEmailBundle::AddEmail(ClsEmail& email) {
    MethodFrame call(*this, "AddEmail");
    std::string mime;
    email.getMimeTextSb(mime, {}, call.log());
    auto container = std::make_unique<Container>();
    container->setMimeText(std::move(mime));
    container->storeBccFrom(email);
    emails_.push_back(std::move(container));
    return true;
}

Ref<ClsEmail> ClsEmailBundle::GetEmail(int index) {
    MethodFrame call(*this, "GetEmail");
    if (index < 0 || static_cast<size_t>(index) >= emails_.size()) return nullptr;
    return emails_[static_cast<size_t>(index)]->full(this, false, call.log());
}

int ClsEmailBundle::findByHeaderValue(Text name, Text value, LogBase& log) {
    for (size_t i = 0; i < emails_.size(); ++i) {
        if (emails_[i]->header(name, log) == value) return static_cast<int>(i);
    }
    return -1;
}

Ref<ClsEmail> ClsEmailBundle::FindByHeader(Text name, Text value) {
    MethodFrame call(*this, "FindByHeader");
    const int index = findByHeaderValue(name, value, call.log());
    if (index < 0) return call.finish(Ref<ClsEmail>());
    return call.finish(emails_[static_cast<size_t>(index)]->full(this, false, call.log()));
}

bool ClsEmailBundle::RemoveEmail(ClsEmail& email) {
    MethodFrame call(*this, "RemoveEmail");
    if (!email.root()) return false;
    for (const std::string_view field : {"X-UIDL", "message-id"}) {
        const std::string_view value = email.root()->headerValue(field);
        if (value.empty()) continue;
        const int index = findByHeaderValue(field, value, call.log());
        if (index >= 0) {
            emails_.erase(emails_.begin() + index);
            return true;
        }
    }
    return false;
}

bool ClsEmailBundle::RemoveEmailByIndex(int index) {
    MethodFrame call(*this, "RemoveEmailByIndex");
    if (index < 0 || static_cast<size_t>(index) >= emails_.size()) {
        call.log().LogError("Email bundle index out of range.");
        return false;
    }
    emails_.erase(emails_.begin() + index);
    return true;
}

Ref<ClsStringArray> ClsEmailBundle::GetUidls() {
    MethodFrame call(*this, "GetUidls");
    auto uidls = makeRef<ClsStringArray>();
    for (const auto& container : emails_) {
        const std::string_view uidl = container->header("X-UIDL", call.log());
        if (!uidl.empty()) uidls->appendUtf8(uidl);
    }
    return uidls;
}

// Sorting: each key is read once, from the header block.

void ClsEmailBundle::sortBy(SortKey key, bool ascending) {
    LogNull quiet;
    struct Keyed {
        std::string text;
        int64_t seconds = 0;
        std::unique_ptr<Container> container;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(emails_.size());
    for (auto& container : emails_) {
        Keyed entry;
        const Ref<ClsEmail> email = container->headerOnly(quiet);
        if (Email2* root = email ? email->root() : nullptr) {
            switch (key) {
                case SortKey::subject: entry.text = root->headerValue("Subject"); break;
                case SortKey::date: entry.seconds = root->getDate().toUnixTime64(); break;
                case SortKey::sender: root->getFromFull(entry.text, quiet); break;
                case SortKey::recipient: root->getRecipientFull(RecipientKind::to, 0, entry.text, quiet); break;
            }
        }
        entry.container = std::move(container);
        keyed.push_back(std::move(entry));
    }
    const auto before = [key](const Keyed& a, const Keyed& b) {
        return key == SortKey::date ? a.seconds < b.seconds : a.text < b.text;
    };
    if (ascending) {
        std::stable_sort(keyed.begin(), keyed.end(), before);
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return before(b, a); });
    }
    emails_.clear();
    for (Keyed& entry : keyed) emails_.push_back(std::move(entry.container));
}

// The XML form

bool ClsEmailBundle::GetXml(std::string& out) {
    MethodFrame call(*this, "GetXml");
    getXmlText(out, call.log());
    return call.finish(true);
}

bool ClsEmailBundle::SaveXml(Text path) {
    MethodFrame call(*this, "SaveXml");
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    getXmlText(xml, call.log());
    if (!writeFileUtf8(path, asBytes(xml), call.log())) {
        call.log().LogError("Failed to write XML file");
        call.log().LogData("path", path);
        return call.finish(false);
    }
    return call.finish(true);
}

bool ClsEmailBundle::LoadXml(Text path) {
    MethodFrame call(*this, "LoadXml");
    return call.finish(loadXmlFileFiltered(path, {}, false, call.log()));
}

bool ClsEmailBundle::LoadXmlString(Text xml) {
    MethodFrame call(*this, "LoadXmlString");
    return call.finish(loadXmlFiltered(xml, {}, false, call.log()));
}

}  // namespace vantrel
