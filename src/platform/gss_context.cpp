/*
 * Runs the client's half of a GSS-API handshake through functions looked up at run time. After
 * isAvailable has returned true, logIn may get credentials, and step is then called with each
 * token from the server for as long as it returns continueNeeded. The context handle carries the
 * handshake from step to step. Both methods leave their status in major_ and minor_, from which
 * statusText makes its message.
 */
#include "platform/gss_context.h"

#include <dlfcn.h>

#include <optional>

namespace vantrel {
namespace {

// The C binding of RFC 2744, as far as a client needs it.
using Status = uint32_t;
using Handle = void*;

// This struct and the next two are passed to the library by pointer, so the order and types of
// their fields must match its binary interface.
struct Buffer {
    size_t length = 0;
    const char* value = nullptr;
};

struct Oid {
    uint32_t length;
    const char* elements;
};

struct OidSet {
    size_t count;
    const Oid* elements;
};

constexpr Status kContinueNeeded = 1;
// The upper 16 bits of a major status hold errors, the lower 16 only add information. So
// kContinueNeeded, which is 1, is no error, while 9 << 16, or 0x00090000, is one.
constexpr Status kErrorBits = 0xFFFF0000;
constexpr Status kBadName = 2 << 16;
constexpr Status kNoCredentials = 7 << 16;
constexpr Status kDefectiveToken = 9 << 16;
constexpr Status kCredentialsExpired = 11 << 16;
constexpr uint32_t kReplayDetection = 4;
constexpr uint32_t kIndefinite = 0xFFFFFFFF;
constexpr int kUsageInitiate = 1;
constexpr int kGeneralCode = 1;
constexpr int kMechanismCode = 2;

// Each length counts the bytes of its literal without the terminator.
constexpr Oid kUserName{10, "\x2A\x86\x48\x86\xF7\x12\x01\x02\x01\x01"};
constexpr Oid kHostBasedService{10, "\x2A\x86\x48\x86\xF7\x12\x01\x02\x01\x04"};
constexpr Oid kSpnego{6, "\x2B\x06\x01\x05\x05\x02"};
constexpr Oid kKerberos{9, "\x2A\x86\x48\x86\xF7\x12\x01\x02\x02"};
constexpr Oid kNtlm{10, "\x2B\x06\x01\x04\x01\x82\x37\x02\x02\x0A"};

// dlsym returns untyped pointers, so the compiler cannot check these signatures against the
// library: a wrong parameter shows only when the call is made.
struct Library {
    Status (*importName)(Status* minor, const Buffer* text, const Oid* type, Handle* name);
    Status (*acquireWithPassword)(Status* minor, Handle name, const Buffer* password, uint32_t lifetime,
                                  const OidSet* mechanisms, int usage, Handle* credentials, OidSet** actualMechanisms,
                                  uint32_t* actualLifetime);
    Status (*initContext)(Status* minor, Handle credentials, Handle* context, Handle target, const Oid* mechanism,
                          uint32_t flags, uint32_t lifetime, Handle channelBindings, const Buffer* input,
                          Oid** actualMechanism, Buffer* output, uint32_t* actualFlags, uint32_t* actualLifetime);
    Status (*displayStatus)(Status* minor, Status code, int codeType, const Oid* mechanism, uint32_t* more,
                            Buffer* text);
    Status (*deleteContext)(Status* minor, Handle* context, Buffer* output);
    Status (*releaseCredentials)(Status* minor, Handle* credentials);
    Status (*releaseName)(Status* minor, Handle* name);
    Status (*releaseBuffer)(Status* minor, Buffer* buffer);
};

// Never unloaded: the library keeps per-thread state with destructors.
std::optional<Library> loadLibrary() {
    void* module = dlopen("libgssapi_krb5.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!module) return std::nullopt;
    // Takes the function's type from the field it fills. The chain below stops at the first symbol
    // not found, and one missing symbol makes the whole library count as unavailable.
    const auto bind = [module]<class Function>(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(module, name));
        return function != nullptr;
    };
    Library gss{};
    const bool complete =
        bind(gss.importName, "gss_import_name") && bind(gss.acquireWithPassword, "gss_acquire_cred_with_password") &&
        bind(gss.initContext, "gss_init_sec_context") && bind(gss.displayStatus, "gss_display_status") &&
        bind(gss.deleteContext, "gss_delete_sec_context") && bind(gss.releaseCredentials, "gss_release_cred") &&
        bind(gss.releaseName, "gss_release_name") && bind(gss.releaseBuffer, "gss_release_buffer");
    return complete ? std::optional(gss) : std::nullopt;
}

const std::optional<Library>& library() {
    // Loaded once, even when several threads come first together. A failure is kept too, so a
    // library installed later is not seen until the program restarts.
    static const std::optional<Library> loaded = loadLibrary();
    return loaded;
}

const Oid& oidOf(GssContext::Mechanism mechanism) {
    if (mechanism == GssContext::Mechanism::spnego) return kSpnego;
    return mechanism == GssContext::Mechanism::kerberos ? kKerberos : kNtlm;
}

// The library allocated the bytes, so it must also free them; they are copied first. An empty
// buffer may have a null value, from which no string may be built.
std::string takeBuffer(Buffer& buffer) {
    std::string bytes = buffer.length == 0 ? std::string() : std::string(buffer.value, buffer.length);
    Status ignored = 0;
    library()->releaseBuffer(&ignored, &buffer);
    return bytes;
}

// A name that could not be imported is null, which the call that takes it refuses.
class Name {
public:
    Name(std::string_view text, const Oid& type) {
        // The length goes along, so the text needs no terminator.
        const Buffer buffer{text.size(), text.data()};
        library()->importName(&ignored_, &buffer, &type, &handle_);
    }
    Name(const Name&) = delete;
    ~Name() { library()->releaseName(&ignored_, &handle_); }

    Handle handle() const { return handle_; }

private:
    Handle handle_ = nullptr;
    Status ignored_ = 0;
};

std::string describe(Status code, int codeType) {
    Status ignored = 0;
    // Must start at 0, which asks for the first message; only that one is fetched.
    uint32_t more = 0;
    Buffer text;
    library()->displayStatus(&ignored, code, codeType, nullptr, &more, &text);
    const std::string message = takeBuffer(text);
    return message.substr(0, message.find('\0'));  // some mechanisms count the terminator
}

}  // namespace

bool GssContext::isAvailable() {
    return library().has_value();
}

GssContext::~GssContext() {
    // The null checks also keep library() from being dereferenced where it could not be loaded,
    // since no handle exists then.
    if (context_) library()->deleteContext(&minor_, &context_, nullptr);
    if (credentials_) library()->releaseCredentials(&minor_, &credentials_);
}

bool GssContext::logIn(std::string_view principal, std::string_view password) {
    // A second login replaces the first; without this the old credentials would leak.
    if (credentials_) library()->releaseCredentials(&minor_, &credentials_);
    const Name name(principal, kUserName);
    const Buffer secret{password.size(), password.data()};
    // Credentials are asked for the one mechanism that step will use.
    const OidSet mechanisms{1, &oidOf(mechanism_)};
    major_ = library()->acquireWithPassword(&minor_, name.handle(), &secret, kIndefinite, &mechanisms, kUsageInitiate,
                                            &credentials_, nullptr, nullptr);
    return (major_ & kErrorBits) == 0;
}

GssContext::Outcome GssContext::step(std::string_view service, std::string_view input, std::string& output) {
    const Name target(service, kHostBasedService);
    const Buffer received{input.size(), input.data()};
    Buffer token;
    // A null context starts a new one, which the library stores in context_; later calls go on
    // with it. Null credentials stand for the current user's defaults. A lifetime of 0 asks for
    // the default one.
    major_ = library()->initContext(&minor_, credentials_, &context_, target.handle(), &oidOf(mechanism_),
                                    kReplayDetection, 0, nullptr, &received, nullptr, &token, nullptr, nullptr);
    // Taken whatever the status: a failed call may still give a token to send to the server, and
    // the buffer has to be released in any case.
    output = takeBuffer(token);
    switch (major_ & kErrorBits) {
        // Even a complete handshake may leave a last token in `output` that the server still
        // needs.
        case 0: return major_ & kContinueNeeded ? Outcome::continueNeeded : Outcome::complete;
        case kDefectiveToken: return Outcome::invalidToken;
        case kBadName: return Outcome::unknownTarget;
        case kNoCredentials:
        case kCredentialsExpired: return Outcome::noCredentials;
        default: return Outcome::failed;
    }
}

std::string GssContext::statusText() const {
    const std::string general = describe(major_, kGeneralCode);
    // The minor code belongs to the mechanism and adds the detail; 0 means that there is none.
    return minor_ == 0 ? general : general + ": " + describe(minor_, kMechanismCode);
}

}  // namespace vantrel
