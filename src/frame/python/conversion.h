// Conversion between Python values and native ones.
#pragma once

#include "frame/python/types.h"

namespace vantrel::python {

/// The converted arguments of one call. A conversion that fails returns false with a Python exception set.
class Arguments {
public:
    /// Methods take any integer-like object for a number; setters insist on an int.
    bool addForMethod(PyObject* value, ValueType type);
    bool addForSetter(PyObject* value, ValueType type);

    const Argument* values() const { return values_; }

    /// Lets go of the borrowed buffers. This is not left to the destructor, which also runs, without the interpreter
    /// lock, when a finalising interpreter ends a daemon thread.
    void release();

private:
    bool convertText(PyObject* value, Argument& out);
    bool convertBytes(PyObject* value, Argument& out);

    Argument values_[Member::kMaxParameters];
    size_t count_ = 0;
    Py_buffer borrowed_[Member::kMaxParameters];
    size_t borrowedCount_ = 0;
    std::vector<DataBuffer> copies_;
};

PyObject* toPython(Result& result, ValueType type);

}  // namespace vantrel::python
