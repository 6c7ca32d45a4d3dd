// A PKCS#11 module whose answers are read from the file "card-answers" in the current folder, which an entry writes.
//
// The file is a list of answers: the function (a byte, Call below), the result (a byte, an index into kResults), the
// length of the data (two bytes, big-endian) and the data. A call takes the next answer for its function; without
// one, it succeeds and gives nothing. Lists (of slots, mechanisms and objects) are four-byte numbers. The answer of
// C_GetAttributeValue is an object: its handle (a byte), then for each attribute its type (four bytes), the length
// of its value (two bytes) and the value. Asking for sizes takes nothing, so that the values come with the next call.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "pki/card/pkcs11_abi.h"

using namespace vantrel::ck;

namespace {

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

constexpr Rv kResults[] = {kOk,
                           kFunctionFailed,
                           0xA0 /* PIN incorrect */,
                           kUserNotLoggedIn,
                           kTokenNotPresent,
                           kBufferTooSmall,
                           kUserAlreadyLoggedIn,
                           kCryptokiAlreadyInitialized};

struct Answer {
    Rv result = kOk;
    std::vector<uint8_t> data;
};

std::deque<Answer> answers[static_cast<size_t>(Call::Count)];
std::vector<Answer> objects;

uint32_t loadBe32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void readAnswers() {
    for (auto& queue : answers) queue.clear();
    objects.clear();
    std::vector<uint8_t> file;
    if (FILE* stream = std::fopen("card-answers", "rb")) {
        uint8_t block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) != 0;)
            file.insert(file.end(), block, block + got);
        std::fclose(stream);
    }
    for (size_t at = 0; at + 4 <= file.size();) {
        const size_t length = std::min<size_t>(size_t{file[at + 2]} << 8 | file[at + 3], file.size() - at - 4);
        const uint8_t* data = file.data() + at + 4;
        Answer answer{kResults[file[at + 1] % std::size(kResults)], {data, data + length}};
        const size_t call = file[at] % static_cast<size_t>(Call::Count);
        if (call == static_cast<size_t>(Call::GetAttributeValue)) {
            objects.push_back(std::move(answer));
        } else {
            answers[call].push_back(std::move(answer));
        }
        at += 4 + length;
    }
}

Answer take(Call call) {
    auto& queue = answers[static_cast<size_t>(call)];
    if (queue.empty()) return {};
    Answer answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

const Answer* peek(Call call) {
    const auto& queue = answers[static_cast<size_t>(call)];
    return queue.empty() ? nullptr : &queue.front();
}

Rv fill(Call call, void* out, size_t size) {
    const Answer answer = take(call);
    std::memset(out, 0, size);
    std::memcpy(out, answer.data.data(), std::min(size, answer.data.size()));
    return answer.result;
}

/// A list in the two steps of PKCS#11: its length when `list` is null, else its members.
Rv list(Call call, Ulong* out, Ulong* count) {
    const Answer* next = peek(call);
    const size_t size = next ? next->data.size() / 4 : 0;
    if (!out || *count < size) {
        *count = size;
        return !out ? (next ? next->result : kOk) : kBufferTooSmall;
    }
    const Answer answer = take(call);
    for (size_t i = 0; i < size; ++i) out[i] = loadBe32(&answer.data[4 * i]);
    *count = size;
    return answer.result;
}

/// The value of the attribute in the object's answer, or nothing.
const uint8_t* findAttribute(const Answer& object, AttributeType type, size_t& length) {
    for (size_t at = 1; at + 6 <= object.data.size();) {
        length = std::min<size_t>(size_t{object.data[at + 4]} << 8 | object.data[at + 5], object.data.size() - at - 6);
        if (loadBe32(&object.data[at]) == type) return &object.data[at + 6];
        at += 6 + length;
    }
    return nullptr;
}

Rv initialize(void*) {
    readAnswers();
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
    for (const Answer& candidate : objects) {
        if (!candidate.data.empty() && candidate.data[0] == handle) object = &candidate;
    }
    if (!object) return kObjectHandleInvalid;
    Rv result = object->result;
    for (Attribute& attribute : std::span(attributes, count)) {
        size_t length = 0;
        const uint8_t* value = findAttribute(*object, attribute.type, length);
        if (!value) {
            attribute.valueLen = kUnavailable;
            result = result == kOk ? kAttributeTypeInvalid : result;
        } else if (!attribute.value) {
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

extern "C" __attribute__((visibility("default"))) Rv C_GetFunctionList(FunctionList** list) {
    *list = &functions;
    return kOk;
}
