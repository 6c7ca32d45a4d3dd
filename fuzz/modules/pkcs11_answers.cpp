// A PKCS#11 module whose answers come from the file that recorded_answers.h reads. Results index kResults. Lists
// (of slots, mechanisms and objects) are four-byte numbers. The answers of C_GetAttributeValue are objects, which are
// not taken: a handle (a byte), then for each attribute its type (four bytes), the length of its value (two bytes)
// and the value. Asking for the size of a list or signature takes nothing, so that the next call gets the same.
#include <cstring>

#include "pki/card/pkcs11_abi.h"
#include "recorded_answers.h"

using namespace vantrel::ck;
using vantrel::fuzz::loadBe32;

namespace {

// The order is part of the file format: the function byte, modulo Count, selects the queue. With
// 16 functions, a byte of 18 means 18 % 16 = 2, GetSlotList. Calls that use Other share one queue
// and take from it in the order they are made.
enum class Call : uint8_t {
    Initialize,
    GetInfo,
    GetSlotList,
    GetSlotInfo,
    GetTokenInfo,
    GetMechanismList,
    GetMechanismInfo,
    OpenSession,
    Login,
    Logout,
    FindObjectsInit,
    FindObjects,
    GetAttributeValue,
    SignInit,
    Sign,
    Other,
    Count
};

// The order is part of the file format too: a result byte of 10 gives 10 % 8 = 2, the incorrect
// PIN.
constexpr Rv kResults[] = {kOk,
                           kFunctionFailed,
                           0xA0 /* PIN incorrect */,
                           kUserNotLoggedIn,
                           kTokenNotPresent,
                           kBufferTooSmall,
                           kUserAlreadyLoggedIn,
                           kCryptokiAlreadyInitialized};

vantrel::fuzz::RecordedAnswers<Rv, static_cast<size_t>(Call::Count)> answers(kResults);
using Answer = decltype(answers)::Answer;

Answer take(Call call) {
    return answers.take(static_cast<size_t>(call));
}

const Answer* peek(Call call) {
    return answers.peek(static_cast<size_t>(call));
}

// Copies the answer over the structure as raw bytes. A short answer leaves the rest zero and a
// long one is cut off at `size`. The structure is filled even when the result is an error.
Rv fill(Call call, void* out, size_t size) {
    const Answer answer = take(call);
    std::memset(out, 0, size);
    std::memcpy(out, answer.data.data(), std::min(size, answer.data.size()));
    return answer.result;
}

/// A list in the two steps of PKCS#11: its length when `list` is null, else its members.
Rv list(Call call, Ulong* out, Ulong* count) {
    const Answer* next = peek(call);
    // Whole numbers only: ten bytes make two members, and the last two bytes are ignored.
    const size_t size = next ? next->data.size() / 4 : 0;
    // Both the size query and a buffer that is too short leave the answer in its queue, so the
    // caller can try again with enough room. When `out` is not null, `*count` must hold its
    // capacity on entry.
    if (!out || *count < size) {
        *count = size;
        return !out ? (next ? next->result : kOk) : kBufferTooSmall;
    }
    // Takes the same answer that was peeked at. With none queued, `size` is 0 and the caller gets
    // an empty list and success.
    const Answer answer = take(call);
    for (size_t i = 0; i < size; ++i) out[i] = loadBe32(&answer.data[4 * i]);
    *count = size;
    return answer.result;
}

/// The value of the attribute in the object's answer, or nothing.
const uint8_t* findAttribute(const Answer& object, AttributeType type, size_t& length) {
    // Starts at 1 to skip the handle, and goes on only while a whole header of six bytes is left.
    for (size_t at = 1; at + 6 <= object.data.size();) {
        // The stated length is cut to what remains: in an object of 12 bytes, an attribute at 1
        // that claims 300 bytes gets 12 - 1 - 6 = 5.
        length = std::min<size_t>(size_t{object.data[at + 4]} << 8 | object.data[at + 5], object.data.size() - at - 6);
        if (loadBe32(&object.data[at]) == type) return object.data.data() + at + 6;
        at += 6 + length;
    }
    // `length` may still hold the size of the last attribute passed over, so callers must test the
    // pointer first. An attribute that is present but empty gives a pointer that isn't null.
    return nullptr;
}

Rv initialize(void*) {
    // Must come before the first take(). It also clears the queues, so initializing again starts
    // from the beginning of the file.
    answers.read();
    return take(Call::Initialize).result;
}

Rv getInfo(Info* info) {
    return fill(Call::GetInfo, info, sizeof *info);
}
Rv getSlotList(Bool, SlotId* slots, Ulong* count) {
    return list(Call::GetSlotList, slots, count);
}
Rv getSlotInfo(SlotId, SlotInfo* info) {
    return fill(Call::GetSlotInfo, info, sizeof *info);
}
Rv getTokenInfo(SlotId, TokenInfo* info) {
    return fill(Call::GetTokenInfo, info, sizeof *info);
}
Rv getMechanismList(SlotId, MechanismType* mechanisms, Ulong* count) {
    return list(Call::GetMechanismList, mechanisms, count);
}
Rv getMechanismInfo(SlotId, MechanismType, MechanismInfo* info) {
    return fill(Call::GetMechanismInfo, info, sizeof *info);
}
Rv initToken(SlotId, const Byte*, Ulong, const Byte*) {
    return take(Call::Other).result;
}
Rv initPin(SessionHandle, const Byte*, Ulong) {
    return take(Call::Other).result;
}
Rv setPin(SessionHandle, const Byte*, Ulong, const Byte*, Ulong) {
    return take(Call::Other).result;
}
Rv openSession(SlotId, Ulong, void*, void*, SessionHandle* session) {
    // The session handle is the first data byte, or 1 without data, and is set even when the
    // result is an error.
    const Answer answer = take(Call::OpenSession);
    *session = answer.data.empty() ? 1 : answer.data[0];
    return answer.result;
}
Rv closeSession(SessionHandle) {
    return take(Call::Other).result;
}
Rv login(SessionHandle, Ulong, const Byte*, Ulong) {
    return take(Call::Login).result;
}
Rv logout(SessionHandle) {
    return take(Call::Logout).result;
}

Rv getAttributeValue(SessionHandle, ObjectHandle handle, Attribute* attributes, Ulong count) {
    const Answer* object = nullptr;
    for (const Answer& candidate : answers.all(static_cast<size_t>(Call::GetAttributeValue))) {
        // Without a break, the last of several answers with the same handle wins. The handle is
        // stored in one byte, so no handle above 255 is found.
        if (!candidate.data.empty() && candidate.data[0] == handle) object = &candidate;
    }
    if (!object) return kObjectHandleInvalid;
    // Starts from the recorded result, and the first failing attribute replaces it only if it is
    // kOk. The loop still goes through the remaining attributes, so each gets its own length or
    // kUnavailable.
    Rv result = object->result;
    for (Attribute& attribute : std::span(attributes, count)) {
        size_t length = 0;
        const uint8_t* value = findAttribute(*object, attribute.type, length);
        if (!value) {
            attribute.valueLen = kUnavailable;
            result = result == kOk ? kAttributeTypeInvalid : result;
        } else if (!attribute.value) {
            // A null value pointer asks for the size alone, which is no error.
            attribute.valueLen = length;
        } else if (attribute.valueLen < length) {
            attribute.valueLen = kUnavailable;
            result = result == kOk ? kBufferTooSmall : result;
        } else {
            std::memcpy(attribute.value, value, length);
            attribute.valueLen = length;
        }
    }
    return result;
}

Rv findObjectsInit(SessionHandle, Attribute*, Ulong) {
    return take(Call::FindObjectsInit).result;
}
Rv findObjects(SessionHandle, ObjectHandle* objects, Ulong maxCount, Ulong* count) {
    // Handles beyond `maxCount` are lost with the answer: 20 bytes hold five, and a caller with
    // room for three never sees the other two. Once the queue is empty, the search reports zero
    // objects and success.
    const Answer answer = take(Call::FindObjects);
    *count = std::min<size_t>(answer.data.size() / 4, maxCount);
    for (size_t i = 0; i < *count; ++i) objects[i] = loadBe32(&answer.data[4 * i]);
    return answer.result;
}
Rv findObjectsFinal(SessionHandle) {
    return take(Call::Other).result;
}
Rv signInit(SessionHandle, Mechanism*, ObjectHandle) {
    return take(Call::SignInit).result;
}
Rv sign(SessionHandle, const Byte*, Ulong, Byte* signature, Ulong* signatureLen) {
    const Answer* next = peek(Call::Sign);
    const size_t size = next ? next->data.size() : 0;
    // The same two steps as in list(), counted in bytes: the answer stays queued until the
    // caller's buffer is large enough.
    if (!signature || *signatureLen < size) {
        *signatureLen = size;
        return signature ? kBufferTooSmall : next ? next->result : kOk;
    }
    const Answer answer = take(Call::Sign);
    std::memcpy(signature, answer.data.data(), size);
    *signatureLen = size;
    return answer.result;
}

FunctionList functions = {
    .version = {2, 40},
    .C_Initialize = initialize,
    .C_GetInfo = getInfo,
    .C_GetSlotList = getSlotList,
    .C_GetSlotInfo = getSlotInfo,
    .C_GetTokenInfo = getTokenInfo,
    .C_GetMechanismList = getMechanismList,
    .C_GetMechanismInfo = getMechanismInfo,
    .C_InitToken = initToken,
    .C_InitPIN = initPin,
    .C_SetPIN = setPin,
    .C_OpenSession = openSession,
    .C_CloseSession = closeSession,
    .C_Login = login,
    .C_Logout = logout,
    .C_GetAttributeValue = getAttributeValue,
    .C_FindObjectsInit = findObjectsInit,
    .C_FindObjects = findObjects,
    .C_FindObjectsFinal = findObjectsFinal,
    .C_SignInit = signInit,
    .C_Sign = sign,
};

}  // namespace

// The functions above have internal linkage, so callers reach them through this table. Fetching it
// touches no answers and therefore works before C_Initialize.
extern "C" __attribute__((visibility("default"))) Rv C_GetFunctionList(FunctionList** list) {
    *list = &functions;
    return kOk;
}
