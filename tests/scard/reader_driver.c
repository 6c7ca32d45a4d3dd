/*
 * A reader driver for the card reader service that passes every request to a card simulated by the tests.
 *
 * Each reader's device name is the path of a Unix socket where the test's card listens. Every request is one
 * connection: the driver sends an operation byte, a 32-bit tag and the data, and the card answers with the result
 * code the driver returns and the data. A card that does not answer is absent.
 */
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

typedef unsigned long Word;
typedef long Response;

typedef struct {
    Word protocol;
    Word length;
} IoHeader;

enum {
    kSuccess = 0,
    kErrorTag = 600,
    kCommunicationError = 612,
    kIccNotPresent = 616,
    kInsufficientBuffer = 618,
};

enum { kSlotsNumberTag = 0x0FAE };

/* The service gives every reader of a driver the same number, so each reader loads a copy of its own. */
static char socketPath[108];

static int sendAll(int socket, const void* bytes, size_t length) {
    const unsigned char* next = bytes;
    while (length > 0) {
        const ssize_t sent = send(socket, next, length, MSG_NOSIGNAL);
        if (sent <= 0) return 0;
        next += sent;
        length -= (size_t)sent;
    }
    return 1;
}

static int receiveAll(int socket, void* bytes, size_t length) {
    unsigned char* next = bytes;
    while (length > 0) {
        const ssize_t received = recv(socket, next, length, 0);
        if (received <= 0) return 0;
        next += received;
        length -= (size_t)received;
    }
    return 1;
}

static void putWord(unsigned char* out, uint32_t value) {
    out[0] = value >> 24, out[1] = value >> 16, out[2] = value >> 8, out[3] = value;
}

static uint32_t getWord(const unsigned char* in) {
    return (uint32_t)in[0] << 24 | (uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | in[3];
}

/* Asks the card. On entry *answerLength is the room of `answer`; an answer that does not fit fails. */
static Response ask(char operation, uint32_t tag, const unsigned char* data, Word length, unsigned char* answer,
                    Word* answerLength, Response unreachable) {
    const int card = socket(AF_UNIX, SOCK_STREAM, 0);
    if (card < 0) return unreachable;
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
    unsigned char header[9] = {(unsigned char)operation};
    putWord(header + 1, tag);
    putWord(header + 5, (uint32_t)length);
    unsigned char reply[8];
    Response result = unreachable;
    if (connect(card, (struct sockaddr*)&address, sizeof address) == 0 && sendAll(card, header, sizeof header) &&
        sendAll(card, data, length) && receiveAll(card, reply, sizeof reply)) {
        const Word size = getWord(reply + 4);
        const Word room = answerLength ? *answerLength : 0;
        if (size > room) {
            result = kInsufficientBuffer;
        } else if (receiveAll(card, answer, size)) {
            result = (Response)getWord(reply);
            if (answerLength) *answerLength = size;
        }
    }
    close(card);
    return result;
}

Response IFDHCreateChannelByName(Word lun, char* deviceName) {
    (void)lun;
    strncpy(socketPath, deviceName, sizeof socketPath - 1);
    return kSuccess;
}

Response IFDHCreateChannel(Word lun, Word channel) {
    (void)lun, (void)channel;
    return kCommunicationError;
}

Response IFDHCloseChannel(Word lun) {
    (void)lun;
    return kSuccess;
}

Response IFDHGetCapabilities(Word lun, Word tag, Word* length, unsigned char* value) {
    (void)lun;
    if (tag == kSlotsNumberTag) {
        if (*length < 1) return kInsufficientBuffer;
        *value = 1;
        *length = 1;
        return kSuccess;
    }
    return ask('G', (uint32_t)tag, NULL, 0, value, length, kErrorTag);
}

Response IFDHSetCapabilities(Word lun, Word tag, Word length, unsigned char* value) {
    (void)lun, (void)tag, (void)length, (void)value;
    return kErrorTag;
}

Response IFDHSetProtocolParameters(Word lun, Word protocol, unsigned char flags, unsigned char pts1, unsigned char pts2,
                                   unsigned char pts3) {
    (void)lun, (void)protocol, (void)flags, (void)pts1, (void)pts2, (void)pts3;
    return kSuccess;
}

Response IFDHPowerICC(Word lun, Word action, unsigned char* atr, Word* atrLength) {
    (void)lun;
    return ask('P', (uint32_t)action, NULL, 0, atr, atrLength, kCommunicationError);
}

Response IFDHTransmitToICC(Word lun, IoHeader sendHeader, unsigned char* command, Word commandLength,
                           unsigned char* response, Word* responseLength, IoHeader* receiveHeader) {
    (void)lun, (void)receiveHeader;
    return ask('T', (uint32_t)sendHeader.protocol, command, commandLength, response, responseLength,
               kCommunicationError);
}

Response IFDHControl(Word lun, Word controlCode, unsigned char* input, Word inputLength, unsigned char* output,
                     Word outputRoom, Word* bytesReturned) {
    (void)lun;
    *bytesReturned = outputRoom;
    const Response result =
        ask('C', (uint32_t)controlCode, input, inputLength, output, bytesReturned, kCommunicationError);
    if (result != kSuccess) *bytesReturned = 0;
    return result;
}

Response IFDHICCPresence(Word lun) {
    (void)lun;
    return ask('Q', 0, NULL, 0, NULL, NULL, kIccNotPresent);
}
