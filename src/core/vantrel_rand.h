// The process-wide source of random values. It is the kernel's generator, so it needs no seed and no lock, and a
// forked child never repeats its parent. Without that generator every function throws, as fillRandom does.
#pragma once

#include "core/data_buffer.h"

namespace vantrel::VantrelRand {

uint32_t randomUnsigned();

/// Uniform from `low` to `high` inclusive; `low` when the range is empty.
uint32_t randomInt(uint32_t low, uint32_t high);

/// In a buffer that is wiped when freed.
DataBuffer randomBytes(size_t count);
DataBuffer randomNonZeroBytes(size_t count);

/// 1, 2, 3 ... over the whole process, skipping 0 when it wraps.
uint32_t nextSerial();

}  // namespace vantrel::VantrelRand
