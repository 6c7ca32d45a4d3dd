// Holders that keep a secret encrypted under a random key, so that a memory dump does not show it in the clear.
#pragma once

#include "core/data_buffer.h"
#include "core/xstring.h"

namespace vantrel {

class vnSecureData {
public:
    bool isEmpty() const { return encrypted_.empty(); }
    void setSecData(ByteView secret);
    /// In a buffer that wipes itself.
    DataBuffer getSecData() const;
    void secureClear();

private:
    DataBuffer key_;
    DataBuffer encrypted_;
};

class vnSecureString : public vnSecureData {
public:
    void setSecString(std::string_view secret) { setSecData(asBytes(secret)); }
    /// In a text that wipes itself. It converts to string_view; keep it alive as long as the view.
    XBurnAfterUsing getSecString() const { return XBurnAfterUsing(getSecData().text()); }
};

}  // namespace vantrel
