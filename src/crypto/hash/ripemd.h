// The four RIPEMD digests. The longer two keep their two lines apart and so double the state.
#pragma once

#include "crypto/hash/md.h"

namespace vantrel {

class Ripemd128 : public LittleEndianDigest {
public:
    Ripemd128();
};

class Ripemd160 : public LittleEndianDigest {
public:
    Ripemd160();
};

class Ripemd256 : public LittleEndianDigest {
public:
    Ripemd256();
};

class Ripemd320 : public LittleEndianDigest {
public:
    Ripemd320();
};

}  // namespace vantrel
